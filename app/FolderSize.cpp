/*
 * Adds up the sizes of the regular files under a folder, walking subfolders from an explicit list,
 * and turns a byte count into a status line.
 */
#include "FolderSize.h"

#include <QLocale>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

int64_t FolderSize(const std::string& folder, const std::function<bool()>& cancelled) {
    int64_t total = 0;
    // An explicit list of folders still to walk, so a deep tree cannot
    // exhaust the stack.
    std::vector<fs::path> pending{fs::path(folder)};
    while (!pending.empty()) {
        const fs::path current = std::move(pending.back());
        pending.pop_back();
        std::error_code error;
        // A folder that cannot be opened, or an error while iterating it, ends only that folder;
        // folders denied by permissions are skipped.
        fs::directory_iterator it(current, fs::directory_options::skip_permission_denied, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            // Checked before each entry; a cancel returns the partial total. An empty function
            // never cancels.
            if (cancelled && cancelled()) return total;
            std::error_code entryError;
            // symlink_status does not follow links, so linked files and folders are neither
            // counted nor walked.
            const fs::file_status status = it->symlink_status(entryError);
            if (entryError) continue;
            if (fs::is_regular_file(status)) {
                const uintmax_t size = it->file_size(entryError);
                if (!entryError) total += static_cast<int64_t>(size);
            } else if (fs::is_directory(status)) {
                pending.push_back(it->path());
            }
        }
    }
    return total;
}

QString FolderSizeText(int64_t bytes) {
    // Digits are grouped by the system locale, e.g. "Folder size: 1,234 bytes." in an English
    // locale.
    return QStringLiteral("Folder size: ") + QLocale::system().toString(qlonglong{bytes}) +
           QStringLiteral(" bytes.");
}
