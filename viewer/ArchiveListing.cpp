#include "ArchiveListing.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "FolderPath.h"

namespace fs = std::filesystem;

std::vector<std::string> ListArchiveFolder(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code entryError;
        if (!it->is_regular_file(entryError) || entryError) continue;
        std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ArchiveFilePath(const std::string& folder, const std::string& name) {
    return PathInFolder(folder, name);
}

int DeleteArchiveFiles(const std::string& folder, const std::vector<std::string>& names) {
    int deleted = 0;
    for (const std::string& name : names) {
        std::error_code error;
        if (fs::remove(ArchiveFilePath(folder, name), error)) ++deleted;
    }
    return deleted;
}

std::string DeleteQuestion(int selectedCount) {
    return selectedCount < 2 ? "Delete selected file." : "Delete selected files.";
}
