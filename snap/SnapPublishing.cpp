/*
 * Runs fotello-snap's publishing through one TPublishWorker. Start reads the optional secret,
 * opens the journal and creates the worker, whose report callback queues results under Mutex_ from
 * the worker's thread. OutputWritten and ArchiveWritten hand pictures to the worker, PrintReports
 * drains the queue on the caller's thread, and Finish waits, destroys the worker and prints what
 * is left. Without a destination Worker_ stays null and every call returns at once.
 */
#include "SnapPublishing.h"

#include "CameraPublisher.h"
#include "PublishJournal.h"
#include "SecretFile.h"

#include <filesystem>

bool PublishesOutput(const std::string& cameraOutput, const std::optional<std::string>& outputOption,
                     bool asked) {
    if (asked || !outputOption) return true;
    // weakly_canonical resolves the part of the path that exists, so "./x/../pic.jpg" and
    // "pic.jpg" compare equal; on error the lexical form is used instead. An empty camera output
    // never matches.
    const auto normal = [](const std::string& path) {
        std::error_code error;
        const std::filesystem::path full = std::filesystem::weakly_canonical(path, error);
        return error ? std::filesystem::path(path).lexically_normal() : full;
    };
    return !cameraOutput.empty() && normal(*outputOption) == normal(cameraOutput);
}

bool TSnapPublishing::Start(const TPublishSettings& settings, std::string* error) {
    Settings_ = settings;
    if (settings.Destination.empty()) return true;
    std::string secret;
    if (!settings.SecretFile.empty()) {
        const std::optional<std::string> read = ReadSecretFile(settings.SecretFile, error);
        if (!read) return false;
        secret = *read;
    }
    std::string journalError;
    // A journal that fails to open does not stop the start: the worker runs without one, and the
    // error is queued as the first report.
    std::unique_ptr<TPublishJournal> journal = OpenPublishJournal(settings, &journalError);
    if (journal) JournalPath_ = journal->Path();
    const auto report = [this](const TPublishStatus& status) {
        std::lock_guard lock(Mutex_);
        Reports_.push_back(status);
    };
    if (!journalError.empty()) report({false, journalError, PublishStateFolder(), std::chrono::system_clock::now()});
    Worker_ = std::make_unique<TPublishWorker>(PublishTargetOf(settings, secret), report, std::move(journal));
    return true;
}

void TSnapPublishing::OutputWritten(const std::string& path) {
    if (!Worker_) return;
    // Finish treats only a failure reported at or after this time as the answer for the latest
    // picture.
    LastAsked_ = std::chrono::system_clock::now();
    Worker_->PublishLatest(path);
}

void TSnapPublishing::ArchiveWritten(const std::string& path) {
    // Archive copies go out only when the settings turn archiving on and name a folder.
    if (!Worker_ || !Settings_.Archive || Settings_.ArchiveFolder.empty()) return;
    Worker_->PublishCopy(path, ArchiveCopyUri(Settings_, path));
}

std::string TSnapPublishing::PrintReports(std::ostream& out, std::ostream& err) {
    std::vector<TPublishStatus> reports;
    {
        std::lock_guard lock(Mutex_);
        reports.swap(Reports_);
    }
    // Successes go to out and failures to err with the program's prefix, each followed by its
    // remote URI.
    for (const TPublishStatus& status : reports)
        (status.Ok ? out : err) << (status.Ok ? "" : "fotello-snap: ") << PublishStatusText(status) << " ("
                                << status.RemoteUri << ")" << std::endl;
    return reports.empty() ? std::string() : PublishStatusText(reports.back());
}

bool TSnapPublishing::Finish(std::ostream& out, std::ostream& err) {
    if (!Worker_) return true;
    // A server that stays away is retried for a while, not for ever.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Worker_->WaitIdle(std::chrono::milliseconds(100))) {
        const TPublishStatus last = Worker_->LastStatus();
        if ((!last.Ok && last.When >= LastAsked_) || std::chrono::steady_clock::now() > giveUp) break;
    }
    const bool ok = Worker_->LastStatus().Ok;
    // The waiting copies are counted before the reset, since the worker is gone afterwards.
    const int waiting = Worker_->WaitingCopies();
    Worker_.reset();  // what still waits goes into the journal
    PrintReports(out, err);
    if (waiting > 0) {
        err << "fotello-snap: " << WaitingCopiesText(waiting);
        if (!JournalPath_.empty()) err << " (kept in " << JournalPath_ << ")";
        err << std::endl;
    }
    return ok;
}
