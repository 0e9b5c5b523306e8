// The "Home automation" group against a real mosquitto: its Test connects
// with what the user typed and says "Connected to broker" or, in red, why
// not; the password goes to the secret store, never into the settings.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "FakeVideoSource.h"
#include "FrameHelpers.h"
#include "MosquittoBroker.h"
#include "SecretStore.h"
#include "VideoForm.h"

namespace {
bool ProcessUntil(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

class MqttWindowTest : public testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists("/usr/sbin/mosquitto")) REQUIRE_TOOL("mosquitto");
        SetSecretStoreForTesting(&Secrets);
        Broker.Start();
        TFormEnvironment environment;
        environment.ProgramFolder = Folder.Path();
        environment.SettingsPath = Folder.Path("fotello.ini");
        environment.ListDevices = [](const std::vector<TSourceDefinition>&) {
            return std::vector<TDeviceEntry>{{0, "Camera device 0"}};
        };
        environment.MakeSource = [](const std::vector<TSourceDefinition>&) {
            auto slot = std::make_shared<TFakeFrameSlot>();
            slot->Frame = UniformFrame(64, 48, 90, 120, 200);
            return std::make_unique<TFakeVideoSource>(slot);
        };
        environment.ShowError = [](const QString&) {};
        Form = std::make_unique<TVideoForm>(std::move(environment));
        Form->SetConfirm([](const QString&, const QPoint&) { return true; });
    }
    void TearDown() override {
        Form.reset();
        SetSecretStoreForTesting(nullptr);
    }

    TMqttGroup& Group() { return *Form->findChild<TMqttGroup*>("gbMqtt"); }

    // Types the settings as a user would; the password box hands its text
    // to the store when it is left.
    void Type(const std::string& broker, const std::string& password, const std::string& ca = {}) {
        Group().edMqttBroker->setText(QString::fromStdString(broker));
        Group().edMqttUser->setText(TMosquittoBroker::kUser);
        Group().edMqttPassword->setText(QString::fromStdString(password));
        emit Group().edMqttPassword->editingFinished();
        Group().edMqttCA->setText(QString::fromStdString(ca));
    }

    TMemorySecretStore Secrets;
    TMosquittoBroker Broker;
    TTempFolder Folder;
    std::unique_ptr<TVideoForm> Form;
};
}  // namespace

TEST_F(MqttWindowTest, TestSaysConnectedOrWhyNotInRed) {
    const std::string nobody = "mqtt://127.0.0.1:" + std::to_string(testservers::FreePort());
    struct TCase {
        std::string Name;
        std::string Broker;
        std::string Password;
        std::string Ca;
        bool Ok;
        std::string Says;
    };
    for (const TCase& c :
         {TCase{"right password", Broker.Url(), TMosquittoBroker::kPassword, "", true, "Connected to broker"},
          TCase{"TLS", Broker.TlsUrl(), TMosquittoBroker::kPassword, Broker.CaFile(), true, "Connected to broker"},
          TCase{"wrong password", Broker.Url(), "guess word", "", false, "not authorised"},
          TCase{"nobody listens", nobody, TMosquittoBroker::kPassword, "", false, "Connection refused"},
          TCase{"unknown authority", Broker.TlsUrl(), TMosquittoBroker::kPassword, Broker.StrangerCaFile(), false,
                "TLS"},
          TCase{"no broker address", "broker.example", TMosquittoBroker::kPassword, "", false, "mqtt://host"}}) {
        SCOPED_TRACE(c.Name);
        Type(c.Broker, c.Password, c.Ca);
        QSignalSpy finished(&Group(), &TMqttGroup::testFinished);
        QTest::mouseClick(Group().btnMqttTest, Qt::LeftButton);
        ASSERT_TRUE(ProcessUntil([&] { return finished.count() == 1; }));
        EXPECT_EQ(finished.at(0).at(0).toBool(), c.Ok);
        const QString status = Group().lbMqttStatus->text();
        EXPECT_TRUE(status.contains(QString::fromStdString(c.Says))) << status.toStdString();
        EXPECT_EQ(Group().lbMqttStatus->styleSheet().contains("red"), !c.Ok);
        EXPECT_FALSE(status.contains(QString::fromStdString(c.Password)));
        EXPECT_TRUE(Group().btnMqttTest->isEnabled());
    }
}

TEST_F(MqttWindowTest, PasswordGoesToTheSecretStoreNotTheSettings) {
    Type(Broker.Url(), "pass word");
    Group().edMqttDeviceId->setText("garden");
    std::string error;
    EXPECT_EQ(Secrets.Read(TMqttGroup::kSecretKey, &error).value_or(""), "pass word");
    Form->CloseWithoutQuestion();
    const std::string saved = testservers::ReadText(Folder.Path("fotello.ini"));
    EXPECT_NE(saved.find("[MQTT]\nMqttBroker=" + Broker.Url() + "\nMqttUser=camera\nMqttDeviceId=garden\n"),
              std::string::npos)
        << saved;
    EXPECT_EQ(saved.find("pass word"), std::string::npos);
}
