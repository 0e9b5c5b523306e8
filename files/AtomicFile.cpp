#include "AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>
#include <vector>
#include <unistd.h>

#include "FileErrors.h"
#include "FileTarget.h"
#include "TemporaryName.h"

namespace {
[[noreturn]] void Fail(std::error_code error, const std::string& path) {
    throw std::system_error(error, "Cannot write \"" + NameForMessage(path) + "\"");
}

[[noreturn]] void Fail(int error, const std::string& path) {
    Fail(std::error_code(error, std::generic_category()), path);
}

constexpr const char* kAccessListAttribute = "system.posix_acl_access";

// The mode a new file gets when there is no old one: 0666 less the umask.
mode_t ModeForNewFile() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The old file's access control list, if it has one.
std::optional<std::vector<char>> AccessListOf(const std::string& path) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = getxattr(path.c_str(), kAccessListAttribute, nullptr, 0);
        if (size <= 0) return std::nullopt;
        std::vector<char> list(static_cast<size_t>(size));
        const ssize_t got = getxattr(path.c_str(), kAccessListAttribute, list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<size_t>(got));
            return list;
        }
        if (errno != ERANGE) return std::nullopt;  // it grew meanwhile: ask again
    }
    return std::nullopt;
}

// Gives the new file what the old one had, so that a web server that could
// read it through its group, mode or access list still can. Returns an errno
// value for a failure that must stop the write.
int KeepOwnership(int fd, const std::string& target, const struct stat& old, TReplaceNotes& notes) {
    struct stat fresh {};
    if (fstat(fd, &fresh) != 0) return errno;
    // The owner where the writer may set it (root may), else at least the group.
    if (old.st_uid != fresh.st_uid || old.st_gid != fresh.st_gid) {
        if (fchown(fd, old.st_uid, old.st_gid) != 0 && old.st_gid != fresh.st_gid &&
            fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
            notes.LostGroup = old.st_gid;
            notes.NewGroup = fresh.st_gid;
        }
    }
    // After the owner: changing it clears the set-id bits.
    if (fchmod(fd, old.st_mode & 07777) != 0) return errno;
    if (const auto list = AccessListOf(target))
        if (fsetxattr(fd, kAccessListAttribute, list->data(), list->size(), 0) != 0)
            notes.AccessListLost = true;
    notes.OtherHardLinks = old.st_nlink > 1;
    return 0;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Overwrites the existing file and cuts it to the new length, then syncs.
// Writing before cutting means a reader never finds it empty meanwhile.
void RewriteInPlace(const std::string& target, const std::string& path, const uint8_t* data,
                    size_t size) {
    const int fd = open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) Fail(errno, path);
    int error = 0;
    struct stat info {};
    if (fstat(fd, &info) != 0) error = errno;
    if (!error && !S_ISREG(info.st_mode)) {
        close(fd);
        Fail(SpecialFileError(info.st_mode), path);
    }
    if (!error && !WriteAll(fd, data, size)) error = errno;
    if (!error && ftruncate(fd, static_cast<off_t>(size)) != 0) error = errno;
    if (!error && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && !error) error = errno;
    if (error) Fail(error, path);
}

void SyncFolder(const std::string& folder) {
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}
}  // namespace

TWriteMethod ReplaceFileAtomically(const std::string& path, const void* data, size_t size,
                                   bool syncToDisk, TReplaceNotes* notes) {
    if (path.find('\0') != std::string::npos) Fail(MakeErrorCode(TFileError::NameHoldsNul), path);
    if (path.empty() || path.back() == '/') Fail(EISDIR, path);
    std::error_code linkError;
    const std::string target = FinalTarget(path, linkError);
    if (linkError) Fail(linkError, path);
    struct stat existing {};
    const bool exists = lstat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) Fail(SpecialFileError(existing.st_mode), path);

    const auto* bytes = static_cast<const uint8_t*>(data);
    std::string temporary = TemporaryTemplateFor(target);
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        const int error = errno;
        if (exists && (error == EACCES || error == EPERM)) {
            RewriteInPlace(target, path, bytes, size);
            return TWriteMethod::InPlace;
        }
        Fail(error, path);
    }

    int error = 0;
    TReplaceNotes kept;
    if (exists)
        error = KeepOwnership(fd, target, existing, kept);
    else if (fchmod(fd, ModeForNewFile()) != 0)
        error = errno;
    if (!error && !WriteAll(fd, bytes, size)) error = errno;
    if (!error && syncToDisk && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && !error) error = errno;
    if (!error && rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error) {
        unlink(temporary.c_str());
        Fail(error, path);
    }
    if (syncToDisk) SyncFolder(FolderPart(target));
    if (notes) *notes = kept;
    return TWriteMethod::Atomic;
}
