// The "Home automation" group against a real mosquitto: its Test connects
// with what the user typed and says "Connected to broker" or, in red, why
// not; the password goes to the secret store, never into the settings.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <thread>

#include "MosquittoBroker.h"
#include "OneCameraWindow.h"
#include "ProcessUntil.h"
#include "SecretStore.h"
#include "WindowMqtt.h"

namespace {
// How long a test waits for the window's connection to the broker.
constexpr int kPatience = 60000;

class MqttWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists("/usr/sbin/mosquitto")) REQUIRE_TOOL("mosquitto");
        SetSecretStoreForTesting(&Secrets);
        Broker.Start();
        TFormEnvironment environment = OneCameraEnvironment(Folder, 64, 48);
        environment.ShowError = [](const QString&) {};
        Form = AgreeingForm(std::move(environment));
    }
    void TearDown() override {
        Form.reset();
        SetSecretStoreForTesting(nullptr);
    }

    TMqttGroup& Group() { return *Form->findChild<TMqttGroup*>("gbMqtt"); }

    // Types the settings as a user would, leaving each box for the next:
    // the window's own connection starts anew at each, the password goes
    // to the store when its box is left.
    void Type(const std::string& broker, const std::string& password, const std::string& ca = {}) {
        const auto typeInto = [](QLineEdit* box, const std::string& text) {
            box->setText(QString::fromStdString(text));
            emit box->editingFinished();
        };
        typeInto(Group().edMqttBroker, broker);
        typeInto(Group().edMqttUser, TMosquittoBroker::kUser);
        typeInto(Group().edMqttPassword, password);
        typeInto(Group().edMqttCA, ca);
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
         {TCase{"right password", Broker.Url(), TMosquittoBroker::kPassword, "", true,
                "Connected to broker"},
          TCase{"TLS", Broker.TlsUrl(), TMosquittoBroker::kPassword, Broker.CaFile(), true,
                "Connected to broker"},
          TCase{"wrong password", Broker.Url(), "guess word", "", false, "not authorised"},
          TCase{"nobody listens", nobody, TMosquittoBroker::kPassword, "", false,
                "Connection refused"},
          TCase{"unknown authority", Broker.TlsUrl(), TMosquittoBroker::kPassword,
                Broker.StrangerCaFile(), false, "TLS"},
          TCase{"no broker address", "broker.example", TMosquittoBroker::kPassword, "", false,
                "mqtt://host"}}) {
        SCOPED_TRACE(c.Name);
        Type(c.Broker, c.Password, c.Ca);
        QSignalSpy finished(&Group(), &TMqttGroup::testFinished);
        QTest::mouseClick(Group().btnMqttTest, Qt::LeftButton);
        ASSERT_TRUE(ProcessUntil([&] { return finished.count() == 1; }, kPatience));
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
    EXPECT_NE(saved.find("[MQTT]\nMqttBroker=" + Broker.Url() +
                         "\nMqttUser=camera\nMqttDeviceId=garden\n"),
              std::string::npos)
        << saved;
    EXPECT_EQ(saved.find("pass word"), std::string::npos);
}

// The TLS box filled in after the broker's address: the first connection,
// made without the authority, fails meanwhile; its report must not show
// once the settings have changed.
TEST(WindowMqttTest, AReportOfAReplacedConnectionIsNotShown) {
    if (!std::filesystem::exists("/usr/sbin/mosquitto")) REQUIRE_TOOL("mosquitto");
    TMosquittoBroker broker;
    broker.Start();
    TMqttSettings settings;
    settings.Broker = broker.TlsUrl();
    settings.User = TMosquittoBroker::kUser;
    TWindowMqtt mqtt(settings, [] { return TMqttDeviceInfo{}; });
    QSignalSpy reports(&mqtt, &TWindowMqtt::statusChanged);
    mqtt.Restart(TMosquittoBroker::kPassword);
    // The window is busy for a moment: the refusal waits in its queue.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    settings.CaFile = broker.CaFile();
    mqtt.Restart(TMosquittoBroker::kPassword);
    ASSERT_TRUE(ProcessUntil([&] { return !reports.isEmpty(); }, kPatience));
    QTest::qWait(500);
    for (const QList<QVariant>& report : reports)
        EXPECT_EQ(report.at(0).toString().toStdString(), "Connected to broker");
}
