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
            << "\nMqttDeviceId=desk\n[Sources]\nPattern=testsrc:320x240\nSecond=testsrc:320x240\n";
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
    QJsonObject Config() {
        return QJsonDocument::fromJson(QByteArray::fromStdString(
                                           Subscriber->Latest("homeassistant/device/desk/config")))
            .object();
    }
    // The device's latest configuration gives the camera's entities (more
    // than their platform).
    bool Shows(int camera) {
        return Config()["cmps"]
            .toObject()[QString("cam%1_picture").arg(camera)]
            .toObject()
            .contains("image_topic");
    }

    TMemorySecretStore Secrets;
    TMosquittoBroker Broker;
    TTempFolder Folder;
    std::string Output;
    std::unique_ptr<TMqttSubscriber> Subscriber;
    std::unique_ptr<TVideoForm> Form;
    std::vector<std::string> Errors;
};
}  // namespace

// Home Assistant gets one device; a camera without a source has no entities.
TEST_F(MqttDeviceWindowTest, AnnouncesTheCameraWithASourceAndSaysItIsOnline) {
    Start();
    ASSERT_TRUE(Sees(Topic("availability"), "online"));
    auto* group = Form->findChild<TMqttGroup*>("gbMqtt");
    ASSERT_TRUE(ProcessUntil([&] { return group->lbMqttStatus->text() == "Connected to broker"; }));
    EXPECT_FALSE(group->lbMqttStatus->styleSheet().contains("red"));
    ASSERT_TRUE(ProcessUntil([&] { return Shows(1); }));
    const QJsonObject config = Config();
    EXPECT_EQ(config["dev"].toObject()["model"].toString(), "Fotello");
    EXPECT_EQ(config["availability_topic"].toString().toStdString(), Topic("availability"));
    const QJsonObject components = config["cmps"].toObject();
    struct TEntity {
        const char* Object;
        const char* Platform;
        const char* Key;  // what the entity cannot do without
        const char* Value;
    };
    for (const TEntity& e :
         {TEntity{"picture", "image", "image_topic", "fotello/desk/cam1/picture"},
          TEntity{"light", "sensor", "state_topic", "fotello/desk/cam1/light"},
          TEntity{"lost", "binary_sensor", "state_topic", "fotello/desk/cam1/state"},
          TEntity{"last", "sensor", "state_topic", "fotello/desk/cam1/last"},
          TEntity{"snapshot", "button", "command_topic", "fotello/desk/cam1/snapshot/set"},
          TEntity{"capture", "switch", "command_topic", "fotello/desk/cam1/capture/set"}}) {
        SCOPED_TRACE(e.Object);
        const QJsonObject one = components[QString("cam1_") + e.Object].toObject();
        EXPECT_EQ(one["p"].toString(), e.Platform);
        EXPECT_EQ(one[e.Key].toString(), e.Value);
        // Camera 2 has no source: its components carry their platform alone, so Home Assistant
        // drops them.
        EXPECT_EQ(components[QString("cam2_") + e.Object].toObject(),
                  (QJsonObject{{"p", e.Platform}}));
    }
    EXPECT_EQ(components["cam1_picture"].toObject()["content_type"].toString(), "image/jpeg");
    // One snapshot a second: stale after a minute.
    EXPECT_EQ(components["cam1_light"].toObject()["expire_after"].toInt(), 60);
    EXPECT_TRUE(Sees(Topic("cam1/state"), "running"));
    EXPECT_TRUE(Subscriber->On(Topic("cam2/state")).empty());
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
               Subscriber->Latest(Topic("cam1/light")) ==
                   Form->Panel(0).Configure->LightReadout->text().toStdString();
    })) << "light on the broker "
        << Subscriber->Latest(Topic("cam1/light")) << ", in the window "
        << Form->Panel(0).Configure->LightReadout->text().toStdString();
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

// A source chosen for camera 2 from its Camera menu brings its entities;
// "One Camera" turns the second camera off (its components emptied to
// their platform), "Two Cameras" brings them back.
TEST_F(MqttDeviceWindowTest, OneCameraViewTakesTheSecondCameraOutOfHomeAssistant) {
    Start();
    ASSERT_TRUE(ProcessUntil([&] { return Shows(1) && !Shows(2); }));
    QAction* pattern = nullptr;
    for (QAction* action : Form->DeviceMenu(1)->actions())
        if (action->text().contains("Second")) pattern = action;
    ASSERT_TRUE(pattern);
    pattern->trigger();
    ASSERT_TRUE(ProcessUntil([&] { return Shows(1) && Shows(2); }));
    EXPECT_TRUE(Sees(Topic("cam2/state"), "stopped"));
    QAction* oneCamera = nullptr;
    QAction* twoCameras = nullptr;
    for (QAction* action : Form->findChild<QMenu*>("View1")->actions()) {
        if (action->text() == "One Camera") oneCamera = action;
        if (action->text() == "Two Cameras") twoCameras = action;
    }
    ASSERT_TRUE(oneCamera && oneCamera->isEnabled());
    oneCamera->trigger();
    EXPECT_TRUE(ProcessUntil([&] { return Shows(1) && !Shows(2); }));
    EXPECT_TRUE(Sees(Topic("availability"), "online"));
    // The second camera's commands are not taken any more.
    Subscriber->Publish(Topic("cam2/snapshot/set"), "PRESS");
    Subscriber->Publish(Topic("cam2/capture/set"), "ON");
    QTest::qWait(500);
    EXPECT_FALSE(Capturing(1));

    twoCameras->trigger();
    EXPECT_TRUE(ProcessUntil([&] { return Shows(1) && Shows(2); }));
}

TEST_F(MqttDeviceWindowTest, StartingWithOneCameraLeavesTheSecondOut) {
    Start(1);
    ASSERT_TRUE(Sees(Topic("availability"), "online"));
    EXPECT_TRUE(ProcessUntil([&] { return Shows(1) && !Shows(2); }));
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
    ASSERT_TRUE(ProcessUntil([&] {
        return group->lbMqttStatus->text().contains("not authorised");
    })) << group->lbMqttStatus->text().toStdString();
    EXPECT_TRUE(group->lbMqttStatus->styleSheet().contains("red"));
    EXPECT_FALSE(group->lbMqttStatus->text().contains("guess word"));
    ASSERT_TRUE(ProcessUntil([&] { return Capturing(0) && std::filesystem::exists(Output); }));
    std::filesystem::remove(Output);
    EXPECT_TRUE(ProcessUntil([&] { return std::filesystem::exists(Output); }));
    EXPECT_TRUE(Subscriber->On(Topic("availability")).empty());
}

// A command the broker kept from before is not obeyed at start: a retained
// "OFF" does not stop capture.
TEST_F(MqttDeviceWindowTest, RetainedCommandsAreNotObeyed) {
    {
        TMqttSubscriber before(Broker.Port(), "nothing", "before");
        ASSERT_TRUE(before.Publish(Topic("cam1/capture/set"), "OFF", true));
        ASSERT_TRUE(before.Publish(Topic("cam1/snapshot/set"), "PRESS", true));
    }
    Start();
    ASSERT_TRUE(ProcessUntil([&] { return Capturing(0); }));
    ASSERT_TRUE(Sees(Topic("cam1/state"), "running"));
    // Live commands are: the OFF sent now stops it.
    Subscriber->Publish(Topic("cam1/capture/set"), "OFF");
    EXPECT_TRUE(ProcessUntil([&] { return !Capturing(0); }));
    EXPECT_TRUE(Sees(Topic("cam1/state"), "stopped"));
}
