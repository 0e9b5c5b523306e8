/*
 * Builds the Home automation group and runs its connection test. The edits are bound to the MQTT
 * settings, except the password, which is kept through the kept-secret functions once editing
 * finishes and then announced by passwordChanged. Test builds a client from the same settings,
 * disables the button, and ends through EndTest either when the client first reports or when the
 * 15-second timer fires, whichever comes first while the button is still disabled.
 */
#include "MqttGroup.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>

#include "ControlBinding.h"
#include "MqttDevice.h"
#include "SecretStore.h"
#include "StatusLine.h"

namespace {
QLineEdit* MakeEdit(const char* name, const QString& placeholder = {}) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setPlaceholderText(placeholder);
    return edit;
}

// Seconds a Test waits for the broker before it is counted as failed.
constexpr int kTestSeconds = 15;
}  // namespace

TMqttGroup::TMqttGroup(TMqttSettings& s, QWidget* parent)
    : QGroupBox(QStringLiteral("Home automation"), parent), Settings_(s) {
    setObjectName(QStringLiteral("gbMqtt"));
    edMqttBroker =
        MakeEdit("edMqttBroker", "mqtt://host[:port] or mqtts://host[:port]; empty: off");
    edMqttUser = MakeEdit("edMqttUser", "user name (optional)");
    edMqttPassword = MakeEdit("edMqttPassword", "password");
    edMqttPassword->setEchoMode(QLineEdit::Password);
    // The placeholder shows the host's device id, the same one RunTest hands to MqttDeviceIdOf.
    edMqttDeviceId = MakeEdit("edMqttDeviceId", QString::fromStdString(HostDeviceId()));
    edMqttPrefix = MakeEdit("edMqttPrefix", "homeassistant");
    edMqttCA = MakeEdit("edMqttCA", "the system's certificate authorities");
    btnMqttTest = new QPushButton(QStringLiteral("Test"));
    btnMqttTest->setObjectName(QStringLiteral("btnMqttTest"));
    lbMqttStatus = new QLabel;
    lbMqttStatus->setObjectName(QStringLiteral("lbMqttStatus"));
    lbMqttStatus->setWordWrap(true);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("MQTT broker"), edMqttBroker);
    form->addRow(QStringLiteral("User"), edMqttUser);
    form->addRow(QStringLiteral("Password"), edMqttPassword);
    form->addRow(QStringLiteral("Device id"), edMqttDeviceId);
    form->addRow(QStringLiteral("Discovery prefix"), edMqttPrefix);
    form->addRow(QStringLiteral("CA file"), edMqttCA);
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(btnMqttTest);
    testRow->addWidget(lbMqttStatus, 1);
    form->addRow(testRow);

    BindText(edMqttBroker, s.Broker);
    BindText(edMqttUser, s.User);
    BindText(edMqttDeviceId, s.DeviceId);
    BindText(edMqttPrefix, s.DiscoveryPrefix);
    BindText(edMqttCA, s.CaFile);
    // The password is no setting: it is kept once editing finishes, not at each key.
    connect(edMqttPassword, &QLineEdit::editingFinished, this, [this] { StorePassword(); });
    connect(btnMqttTest, &QPushButton::clicked, this, [this] { RunTest(); });
}

TMqttGroup::~TMqttGroup() = default;

void TMqttGroup::ShowStatus(const QString& text, bool fault) {
    ShowStatusLine(lbMqttStatus, text, fault);
}

void TMqttGroup::LoadSecret() {
    std::string error;
    // On a read error the box is still filled with the "" given back, and "" is announced.
    const std::string password = ReadKeptSecret(kSecretKey, &error);
    if (!error.empty())
        ShowStatus(QStringLiteral("Cannot read the password: ") + QString::fromStdString(error),
                   true);
    // No signals of the box fire while it is filled from the store; the password is announced by
    // hand just below.
    const QSignalBlocker quiet(edMqttPassword);
    edMqttPassword->setText(QString::fromStdString(password));
    emit passwordChanged(password);
}

// A given password goes into the box and is kept as if typed, which also announces it; an empty
// one leaves the box alone and only shows a red note naming the user.
void TMqttGroup::SecretAskedAtStart(const QString& password) {
    if (!password.isEmpty()) {
        const QSignalBlocker quiet(edMqttPassword);
        edMqttPassword->setText(password);
        StorePassword();
        return;
    }
    ShowStatus(QStringLiteral("Not connected: no password was given for \"%1\" (no secret store "
                              "runs: type it into Password)")
                   .arg(edMqttUser->text()),
               true);
}

void TMqttGroup::StorePassword() {
    const std::string password = Password();
    bool lasting = false;
    std::string error;
    // An empty password removes the key; passwordChanged follows whether or not keeping it worked.
    const bool ok = KeepSecret(kSecretKey, password, &lasting, &error);
    if (!ok)
        ShowStatus(QStringLiteral("Cannot keep the password: ") + QString::fromStdString(error),
                   true);
    else if (!lasting)
        ShowStatus(
            QStringLiteral("No secret store runs: the password is kept until Fotello closes"),
            true);
    emit passwordChanged(password);
}

void TMqttGroup::RunTest() {
    // A click during a test does nothing: Testing() is true while the button is disabled.
    if (Testing()) return;
    std::string error;
    const std::string id = MqttDeviceIdOf(Settings_, HostDeviceId());
    std::optional<TMqttClientSettings> connection =
        MqttConnectionOf(Settings_, Password(), id, &error);
    // Settings that give no connection end the test at once with MqttConnectionOf's error and
    // testFinished(false).
    if (!connection) {
        EndTest(false, QString::fromStdString(error));
        return;
    }
    // The same broker, login and TLS as the window's own connection, under
    // a client id of its own and without speaking for the device.
    connection->ClientId += "-test";
    connection->AvailabilityTopic.clear();
    connection->Subscriptions.clear();
    // From here until EndTest, the disabled button is what marks the test as running.
    btnMqttTest->setEnabled(false);
    ShowStatus(QStringLiteral("Testing..."), false);
    // The status callback is queued onto the application object, and the guarded pointer lets it
    // skip a group that is gone or no longer testing, so only the first report ends the test.
    QPointer<TMqttGroup> group(this);
    TestClient_ = std::make_unique<TMqttClient>(
        *connection,
        [group](const TMqttStatus& status) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [group, status] {
                    if (group && group->Testing())
                        group->EndTest(status.Connected, QString::fromStdString(status.Text));
                },
                Qt::QueuedConnection);
        },
        nullptr);
    // The timer belongs to the group, so it never fires after the group is destroyed; if the
    // client already answered, Testing() is false and the timeout does nothing.
    QTimer::singleShot(kTestSeconds * 1000, this, [this] {
        if (Testing())
            EndTest(
                false,
                QStringLiteral("no answer from the broker within %1 seconds").arg(kTestSeconds));
    });
}

// Dropping the client ends the test connection; enabling the button makes Testing() false, so a
// late report or the timer adds nothing.
void TMqttGroup::EndTest(bool ok, const QString& text) {
    TestClient_.reset();
    btnMqttTest->setEnabled(true);
    ShowStatus(text, !ok);
    emit testFinished(ok);
}
