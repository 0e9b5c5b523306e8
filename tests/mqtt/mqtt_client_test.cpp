// The MQTT device against a real mosquitto: login, TLS, last will, commands,
// the latest value only while the broker is away, reconnecting.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

#include "MqttTestSupport.h"

namespace {
// A fixture for device tests against a broker started per test. Settings and Device build a device
// whose status and command callbacks feed Reports, and Connected waits up to 10 s for the device
// to report itself connected.
class MqttDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!HaveTool("mosquitto") && !std::filesystem::exists("/usr/sbin/mosquitto"))
            REQUIRE_TOOL("mosquitto");
    }

    // The device id defaults to door, so the topics the tests watch carry door as their id
    // segment.
    TMqttSettings Settings(const std::string& broker, const std::string& id = "door") {
        TMqttSettings settings;
        settings.Broker = broker;
        settings.User = TMosquittoBroker::kUser;
        settings.DeviceId = id;
        return settings;
    }

    std::unique_ptr<TMqttDevice> Device(const TMqttSettings& settings,
                                        const std::string& password = TMosquittoBroker::kPassword) {
        std::string error;
        // The connection is built from the settings, the given password and the id MqttDeviceIdOf
        // gives with x as its second argument, the same value as DefaultDeviceId below. A failure
        // fails the expectation with its error and yields a null device.
        const auto connection =
            MqttConnectionOf(settings, password, MqttDeviceIdOf(settings, "x"), &error);
        EXPECT_TRUE(connection) << error;
        if (!connection) return nullptr;
        TMqttDeviceInfo info;
        info.DefaultDeviceId = "x";
        info.Model = "fotello-snap";
        info.Cameras = {{1, "image/jpeg", 0}};
        return std::make_unique<TMqttDevice>(*connection, settings, info, Reports.StatusSink(),
                                             Reports.CommandSink());
    }

    bool Connected(TMqttDevice& device) {
        return WaitUntil([&] { return device.Client().Status().Connected; });
    }

    TMosquittoBroker Broker;
    TTempFolder Folder;
    TDeviceReports Reports;
};
}  // namespace

TEST_F(MqttDeviceTest, PlainAndTlsConnectAnnounceAndSayOfflineOnStop) {
    Broker.Start();
    TMqttSubscriber subscriber(Broker.Port(), "#");
    struct TCase {
        std::string Broker;
        std::string CaFile;
    };
    // One subscriber on the plain port observes both cases: a plain connection, then TLS verified
    // against the broker's own CA file.
    for (const TCase& c : {TCase{Broker.Url(), ""}, TCase{Broker.TlsUrl(), Broker.CaFile()}}) {
        SCOPED_TRACE(c.Broker);
        // Without clearing, the previous case's "running" state would satisfy the state wait
        // before the new device sent anything.
        subscriber.Clear();
        TMqttSettings settings = Settings(c.Broker);
        settings.CaFile = c.CaFile;
        auto device = Device(settings);
        ASSERT_TRUE(Connected(*device)) << device->Client().Status().Text;
        EXPECT_EQ(device->Client().Status().Text, "Connected to broker");
        device->SetState(1, TCameraState::Running);
        EXPECT_TRUE(subscriber.WaitForPayload("fotello/door/availability", "online"));
        EXPECT_TRUE(subscriber.WaitForPayload("fotello/door/cam1/state", "running"));
        const std::string config = subscriber.Latest("homeassistant/device/door/config");
        EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(config))
                      .object()["cmps"]
                      .toObject()["cam1_picture"]
                      .toObject()["image_topic"]
                      .toString(),
                  "fotello/door/cam1/picture");
        // Destroying the device is an orderly stop, after which availability must read "offline".
        device.reset();
        EXPECT_TRUE(subscriber.WaitForPayload("fotello/door/availability", "offline"));
    }
}

TEST_F(MqttDeviceTest, RefusalsSayWhyWithoutThePassword) {
    Broker.Start();
    struct TCase {
        std::string Name;
        std::string Url;
        std::string Password;
        std::string CaFile;
        std::string Says;
    };
    // A free port nobody listens on, so the connection is refused outright.
    const std::string nobody = "mqtt://127.0.0.1:" + std::to_string(testservers::FreePort());
    for (const TCase& c :
         {TCase{"wrong password", Broker.Url(), "guess word", "", "not authorised"},
          TCase{"nobody listens", nobody, TMosquittoBroker::kPassword, "", "Connection refused"},
          TCase{"unknown authority", Broker.TlsUrl(), TMosquittoBroker::kPassword,
                Broker.StrangerCaFile(), "TLS"},
          TCase{"unknown host", "mqtt://no-such-host.invalid", TMosquittoBroker::kPassword, "",
                "unknown host"}}) {
        SCOPED_TRACE(c.Name);
        TMqttSettings settings = Settings(c.Url);
        settings.CaFile = c.CaFile;
        // Each case uses the wrong credential, target or authority, so no attempt may succeed.
        auto device = Device(settings, c.Password);
        // Beyond the keep-alive: libmosquitto may notice a refused certificate only then.
        ASSERT_TRUE(WaitUntil([&] { return !device->Client().Status().Text.empty(); },
                              std::chrono::seconds(15)));
        // It keeps trying, and keeps saying why.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        const TMqttStatus status = device->Client().Status();
        EXPECT_FALSE(status.Connected);
        EXPECT_NE(status.Text.find(c.Says), std::string::npos) << status.Text;
        // The password must never leak into the status text, even when it is the cause of the
        // refusal.
        EXPECT_EQ(status.Text.find(c.Password), std::string::npos) << status.Text;
        EXPECT_EQ(device->Client().Connections(), 0);
    }
}

TEST_F(MqttDeviceTest, KilledProgramIsOfflineThroughTheLastWill) {
    Broker.Start();
    TMqttSubscriber subscriber(Broker.Port(), "fotello/#");
    // The child builds the device and sleeps forever. SIGKILL runs no destructor, so no orderly
    // "offline" can be sent, and "offline" must come from the broker's last will.
    const pid_t child = fork();
    if (child == 0) {
        auto device = Device(Settings(Broker.Url()));
        while (true) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    const bool online =
        subscriber.WaitForPayload("fotello/door/availability", "online", std::chrono::seconds(20));
    // The child is killed and reaped before the assertion, so it never outlives the test even when
    // "online" never came.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(online);
    EXPECT_TRUE(subscriber.WaitForPayload("fotello/door/availability", "offline"));
}

TEST_F(MqttDeviceTest, CommandsArriveAndPicturesAreTheFileBytes) {
    Broker.Start();
    TMqttSubscriber subscriber(Broker.Port(), "fotello/#");
    auto device = Device(Settings(Broker.Url()));
    ASSERT_TRUE(Connected(*device));
    ASSERT_TRUE(subscriber.WaitForPayload("fotello/door/availability", "online"));
    std::string bytes(200000, '\0');
    // A varied pattern that includes zero bytes, so the exact-match wait shows that binary file
    // contents pass through unchanged.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    WriteBytes(Folder.Path("out.jpg"), bytes);
    device->PictureWritten(1, Folder.Path("out.jpg"));
    EXPECT_TRUE(subscriber.WaitForPayload("fotello/door/cam1/picture", bytes));

    // Five publishes, of which only three are valid: a capture payload other than ON or OFF, and a
    // camera this device lacks, must produce no command.
    subscriber.Publish("fotello/door/cam1/capture/set", "/etc/passwd");
    subscriber.Publish("fotello/door/cam1/snapshot/set", "PRESS");
    subscriber.Publish("fotello/door/cam1/capture/set", "OFF");
    subscriber.Publish("fotello/door/cam2/snapshot/set", "PRESS");  // not a camera of this device
    subscriber.Publish("fotello/door/cam1/capture/set", "ON");
    ASSERT_TRUE(WaitUntil([&] { return Reports.CommandList().size() >= 3; }));
    // This pause lets any late, wrongly accepted command arrive, so the exact count of three means
    // something.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto commands = Reports.CommandList();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].Kind, TMqttCommandKind::Snapshot);
    EXPECT_EQ(commands[1].Kind, TMqttCommandKind::CaptureOff);
    EXPECT_EQ(commands[2].Kind, TMqttCommandKind::CaptureOn);
}

// While the broker is away only the latest value of each topic waits; it
// arrives once the broker is back, and again after every reconnect.
TEST_F(MqttDeviceTest, OnlyTheLatestWaitsAndReturnsAfterReconnect) {
    auto device = Device(Settings(Broker.Url()));
    // All 501 light values and both pictures are set while no broker runs; only the last value of
    // each topic may be delivered later.
    for (int i = 0; i <= 500; ++i) device->SetLight(1, i);
    device->SetState(1, TCameraState::Lost, "source \"Door\" delivers no new frame");
    WriteBytes(Folder.Path("out.jpg"), std::string("first"));
    device->PictureWritten(1, Folder.Path("out.jpg"));
    WriteBytes(Folder.Path("out.jpg"), std::string("second"));
    device->PictureWritten(1, Folder.Path("out.jpg"));
    // The broker is not started yet, so after 700 ms the device must still be disconnected.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_FALSE(device->Client().Status().Connected);

    Broker.Start();
    {
        TMqttSubscriber subscriber(Broker.Port(), "fotello/#");
        ASSERT_TRUE(
            subscriber.WaitForPayload("fotello/door/cam1/light", "500", std::chrono::seconds(15)));
        ASSERT_TRUE(subscriber.WaitForPayload("fotello/door/cam1/picture", "second"));
        EXPECT_EQ(subscriber.Latest("fotello/door/cam1/reason"),
                  "source \"Door\" delivers no new frame");
        // Exactly one delivery each: the queued intermediate values (0..499 for the light, "first"
        // for the picture) were replaced, not kept.
        EXPECT_EQ(subscriber.On("fotello/door/cam1/light").size(), 1u);
        EXPECT_EQ(subscriber.On("fotello/door/cam1/picture").size(), 1u);
    }

    // The broker forgets everything (no persistence); the device tells it again.
    Broker.Kill();
    // The state changes while the connection is going down and must still be published after the
    // reconnect.
    device->SetState(1, TCameraState::Running);
    ASSERT_TRUE(WaitUntil([&] { return !device->Client().Status().Connected; }));
    EXPECT_NE(device->Client().Status().Text.find("lost the connection"), std::string::npos)
        << device->Client().Status().Text;
    Broker.Start();
    const auto restarted = std::chrono::steady_clock::now();
    TMqttSubscriber subscriber(Broker.Port(), "fotello/#");
    ASSERT_TRUE(
        subscriber.WaitForPayload("fotello/door/cam1/state", "running", std::chrono::seconds(10)));
    // The restarted broker must get "running" within 5 s, which bounds the retry delay.
    EXPECT_LT(std::chrono::steady_clock::now() - restarted, std::chrono::seconds(5));
    EXPECT_TRUE(subscriber.WaitForPayload("fotello/door/availability", "online"));
    EXPECT_TRUE(subscriber.WaitForPayload("fotello/door/cam1/picture", "second"));
    // Two successful connections in all: the first start, and the one after Kill.
    EXPECT_EQ(device->Client().Connections(), 2);
}

namespace {
// Points OpenSSL's variable for the system's authorities at a file for the
// test's life, as a system that trusts the test's authority would.
class TSystemAuthorities {
  public:
    explicit TSystemAuthorities(const std::string& file) {
        // The previous value, if there was one, is kept so the destructor can restore it; if there
        // was none, the destructor unsets the variable.
        if (const char* old = std::getenv("SSL_CERT_FILE")) Old_ = old;
        setenv("SSL_CERT_FILE", file.c_str(), 1);
    }
    ~TSystemAuthorities() {
        if (Old_)
            setenv("SSL_CERT_FILE", Old_->c_str(), 1);
        else
            unsetenv("SSL_CERT_FILE");
    }

  private:
    std::optional<std::string> Old_;
};
}  // namespace

// With the system's authorities (no CA file named) every attempt is a new
// TLS connection: a restarted broker is reached again within the back-off.
TEST_F(MqttDeviceTest, TlsWithTheSystemAuthoritiesReconnectsAfterTheBrokerRestarts) {
    // The guard is constructed before the device, so the variable is already set when the device's
    // TLS setup reads it.
    const TSystemAuthorities trusted(Broker.CaFile());
    Broker.Start();
    auto device = Device(Settings(Broker.TlsUrl()));
    ASSERT_TRUE(Connected(*device)) << device->Client().Status().Text;
    Broker.Kill();
    ASSERT_TRUE(WaitUntil([&] { return !device->Client().Status().Connected; }));
    Broker.Start();
    // Set after the restart, so the state must reach a broker that was empty until now.
    device->SetState(1, TCameraState::Alternative);
    TMqttSubscriber subscriber(Broker.Port(), "fotello/#");
    // The pauses grow 0.5, 1, 2 s...: a broker back at once is reached well within 10 s.
    EXPECT_TRUE(WaitUntil([&] { return device->Client().Connections() == 2; }))
        << device->Client().Status().Text;
    EXPECT_TRUE(subscriber.WaitForPayload("fotello/door/cam1/state", "alternative"));
    EXPECT_EQ(device->Client().Status().Text, "Connected to broker");
}

// A CA file that cannot be used is named, with why, and no connection is tried.
TEST_F(MqttDeviceTest, ACaFileThatCannotBeReadIsNamed) {
    Broker.Start();
    struct TCase {
        std::string Name;
        std::string CaFile;
        std::string Says;
    };
    for (const TCase& c :
         {TCase{"missing", Folder.Path("gone-ca.pem"), "No such file or directory"},
          TCase{"a folder", Folder.Path(""), "not a regular file"}}) {
        SCOPED_TRACE(c.Name);
        TMqttSettings settings = Settings(Broker.TlsUrl());
        settings.CaFile = c.CaFile;
        auto device = Device(settings);
        ASSERT_TRUE(WaitUntil([&] { return !device->Client().Status().Text.empty(); }));
        const std::string text = device->Client().Status().Text;
        // The text names the file in quotes followed by the reason; two cases check it, a missing
        // path and a directory.
        EXPECT_EQ(text, "cannot read the CA file \"" + c.CaFile + "\": " + c.Says);
        // No connection is counted because the CA problem stops the attempt before any connect.
        EXPECT_EQ(device->Client().Connections(), 0);
    }
}

// Commands the broker kept (retained) are old: not obeyed at start. A flood
// of "Snapshot now" leaves one waiting until it is carried out.
TEST_F(MqttDeviceTest, RetainedCommandsAreIgnoredAndOneSnapshotWaitsAtMost) {
    Broker.Start();
    TMqttSubscriber subscriber(Broker.Port(), "fotello/#");
    // Retained before the device exists: the device receives these on subscribe with the retain
    // flag and must not act on them, so the first burst shows no CaptureOff.
    ASSERT_TRUE(subscriber.Publish("fotello/door/cam1/capture/set", "OFF", true));
    ASSERT_TRUE(subscriber.Publish("fotello/door/cam1/snapshot/set", "junk", true));
    auto device = Device(Settings(Broker.Url()));
    ASSERT_TRUE(Connected(*device));
    ASSERT_TRUE(subscriber.WaitForPayload("fotello/door/availability", "online"));
    // Commands come in order on one connection: "ON" marks the end of each burst.
    auto burst = [&](int snapshots, size_t commandsBefore) {
        for (int i = 0; i < snapshots; ++i)
            subscriber.Publish("fotello/door/cam1/snapshot/set", "PRESS");
        subscriber.Publish("fotello/door/cam1/capture/set", "ON");
        return WaitUntil([&] {
            const auto commands = Reports.CommandList();
            return commands.size() > commandsBefore &&
                   commands.back().Kind == TMqttCommandKind::CaptureOn;
        });
    };
    ASSERT_TRUE(burst(100, 0));
    auto kinds = [&] {
        std::vector<TMqttCommandKind> list;
        for (const TMqttCommand& c : Reports.CommandList()) list.push_back(c.Kind);
        return list;
    };
    using enum TMqttCommandKind;
    // 100 presses produced a single Snapshot.
    EXPECT_EQ(kinds(), (std::vector{Snapshot, CaptureOn}));
    // Still waiting: another burst adds none.
    ASSERT_TRUE(burst(20, 2));
    EXPECT_EQ(kinds(), (std::vector{Snapshot, CaptureOn, CaptureOn}));
    // Marking the snapshot done frees the slot, and the next burst yields exactly one new
    // Snapshot.
    device->SnapshotDone(1);
    ASSERT_TRUE(burst(20, 3));
    EXPECT_EQ(kinds(), (std::vector{Snapshot, CaptureOn, CaptureOn, Snapshot, CaptureOn}));
}

// A value meant once (an old topic cleared) is not sent again after a
// reconnect; every other value is.
TEST_F(MqttDeviceTest, AValueSentOnceIsNotSentAgainAfterAReconnect) {
    Broker.Start();
    auto device = Device(Settings(Broker.Url()));
    // Both values are queued before the connection exists.
    device->Client().SetRetainedOnce("fotello/door/once", "once");
    device->Client().SetRetained("fotello/door/always", "always");
    ASSERT_TRUE(Connected(*device));
    // Both values must reach the broker before it is killed; otherwise the "once" value could
    // simply still be pending.
    ASSERT_TRUE(device->Client().WaitSent(std::chrono::seconds(10)));
    Broker.Kill();
    ASSERT_TRUE(WaitUntil([&] { return !device->Client().Status().Connected; }));
    Broker.Start();
    // A count of two means the device has reconnected to the restarted broker.
    ASSERT_TRUE(WaitUntil([&] { return device->Client().Connections() == 2; }));
    ASSERT_TRUE(device->Client().WaitSent(std::chrono::seconds(10)));
    // The broker forgot everything at its restart: what it keeps now came
    // after the reconnect. A marker sent after subscribing follows every
    // retained message.
    TMqttSubscriber subscriber(Broker.Port(), "fotello/door/#");
    ASSERT_TRUE(subscriber.WaitSubscribed());
    ASSERT_TRUE(subscriber.Publish("fotello/door/marker", "end"));
    ASSERT_TRUE(subscriber.WaitForPayload("fotello/door/marker", "end"));
    EXPECT_EQ(subscriber.Latest("fotello/door/always"), "always");
    // The restarted broker keeps nothing, and the device did not resend the once-only value, so
    // nothing arrives on that topic.
    EXPECT_TRUE(subscriber.On("fotello/door/once").empty());
}
