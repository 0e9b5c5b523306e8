/*
 * Finds the folder of a path, points at the Fotello window's settings beside the program, and
 * explains why a named settings file cannot be read, so the callers can print a clear error.
 */
#include "SnapSettingsFiles.h"

#include <filesystem>

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // Keeps the trailing slash so a file name can be appended directly:
    // "/opt/fotello/fotello-snap" gives "/opt/fotello/", and "fotello-snap" gives "./".
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

TSettingsFiles WindowSettingsFiles(const std::string& executablePath) {
    return SettingsFiles(FolderOf(executablePath) + "fotello");
}

std::string SettingsFileProblem(const std::string& path) {
    std::error_code error;
    // The error_code overload does not throw; a failed check falls through to the default case.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    switch (status.type()) {
    case std::filesystem::file_type::regular: return {};
    case std::filesystem::file_type::not_found: return "settings file " + path + " not found";
    case std::filesystem::file_type::directory:
        return "settings file " + path + " is a folder, not a settings file";
    default:
        if (error) return "settings file " + path + " cannot be read: " + error.message();
        return "settings file " + path + " is not a regular file";
    }
}
