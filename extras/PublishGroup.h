#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <string>

#include "PublishSettings.h"

class TCameraPublisher;

// The "Publish" group of a camera's Configure page: where copies of the
// output file go, the login, and a "Test" that puts a small file there and
// removes it. The secret goes to the desktop's secret store, never into the
// settings.
class TPublishGroup : public QGroupBox {
    Q_OBJECT
public:
    TPublishGroup(int cameraIndex, TPublishSettings& settings, QWidget* parent = nullptr);
    ~TPublishGroup() override;

    // Test tries what `publisher` uploads with; without one, the fields.
    void UsePublisher(const TCameraPublisher* publisher) { Publisher_ = publisher; }

    // The secret store's key of this camera's secret.
    std::string SecretKey() const;
    // Fills the secret box from the store and announces the secret.
    void LoadSecret();
    // Moves a password written into the addresses (a settings file edited by
    // hand) to the secret store, so that it is neither shown nor saved.
    void TakePasswordsFromAddresses();
    std::string Secret() const { return edPublishSecret->text().toStdString(); }
    // The answer to the question at start where no secret store runs; empty:
    // none given, and the group says the secret must be entered.
    void SecretAskedAtStart(const QString& secret);
    bool Testing() const { return !btnPublishTest->isEnabled(); }

    QLineEdit* edPublishTo;
    QLineEdit* edPublishUser;
    QLineEdit* edPublishSecret;
    QLineEdit* edPublishKey;
    QLineEdit* edPublishKnownHosts;
    QLineEdit* edPublishCA;
    QLineEdit* edPublishEndpoint;
    QLineEdit* edPublishRegion;
    QCheckBox* cbPublishNoVerify;
    QCheckBox* cbPublishArchive;
    QLineEdit* edPublishArchiveTo;
    QPushButton* btnPublishTest;
    QLabel* lbPublishTest;

signals:
    void secretChanged(const std::string& secret);
    void testFinished(bool ok);

private:
    void SecretTyped();
    void StoreSecret();
    // A password typed into an address goes to the secret store instead.
    void MovePasswordToSecret(QLineEdit* uriEdit);
    void RunTest();
    void ShowNote(const QString& text, bool fault);

    int CameraIndex_;
    TPublishSettings& Settings_;
    const TCameraPublisher* Publisher_ = nullptr;
    // The store is written once typing pauses, not at every key.
    QTimer StoreDelay_;
};
