/*
 * Builds a camera's Publish group and keeps its secret apart from the settings. Every other field
 * is bound to the publish settings. The secret is announced by secretChanged at each change and
 * written to the store under the camera's key a second after typing stops, when the box loses
 * focus with a write pending, or when the group is destroyed. A password written into the
 * destination or archive address is moved into the secret box. Test uploads on a thread of its own
 * and reports back to the group through a queued call.
 */
#include "PublishGroup.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QSignalBlocker>
#include <QThread>

#include "CameraPublisher.h"
#include "ControlBinding.h"
#include "RemotePublisher.h"
#include "SecretStore.h"
#include "SourceUri.h"
#include "StatusLine.h"

namespace {
// The camera index goes into each control's name through CameraControlName, so the two cameras'
// groups can be told apart.
QLineEdit* MakeEdit(const char* name, int camera, const QString& placeholder = {}) {
    auto* edit = new QLineEdit;
    edit->setObjectName(CameraControlName(name, camera));
    edit->setPlaceholderText(placeholder);
    return edit;
}
}  // namespace

TPublishGroup::TPublishGroup(int i, TPublishSettings& s, QWidget* parent)
    : QGroupBox(QStringLiteral("Publish"), parent), CameraIndex_(i), Settings_(s) {
    setObjectName(CameraControlName("gbPublish", i));
    edPublishTo = MakeEdit("edPublishTo", i, "sftp://host/folder/cam.jpg, ftp(s)://…, https://…, s3://bucket/key");
    edPublishUser = MakeEdit("edPublishUser", i, "user name or S3 access key");
    edPublishSecret = MakeEdit("edPublishSecret", i, "password, key passphrase or S3 secret key");
    edPublishSecret->setEchoMode(QLineEdit::Password);
    edPublishKey = MakeEdit("edPublishKey", i, "SFTP private key file (optional)");
    edPublishKnownHosts = MakeEdit("edPublishKnownHosts", i, "~/.ssh/known_hosts");
    edPublishCA = MakeEdit("edPublishCA", i, "the system's certificate authorities");
    edPublishEndpoint = MakeEdit("edPublishEndpoint", i, "https://s3.example.net");
    edPublishRegion = MakeEdit("edPublishRegion", i, "us-east-1");
    cbPublishNoVerify = new QCheckBox(QStringLiteral("Do not verify the server's certificate or host key (unsafe)"));
    cbPublishNoVerify->setObjectName(CameraControlName("cbPublishNoVerify", i));
    cbPublishArchive = new QCheckBox(QStringLiteral("Publish archive copies to remote folder:"));
    cbPublishArchive->setObjectName(CameraControlName("cbPublishArchive", i));
    edPublishArchiveTo = MakeEdit("edPublishArchiveTo", i, "sftp://host/folder/archive/");
    btnPublishTest = new QPushButton(QStringLiteral("Test"));
    btnPublishTest->setObjectName(CameraControlName("btnPublishTest", i));
    lbPublishTest = new QLabel;
    lbPublishTest->setObjectName(CameraControlName("lbPublishTest", i));
    lbPublishTest->setWordWrap(true);

    auto* form = new QFormLayout(this);
    // Fields widen with the group instead of keeping their size hint.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(QStringLiteral("Destination"), edPublishTo);
    form->addRow(QStringLiteral("User"), edPublishUser);
    form->addRow(QStringLiteral("Secret"), edPublishSecret);
    form->addRow(QStringLiteral("Key file"), edPublishKey);
    form->addRow(QStringLiteral("Known hosts"), edPublishKnownHosts);
    form->addRow(QStringLiteral("CA file"), edPublishCA);
    form->addRow(QStringLiteral("S3 endpoint"), edPublishEndpoint);
    form->addRow(QStringLiteral("S3 region"), edPublishRegion);
    form->addRow(cbPublishNoVerify);
    // The long box text on a row of its own: as a row label it would
    // squeeze every field of the group.
    form->addRow(cbPublishArchive);
    form->addRow(QStringLiteral("Remote folder"), edPublishArchiveTo);
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(btnPublishTest);
    testRow->addWidget(lbPublishTest, 1);
    form->addRow(testRow);

    BindText(edPublishTo, s.Destination);
    BindText(edPublishUser, s.User);
    BindText(edPublishKey, s.KeyFile);
    BindText(edPublishKnownHosts, s.KnownHosts);
    BindText(edPublishCA, s.CaFile);
    BindText(edPublishEndpoint, s.Endpoint);
    BindText(edPublishRegion, s.Region);
    BindCheck(cbPublishNoVerify, s.SkipVerification);
    BindCheck(cbPublishArchive, s.Archive);
    BindText(edPublishArchiveTo, s.ArchiveFolder);
    // The secret counts from the moment it is typed, as every other field
    // does: a Test or a snapshot before the box loses focus uses it.
    StoreDelay_.setSingleShot(true);
    StoreDelay_.setInterval(1000);
    connect(&StoreDelay_, &QTimer::timeout, this, [this] { StoreSecret(); });
    connect(edPublishSecret, &QLineEdit::textChanged, this, [this] { SecretTyped(); });
    // Leaving the box writes a pending secret at once; with nothing pending, no second write
    // happens.
    connect(edPublishSecret, &QLineEdit::editingFinished, this, [this] {
        if (StoreDelay_.isActive()) StoreSecret();
    });
    // Once an address is edited, any password in it is moved out.
    for (QLineEdit* uri : {edPublishTo, edPublishArchiveTo})
        connect(uri, &QLineEdit::editingFinished, this, [this, uri] { MovePasswordToSecret(uri); });
    connect(btnPublishTest, &QPushButton::clicked, this, [this] { RunTest(); });
}

std::string TPublishGroup::SecretKey() const {
    // One-based: camera index 0 gives "publish/camera1", index 1 gives "publish/camera2".
    return "publish/camera" + std::to_string(CameraIndex_ + 1);
}

void TPublishGroup::LoadSecret() {
    std::string error;
    const std::string secret = ReadKeptSecret(SecretKey(), &error);
    // On a read error the box is emptied and "" announced, with the reason in red.
    if (!error.empty()) ShowNote(QStringLiteral("Cannot read the secret: ") + QString::fromStdString(error), true);
    // Without the block, textChanged would run SecretTyped and write the loaded secret back to the
    // store a second later.
    const QSignalBlocker quiet(edPublishSecret);
    edPublishSecret->setText(QString::fromStdString(secret));
    emit secretChanged(secret);
}

// The box is not blocked here: setText runs SecretTyped, which announces the secret and starts the
// delay, and StoreSecret then keeps it and stops the delay.
void TPublishGroup::SecretAskedAtStart(const QString& secret) {
    if (!secret.isEmpty()) {
        edPublishSecret->setText(secret);
        StoreSecret();
        return;
    }
    ShowNote(QStringLiteral("No secret store runs: enter the secret again (it is kept until Fotello closes)"),
             true);
}

TPublishGroup::~TPublishGroup() {
    // A secret still waiting on the delay is written before the group goes.
    if (StoreDelay_.isActive()) StoreSecret();
}

void TPublishGroup::SecretTyped() {
    emit secretChanged(Secret());
    // Each change restarts the one-second single-shot timer, so the store is written one second
    // after the last key.
    StoreDelay_.start();
}

void TPublishGroup::TakePasswordsFromAddresses() {
    for (QLineEdit* uri : {edPublishTo, edPublishArchiveTo}) MovePasswordToSecret(uri);
}

void TPublishGroup::MovePasswordToSecret(QLineEdit* uriEdit) {
    // The address and the user are settings: their bytes stay as stored.
    const std::string typed = BoxBytes(uriEdit);
    // An address without a password, or with an empty one, is left as it is.
    if (!UriHoldsPassword(typed)) return;
    const TUriCredentials parts = SplitUriCredentials(typed);
    if (parts.Password.empty()) return;
    // An empty User takes the address's user, so the two then match; a different User leaves the
    // address with its own user and no password.
    if (edPublishUser->text().isEmpty()) SetBoxBytes(edPublishUser, parts.User);
    const bool sameUser = BoxBytes(edPublishUser) == parts.User;
    // The settings file, and so the line edit, never keeps the password.
    SetBoxBytes(uriEdit, sameUser ? parts.Uri : JoinUriCredentials(parts.Uri, parts.User, ""));
    // Another secret already in the box wins: the address loses its password anyway, and the box
    // and the store stay as they were.
    if (!Secret().empty() && Secret() != parts.Password) {
        ShowNote(
            QStringLiteral("The password in the address was removed: the secret holds another one"),
            true);
        return;
    }
    {
        // Blocked so the delay is not started; the secret is announced and kept at once below.
        const QSignalBlocker quiet(edPublishSecret);
        edPublishSecret->setText(QString::fromStdString(parts.Password));
    }
    emit secretChanged(Secret());
    StoreSecret();
    // The note only fills an empty line, so a message StoreSecret has just shown stays.
    if (lbPublishTest->text().isEmpty())
        ShowNote(QStringLiteral("The password in the address was moved to the secret"), false);
}

void TPublishGroup::StoreSecret() {
    // Stopping the delay first means a pending write never runs after this one. An empty secret
    // removes the key; a failure, or a store that keeps nothing beyond this run, is shown in red.
    StoreDelay_.stop();
    const std::string secret = Secret();
    bool lasting = false;
    std::string error;
    const bool ok = KeepSecret(SecretKey(), secret, &lasting, &error);
    if (!ok)
        ShowNote(QStringLiteral("Cannot keep the secret: ") + QString::fromStdString(error), true);
    else if (!lasting)
        ShowNote(QStringLiteral("No secret store runs: the secret is kept until Fotello closes"), true);
}

void TPublishGroup::ShowNote(const QString& text, bool fault) {
    ShowStatusLine(lbPublishTest, text, fault);
}

void TPublishGroup::RunTest() {
    if (Testing()) return;
    btnPublishTest->setEnabled(false);
    ShowNote(QStringLiteral("Testing..."), false);
    // With a publisher set, the test uses the very target it uploads with; otherwise a target is
    // built from the fields and the typed secret.
    const TPublishTarget target = Publisher_ ? Publisher_->Target() : PublishTargetOf(Settings_, Secret());
    QPointer<TPublishGroup> group(this);
    // The network may keep it waiting: off the window's thread.
    QThread* worker = QThread::create([target, group] {
        const TPublishResult result = TRemotePublisher(target).Try();
        QMetaObject::invokeMethod(qApp, [group, result] {
            if (!group) return;
            group->btnPublishTest->setEnabled(true);
            group->ShowNote(result.Ok ? QStringLiteral("Test passed: a small file was uploaded and removed")
                                      : QStringLiteral("Test failed: ") + QString::fromStdString(result.Error),
                            !result.Ok);
            emit group->testFinished(result.Ok);
        }, Qt::QueuedConnection);
    });
    // The thread deletes itself once the test function has returned.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}
