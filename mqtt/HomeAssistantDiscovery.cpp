#include "HomeAssistantDiscovery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "MqttTopics.h"

namespace {
QString Q(const std::string& text) { return QString::fromStdString(text); }

struct TEntity {
    const char* Component;
    const char* Object;  // camN_<Object>
    QJsonObject Fields;
};

std::vector<TEntity> Entities(const std::string& id, int camera) {
    const QString name = QStringLiteral("Camera %1").arg(camera);
    auto topic = [&](const char* what) { return Q(CameraTopic(id, camera, what)); };
    return {
        {"camera", "picture", {{"name", name}, {"topic", topic("picture")}}},
        {"sensor",
         "light",
         {{"name", name + " light level"},
          {"state_topic", topic("light")},
          {"state_class", "measurement"},
          {"icon", "mdi:brightness-6"}}},
        {"binary_sensor",
         "lost",
         {{"name", name + " lost"},
          {"state_topic", topic("state")},
          {"device_class", "problem"},
          {"value_template", "{{ 'ON' if value == 'lost' else 'OFF' }}"},
          {"payload_on", "ON"},
          {"payload_off", "OFF"}}},
        {"sensor",
         "last",
         {{"name", name + " last snapshot"},
          {"state_topic", topic("last")},
          {"device_class", "timestamp"}}},
        {"button",
         "snapshot",
         {{"name", name + " Snapshot now"},
          {"command_topic", topic("snapshot/set")},
          {"payload_press", "PRESS"}}},
    };
}

std::string ConfigTopic(const TDiscoveryDevice& device, const TEntity& entity, int camera) {
    return device.Prefix + "/" + entity.Component + "/" + device.DeviceId + "/cam" +
           std::to_string(camera) + "_" + entity.Object + "/config";
}
}  // namespace

std::vector<TMqttMessage> DiscoveryMessages(const TDiscoveryDevice& device, int camera) {
    const QJsonObject deviceInfo{
        {"identifiers", QJsonArray{Q("fotello_" + device.DeviceId)}},
        {"name", Q("Fotello " + device.DeviceId)},
        {"manufacturer", "Fotello"},
        {"model", Q(device.Model)},
        {"sw_version", Q(device.Version)},
    };
    std::vector<TMqttMessage> messages;
    for (TEntity& entity : Entities(device.DeviceId, camera)) {
        QJsonObject config = entity.Fields;
        config["unique_id"] = Q("fotello_" + device.DeviceId + "_cam" + std::to_string(camera) +
                                "_" + entity.Object);
        config["availability_topic"] = Q(AvailabilityTopic(device.DeviceId));
        config["payload_available"] = "online";
        config["payload_not_available"] = "offline";
        config["device"] = deviceInfo;
        messages.push_back({ConfigTopic(device, entity, camera),
                            QJsonDocument(config).toJson(QJsonDocument::Compact).toStdString()});
    }
    return messages;
}

std::vector<TMqttMessage> DiscoveryRemovals(const TDiscoveryDevice& device, int camera) {
    std::vector<TMqttMessage> messages;
    for (const TEntity& entity : Entities(device.DeviceId, camera))
        messages.push_back({ConfigTopic(device, entity, camera), {}});
    return messages;
}
