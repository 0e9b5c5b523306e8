#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "PublishSettings.h"
#include "PublishWorker.h"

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
    // Where the next picture goes, and with which login: what a test of the
    // settings must try.
    TPublishTarget Target() const { return PublishTargetOf(Settings_, Secret_); }
    // The output file was written anew.
    void OutputWritten(const std::string& path);
    // An archive copy was written.
    void ArchiveWritten(const std::string& path);
    // The worker of the current settings; null when nothing is published.
    TPublishWorker* Worker();

private:
    const TPublishSettings& Settings_;
    QPointer<QObject> Receiver_;
    TShow Show_;
    std::string Secret_;
    std::unique_ptr<TPublishWorker> Worker_;
};
