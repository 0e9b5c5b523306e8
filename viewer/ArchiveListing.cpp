/*
 * Lists, deletes and locates the files of an archive folder for the viewer, and words its delete
 * prompt. The listing reads the folder's regular, non-hidden files, gives each a sort key from
 * SortKey and sorts by key, so that later copies of one second follow the first copy in numeric
 * order. The other functions work on names taken from such a listing.
 */
#include "ArchiveListing.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "ArchivePictureName.h"
#include "FolderPath.h"

namespace fs = std::filesystem;

namespace {
// Orders by name, except that the copies of one second ("-2", "-3", ...)
// follow their first copy in the order they were made.
std::string SortKey(const std::string& name, int nowYear) {
    // Names the parser rejects keep themselves as their key and sort by plain name.
    const auto parsed = ParseArchivePictureName(name, nowYear);
    if (!parsed) return name;
    const std::string copy = std::to_string(parsed->Copy);
    // sequel is the length of the "-N" part, counted only for copies after the first; stem then
    // drops it and the last four characters.
    const size_t sequel = parsed->Copy > 1 ? copy.size() + 1 : 0;
    const size_t stem = name.size() - 4 - sequel;
    // For a name ending "-2" plus four characters, the key is the stem, then \x01, then
    // 0000000002, then those four characters; padding to ten digits puts copy 2 before copy 10,
    // and \x01 sorts below any printable character.
    return name.substr(0, stem) + '\x01' + std::string(10 - copy.size(), '0') + copy +
           name.substr(stem + sequel);
}
}  // namespace

std::vector<std::string> ListArchiveFolder(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code forms never throw: a missing or unreadable folder stops the loop and leaves
    // the list empty.
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code entryError;
        // An entry whose type cannot be read is skipped, not reported.
        if (!it->is_regular_file(entryError) || entryError) continue;
        std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        names.push_back(std::move(name));
    }
    // The current local year goes to the name parser with each name.
    const int year = SystemLocalTime().Year;
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(names.size());
    for (std::string& name : names) keyed.emplace_back(SortKey(name, year), std::move(name));
    // Pairs sort by key first, and by the name itself where two keys are equal.
    std::sort(keyed.begin(), keyed.end());
    names.clear();
    for (auto& [key, name] : keyed) names.push_back(std::move(name));
    return names;
}

std::string ArchiveFilePath(const std::string& folder, const std::string& name) {
    return PathInFolder(folder, name);
}

int DeleteArchiveFiles(const std::string& folder, const std::vector<std::string>& names) {
    int deleted = 0;
    for (const std::string& name : names) {
        std::error_code error;
        // remove reports false, and sets error instead of throwing, for a missing or undeletable
        // file, so only real deletions are counted.
        if (fs::remove(ArchiveFilePath(folder, name), error)) ++deleted;
    }
    return deleted;
}

std::string DeleteQuestion(int selectedCount) {
    return selectedCount < 2 ? "Delete selected file." : "Delete selected files.";
}
