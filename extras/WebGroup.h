#pragma once

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <string>

#include "WebSettings.h"

// The "Web server" group of the General page: on/off, where it listens,
// the stream's frames per second, the login (the password goes to the
// desktop's secret store, never into the settings), the certificate and
// key, and how many may watch. A change restarts the server a moment
// later; the status line says where it serves and to how many, or in red
// why it does not.
class TWebGroup : public QGroupBox {
    Q_OBJECT
  public:
    explicit TWebGroup(TWebSettings& settings, QWidget* parent = nullptr);

    static constexpr const char* kSecretKey = "web/server";
    // Fills the password box from the store and announces the password.
    void LoadSecret();
    // The password asked for at start where no secret store runs; empty when
    // none was given, which the group then says in red.
    void SecretAskedAtStart(const QString& password);
    std::string Password() const { return edWebPassword->text().toStdString(); }
    void ShowStatus(const QString& text, bool fault);

    QCheckBox* cbWebOn;
    QLineEdit* edWebAddress;
    QSpinBox* spinWebPort;
    QSpinBox* spinWebFps;
    QLineEdit* edWebUser;
    QLineEdit* edWebPassword;
    QLineEdit* edWebCert;
    QLineEdit* edWebKey;
    QPushButton* btnWebCertBrowse;
    QPushButton* btnWebKeyBrowse;
    QSpinBox* spinWebMaxClients;
    QLabel* lbWebStatus;

  signals:
    // The settings or the password changed; the server starts anew with them.
    void restartRequested(const std::string& password);

  private:
    void StorePassword();
    // Opens the PEM file dialog on `box`'s file and puts the choice there.
    void BrowseInto(QLineEdit* box, const QString& title);
    QFileDialog& PemDialog();

    QFileDialog* OpenPemDialog_ = nullptr;

    QTimer Settle_;
};
