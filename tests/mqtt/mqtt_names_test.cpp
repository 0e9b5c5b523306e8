// Broker addresses, device ids, command topics and the discovery payloads.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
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
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)"))) << text;
}

// Each entity type with the keys Home Assistant's MQTT discovery requires of it.
TEST(HomeAssistantDiscovery, EveryEntityHasItsRequiredKeys) {
    const TDiscoveryDevice device{"door", "homeassistant", "fotello-snap", "4.7a"};
    const std::vector<TMqttMessage> messages = DiscoveryMessages(device, 2);
    struct TExpected {
        const char* Topic;
        std::vector<const char*> Keys;
        const char* DeviceClass;
    };
    const std::vector<TExpected> expected = {
        {"homeassistant/camera/door/cam2_picture/config", {"topic"}, nullptr},
        {"homeassistant/sensor/door/cam2_light/config", {"state_topic"}, nullptr},
        {"homeassistant/binary_sensor/door/cam2_lost/config", {"state_topic", "value_template"}, "problem"},
        {"homeassistant/sensor/door/cam2_last/config", {"state_topic"}, "timestamp"},
        {"homeassistant/button/door/cam2_snapshot/config", {"command_topic"}, nullptr},
    };
    ASSERT_EQ(messages.size(), expected.size());
    std::set<QString> uniqueIds;
    for (size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(messages[i].Topic);
        EXPECT_EQ(messages[i].Topic, expected[i].Topic);
        QJsonParseError error;
        const QJsonObject config =
            QJsonDocument::fromJson(QByteArray::fromStdString(messages[i].Payload), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError);
        for (const char* key : expected[i].Keys) EXPECT_TRUE(config.contains(key)) << key;
        for (const char* key : {"name", "unique_id", "availability_topic", "device"})
            EXPECT_TRUE(config.contains(key)) << key;
        if (expected[i].DeviceClass) {
            EXPECT_EQ(config["device_class"].toString(), expected[i].DeviceClass);
        }
        EXPECT_EQ(config["availability_topic"].toString(), "fotello/door/availability");
        EXPECT_EQ(config["payload_available"].toString(), "online");
        EXPECT_EQ(config["payload_not_available"].toString(), "offline");
        EXPECT_EQ(config["device"].toObject()["identifiers"].toArray().first().toString(), "fotello_door");
        uniqueIds.insert(config["unique_id"].toString());
        // Every topic the entity uses is the device's own.
        for (const char* key : {"topic", "state_topic", "command_topic"})
            if (config.contains(key)) {
                EXPECT_TRUE(config[key].toString().startsWith("fotello/door/cam2/"));
            }
    }
    EXPECT_EQ(uniqueIds.size(), messages.size());
    const auto removals = DiscoveryRemovals(device, 2);
    ASSERT_EQ(removals.size(), messages.size());
    for (size_t i = 0; i < removals.size(); ++i) {
        EXPECT_EQ(removals[i].Topic, messages[i].Topic);
        EXPECT_TRUE(removals[i].Payload.empty());
    }
}
