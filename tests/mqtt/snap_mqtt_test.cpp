// fotello-snap as a device on a real mosquitto: what it publishes while it
// takes snapshots, its commands, its last will, its failures, and a fleet.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <regex>
#include <set>

#include "MqttTestSupport.h"
#include "OneColourPicture.h"
#include "SnapProcess.h"
#include "TestSecretFile.h"

namespace {

std::string Text(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

class SnapMqttTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists("/usr/sbin/mosquitto")) REQUIRE_TOOL("mosquitto");
        WriteSecretFile(Folder, "password", TMosquittoBroker::kPassword);
    }

    void WritePicture(const std::string& name, QColor colour) {
        ASSERT_TRUE(SaveOneColourPicture(Folder.Path(name), colour));
    }

    // A settings file `name` of one camera on the still picture `picture`.
    std::string WriteSettings(const std::string& name, const std::string& output,
                              const std::string& mqttKeys) {
        const std::string path = Folder.Path(name);
        std::ofstream(path) << "[Camera1]\nFile=" << output << "\nOverlay=0\n[MQTT]\n"
                            << mqttKeys << "\n[Sources]\nScene=file://" << Folder.Path("scene.png")
                            << "\n";
        return path;
    }
    std::string Login() const {
        return "MqttUser=camera\nMqttSecretFile=" + Folder.Path("password") + "\n";
    }

    TMosquittoBroker Broker;
    TTempFolder Folder;
};

const std::regex kIsoTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");
}  // namespace

TEST_F(SnapMqttTest, PublishesWhileItTakesSnapshotsAndObeysCapture) {
    Broker.Start();
    WritePicture("scene.png", QColor(150, 90, 30));
    const std::string output = Folder.Path("out.jpg");
    const std::string settings =
        WriteSettings("fotello.ini", output,
                      "MqttBroker=" + Broker.TlsUrl() + "\nMqttCA=" + Broker.CaFile() +
                          "\nMqttDeviceId=door\n" + Login());
    TMqttSubscriber subscriber(Broker.Port(), "#");
    // A run these tests leave going is killed at their end: no goodbye to the broker.
    TSnapProcess snap(Folder.Path("log"),
                      {"--settings", settings, "--source", "Scene", "--every", "0.5"}, {}, SIGKILL);
    const std::string cam = "fotello/door/cam1/";
    ASSERT_TRUE(
        subscriber.WaitForPayload("fotello/door/availability", "online", std::chrono::seconds(30)))
        << snap.Output();
    ASSERT_TRUE(subscriber.WaitForPayload(cam + "state", "running"));
    ASSERT_TRUE(subscriber.WaitFor(cam + "picture", [&](const std::string& p) {
        return !p.empty() && p == Text(ReadBytes(output));
    })) << "the picture is not the output file";
    EXPECT_TRUE(subscriber.WaitFor(
        cam + "last", [](const std::string& p) { return std::regex_match(p, kIsoTime); }));
    EXPECT_TRUE(subscriber.WaitFor(cam + "light", [](const std::string& p) {
        return !p.empty() && std::all_of(p.begin(), p.end(), ::isdigit);
    }));
    const QJsonObject config =
        QJsonDocument::fromJson(
            QByteArray::fromStdString(subscriber.Latest("homeassistant/device/door/config")))
            .object();
    EXPECT_EQ(config["availability_topic"].toString(), "fotello/door/availability");
    EXPECT_EQ(config["dev"].toObject()["model"].toString(), "fotello-snap");
    // A snapshot every half second: stale after the shortest time, a minute.
    EXPECT_EQ(config["cmps"].toObject()["cam1_light"].toObject()["expire_after"].toInt(), 60);
    EXPECT_EQ(config["cmps"].toObject()["cam1_picture"].toObject()["content_type"].toString(),
              "image/jpeg");
    EXPECT_TRUE(WaitUntil([&] {
        return snap.Output().find("MQTT: Connected to broker") != std::string::npos;
    })) << snap.Output();

    // The picture goes away and comes back: lost with its reason, then running.
    std::filesystem::rename(Folder.Path("scene.png"), Folder.Path("away.png"));
    EXPECT_TRUE(subscriber.WaitForPayload(cam + "state", "lost"));
    EXPECT_NE(subscriber.Latest(cam + "reason").find("Scene"), std::string::npos)
        << subscriber.Latest(cam + "reason");
    std::filesystem::rename(Folder.Path("away.png"), Folder.Path("scene.png"));
    EXPECT_TRUE(subscriber.WaitForPayload(cam + "state", "running"));

    // Capture off: no snapshot is taken until it is on again.
    subscriber.Publish(cam + "capture/set", "OFF");
    ASSERT_TRUE(subscriber.WaitForPayload(cam + "state", "stopped"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int taken = snap.Snapshots();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(snap.Snapshots(), taken);
    subscriber.Publish(cam + "capture/set", "ON");
    EXPECT_TRUE(subscriber.WaitForPayload(cam + "state", "running"));
    EXPECT_TRUE(WaitUntil([&] { return snap.Snapshots() > taken; }));

    // SIGTERM ends it cleanly: stopped, then offline; the exit code tells
    // of the camera lost on the way.
    EXPECT_EQ(snap.End(SIGTERM), 5) << snap.Output();
    EXPECT_NE(snap.Output().find("capture started by MQTT command"), std::string::npos)
        << snap.Output();
    EXPECT_TRUE(subscriber.WaitForPayload(cam + "state", "stopped"));
    EXPECT_TRUE(subscriber.WaitForPayload("fotello/door/availability", "offline"));
    EXPECT_EQ(snap.Output().find(TMosquittoBroker::kPassword), std::string::npos);
}

TEST_F(SnapMqttTest, SnapshotNowAndTheLastWillAfterSigkill) {
    Broker.Start();
    WritePicture("scene.png", QColor(10, 200, 90));
    const std::string output = Folder.Path("out.png");
    const std::string settings = WriteSettings(
        "fotello.ini", output, "MqttBroker=" + Broker.Url() + "\nMqttDeviceId=gate\n" + Login());
    TMqttSubscriber subscriber(Broker.Port(), "fotello/#");
    TSnapProcess snap(Folder.Path("log"),
                      {"--settings", settings, "--source", "Scene", "--every", "3600"}, {},
                      SIGKILL);
    ASSERT_TRUE(
        subscriber.WaitForPayload("fotello/gate/cam1/state", "running", std::chrono::seconds(30)))
        << snap.Output();
    ASSERT_TRUE(WaitUntil([&] { return snap.Snapshots() == 1; }));
    subscriber.Publish("fotello/gate/cam1/snapshot/set", "PRESS");
    EXPECT_TRUE(WaitUntil([&] { return snap.Snapshots() == 2; }, std::chrono::seconds(5)))
        << snap.Output();
    EXPECT_TRUE(subscriber.WaitFor("fotello/gate/cam1/picture", [&](const std::string& p) {
        return p == Text(ReadBytes(output));
    }));

    snap.End(SIGKILL);
    EXPECT_TRUE(subscriber.WaitForPayload("fotello/gate/availability", "offline",
                                          std::chrono::seconds(15)));
}

// A broker that refuses or is not there is reported; the snapshots go on.
TEST_F(SnapMqttTest, BrokerFailuresAreReportedAndSnapshotsGoOn) {
    Broker.Start();
    WritePicture("scene.png", QColor(40, 40, 200));
    WriteSecretFile(Folder, "wrong", "guess word");
    WriteSecretFile(Folder, "open", "pass word", 0644);
    const std::string nobody = "mqtt://127.0.0.1:" + std::to_string(testservers::FreePort());
    struct TCase {
        std::string Name;
        std::string Keys;
        std::string Says;
    };
    for (const TCase& c :
         {TCase{"wrong password",
                "MqttBroker=" + Broker.Url() +
                    "\nMqttUser=camera\nMqttSecretFile=" + Folder.Path("wrong"),
                "refused the connection: Connection Refused: not authorised"},
          TCase{"nobody listens", "MqttBroker=" + nobody + "\n" + Login(), "Connection refused"},
          TCase{"password file others may read",
                "MqttBroker=" + Broker.Url() +
                    "\nMqttUser=camera\nMqttSecretFile=" + Folder.Path("open"),
                "others may read"},
          TCase{"no broker address", "MqttBroker=tcp://127.0.0.1\n" + Login(),
                "use mqtt://host"}}) {
        SCOPED_TRACE(c.Name);
        const std::string output = Folder.Path("out.jpg");
        std::filesystem::remove(output);
        const std::string settings = WriteSettings("fotello.ini", output, c.Keys);
        const TToolRun run =
            RunSnap("--settings " + settings + " --source Scene --count 3 --every 0.3");
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        EXPECT_NE(run.Output.find("fotello-snap: MQTT: "), std::string::npos) << run.Output;
        EXPECT_NE(run.Output.find(c.Says), std::string::npos) << run.Output;
        EXPECT_EQ(std::count(run.Output.begin(), run.Output.end(), '\n') >= 3, true);
        EXPECT_EQ(run.Output.find("guess word"), std::string::npos);
        EXPECT_TRUE(std::filesystem::exists(output));
    }
}

// Ten fotello-snap services, one per camera as the systemd template runs
// them, each named after its settings file: every device keeps its own
// discovery, state and pictures.
TEST_F(SnapMqttTest, FleetOfTenStaysApart) {
    Broker.Start();
    WritePicture("scene.png", QColor(0, 0, 0));
    TMqttSubscriber subscriber(Broker.Port(), "#");
    constexpr int kFleet = 10;
    std::vector<std::unique_ptr<TSnapProcess>> fleet;
    for (int i = 0; i < kFleet; ++i) {
        const std::string name = "cam" + std::to_string(i);
        WritePicture(name + ".png", QColor(20 * i, 255 - 20 * i, 7 * i));
        const std::string settings = Folder.Path(name + ".ini");
        std::ofstream(settings) << "[Camera1]\nFile=" << Folder.Path(name + ".jpg")
                                << "\nOverlay=0\n[MQTT]\nMqttBroker=" << Broker.Url() << "\n"
                                << Login();
        fleet.push_back(std::make_unique<TSnapProcess>(
            Folder.Path(name + ".log"),
            std::vector<std::string>{"--settings", settings, "--source",
                                     "file://" + Folder.Path(name + ".png"), "--every", "1"},
            std::vector<std::string>{}, SIGKILL));
    }
    std::set<std::string> pictures;
    for (int i = 0; i < kFleet; ++i) {
        const std::string id = HostDeviceId() + "-cam" + std::to_string(i);
        SCOPED_TRACE(id);
        const std::string output = Folder.Path("cam" + std::to_string(i) + ".jpg");
        ASSERT_TRUE(subscriber.WaitForPayload("fotello/" + id + "/availability", "online",
                                              std::chrono::seconds(60)))
            << fleet[i]->Output();
        EXPECT_TRUE(subscriber.WaitForPayload("fotello/" + id + "/cam1/state", "running",
                                              std::chrono::seconds(30)));
        EXPECT_TRUE(subscriber.WaitFor(
            "fotello/" + id + "/cam1/picture",
            [&](const std::string& p) { return !p.empty() && p == Text(ReadBytes(output)); },
            std::chrono::seconds(30)));
        pictures.insert(subscriber.Latest("fotello/" + id + "/cam1/picture"));
        const QJsonObject config =
            QJsonDocument::fromJson(QByteArray::fromStdString(subscriber.Latest(
                                        "homeassistant/device/" + id + "/config")))
                .object();
        const QJsonObject picture = config["cmps"].toObject()["cam1_picture"].toObject();
        EXPECT_EQ(picture["image_topic"].toString().toStdString(),
                  "fotello/" + id + "/cam1/picture");
        EXPECT_EQ(picture["unique_id"].toString().toStdString(), "fotello_" + id + "_cam1_picture");
        EXPECT_EQ(
            config["dev"].toObject()["identifiers"].toArray().first().toString().toStdString(),
            "fotello_" + id);
    }
    EXPECT_EQ(pictures.size(), static_cast<size_t>(kFleet));
    // One device going away leaves the others online.
    fleet[3]->End(SIGTERM);
    const std::string gone = HostDeviceId() + "-cam3";
    EXPECT_TRUE(subscriber.WaitForPayload("fotello/" + gone + "/availability", "offline"));
    for (int i = 0; i < kFleet; ++i) {
        if (i == 3) continue;
        EXPECT_EQ(subscriber.Latest("fotello/" + HostDeviceId() + "-cam" + std::to_string(i) +
                                    "/availability"),
                  "online");
    }
    for (auto& snap : fleet) EXPECT_EQ(snap->End(SIGTERM), 0) << snap->Output();
}

// The window takes the host's name as its device id; fotello-snap with the
// window's settings file name takes "<host>-snap", so neither overwrites
// the other's device. A discovery prefix that is no topic is refused with
// the reason, and the snapshots go on.
TEST_F(SnapMqttTest, DeviceIdApartFromTheWindowAndABadPrefixRefused) {
    Broker.Start();
    WritePicture("scene.png", QColor(90, 90, 90));
    TMqttSubscriber subscriber(Broker.Port(), "#");
    const std::string output = Folder.Path("out.jpg");
    std::string settings =
        WriteSettings("fotello.ini", output, "MqttBroker=" + Broker.Url() + "\n" + Login());
    TToolRun run = RunSnap("--settings " + settings + " --source Scene");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    const std::string id = HostDeviceId() + "-snap";
    EXPECT_TRUE(subscriber.WaitFor("homeassistant/device/" + id + "/config",
                                   [](const std::string& p) { return !p.empty(); }));
    EXPECT_TRUE(subscriber.On("homeassistant/device/" + HostDeviceId() + "/config").empty());

    struct TCase {
        std::string Prefix;
        std::string Says;
    };
    for (const TCase& c :
         {TCase{"ha\xFF", "not valid UTF-8"}, TCase{"home//assistant", "empty level"}}) {
        SCOPED_TRACE(c.Says);
        settings = WriteSettings(
            "fotello.ini", output,
            "MqttBroker=" + Broker.Url() + "\nMqttDiscoveryPrefix=" + c.Prefix + "\n" + Login());
        run = RunSnap("--settings " + settings + " --source Scene");
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        EXPECT_NE(run.Output.find("fotello-snap: MQTT: discovery prefix: "), std::string::npos)
            << run.Output;
        EXPECT_NE(run.Output.find(c.Says), std::string::npos) << run.Output;
    }
}
