/*
 * Joins a folder and a name with one separator, collapsing runs of slashes in the folder.
 */
#include "FolderPath.h"

std::string PathInFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    for (const char c : folder)
        if (c != '/' || path.empty() || path.back() != '/') path += c;
    if (path.back() != '/') path += '/';
    return path + name;
}
