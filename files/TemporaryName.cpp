/*
 * Builds and recognises the hidden names of temporary files written beside an output file, and
 * deletes old ones. TemporaryTemplateFor and IsTemporaryNameFor share one prefix made from a
 * stable hash of the final file's name, so a name made from one target's template is recognised
 * for that target only. RemoveStaleTemporaries resolves the output path through FinalTarget, lists
 * its folder and unlinks only matching regular files that are old enough.
 */
#include "TemporaryName.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileTarget.h"

namespace {
constexpr char kPrefix[] = ".fotello-";
constexpr size_t kPrefixLength = sizeof kPrefix - 1;
constexpr size_t kHashDigits = 8;
constexpr size_t kUniqueLength = 6;  // mkstemp's XXXXXX

// FNV-1a: stable across runs and builds, which std::hash is not.
std::string NameHash(const std::string& name) {
    // Starts at the FNV-1a 32-bit offset basis; each byte is xored in and then multiplied by the
    // FNV prime, wrapping modulo 2^32.
    uint32_t hash = 2166136261u;
    for (const unsigned char c : name) {
        hash ^= c;
        hash *= 16777619u;
    }
    char digits[kHashDigits + 1];
    // Always eight lower-case hex digits with leading zeros, so the prefix has a fixed length: a
    // hash of 0x1a2b gives "00001a2b".
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(hash));
    return digits;
}

std::string PrefixFor(const std::string& targetName) {
    return kPrefix + NameHash(targetName) + "-";
}
}  // namespace

std::string TemporaryTemplateFor(const std::string& targetPath) {
    return FolderPart(targetPath) + "/" + PrefixFor(NamePart(targetPath)) + "XXXXXX";
}

bool IsTemporaryNameFor(const std::string& targetName, const std::string& entryName) {
    const std::string prefix = PrefixFor(targetName);
    // The prefix is 18 characters, so only names of exactly 24 characters can match.
    return entryName.size() == prefix.size() + kUniqueLength && entryName.starts_with(prefix);
}

int RemoveStaleTemporaries(const std::string& outputPath, std::chrono::seconds minimumAge) {
    std::error_code error;
    const std::string target = FinalTarget(outputPath, error);
    // A failed resolution, an empty target or one ending in '/' names no file, so nothing is
    // removed.
    if (error || target.empty() || target.back() == '/') return 0;
    const std::string folder = FolderPart(target);
    const std::string name = NamePart(target);
    // The folder's descriptor is used for every stat and unlink, so each entry is checked and
    // removed in the same folder even if the path is renamed meanwhile.
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return 0;
    DIR* listing = fdopendir(folderFd);
    // fdopendir takes the descriptor only when it succeeds, so it is closed here by hand.
    if (!listing) {
        close(folderFd);
        return 0;
    }
    const time_t now = std::time(nullptr);
    int removed = 0;
    while (const dirent* entry = readdir(listing)) {
        if (!IsTemporaryNameFor(name, entry->d_name)) continue;
        struct stat info {};
        // The entry itself is examined, so a symbolic link with a matching name fails the
        // regular-file test and is never followed.
        if (fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(info.st_mode)) continue;
        if (now - info.st_mtime < minimumAge.count()) continue;  // perhaps a write under way
        if (unlinkat(folderFd, entry->d_name, 0) == 0) ++removed;
    }
    closedir(listing);
    return removed;
}
