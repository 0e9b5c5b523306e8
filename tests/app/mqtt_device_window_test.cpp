// The real window as a home-automation device: GStreamer's test pattern as
// camera 1, a real mosquitto, and a subscriber that sees what Home
// Assistant would see and sends what it would send.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "MosquittoBroker.h"
#include "MqttGroup.h"
#include "MqttSubscriber.h"
#include "ProgramEnvironment.h"
#include "SecretStore.h"
#include "TempFolder.h"
#include "VideoForm.h"

namespace {
bool ProcessUntil(const std::function<bool()>& done, int milliseconds = 30000) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class MqttDeviceWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists("/usr/sbin/mosquitto")) REQUIRE_TOOL("mosquitto");
        SetSecretStoreForTesting(&Secrets);
        Broker.Start();
        Output = Folder.Path("live.jpg");
        std::string error;
        Secrets.Write(TMqttGroup::kSecretKey, TMosquittoBroker::kPassword, &error);
    }
    // Camera 1 captures GStreamer's test pattern at start; `cameras` is the view's count.
    void Start(int cameras = 2) {
        std::ofstream(Folder.Path("fotello.ini"))
            << "[Fotello]\nCameras=" << cameras
            << "\n[camera1]\ninterval=1\nAUTOSELECT=1\nAuto=1\nFile=" << Output
            << "\n[MQTT]\nMqttBroker=" << Broker.Url() << "\nMqttUser=" << TMosquittoBroker::kUser
            << "\nMqttDeviceId=desk\n[Sources]\nPattern=testsrc:320x240\n";
        Subscriber = std::make_unique<TMqttSubscriber>(Broker.Port(), "#");
        TFormEnvironment environment = ProgramEnvironment(Folder.Path("fotello"));
        environment.ShowError = [this](const QString& text) {
            Errors.push_back(text.toStdString());
        };
        Form = std::make_unique<TVideoForm>(std::move(environment));
        Form->SetConfirm([](const QString&, const QPoint&) { return true; });
    }
    void TearDown() override {
        Form.reset();
        Subscriber.reset();
        SetSecretStoreForTesting(nullptr);
    }

    static std::string Topic(const std::string& what) { return "fotello/desk/" + what; }
    bool Sees(const std::string& topic, const std::string& payload) {
        return ProcessUntil([&] { return Subscriber->Latest(topic) == payload; });
    }
    bool Capturing(int camera) { return Form->Camera(camera).CaptureRunning(); }
    bool Announced(const std::string& topic) { return !Subscriber->Latest(topic).empty(); }
    // An empty retained configuration came last: Home Assistant drops the entity.
    bool Removed(const std::string& topic) {
        const auto messages = Subscriber->On(topic);
        return !messages.empty() && messages.back().Payload.empty();
    }

    const std::vector<std::string> SecondCamera = {
        "homeassistant/camera/desk/cam2_picture/config",
        "homeassistant/sensor/desk/cam2_light/config",
        "homeassistant/binary_sensor/desk/cam2_lost/config",
        "homeassistant/sensor/desk/cam2_last/config",
        "homeassistant/button/desk/cam2_snapshot/config"};
    const std::string FirstCamera = "homeassistant/camera/desk/cam1_picture/config";

    TMemorySecretStore Secrets;
    TMosquittoBroker Broker;
    TTempFolder Folder;
    std::string Output;
    std::unique_ptr<TMqttSubscriber> Subscriber;
    std::unique_ptr<TVideoForm> Form;
    std::vector<std::string> Errors;
};
}  // namespace

TEST_F(MqttDeviceWindowTest, AnnouncesBothCamerasAndSaysItIsOnline) {
    Start();
    ASSERT_TRUE(Sees(Topic("availability"), "online"));
    auto* group = Form->findChild<TMqttGroup*>("gbMqtt");
    ASSERT_TRUE(ProcessUntil([&] { return group->lbMqttStatus->text() == "Connected to broker"; }));
    EXPECT_FALSE(group->lbMqttStatus->styleSheet().contains("red"));
    struct TEntity {
        const char* Component;
        const char* Object;
        const char* Key;  // what the entity cannot do without
    };
    for (int camera : {1, 2})
        for (const TEntity& e :
             {TEntity{"camera", "picture", "topic"}, TEntity{"sensor", "light", "state_topic"},
              TEntity{"binary_sensor", "lost", "state_topic"},
              TEntity{"sensor", "last", "state_topic"},
              TEntity{"button", "snapshot", "command_topic"}}) {
            const std::string topic = std::string("homeassistant/") + e.Component + "/desk/cam" +
                                      std::to_string(camera) + "_" + e.Object + "/config";
            SCOPED_TRACE(topic);
            ASSERT_TRUE(ProcessUntil([&] { return !Subscriber->Latest(topic).empty(); }));
            QJsonParseError error;
            const QJsonObject config =
                QJsonDocument::fromJson(QByteArray::fromStdString(Subscriber->Latest(topic)),
                                        &error)
                    .object();
            ASSERT_EQ(error.error, QJsonParseError::NoError);
            for (const char* key : {"name", "unique_id", "availability_topic", "device", e.Key})
                EXPECT_TRUE(config.contains(key)) << key;
            EXPECT_EQ(config["availability_topic"].toString().toStdString(), Topic("availability"));
        }
    // Only camera 1 has a source: camera 2 says it stands still.
    EXPECT_TRUE(Sees(Topic("cam1/state"), "running"));
    EXPECT_TRUE(Sees(Topic("cam2/state"), "stopped"));
    Form.reset();
    EXPECT_TRUE(Sees(Topic("availability"), "offline"));
}

TEST_F(MqttDeviceWindowTest, SendsEachWrittenPictureWithItsLightAndTime) {
    Start();
    ASSERT_TRUE(ProcessUntil([&] { return Capturing(0) && std::filesystem::exists(Output); }));
    // The picture on the broker is the output file as it was last written,
    // and the light beside it that snapshot's. A picture a second keeps both
    // moving, and the broker's copy trails the window's (more so on a busy
    // machine): wait for a moment when the broker has caught up with the
    // window, rather than compare at one instant.
    ASSERT_TRUE(ProcessUntil([&] {
        const std::string sent = Subscriber->Latest(Topic("cam1/picture"));
        return !sent.empty() && sent == testservers::ReadText(Output) &&
               Subscriber->Latest(Topic("cam1/light")) == std::to_string(Form->Channel(0).LightLevel);
    })) << "light on the broker " << Subscriber->Latest(Topic("cam1/light")) << ", in the window "
        << Form->Channel(0).LightLevel;
    EXPECT_EQ(Subscriber->Latest(Topic("cam1/picture")).substr(0, 2), "\xFF\xD8");
    ASSERT_TRUE(ProcessUntil([&] { return !Subscriber->Latest(Topic("cam1/last")).empty(); }));
    EXPECT_EQ(Subscriber->Latest(Topic("cam1/last")).find("T"), 10u);
    EXPECT_TRUE(Subscriber->On(Topic("cam2/picture")).empty());
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

TEST_F(MqttDeviceWindowTest, StopCaptureAndTheCommandsActOnTheWindow) {
    Start();
    ASSERT_TRUE(ProcessUntil([&] { return Capturing(0); }));
    ASSERT_TRUE(Sees(Topic("cam1/state"), "running"));

    // The user stops: the broker hears it.
    QTest::mouseClick(Form->Panel(0).Snapshot->btnCapture, Qt::LeftButton);
    EXPECT_FALSE(Capturing(0));
    EXPECT_TRUE(Sees(Topic("cam1/state"), "stopped"));

    // Home automation starts it again, and stops it.
    Subscriber->Publish(Topic("cam1/capture/set"), "ON");
    EXPECT_TRUE(ProcessUntil([&] { return Capturing(0); }));
    EXPECT_EQ(Form->Panel(0).Snapshot->btnCapture->text(), "Stop Capture");
    EXPECT_TRUE(Sees(Topic("cam1/state"), "running"));
    Subscriber->Publish(Topic("cam1/capture/set"), "OFF");
    EXPECT_TRUE(ProcessUntil([&] { return !Capturing(0); }));
    EXPECT_EQ(Form->Panel(0).Snapshot->btnCapture->text(), "Start Capture");
    EXPECT_TRUE(Sees(Topic("cam1/state"), "stopped"));

    // "Snapshot now" while capture stands still writes the output file, and
    // that picture goes out.
    std::filesystem::remove(Output);
    Subscriber->Clear();
    Subscriber->Publish(Topic("cam1/snapshot/set"), "PRESS");
    ASSERT_TRUE(ProcessUntil([&] { return std::filesystem::exists(Output); }));
    EXPECT_FALSE(Capturing(0));
    EXPECT_TRUE(ProcessUntil([&] {
        return Subscriber->Latest(Topic("cam1/picture")) == testservers::ReadText(Output);
    }));

    // Commands for a camera without a source, or of no meaning, change nothing.
    Subscriber->Publish(Topic("cam2/capture/set"), "ON");
    Subscriber->Publish(Topic("cam1/capture/set"), "maybe");
    Subscriber->Publish(Topic("cam3/capture/set"), "ON");
    QTest::qWait(500);
    EXPECT_FALSE(Capturing(0));
    EXPECT_FALSE(Capturing(1));
}

// "One Camera" turns the second camera off for good: its entities leave
// Home Assistant (empty retained configurations), "Two Cameras" brings them back.
TEST_F(MqttDeviceWindowTest, OneCameraViewTakesTheSecondCameraOutOfHomeAssistant) {
    Start();
    for (const std::string& topic : SecondCamera)
        ASSERT_TRUE(ProcessUntil([&] { return Announced(topic); })) << topic;
    QAction* oneCamera = nullptr;
    QAction* twoCameras = nullptr;
    for (QAction* action : Form->findChild<QMenu*>("View1")->actions()) {
        if (action->text() == "One Camera") oneCamera = action;
        if (action->text() == "Two Cameras") twoCameras = action;
    }
    ASSERT_TRUE(oneCamera && oneCamera->isEnabled());
    Subscriber->Clear();
    oneCamera->trigger();
    for (const std::string& topic : SecondCamera)
        EXPECT_TRUE(ProcessUntil([&] { return Removed(topic); })) << topic;
    EXPECT_TRUE(ProcessUntil([&] { return Announced(FirstCamera); }));
    EXPECT_TRUE(Sees(Topic("availability"), "online"));
    // The second camera's commands are not taken any more.
    Subscriber->Publish(Topic("cam2/snapshot/set"), "PRESS");
    Subscriber->Publish(Topic("cam2/capture/set"), "ON");
    QTest::qWait(500);
    EXPECT_FALSE(Capturing(1));

    Subscriber->Clear();
    twoCameras->trigger();
    for (const std::string& topic : SecondCamera)
        EXPECT_TRUE(ProcessUntil([&] { return Announced(topic); })) << topic;
    EXPECT_TRUE(Sees(Topic("cam2/state"), "stopped"));
}

TEST_F(MqttDeviceWindowTest, StartingWithOneCameraLeavesTheSecondOut) {
    Start(1);
    ASSERT_TRUE(Sees(Topic("availability"), "online"));
    for (const std::string& topic : SecondCamera)
        EXPECT_TRUE(ProcessUntil([&] { return Removed(topic); })) << topic;
    EXPECT_TRUE(Announced(FirstCamera));
    EXPECT_TRUE(Sees(Topic("cam1/state"), "running"));
    EXPECT_TRUE(Subscriber->On(Topic("cam2/state")).empty());
}

// A broker that refuses the login: the reason stands in red where the user
// looks, and the camera captures on.
TEST_F(MqttDeviceWindowTest, RefusedLoginIsShownInRedAndCaptureGoesOn) {
    std::string error;
    Secrets.Write(TMqttGroup::kSecretKey, "guess word", &error);
    Start();
    auto* group = Form->findChild<TMqttGroup*>("gbMqtt");
    ASSERT_TRUE(ProcessUntil([&] { return group->lbMqttStatus->text().contains("not authorised"); }))
        << group->lbMqttStatus->text().toStdString();
    EXPECT_TRUE(group->lbMqttStatus->styleSheet().contains("red"));
    EXPECT_FALSE(group->lbMqttStatus->text().contains("guess word"));
    ASSERT_TRUE(ProcessUntil([&] { return Capturing(0) && std::filesystem::exists(Output); }));
    std::filesystem::remove(Output);
    EXPECT_TRUE(ProcessUntil([&] { return std::filesystem::exists(Output); }));
    EXPECT_TRUE(Subscriber->On(Topic("availability")).empty());
}
