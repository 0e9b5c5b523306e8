/*
 * Builds the Web server group and turns its changes into restart requests. Every bound field
 * restarts a 600 ms single-shot timer, so a burst of edits ends in one restartRequested carrying
 * the password box as it is then. The password is kept in the secret store when editing finishes
 * and asks for a restart at once. Both Browse buttons share one file dialog, built on first use,
 * and write the chosen path into their box.
 */
#include "WebGroup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>

#include "ByteText.h"
#include "ControlBinding.h"
#include "SecretStore.h"
#include "StatusLine.h"

namespace {
QLineEdit* MakeEdit(const char* name, const QString& placeholder = {}) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setPlaceholderText(placeholder);
    return edit;
}

QSpinBox* MakeSpin(const char* name) {
    auto* spin = new QSpinBox;
    spin->setObjectName(QString::fromLatin1(name));
    return spin;
}

QPushButton* MakeBrowse(const char* name) {
    auto* button = new QPushButton(QStringLiteral("Browse..."));
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// A file box with its Browse button beside it, as one row of the form.
QHBoxLayout* WithBrowse(QLineEdit* box, QPushButton* browse) {
    auto* row = new QHBoxLayout;
    // Stretch 1 gives the box the spare width, and the button keeps its size.
    row->addWidget(box, 1);
    row->addWidget(browse);
    return row;
}

// Typing goes on for a moment: the server restarts once it has stopped.
constexpr int kSettleMilliseconds = 600;
}  // namespace

TWebGroup::TWebGroup(TWebSettings& s, QWidget* parent)
    : QGroupBox(QStringLiteral("Web server"), parent) {
    setObjectName(QStringLiteral("gbWeb"));
    cbWebOn = new QCheckBox(QStringLiteral("Serve the cameras over HTTP"));
    cbWebOn->setObjectName(QStringLiteral("cbWebOn"));
    edWebAddress = MakeEdit("edWebAddress", "127.0.0.1 (this computer only)");
    spinWebPort = MakeSpin("spinWebPort");
    spinWebFps = MakeSpin("spinWebFps");
    spinWebFps->setSuffix(QStringLiteral(" frames/s"));
    edWebUser = MakeEdit("edWebUser", "required for any address beyond this machine");
    edWebPassword = MakeEdit("edWebPassword", "password");
    edWebPassword->setEchoMode(QLineEdit::Password);
    edWebCert =
        MakeEdit("edWebCert", "PEM certificate file (HTTPS); empty: HTTP with Digest login");
    edWebKey = MakeEdit("edWebKey", "PEM key file of the certificate");
    btnWebCertBrowse = MakeBrowse("btnWebCertBrowse");
    btnWebKeyBrowse = MakeBrowse("btnWebKeyBrowse");
    spinWebMaxClients = MakeSpin("spinWebMaxClients");
    lbWebStatus = new QLabel;
    lbWebStatus->setObjectName(QStringLiteral("lbWebStatus"));
    lbWebStatus->setWordWrap(true);
    // Links in the status can be clicked and are opened outside the program.
    lbWebStatus->setTextInteractionFlags(Qt::TextBrowserInteraction);
    lbWebStatus->setOpenExternalLinks(true);

    auto* form = new QFormLayout(this);
    form->addRow(cbWebOn);
    form->addRow(QStringLiteral("Address"), edWebAddress);
    form->addRow(QStringLiteral("Port"), spinWebPort);
    form->addRow(QStringLiteral("Stream"), spinWebFps);
    form->addRow(QStringLiteral("User"), edWebUser);
    form->addRow(QStringLiteral("Password"), edWebPassword);
    form->addRow(QStringLiteral("Certificate"), WithBrowse(edWebCert, btnWebCertBrowse));
    form->addRow(QStringLiteral("Key"), WithBrowse(edWebKey, btnWebKeyBrowse));
    form->addRow(QStringLiteral("Viewers at most"), spinWebMaxClients);
    form->addRow(lbWebStatus);

    Settle_.setSingleShot(true);
    Settle_.setInterval(kSettleMilliseconds);
    // The password is read when the timer fires, so a password still being typed goes along with
    // the restart.
    connect(&Settle_, &QTimer::timeout, this, [this] { emit restartRequested(Password()); });
    // Passed to every binding as its change callback; restarting the timer pushes the restart back
    // to 600 ms after the last change.
    const auto changed = [this] { Settle_.start(); };
    BindCheck(cbWebOn, s.On, changed);
    BindText(edWebAddress, s.Address, changed);
    BindSpin(spinWebPort, s.Port, changed);
    BindSpin(spinWebFps, s.Fps, changed);
    BindText(edWebUser, s.User, changed);
    BindText(edWebCert, s.Cert, changed);
    BindText(edWebKey, s.Key, changed);
    BindSpin(spinWebMaxClients, s.MaxClients, changed);
    // The password is no setting: it is kept, and the server restarted, only when editing
    // finishes.
    connect(edWebPassword, &QLineEdit::editingFinished, this, [this] { StorePassword(); });
    connect(btnWebCertBrowse, &QPushButton::clicked, this,
            [this] { BrowseInto(edWebCert, QStringLiteral("Select the certificate file...")); });
    connect(btnWebKeyBrowse, &QPushButton::clicked, this, [this] {
        BrowseInto(edWebKey, QStringLiteral("Select the certificate's key file..."));
    });
}

void TWebGroup::ShowStatus(const QString& text, bool fault) {
    ShowStatusLine(lbWebStatus, text, fault);
}

void TWebGroup::LoadSecret() {
    std::string error;
    const std::string password = ReadKeptSecret(kSecretKey, &error);
    if (!error.empty())
        ShowStatus(QStringLiteral("Cannot read the password: ") + QString::fromStdString(error),
                   true);
    const QSignalBlocker quiet(edWebPassword);
    edWebPassword->setText(QString::fromStdString(password));
    // A settled restart still pending is dropped: the request below already carries the loaded
    // password, "" after a read error.
    Settle_.stop();
    emit restartRequested(password);
}

// A given password goes into the box and is kept as if typed, which also asks for a restart; an
// empty one only shows a red note naming the user.
void TWebGroup::SecretAskedAtStart(const QString& password) {
    if (!password.isEmpty()) {
        const QSignalBlocker quiet(edWebPassword);
        edWebPassword->setText(password);
        StorePassword();
        return;
    }
    ShowStatus(QStringLiteral("Not serving: no password was given for \"%1\" (no secret store "
                              "runs: type it into Password)")
                   .arg(edWebUser->text()),
               true);
}

void TWebGroup::StorePassword() {
    const std::string password = Password();
    bool lasting = false;
    std::string error;
    const bool ok = KeepSecret(kSecretKey, password, &lasting, &error);
    // Stopping the timer keeps one change from asking for two restarts; the request goes out
    // whether or not keeping worked.
    Settle_.stop();
    emit restartRequested(password);
    // Without a lasting store the note is appended to the line's current text instead of replacing
    // it; an empty password adds no note, since nothing is kept.
    if (!ok)
        ShowStatus(QStringLiteral("Cannot keep the password: ") + QString::fromStdString(error),
                   true);
    else if (!lasting && !password.empty())
        ShowStatus(lbWebStatus->text() +
                       QStringLiteral(
                           " (no secret store runs: the password is kept until Fotello closes)"),
                   true);
}

QFileDialog& TWebGroup::PemDialog() {
    // Parented to the group, so it lives as long as the group and both Browse buttons reuse it.
    if (!OpenPemDialog_) {
        OpenPemDialog_ = new QFileDialog(this);
        OpenPemDialog_->setObjectName(QStringLiteral("OpenPemDialog"));
        OpenPemDialog_->setAcceptMode(QFileDialog::AcceptOpen);
        OpenPemDialog_->setFileMode(QFileDialog::ExistingFile);
        OpenPemDialog_->setNameFilters(
            {QStringLiteral("PEM files (*.pem *.crt *.key)"), QStringLiteral("All files (*)")});
        OpenPemDialog_->setLabelText(QFileDialog::Accept, QStringLiteral("&Select"));
        OpenPemDialog_->setSizeGripEnabled(true);
    }
    return *OpenPemDialog_;
}

void TWebGroup::BrowseInto(QLineEdit* box, const QString& title) {
    QFileDialog& dialog = PemDialog();
    dialog.setWindowTitle(title);
    // Opens where the current file is, or where the program runs.
    const QFileInfo current(box->text());
    // A box holding "certs/web.pem" opens in the absolute path of "certs" with "web.pem" chosen;
    // an empty box opens the current directory with nothing chosen.
    dialog.setDirectory(box->text().isEmpty() ? QDir::currentPath() : current.absolutePath());
    dialog.selectFile(box->text().isEmpty() ? QString() : current.fileName());
    // Cancelling, or accepting with no file, leaves the box as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    // The dialog allows one existing file, and only the first chosen path is used.
    SetBoxBytes(box, ChosenPathBytes(box, dialog.selectedFiles().first()));
}
