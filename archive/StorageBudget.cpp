/*
 * Enforces an age and size budget on an archive folder by deleting the oldest pictures whose names
 * the archive parser accepts. CleanArchiveFolder holds the folder open as a descriptor and refuses
 * the filesystem root and home folders. It lists and stats the candidates, skipping protected
 * identities, and sorts them by time taken. It then marks a prefix of the sorted list as due and
 * removes it one file at a time through RemovePicture's hide, check and unlink sequence. The
 * result counts feed CleanupSummary, which builds its sentence with the text helpers.
 */
#include "StorageBudget.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>
#include <utility>

#include "ArchivePictureName.h"

namespace {

using TIdentity = std::pair<dev_t, ino_t>;

// One deletable picture as the listing found it; Identity lets removal check that the same file is
// still there.
struct TCandidate {
    std::string Name;
    int64_t TakenSeconds;
    int Copy;  // copies of one second go in the order they were made
    int64_t Bytes;
    TIdentity Identity;
};

// The folder descriptor that every later *at call uses, so they all act on the folder as opened,
// whatever its path later names.
class TFolderHandle {
public:
    explicit TFolderHandle(const std::string& folder)
        : Fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~TFolderHandle() {
        if (Fd_ >= 0) close(Fd_);
    }
    TFolderHandle(const TFolderHandle&) = delete;
    TFolderHandle& operator=(const TFolderHandle&) = delete;
    int Fd() const { return Fd_; }

private:
    int Fd_;
};

// The user's home folder as the environment and as the user database name it.
std::vector<std::string> HomeFolders() {
    std::vector<std::string> homes;
    // An unset or empty HOME adds nothing.
    if (const char* home = std::getenv("HOME"); home && *home) homes.emplace_back(home);
    passwd entry{};
    passwd* user = nullptr;
    // When 16384 bytes are too few, getpwuid_r fails and only HOME is checked.
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &user) == 0 && user &&
        user->pw_dir)
        homes.emplace_back(user->pw_dir);
    return homes;
}

// Device and inode are compared, so another spelling of the path, or a link to the folder, still
// matches.
bool SameFolder(const struct stat& folder, const std::string& other) {
    struct stat st {};
    return !other.empty() && stat(other.c_str(), &st) == 0 && st.st_dev == folder.st_dev &&
           st.st_ino == folder.st_ino;
}

// While a picture is being removed it carries this name: what the check
// found is then exactly what gets unlinked, whatever its old name turns into.
constexpr std::string_view kRemovingPrefix = ".fotello-removing.";

// S_IWUSR is the owner's write bit, and the uid must be the effective one, so even root removes
// only its own files.
bool IsRemovable(const struct stat& st) {
    // Links are never removed, nor files another user owns (running as root).
    return S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) != 0 && st.st_uid == geteuid();
}

// Takes the name away first, checks what was taken, then removes it or gives
// the name back. An error text, or empty when it was removed.
std::string RemovePicture(int folderFd, const std::string& name, TIdentity identity,
                          bool* skipped) {
    const std::string hidden = std::string(kRemovingPrefix) + name;
    *skipped = false;
    // RENAME_NOREPLACE fails rather than overwrite a file already under the hidden name; ENOENT
    // means the picture vanished since the listing, which counts as skipped and not as a failure.
    if (renameat2(folderFd, name.c_str(), folderFd, hidden.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == ENOENT) *skipped = true;
        return errno == ENOENT ? std::string() : name + ": " + std::strerror(errno);
    }
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW makes a link put under the name fail IsRemovable instead of being
    // followed.
    if (fstatat(folderFd, hidden.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && IsRemovable(st) &&
        TIdentity{st.st_dev, st.st_ino} == identity) {
        if (unlinkat(folderFd, hidden.c_str(), 0) == 0) return {};
        const std::string error = name + ": " + std::strerror(errno);
        // After a failed unlink the name is handed back; whether that succeeds is not checked, and
        // the unlink error is reported.
        renameat2(folderFd, hidden.c_str(), folderFd, name.c_str(), RENAME_NOREPLACE);
        return error;
    }
    // Something else took the name since the listing: it goes back untouched.
    *skipped = true;
    if (renameat2(folderFd, hidden.c_str(), folderFd, name.c_str(), RENAME_NOREPLACE) != 0)
        return name + ": cannot give the name back (left as " + hidden +
               "): " + std::strerror(errno);
    return {};
}

// A clean-up that was killed between taking a name and removing the file
// leaves it hidden: it gets its name back.
void RestoreHiddenPictures(int folderFd, const std::vector<std::string>& hiddenNames) {
    // NOREPLACE leaves a file hidden when a new file already holds its old name; errors are
    // ignored.
    for (const std::string& hidden : hiddenNames)
        renameat2(folderFd, hidden.c_str(), folderFd, hidden.substr(kRemovingPrefix.size()).c_str(),
                  RENAME_NOREPLACE);
}

std::string WithThousands(int64_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each group of three digits counted from the right: 1250 gives
        // "1,250".
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
        grouped.push_back(digits[i]);
    }
    return grouped;
}

std::string Plural(int count, const char* one, const char* many) {
    return WithThousands(count) + " " + (count == 1 ? one : many);
}

// "30 days", "1,000 MB", "30 days and 1,000 MB".
std::string BudgetText(const TStorageBudget& budget) {
    std::string text;
    if (budget.KeepDaysOn) text = Plural(budget.KeepDays, "day", "days");
    if (budget.KeepMegabytesOn)
        text += (text.empty() ? "" : " and ") + WithThousands(budget.KeepMegabytes) + " MB";
    return text;
}

}  // namespace

TStorageBudget StorageBudgetOf(const TGeneralSettings& s) {
    // The braces fill TStorageBudget in member order, so the two must keep the same order.
    return {s.KeepDaysOn, s.KeepDays, s.KeepMegabytesOn, s.KeepMegabytes};
}

TCleanupResult CleanArchiveFolder(const std::string& folder, const TStorageBudget& budget,
                                  const TLocalTime& now, const std::vector<std::string>& keep,
                                  const std::function<bool()>& cancelled) {
    TCleanupResult result;
    result.Budget = budget;
    // With both limits off, the result is empty and not refused, and CleanupSummary then says
    // nothing.
    if (!budget.Active()) return result;
    if (folder.empty()) {
        result.Refused = "no archive folder is set";
        return result;
    }
    const TFolderHandle handle(folder);
    struct stat folderStat {};
    if (handle.Fd() < 0 || fstat(handle.Fd(), &folderStat) != 0) {
        result.Refused = "cannot open the archive folder " + folder + ": " + std::strerror(errno);
        return result;
    }
    if (SameFolder(folderStat, "/")) {
        result.Refused = "the filesystem root is never used as an archive folder";
        return result;
    }
    for (const std::string& home : HomeFolders())
        if (SameFolder(folderStat, home)) {
            result.Refused = "the archive folder is the home folder";
            return result;
        }

    std::set<TIdentity> kept;
    for (const std::string& path : keep) {
        struct stat st {};
        // Paths that cannot be stat'ed protect nothing.
        if (!path.empty() && stat(path.c_str(), &st) == 0) kept.insert({st.st_dev, st.st_ino});
    }

    // The listing gets its own descriptor: closedir closes it.
    DIR* listing = fdopendir(dup(handle.Fd()));
    if (listing == nullptr) {
        result.Refused = "cannot list the archive folder " + folder + ": " + std::strerror(errno);
        return result;
    }
    std::vector<TCandidate> pictures;
    std::vector<std::string> hidden;
    while (const dirent* entry = readdir(listing)) {
        if (std::string_view(entry->d_name).starts_with(kRemovingPrefix))
            hidden.emplace_back(entry->d_name);
        const auto name = ParseArchivePictureName(entry->d_name, now.Year);
        if (!name) continue;
        struct stat st {};
        if (fstatat(handle.Fd(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!IsRemovable(st)) continue;
        if (kept.contains({st.st_dev, st.st_ino})) continue;
        pictures.push_back({entry->d_name,
                            name->TakenSeconds,
                            name->Copy,
                            static_cast<int64_t>(st.st_size),
                            {st.st_dev, st.st_ino}});
    }
    closedir(listing);
    // Hidden names are given back only after the listing is closed, so they are not candidates in
    // this run.
    RestoreHiddenPictures(handle.Fd(), hidden);
    // Ties on time and copy fall back to the name, so the order is the same on every run.
    std::sort(pictures.begin(), pictures.end(), [](const TCandidate& a, const TCandidate& b) {
        return std::tie(a.TakenSeconds, a.Copy, a.Name) < std::tie(b.TakenSeconds, b.Copy, b.Name);
    });

    // The oldest pictures go first: those past the age limit, then as many
    // more as the size limit needs.
    const int64_t nowSeconds = LocalSeconds(now);
    int64_t allBytes = 0;
    for (const TCandidate& picture : pictures) allBytes += picture.Bytes;
    int64_t total = allBytes;
    size_t due = 0;
    if (budget.KeepDaysOn) {
        // A cutoff of 30 days is 2,592,000 seconds before now; a picture taken exactly at the
        // cutoff is kept, because the comparison is strict.
        const int64_t oldestKept = nowSeconds - int64_t{budget.KeepDays} * 86400;
        while (due < pictures.size() && pictures[due].TakenSeconds < oldestKept)
            total -= pictures[due++].Bytes;
    }
    if (budget.KeepMegabytesOn) {
        // The product is widened to 64 bits before multiplying; 1000 MB gives a limit of
        // 1,000,000,000 bytes.
        const int64_t limit = int64_t{budget.KeepMegabytes} * kBytesPerMegabyte;
        while (due < pictures.size() && total > limit) total -= pictures[due++].Bytes;
    }

    size_t handled = 0;
    for (; handled < due; ++handled) {
        // Cancellation is checked before each removal; pictures that were due but not reached
        // count as kept.
        if (cancelled && cancelled()) break;
        const TCandidate& picture = pictures[handled];
        bool skipped = false;
        const std::string error =
            RemovePicture(handle.Fd(), picture.Name, picture.Identity, &skipped);
        if (!error.empty()) {
            ++result.Failed;
            // Each failure overwrites FailureText, so only the last error is reported.
            result.FailureText = error;
            continue;
        }
        if (skipped) continue;
        ++result.Removed;
        result.RemovedBytes += picture.Bytes;
    }
    // Skipped pictures count as kept, including ones that had already vanished.
    result.Kept = static_cast<int>(pictures.size()) - result.Removed;
    result.KeptBytes = allBytes - result.RemovedBytes;
    return result;
}

std::string MegabytesText(int64_t bytes) {
    if (bytes < 10 * kBytesPerMegabyte) {
        // Below 10 MB the value is rounded to tenths: 450,000 bytes gives (450,000 + 50,000) /
        // 100,000 = 5, shown as "0.5 MB".
        const int64_t tenths = (bytes + kBytesPerMegabyte / 20) / (kBytesPerMegabyte / 10);
        return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
    }
    // From 10 MB up, the value is rounded to whole megabytes: 41,400,000 bytes gives "41 MB".
    return WithThousands((bytes + kBytesPerMegabyte / 2) / kBytesPerMegabyte) + " MB";
}

std::string CleanupSummary(const TCleanupResult& result) {
    if (!result.Refused.empty()) return "Archive not cleaned up: " + result.Refused + ".";
    std::string text;
    if (result.Removed > 0) {
        text = "Removed " + Plural(result.Removed, "picture", "pictures") + ", " +
               MegabytesText(result.RemovedBytes);
        text += ", to keep at most " + BudgetText(result.Budget);
    }
    if (result.Failed > 0) {
        if (!text.empty()) text += "; ";
        text += "could not remove " + Plural(result.Failed, "picture", "pictures") + " (" +
                result.FailureText + ")";
        // When failures are the only news, this capitalises "could"; text that already starts with
        // "Removed" is unchanged.
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    }
    return text;
}
