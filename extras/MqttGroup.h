#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include <string>

#include "MqttSettings.h"

class TMqttClient;

// The "Home automation" group of the General page: the MQTT broker, the
// login (the password goes to the desktop's secret store, never into the
// settings), the device id and discovery prefix, and a "Test" that
// connects with exactly these settings. The status line says "Connected to
// broker" or, in red, why not.
class TMqttGroup : public QGroupBox {
    Q_OBJECT
  public:
    explicit TMqttGroup(TMqttSettings& settings, QWidget* parent = nullptr);
    ~TMqttGroup() override;

    static constexpr const char* kSecretKey = "mqtt/broker";
    // Fills the password box from the store and announces the password.
    void LoadSecret();
    // The password asked for at start where no secret store runs; empty when
    // none was given, which the group then says in red.
    void SecretAskedAtStart(const QString& password);
    std::string Password() const { return edMqttPassword->text().toStdString(); }
    bool Testing() const { return !btnMqttTest->isEnabled(); }
    // Shows the broker's status (also the window's own connection's).
    void ShowStatus(const QString& text, bool fault);

    QLineEdit* edMqttBroker;
    QLineEdit* edMqttUser;
    QLineEdit* edMqttPassword;
    QLineEdit* edMqttDeviceId;
    QLineEdit* edMqttPrefix;
    QLineEdit* edMqttCA;
    QPushButton* btnMqttTest;
    QLabel* lbMqttStatus;

  signals:
    void passwordChanged(const std::string& password);
    void testFinished(bool ok);

  private:
    void StorePassword();
    void RunTest();
    void EndTest(bool ok, const QString& text);

    TMqttSettings& Settings_;
    std::unique_ptr<TMqttClient> TestClient_;
};
