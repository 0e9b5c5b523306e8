#include "HomeAssistantDiscovery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "MqttTopics.h"

namespace {
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The objects of one camera, camN_<object>: the same unique ids as the
// one-entity configurations had, so Home Assistant keeps each entity.
constexpr const char* kEarlier[][2] = {{"camera", "picture"},
                                       {"sensor", "light"},
                                       {"binary_sensor", "lost"},
                                       {"sensor", "last"},
                                       {"button", "snapshot"}};

QJsonObject Components(const TDiscoveryDevice& device) {
    const std::string& id = device.DeviceId;
    QJsonObject components;
    for (const TDiscoveryCamera& camera : device.Cameras) {
        const QString name = QStringLiteral("Camera %1").arg(camera.Number);
        const std::string object = "cam" + std::to_string(camera.Number) + "_";
        auto topic = [&](const char* what) { return Q(CameraTopic(id, camera.Number, what)); };
        auto add = [&](const char* what, QJsonObject fields) {
            fields["unique_id"] = Q("fotello_" + id + "_" + object + what);
            components[Q(object + what)] = fields;
        };
        auto stale = [&](QJsonObject fields) {
            if (camera.ExpireAfterSeconds > 0) fields["expire_after"] = camera.ExpireAfterSeconds;
            return fields;
        };
        add("picture", {{"p", "image"},
                        {"name", name},
                        {"image_topic", topic("picture")},
                        {"content_type", Q(camera.ContentType)}});
        // The light level is the mean brightness of one row of pixels
        // (0-255): a measure of its own, with no physical unit.
        add("light", stale({{"p", "sensor"},
                            {"name", name + " light level"},
                            {"state_topic", topic("light")},
                            {"state_class", "measurement"},
                            {"icon", "mdi:brightness-6"},
                            {"entity_category", "diagnostic"}}));
        add("lost", {{"p", "binary_sensor"},
                     {"name", name + " lost"},
                     {"state_topic", topic("state")},
                     {"device_class", "problem"},
                     {"value_template", "{{ 'ON' if value == 'lost' else 'OFF' }}"},
                     {"payload_on", "ON"},
                     {"payload_off", "OFF"},
                     {"entity_category", "diagnostic"}});
        add("last", stale({{"p", "sensor"},
                           {"name", name + " last snapshot"},
                           {"state_topic", topic("last")},
                           {"device_class", "timestamp"},
                           {"entity_category", "diagnostic"}}));
        add("snapshot", {{"p", "button"},
                         {"name", name + " snapshot now"},
                         {"command_topic", topic("snapshot/set")},
                         {"payload_press", "PRESS"}});
        add("capture", {{"p", "switch"},
                        {"name", name + " capture"},
                        {"command_topic", topic("capture/set")},
                        {"state_topic", topic("state")},
                        {"value_template", "{{ 'OFF' if value == 'stopped' else 'ON' }}"},
                        {"payload_on", "ON"},
                        {"payload_off", "OFF"},
                        {"icon", "mdi:camera-timer"}});
    }
    for (int camera : device.Removed)
        for (const auto& [platform, object] : {std::pair{"image", "picture"},
                                               {"sensor", "light"},
                                               {"binary_sensor", "lost"},
                                               {"sensor", "last"},
                                               {"button", "snapshot"},
                                               {"switch", "capture"}})
            components[Q("cam" + std::to_string(camera) + "_" + object)] =
                QJsonObject{{"p", platform}};
    return components;
}
}  // namespace

TMqttMessage DiscoveryMessage(const TDiscoveryDevice& device) {
    QJsonObject info{
        {"identifiers", QJsonArray{Q("fotello_" + device.DeviceId)}},
        {"name", Q("Fotello " + device.DeviceId)},
        {"manufacturer", "Fotello"},
        {"model", Q(device.Model)},
        {"sw_version", Q(device.Version)},
    };
    if (!device.ConfigurationUrl.empty()) info["configuration_url"] = Q(device.ConfigurationUrl);
    QJsonObject config{
        {"dev", info},
        {"o", QJsonObject{{"name", "Fotello"}, {"sw", Q(device.Version)}}},
        {"cmps", Components(device)},
        {"qos", 1},
    };
    if (device.Availability) {
        config["availability_topic"] = Q(AvailabilityTopic(device.DeviceId));
        config["payload_available"] = "online";
        config["payload_not_available"] = "offline";
    }
    return {DiscoveryRemoval(device).Topic,
            QJsonDocument(config).toJson(QJsonDocument::Compact).toStdString()};
}

TMqttMessage DiscoveryRemoval(const TDiscoveryDevice& device) {
    return {device.Prefix + "/device/" + device.DeviceId + "/config", {}};
}

std::vector<TMqttMessage> EarlierDiscoveryRemovals(const std::string& prefix,
                                                   const std::string& deviceId, int camera) {
    std::vector<TMqttMessage> messages;
    for (const auto& [component, object] : kEarlier)
        messages.push_back({prefix + "/" + component + "/" + deviceId + "/cam" +
                                std::to_string(camera) + "_" + object + "/config",
                            {}});
    return messages;
}
