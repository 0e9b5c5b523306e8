/*
 * Connects one camera's written pictures to a publish worker built from its settings and secret.
 * Worker() rebuilds the worker whenever the target those describe has changed, opens the archive
 * journal with it, and posts the worker's status reports to the receiver's thread. While held,
 * OutputWritten, ArchiveWritten and SendWaitingCopies only record what to do; Hold(false) replays
 * it in that order reversed: journal copies first, then archive copies, then the newest output.
 */
#include "CameraPublisher.h"

#include <QMetaObject>
#include <filesystem>

#include "PublishJournal.h"

TPublishTarget PublishTargetOf(const TPublishSettings& s, const std::string& secret) {
    TPublishTarget target;
    target.Uri = s.Destination;
    target.User = s.User;
    target.Secret = secret;
    target.KeyFile = s.KeyFile;
    target.KnownHosts = s.KnownHosts;
    target.CaFile = s.CaFile;
    target.Endpoint = s.Endpoint;
    target.Region = s.Region;
    target.VerifyServer = !s.SkipVerification;
    return target;
}

// Only the last path component is kept: "/pics/cam1/a.jpg" goes as a.jpg in the remote archive
// folder; a path with no slash is used whole.
std::string ArchiveCopyUri(const TPublishSettings& settings, const std::string& localPath) {
    const size_t slash = localPath.find_last_of('/');
    return RemoteFileUri(settings.ArchiveFolder, slash == std::string::npos ? localPath : localPath.substr(slash + 1));
}

std::unique_ptr<TPublishJournal> OpenPublishJournal(const TPublishSettings& settings, std::string* error) {
    // A journal is kept only when archive copies are published to a folder.
    if (!settings.Archive || settings.ArchiveFolder.empty()) return nullptr;
    return TPublishJournal::Open(PublishStateFolder(), PublishJournalKey(settings.ArchiveFolder, settings.User),
                                 error);
}

bool CopiesWaitInJournal(const TPublishSettings& settings) {
    if (settings.Destination.empty() || !settings.Archive || settings.ArchiveFolder.empty()) return false;
    // Looks for this folder and user's queue files, publish-<key>-<slot>.queue; a missing or
    // unreadable state folder sets `error` and leaves the loop empty, so the answer is false.
    const std::string prefix = "publish-" + PublishJournalKey(settings.ArchiveFolder, settings.User) + "-";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(PublishStateFolder(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(".queue")) return true;
    }
    return false;
}

TCameraPublisher::TCameraPublisher(const TPublishSettings& settings, QObject* receiver, TShow show)
    : Settings_(settings), Receiver_(receiver), Show_(std::move(show)) {}

TPublishWorker* TCameraPublisher::Worker() {
    if (Settings_.Destination.empty()) {
        Worker_.reset();
        return nullptr;
    }
    const TPublishTarget target = Target();
    // Compared by the whole target, secret included, so a new password or destination replaces the
    // worker with the next picture.
    if (!Worker_ || !(Worker_->Target() == target)) {
        Worker_.reset();  // finishes the upload in flight to the old place first
        QPointer<QObject> receiver = Receiver_;
        TShow show = Show_;
        // Runs on the worker's thread; it holds a guarded pointer and a copy of the callback, and
        // checks the receiver both before posting and again when the queued call runs, in case it
        // was destroyed meanwhile.
        const auto report = [receiver, show](const TPublishStatus& status) {
            if (!receiver || !show) return;
            QMetaObject::invokeMethod(receiver, [receiver, show, status] {
                if (receiver) show(status);
            }, Qt::QueuedConnection);
        };
        std::string journalError;
        std::unique_ptr<TPublishJournal> journal = OpenPublishJournal(Settings_, &journalError);
        Worker_ = std::make_unique<TPublishWorker>(target, report, std::move(journal));
        // A journal that cannot be kept does not stop publishing: the worker runs with whatever
        // journal came back, and the error goes out as a failed status.
        if (!journalError.empty()) report({false, journalError, {}, std::chrono::system_clock::now()});
    }
    return Worker_.get();
}

void TCameraPublisher::Hold(bool held) {
    if (held == Held_) return;
    Held_ = held;
    if (held) return;
    if (HeldJournal_) SendWaitingCopies();
    for (const std::string& path : HeldCopies_) ArchiveWritten(path);
    if (!HeldLatest_.empty()) OutputWritten(HeldLatest_);
    HeldJournal_ = false;
    HeldCopies_.clear();
    HeldLatest_.clear();
}

void TCameraPublisher::OutputWritten(const std::string& path) {
    if (Held_) {
        HeldLatest_ = path;  // only the newest picture is ever sent
        return;
    }
    if (TPublishWorker* worker = Worker()) worker->PublishLatest(path);
}

void TCameraPublisher::ArchiveWritten(const std::string& path) {
    if (!Settings_.Archive || Settings_.ArchiveFolder.empty()) return;
    if (Held_) {
        HeldCopies_.push_back(path);
        return;
    }
    if (TPublishWorker* worker = Worker()) worker->PublishCopy(path, ArchiveCopyUri(Settings_, path));
}

void TCameraPublisher::SendWaitingCopies() {
    if (Held_) {
        HeldJournal_ = true;
        return;
    }
    // Only builds the worker, and with it the journal, when a queue file exists; the returned
    // pointer is not needed.
    if (CopiesWaitInJournal(Settings_)) Worker();
}

int TCameraPublisher::WaitingCopies() const {
    // Copies held back count too, since the worker has not got them yet.
    return (Worker_ ? Worker_->WaitingCopies() : 0) + static_cast<int>(HeldCopies_.size());
}
