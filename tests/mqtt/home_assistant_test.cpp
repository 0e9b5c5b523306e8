// The device as Home Assistant meets it on a real mosquitto: pictures that
// fit the broker, discovery again when Home Assistant restarts, an upgrade
// from the one-entity configurations.
#include <gtest/gtest.h>

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

#include "ImageFiles.h"
#include "MqttTestSupport.h"
#include "PictureForBroker.h"

namespace {
// A picture JPEG cannot squeeze: every pixel its own colour.
TFrameBitmap Noise(int width, int height) {
    TFrameBitmap frame(width, height);
    uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = frame.Row(y);
        for (int x = 0; x < width * 3; ++x) {
            state = state * 1103515245u + 12345u;
            row[x] = static_cast<uint8_t>(state >> 23);
        }
    }
    return frame;
}

QJsonObject Json(const std::string& payload) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
}

class HomeAssistantTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists("/usr/sbin/mosquitto")) REQUIRE_TOOL("mosquitto");
    }

    std::unique_ptr<TMqttDevice> Device(TMqttSettings settings,
                                        const std::string& output = "out.jpg") {
        settings.User = TMosquittoBroker::kUser;
        settings.DeviceId = "door";
        std::string error;
        const auto connection =
            MqttConnectionOf(settings, TMosquittoBroker::kPassword, "door", &error);
        EXPECT_TRUE(connection) << error;
        if (!connection) return nullptr;
        TMqttDeviceInfo info;
        info.DefaultDeviceId = "door";
        info.Model = "fotello-snap";
        info.Cameras = {{1, BrokerContentType(output), 0}};
        return std::make_unique<TMqttDevice>(*connection, settings, info, Reports.StatusSink(),
                                             Reports.CommandSink());
    }
    TMqttSettings On(const std::string& url) {
        TMqttSettings settings;
        settings.Broker = url;
        return settings;
    }
    // The picture's content type in a discovery payload.
    static std::string ContentType(const std::string& config) {
        return Json(config)["cmps"]
            .toObject()["cam1_picture"]
            .toObject()["content_type"]
            .toString()
            .toStdString();
    }

    const std::string kConfig = "homeassistant/device/door/config";
    const std::string kPicture = "fotello/door/cam1/picture";
    TMosquittoBroker Broker;
    TTempFolder Folder;
    TDeviceReports Reports;
};
}  // namespace

// No picture is ever a packet the broker refuses: too large for its limit
// (MQTT 5's maximum packet size, or the settings' for a broker that names
// none) it goes out as a JPEG scaled down to fit, said once; a metafile,
// which no browser shows, always as a JPEG. Home Assistant is told the type.
TEST_F(HomeAssistantTest, EveryPictureFitsTheBrokerAndSaysItsType) {
    TImageWriteSettings write;
    write.BmpPixelFormat = 4;
    struct TCase {
        std::string Name;
        std::string File;
        TImageFormat Format;
        int Width, Height;
        int MaxPicture;    // the settings' limit
        bool BrokerLimit;  // the broker's max_packet_size 200000
        size_t Fits;       // the payload's limit
        bool Scaled;       // smaller than the picture
        bool Said;         // the status tells
    };
    for (const TCase& c : {TCase{"1080p BMP over the broker's packet limit", "big.bmp",
                                 TImageFormat::Bmp, 1920, 1080, 1000000, true, 200000, true, true},
                           TCase{"PNG over the settings' limit", "big.png", TImageFormat::Png, 640,
                                 480, 100000, false, 100000, true, true},
                           TCase{"a metafile", "small.wmf", TImageFormat::Wmf, 320, 240, 1000000,
                                 true, 200000, false, false}}) {
        SCOPED_TRACE(c.Name);
        const std::string path = Folder.Path(c.File);
        WriteImageFile(path, Noise(c.Width, c.Height), c.Format, write);
        // A broker of each case's own: nothing retained from another.
        TMosquittoBroker broker;
        if (c.BrokerLimit) broker.AddConfig("max_packet_size 200000");
        broker.Start();
        TMqttSettings settings = On(broker.Url());
        settings.MaxPicture = c.MaxPicture;
        TMqttSubscriber subscriber(broker.Port(), "#");
        auto device = Device(settings, path);
        ASSERT_TRUE(WaitUntil([&] { return device->Client().Status().Connected; }));
        EXPECT_EQ(device->Client().ProtocolVersion(), 5);
        device->PictureWritten(1, path);
        ASSERT_TRUE(subscriber.WaitFor(kPicture, [](const std::string& p) { return !p.empty(); }));
        const std::string picture = subscriber.Latest(kPicture);
        EXPECT_LE(picture.size(), c.Fits);
        EXPECT_EQ(picture.substr(0, 3), "\xFF\xD8\xFF");
        const QImage shown = QImage::fromData(QByteArray::fromStdString(picture), "JPEG");
        ASSERT_FALSE(shown.isNull());
        if (c.Scaled) {
            EXPECT_LT(shown.width(), c.Width);
            EXPECT_NEAR(static_cast<double>(shown.width()) / shown.height(),
                        static_cast<double>(c.Width) / c.Height, 0.02);
        } else {
            EXPECT_EQ(shown.size(), QSize(c.Width, c.Height));
        }
        EXPECT_TRUE(subscriber.WaitFor(
            kConfig, [&](const std::string& p) { return ContentType(p) == "image/jpeg"; }));
        const std::string status = device->Client().Status().Text;
        EXPECT_EQ(status.find("larger than the broker takes") != std::string::npos, c.Said)
            << status;
        // Again: the same limit, said once, never disconnected.
        device->PictureWritten(1, path);
        ASSERT_TRUE(device->Client().WaitSent(std::chrono::seconds(10)));
        EXPECT_EQ(device->Client().Connections(), 1);
        EXPECT_TRUE(device->Client().Status().Connected);
        size_t said = 0;
        for (const TMqttStatus& s : Reports.StatusList())
            said += s.Text.find("larger than the broker takes") != std::string::npos;
        EXPECT_EQ(said, c.Said ? 1u : 0u);
        Reports.Statuses.clear();
        device.reset();
        EXPECT_EQ(broker.Log().find("oversize"), std::string::npos) << broker.Log();
        EXPECT_EQ(broker.Log().find("exceeded"), std::string::npos) << broker.Log();
    }
}

// A picture that fits goes out as the file's own bytes, with its type.
TEST_F(HomeAssistantTest, APictureThatFitsIsTheFileItself) {
    Broker.Start();
    TMqttSubscriber subscriber(Broker.Port(), "#");
    const std::string path = Folder.Path("out.png");
    WriteImageFile(path, Noise(64, 48), TImageFormat::Png, {});
    auto device = Device(On(Broker.Url()), path);
    device->PictureWritten(1, path);
    ASSERT_TRUE(subscriber.WaitFor(
        kPicture, [&](const std::string& p) { return p == testservers::ReadText(path); }));
    EXPECT_EQ(ContentType(subscriber.Latest(kConfig)), "image/png");
}

// Home Assistant says "online" when it starts: the device is announced
// again within 0-5 s, its states with it. A retained "online" is no news.
TEST_F(HomeAssistantTest, DiscoveryAgainWhenHomeAssistantRestarts) {
    Broker.Start();
    TMqttSubscriber subscriber(Broker.Port(), "#");
    auto device = Device(On(Broker.Url()));
    device->SetState(1, TCameraState::Running);
    ASSERT_TRUE(subscriber.WaitFor(kConfig, [](const std::string& p) { return !p.empty(); }));
    ASSERT_TRUE(subscriber.WaitForPayload("fotello/door/cam1/state", "running"));
    ASSERT_TRUE(device->Client().WaitSent(std::chrono::seconds(5)));
    for (int restart = 0; restart < 2; ++restart) {
        SCOPED_TRACE(restart);
        subscriber.Clear();
        ASSERT_TRUE(subscriber.Publish("homeassistant/status", "online"));
        const auto asked = std::chrono::steady_clock::now();
        ASSERT_TRUE(subscriber.WaitFor(
            kConfig, [](const std::string& p) { return !p.empty(); }, std::chrono::seconds(6)));
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(6));
        EXPECT_TRUE(subscriber.WaitForPayload("fotello/door/cam1/state", "running"));
        EXPECT_TRUE(subscriber.WaitForPayload("fotello/door/availability", "online"));
    }
    EXPECT_EQ(device->Client().Connections(), 1);
}

// The one-entity configurations of earlier versions, retained on the
// broker, are emptied once: no ghost beside the device.
TEST_F(HomeAssistantTest, AnUpgradeLeavesNoEarlierConfiguration) {
    Broker.Start();
    const std::vector<std::string> earlier = {"homeassistant/camera/door/cam1_picture/config",
                                              "homeassistant/sensor/door/cam1_light/config",
                                              "homeassistant/binary_sensor/door/cam1_lost/config",
                                              "homeassistant/sensor/door/cam1_last/config",
                                              "homeassistant/button/door/cam1_snapshot/config"};
    {
        TMqttSubscriber before(Broker.Port(), "nothing", "before");
        for (const std::string& topic : earlier)
            ASSERT_TRUE(before.Publish(topic, R"({"name":"Camera 1","unique_id":"x"})", true));
    }
    auto device = Device(On(Broker.Url()));
    ASSERT_TRUE(WaitUntil([&] { return device->Client().Status().Connected; }));
    ASSERT_TRUE(device->Client().WaitSent(std::chrono::seconds(10)));
    // What Home Assistant finds when it subscribes now; the marker, sent
    // after the subscription, comes after every retained message.
    TMqttSubscriber after(Broker.Port(), "homeassistant/#", "after");
    ASSERT_TRUE(after.WaitSubscribed());
    ASSERT_TRUE(after.Publish("homeassistant/marker", "end"));
    ASSERT_TRUE(after.WaitForPayload("homeassistant/marker", "end"));
    std::vector<std::string> retained;
    for (const auto& m : after.Messages())
        if (m.Retained) retained.push_back(m.Topic);
    EXPECT_EQ(retained, std::vector<std::string>{kConfig});
}
