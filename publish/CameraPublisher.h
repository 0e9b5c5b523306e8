#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PublishSettings.h"
#include "PublishWorker.h"

class TPublishJournal;

// The journal of the archive copies still to go where `settings` send them;
// null when they send none, or (with `error` set) when it cannot be kept.
std::unique_ptr<TPublishJournal> OpenPublishJournal(const TPublishSettings& settings, std::string* error);
// Whether an earlier run left archive copies for that destination.
bool CopiesWaitInJournal(const TPublishSettings& settings);

// The target a camera's publish settings and secret describe.
TPublishTarget PublishTargetOf(const TPublishSettings& settings, const std::string& secret);

// The remote file URI of an archive copy: the remote archive folder and the copy's file name.
std::string ArchiveCopyUri(const TPublishSettings& settings, const std::string& localPath);

// Publishes one camera's written pictures where its settings say, on a
// worker of its own; a change of the settings or the secret takes effect with
// the next picture. Reports arrive on the thread of `receiver`.
class TCameraPublisher {
public:
    using TShow = std::function<void(const TPublishStatus&)>;
    TCameraPublisher(const TPublishSettings& settings, QObject* receiver, TShow show);

    void SetSecret(std::string secret) { Secret_ = std::move(secret); }
    // While held (its secret is still being asked for), nothing is sent:
    // the newest picture and the archive copies wait, and go on release.
    void Hold(bool held);
    bool Held() const { return Held_; }
    // Where the next picture goes, and with which login: what a test of the
    // settings must try.
    TPublishTarget Target() const { return PublishTargetOf(Settings_, Secret_); }
    // The output file was written anew.
    void OutputWritten(const std::string& path);
    // An archive copy was written.
    void ArchiveWritten(const std::string& path);
    // Sends the archive copies that earlier runs left waiting, if any: at start.
    void SendWaitingCopies();
    // Archive copies not sent yet; they stay in the journal when the program ends.
    int WaitingCopies() const;
    // The worker of the current settings; null when nothing is published.
    TPublishWorker* Worker();

private:
    const TPublishSettings& Settings_;
    QPointer<QObject> Receiver_;
    TShow Show_;
    std::string Secret_;
    std::unique_ptr<TPublishWorker> Worker_;
    bool Held_ = false;
    std::string HeldLatest_;
    std::vector<std::string> HeldCopies_;
    bool HeldJournal_ = false;
};
