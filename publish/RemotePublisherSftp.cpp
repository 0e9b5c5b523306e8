// The publisher's SFTP requests through libssh (SftpSession.h).
#include <algorithm>
#include <optional>

#include "RemotePublisher.h"
#include "SftpSession.h"
#include "SshLoader.h"
#include "TemporaryName.h"
#include "UriMask.h"

namespace {
bool HasControlCharacters(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

TPublishResult Failure(const TSftpResult& result) {
    return {false, result.Error};
}

// The address of a checked sftp:// destination; empty and `error` set when unusable.
std::optional<TSftpAddress> SftpAddressOf(const TPublishTarget& target, std::string& error) {
    if (!ParseRemoteLocation(target, &error)) return std::nullopt;
    TSftpAddress address;
    if (!ParseSftpUri(target.Uri, address)) {
        error.assign(1, '"')
            .append(MaskUriPassword(target.Uri))
            .append("\" names no server and file");
        return std::nullopt;
    }
    if (HasControlCharacters(address.Path) || HasControlCharacters(address.User) ||
        HasControlCharacters(address.Host)) {
        error = "the remote file name is not usable";
        return std::nullopt;
    }
    return address;
}

std::string FolderOf(const std::string& path) {
    return path.substr(0, path.find_last_of('/') + 1);
}
std::string NameOf(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}
}  // namespace

bool TRemotePublisher::UsesSftpSession(const TPublishTarget& target) {
    return target.Uri.rfind("sftp://", 0) == 0 && SshLibraryLoaded();
}

TPublishResult TRemotePublisher::SftpPublishOnce(const std::vector<char>& bytes,
                                                 const TPublishTarget& target, bool ofTarget) {
    SftpLost_ = false;
    std::string error;
    const std::optional<TSftpAddress> address = SftpAddressOf(target, error);
    if (!address) return {false, error};
    const std::string folder = FolderOf(address->Path);
    const std::string name = NameOf(address->Path);
    if (name.empty()) return {false, "the remote file name is not usable"};
    const std::string temporary = folder + "." + name + ".part" + TemporarySuffix();
    // The same key as libcurl's path uses: the file as the URI names it.
    const std::string ownFile = target.Uri;

    Sftp_->SetAbortFlag(Progress_.Abort);
    // A failed or cut-off upload may leave its temporary behind, and so may
    // an earlier run that was killed: after the next upload of that file that
    // succeeds, its temporaries are looked for once. On a full disk, or after
    // an upload cut off in the middle, they go at once: they hold the space
    // the next picture needs.
    auto fail = [&](const TSftpResult& result) -> TPublishResult {
        SftpLost_ = result.Lost;
        if ((result.CutOff || result.DiskFull) && SftpRemoveOwnTemporaries(target, folder, name))
            Untidy_.erase(ownFile);
        else
            Untidy_.insert(ownFile);
        return Failure(result);
    };

    TSftpResult step = Sftp_->Open(target, *address, FreshConnection_);
    if (!step.Ok) {
        SftpLost_ = step.Lost;
        return Failure(step);
    }
    const auto upload = [&] {
        return Sftp_->Upload(temporary, bytes, target.MaxSendBytesPerSecond, Progress_.Observer);
    };
    step = upload();
    if (!step.Ok && step.Missing && !folder.empty()) {
        // Archive copies go into dated folders that may not exist yet.
        const TSftpResult made = Sftp_->MakeFolders(folder);
        step = made.Ok ? upload() : made;
    }
    if (!step.Ok) return fail(step);
    step = Sftp_->Replace(temporary, address->Path);
    if (!step.Ok) return fail(step);

    const bool firstOfTarget = ofTarget && !TargetTidied_;
    if (Untidy_.erase(ownFile) > 0 || firstOfTarget) {
        if (SftpRemoveOwnTemporaries(target, folder, name))
            TargetTidied_ = TargetTidied_ || ofTarget;
        else
            Untidy_.insert(ownFile);
    }
    return {true, {}};
}

TPublishResult TRemotePublisher::SftpRemoveOnce(const TPublishTarget& target) {
    SftpLost_ = false;
    std::string error;
    const std::optional<TSftpAddress> address = SftpAddressOf(target, error);
    if (!address) return {false, error};
    Sftp_->SetAbortFlag(Progress_.Abort);
    TSftpResult step = Sftp_->Open(target, *address, FreshConnection_);
    if (step.Ok) step = Sftp_->Remove(address->Path);
    SftpLost_ = step.Lost;
    return step.Ok ? TPublishResult{true, {}} : Failure(step);
}

bool TRemotePublisher::SftpRemoveOwnTemporaries(const TPublishTarget& target,
                                                const std::string& folder,
                                                const std::string& name) {
    std::string error;
    const std::optional<TSftpAddress> address = SftpAddressOf(target, error);
    if (!address || !Sftp_->Open(target, *address, false).Ok) return false;
    std::vector<std::string> entries;
    if (!Sftp_->List(folder.empty() ? "." : folder, entries).Ok) return false;
    bool allGone = true;
    for (const std::string& entry : entries) {
        if (!IsTemporaryOf(name, entry)) continue;
        const TSftpResult removed = Sftp_->Remove(folder + entry);
        // One that is gone meanwhile does not stop the others.
        if (!removed.Ok && !removed.Missing) allGone = false;
        if (removed.Lost) return false;
    }
    return allGone;
}
