/*
 * Builds Home Assistant's device discovery message as compact JSON, plus the empty messages that
 * remove it or the older per-entity configurations. Components walks every camera and every row of
 * kComponents. Each row's function fills in the entity's name and topics, and the loop then adds
 * the shared fields: platform, a unique id built from the device id and object, expire_after for
 * stale rows, and the content type for the image. Removed cameras get entries that carry only
 * their platform. DiscoveryMessage wraps these with the device and origin blocks and takes its
 * topic from DiscoveryRemoval, so the two always agree.
 */
#include "HomeAssistantDiscovery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <string_view>

#include "MqttTopics.h"

namespace {
// QString::fromStdString reads the std::string as UTF-8.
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

// One row per entity of a camera: its object (camN_<object>), platform,
// whether it goes stale, and its fields from its name ("Camera N") and its
// topics. A new entity (a motion sensor on camN/motion) is one more row.
using TTopicOf = std::function<QString(const char*)>;
struct TComponent {
    const char* Object;
    const char* Platform;
    bool Stale;
    // A plain function pointer: the lambdas in kComponents capture nothing, so each converts to
    // it.
    QJsonObject (*Fields)(const QString& name, const TTopicOf& topic);
};
// Only the rows with Stale true, light and last, get expire_after. A row added here is also
// emptied for every removed camera.
const TComponent kComponents[] = {
    {"picture", "image", false,
     [](const QString& name, const TTopicOf& topic) -> QJsonObject {
         return {{"name", name}, {"image_topic", topic("picture")}};
     }},
    // The light level is the mean brightness of one row of pixels (0-255):
    // a measure of its own, with no physical unit.
    {"light", "sensor", true,
     [](const QString& name, const TTopicOf& topic) -> QJsonObject {
         return {{"name", name + " light level"},
                 {"state_topic", topic("light")},
                 {"state_class", "measurement"},
                 {"icon", "mdi:brightness-6"},
                 {"entity_category", "diagnostic"}};
     }},
    {"lost", "binary_sensor", false,
     [](const QString& name, const TTopicOf& topic) -> QJsonObject {
         // The state topic carries the camera's state text; the template turns 'lost' into ON and
         // anything else into OFF, matching payload_on and payload_off.
         return {{"name", name + " lost"},
                 {"state_topic", topic("state")},
                 {"device_class", "problem"},
                 {"value_template", "{{ 'ON' if value == 'lost' else 'OFF' }}"},
                 {"payload_on", "ON"},
                 {"payload_off", "OFF"},
                 {"entity_category", "diagnostic"}};
     }},
    {"last", "sensor", true,
     [](const QString& name, const TTopicOf& topic) -> QJsonObject {
         return {{"name", name + " last snapshot"},
                 {"state_topic", topic("last")},
                 {"device_class", "timestamp"},
                 {"entity_category", "diagnostic"}};
     }},
    {"snapshot", "button", false,
     [](const QString& name, const TTopicOf& topic) -> QJsonObject {
         return {{"name", name + " snapshot now"},
                 {"command_topic", topic("snapshot/set")},
                 {"payload_press", "PRESS"}};
     }},
    {"capture", "switch", false,
     [](const QString& name, const TTopicOf& topic) -> QJsonObject {
         // Shares camN/state with the lost sensor. Any state except 'stopped' reads as ON, so the
         // switch also shows ON while the camera is lost.
         return {{"name", name + " capture"},
                 {"command_topic", topic("capture/set")},
                 {"state_topic", topic("state")},
                 {"value_template", "{{ 'OFF' if value == 'stopped' else 'ON' }}"},
                 {"payload_on", "ON"},
                 {"payload_off", "OFF"},
                 {"icon", "mdi:camera-timer"}};
     }},
};

QJsonObject Components(const TDiscoveryDevice& device) {
    const std::string& id = device.DeviceId;
    QJsonObject components;
    for (const TDiscoveryCamera& camera : device.Cameras) {
        const QString name = QStringLiteral("Camera %1").arg(camera.Number);
        // Captures `id` and `camera` by reference; it is only called within this iteration, while
        // both are alive.
        const TTopicOf topic = [&](const char* what) {
            return Q(CameraTopic(id, camera.Number, what));
        };
        for (const TComponent& component : kComponents) {
            const std::string object =
                "cam" + std::to_string(camera.Number) + "_" + component.Object;
            QJsonObject fields = component.Fields(name, topic);
            fields["p"] = component.Platform;
            fields["unique_id"] = Q("fotello_" + id + "_" + object);
            // A zero or negative expiry leaves the key out, so the entity never goes stale.
            if (component.Stale && camera.ExpireAfterSeconds > 0)
                fields["expire_after"] = camera.ExpireAfterSeconds;
            if (std::string_view(component.Platform) == "image")
                fields["content_type"] = Q(camera.ContentType);
            // Assigning by key means a camera number listed twice keeps only its last entry.
            components[Q(object)] = fields;
        }
    }
    // Home Assistant removes a component that carries its platform alone.
    for (int camera : device.Removed)
        for (const TComponent& component : kComponents)
            components[Q("cam" + std::to_string(camera) + "_" + component.Object)] =
                QJsonObject{{"p", component.Platform}};
    // Removals are written after the cameras, so a number listed in both Removed and Cameras ends
    // up as a removal entry.
    return components;
}
}  // namespace

TMqttMessage DiscoveryMessage(const TDiscoveryDevice& device) {
    // identifiers holds one id, fotello_<device id>, the same prefix every entity's unique id
    // uses.
    QJsonObject info{
        {"identifiers", QJsonArray{Q("fotello_" + device.DeviceId)}},
        {"name", Q("Fotello " + device.DeviceId)},
        {"manufacturer", "Fotello"},
        {"model", Q(device.Model)},
        {"sw_version", Q(device.Version)},
    };
    // An empty URL leaves the key out rather than sending an empty link.
    if (!device.ConfigurationUrl.empty()) info["configuration_url"] = Q(device.ConfigurationUrl);
    // dev, o and cmps are Home Assistant's short keys for device, origin and components.
    QJsonObject config{
        {"dev", info},
        {"o", QJsonObject{{"name", "Fotello"}, {"sw", Q(device.Version)}}},
        {"cmps", Components(device)},
        {"qos", 1},
    };
    // The payloads match the online and offline texts that TMqttClient publishes on this topic.
    if (device.Availability) {
        config["availability_topic"] = Q(AvailabilityTopic(device.DeviceId));
        config["payload_available"] = "online";
        config["payload_not_available"] = "offline";
    }
    // Compact form: the retained payload has no newlines or indentation.
    return {DiscoveryRemoval(device).Topic,
            QJsonDocument(config).toJson(QJsonDocument::Compact).toStdString()};
}

TMqttMessage DiscoveryRemoval(const TDiscoveryDevice& device) {
    // An empty payload on the configuration topic removes the device; this is also the topic
    // DiscoveryMessage publishes on.
    return {device.Prefix + "/device/" + device.DeviceId + "/config", {}};
}

std::vector<TMqttMessage> EarlierDiscoveryRemovals(const std::string& prefix,
                                                   const std::string& deviceId, int camera) {
    std::vector<TMqttMessage> messages;
    // One empty message per kEarlier row, five in all. For prefix homeassistant, device d and
    // camera 1, the first is homeassistant/camera/d/cam1_picture/config.
    for (const auto& [component, object] : kEarlier)
        messages.push_back({prefix + "/" + component + "/" + deviceId + "/cam" +
                                std::to_string(camera) + "_" + object + "/config",
                            {}});
    return messages;
}
