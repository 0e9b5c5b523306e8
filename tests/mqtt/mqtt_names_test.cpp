// Broker addresses, device ids, command topics and the discovery payloads.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>
#include <regex>
#include <set>

#include "BrokerAddress.h"
#include "HomeAssistantDiscovery.h"
#include "MqttDevice.h"
#include "MqttTopics.h"

TEST(BrokerAddress, ReadsTheForms) {
    struct TCase {
        const char* Text;
        const char* Host;
        int Port;
        bool Tls;
    };
    for (const TCase& c : {TCase{"mqtt://broker", "broker", 1883, false},
                           TCase{"mqtt://broker:1884", "broker", 1884, false},
                           TCase{"mqtts://broker.example", "broker.example", 8883, true},
                           TCase{"mqtts://10.0.0.2:9000/", "10.0.0.2", 9000, true},
                           TCase{"mqtt://[::1]:1883", "::1", 1883, false}}) {
        std::string error;
        const auto address = ParseBrokerAddress(c.Text, &error);
        ASSERT_TRUE(address) << c.Text << ": " << error;
        EXPECT_EQ(address->Host, c.Host) << c.Text;
        EXPECT_EQ(address->Port, c.Port) << c.Text;
        EXPECT_EQ(address->Tls, c.Tls) << c.Text;
    }
}

TEST(BrokerAddress, RefusesWhatIsNoBroker) {
    struct TCase {
        const char* Text;
        const char* Says;
    };
    for (const TCase& c : {TCase{"", "mqtt://host"}, TCase{"http://broker", "mqtt://host"},
                           TCase{"broker:1883", "mqtt://host"}, TCase{"mqtt://", "no host"},
                           TCase{"mqtt://broker:0", "port"}, TCase{"mqtt://broker:65536", "port"},
                           TCase{"mqtt://broker:12x", "port"}, TCase{"mqtt://broker:", "port"},
                           TCase{"mqtt://broker/topic", "path"},
                           TCase{"mqtt://user:secret@broker", "own settings"}}) {
        std::string error;
        EXPECT_FALSE(ParseBrokerAddress(c.Text, &error)) << c.Text;
        EXPECT_NE(error.find(c.Says), std::string::npos) << c.Text << ": " << error;
        EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    }
}

TEST(MqttTopics, DeviceIdsCannotSplitOrWidenTopics) {
    EXPECT_EQ(CleanDeviceId("garden-cam_2"), "garden-cam_2");
    EXPECT_EQ(CleanDeviceId("a/b+c#d e.f"), "a_b_c_d_e_f");
    EXPECT_EQ(CleanDeviceId(""), "fotello");
    EXPECT_FALSE(HostDeviceId().empty());
    EXPECT_EQ(CameraTopic("door", 2, "picture"), "fotello/door/cam2/picture");
    EXPECT_EQ(AvailabilityTopic("door"), "fotello/door/availability");
}

TEST(MqttTopics, OnlyTheTwoCommandsOfOwnCamerasCount) {
    using enum TMqttCommandKind;
    struct TCase {
        const char* Topic;
        const char* Payload;
        int Camera;
        TMqttCommandKind Kind;
    };
    for (const TCase& c : {TCase{"fotello/door/cam1/snapshot/set", "PRESS", 1, Snapshot},
                           TCase{"fotello/door/cam2/snapshot/set", "", 2, Snapshot},
                           TCase{"fotello/door/cam1/capture/set", "ON", 1, CaptureOn},
                           TCase{"fotello/door/cam1/capture/set", "OFF", 1, CaptureOff},
                           TCase{"fotello/door/cam1/capture/set", "off", 0, None},
                           TCase{"fotello/door/cam1/capture/set", "/etc/passwd", 0, None},
                           TCase{"fotello/door/cam3/snapshot/set", "PRESS", 0, None},
                           TCase{"fotello/other/cam1/snapshot/set", "PRESS", 0, None},
                           TCase{"fotello/door/cam1/file/set", "/tmp/x.jpg", 0, None},
                           TCase{"fotello/door/cam1/snapshot/set/x", "PRESS", 0, None}}) {
        const TMqttCommand command = ParseCommand("door", 2, c.Topic, c.Payload);
        EXPECT_EQ(command.Kind, c.Kind) << c.Topic << " " << c.Payload;
        EXPECT_EQ(command.Camera, c.Camera) << c.Topic << " " << c.Payload;
    }
}

TEST(MqttTopics, LastSnapshotIsIso8601WithOffset) {
    const std::string text = IsoLocalTime(std::chrono::system_clock::now());
    EXPECT_TRUE(
        std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
        << text;
}

// The device's discovery field by field, as Home Assistant's MQTT discovery
// documents them (device-based: dev, o, cmps; each component with p).
TEST(HomeAssistantDiscovery, TheDeviceConfigurationFieldByField) {
    TDiscoveryDevice device{
        "door", "ha", "fotello-snap", "4.7a", {{2, "image/png", 90}}, true, "http://door.lan:8080/",
        {}};
    const TMqttMessage message = DiscoveryMessage(device);
    EXPECT_EQ(message.Topic, "ha/device/door/config");
    QJsonParseError error;
    const QJsonObject config =
        QJsonDocument::fromJson(QByteArray::fromStdString(message.Payload), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    const QJsonObject dev = config["dev"].toObject();
    EXPECT_EQ(dev["identifiers"].toArray(), QJsonArray{"fotello_door"});
    EXPECT_EQ(dev["name"].toString(), "Fotello door");
    EXPECT_EQ(dev["manufacturer"].toString(), "Fotello");
    EXPECT_EQ(dev["model"].toString(), "fotello-snap");
    EXPECT_EQ(dev["sw_version"].toString(), "4.7a");
    EXPECT_EQ(dev["configuration_url"].toString(), "http://door.lan:8080/");
    EXPECT_EQ(config["o"].toObject(), (QJsonObject{{"name", "Fotello"}, {"sw", "4.7a"}}));
    EXPECT_EQ(config["availability_topic"].toString(), "fotello/door/availability");
    EXPECT_EQ(config["payload_available"].toString(), "online");
    EXPECT_EQ(config["payload_not_available"].toString(), "offline");

    // Every field of every component: nothing missing, nothing more.
    const QString t = "fotello/door/cam2/";
    const std::map<QString, QJsonObject> expected = {
        {"cam2_picture",
         {{"p", "image"},
          {"name", "Camera 2"},
          {"unique_id", "fotello_door_cam2_picture"},
          {"image_topic", t + "picture"},
          {"content_type", "image/png"}}},
        {"cam2_light",
         {{"p", "sensor"},
          {"name", "Camera 2 light level"},
          {"unique_id", "fotello_door_cam2_light"},
          {"state_topic", t + "light"},
          {"state_class", "measurement"},
          {"icon", "mdi:brightness-6"},
          {"entity_category", "diagnostic"},
          {"expire_after", 90}}},
        {"cam2_lost",
         {{"p", "binary_sensor"},
          {"name", "Camera 2 lost"},
          {"unique_id", "fotello_door_cam2_lost"},
          {"state_topic", t + "state"},
          {"device_class", "problem"},
          {"value_template", "{{ 'ON' if value == 'lost' else 'OFF' }}"},
          {"payload_on", "ON"},
          {"payload_off", "OFF"},
          {"entity_category", "diagnostic"}}},
        {"cam2_last",
         {{"p", "sensor"},
          {"name", "Camera 2 last snapshot"},
          {"unique_id", "fotello_door_cam2_last"},
          {"state_topic", t + "last"},
          {"device_class", "timestamp"},
          {"entity_category", "diagnostic"},
          {"expire_after", 90}}},
        {"cam2_snapshot",
         {{"p", "button"},
          {"name", "Camera 2 snapshot now"},
          {"unique_id", "fotello_door_cam2_snapshot"},
          {"command_topic", t + "snapshot/set"},
          {"payload_press", "PRESS"}}},
        {"cam2_capture",
         {{"p", "switch"},
          {"name", "Camera 2 capture"},
          {"unique_id", "fotello_door_cam2_capture"},
          {"command_topic", t + "capture/set"},
          {"state_topic", t + "state"},
          {"value_template", "{{ 'OFF' if value == 'stopped' else 'ON' }}"},
          {"payload_on", "ON"},
          {"payload_off", "OFF"},
          {"icon", "mdi:camera-timer"}}},
    };
    const QJsonObject components = config["cmps"].toObject();
    EXPECT_EQ(static_cast<size_t>(components.size()), expected.size());
    for (const auto& [object, fields] : expected) {
        SCOPED_TRACE(object.toStdString());
        EXPECT_EQ(components[object].toObject(), fields)
            << QJsonDocument(components[object].toObject()).toJson().toStdString();
    }

    // A run that ends by design has no availability; a removed camera's
    // components carry their platform alone; without an interval nothing
    // goes stale; no web page, no link.
    device.Availability = false;
    device.Cameras[0].ExpireAfterSeconds = 0;
    device.ConfigurationUrl.clear();
    device.Removed = {1};
    const QJsonObject other =
        QJsonDocument::fromJson(QByteArray::fromStdString(DiscoveryMessage(device).Payload))
            .object();
    for (const char* key : {"availability_topic", "payload_available", "payload_not_available"})
        EXPECT_FALSE(other.contains(key)) << key;
    EXPECT_FALSE(other["dev"].toObject().contains("configuration_url"));
    EXPECT_FALSE(other["cmps"].toObject()["cam2_light"].toObject().contains("expire_after"));
    const std::map<QString, QString> removed = {
        {"cam1_picture", "image"}, {"cam1_light", "sensor"},    {"cam1_lost", "binary_sensor"},
        {"cam1_last", "sensor"},   {"cam1_snapshot", "button"}, {"cam1_capture", "switch"}};
    for (const auto& [object, platform] : removed)
        EXPECT_EQ(other["cmps"].toObject()[object].toObject(), (QJsonObject{{"p", platform}}))
            << object.toStdString();

    EXPECT_EQ(DiscoveryRemoval(device).Topic, message.Topic);
    EXPECT_TRUE(DiscoveryRemoval(device).Payload.empty());
    std::vector<std::string> earlier;
    for (const TMqttMessage& m : EarlierDiscoveryRemovals("ha", "door", 2)) {
        earlier.push_back(m.Topic);
        EXPECT_TRUE(m.Payload.empty());
    }
    EXPECT_EQ(earlier,
              (std::vector<std::string>{
                  "ha/camera/door/cam2_picture/config", "ha/sensor/door/cam2_light/config",
                  "ha/binary_sensor/door/cam2_lost/config", "ha/sensor/door/cam2_last/config",
                  "ha/button/door/cam2_snapshot/config"}));
}

TEST(HomeAssistantDiscovery, APrefixThatIsNoTopicIsRefusedWithTheReason) {
    struct TCase {
        std::string Prefix;
        std::string Result;  // the prefix used, or what the refusal says
        bool Ok;
    };
    for (const TCase& c :
         {TCase{"", "homeassistant", true}, TCase{"homeassistant", "homeassistant", true},
          TCase{"home/assistant", "home/assistant", true},
          TCase{"h\xC3\xA4us", "h\xC3\xA4us", true}, TCase{"ha\xFF", "not valid UTF-8", false},
          TCase{"ha\xC3", "not valid UTF-8", false}, TCase{"\xC0\xAF", "not valid UTF-8", false},
          TCase{"\xED\xA0\x80", "not valid UTF-8", false},
          TCase{"home//assistant", "empty level", false}, TCase{"/ha", "empty level", false},
          TCase{"ha/", "empty level", false}, TCase{"/", "empty level", false},
          TCase{"ha/+", "wildcard", false}, TCase{"#", "wildcard", false}}) {
        SCOPED_TRACE(c.Prefix);
        TMqttSettings settings;
        settings.Broker = "mqtt://broker";
        settings.DiscoveryPrefix = c.Prefix;
        std::string error;
        const std::optional<std::string> prefix = DiscoveryPrefixOf(settings, &error);
        const auto connection = MqttConnectionOf(settings, "", "door", &error);
        EXPECT_EQ(prefix.has_value(), c.Ok);
        EXPECT_EQ(connection.has_value(), c.Ok);
        if (c.Ok) {
            EXPECT_EQ(*prefix, c.Result);
            EXPECT_EQ(connection->Subscriptions.back(), c.Result + "/status");
        } else {
            EXPECT_NE(error.find("discovery prefix: "), std::string::npos) << error;
            EXPECT_NE(error.find(c.Result), std::string::npos) << error;
        }
    }
}
