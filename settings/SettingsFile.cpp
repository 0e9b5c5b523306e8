#include "SettingsFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "AsciiText.h"
#include "FileTarget.h"
#include "IniFile.h"
#include "SettingsTable.h"

namespace {

constexpr const char* kSourcesSection = "Sources";

bool FolderIsWritable(const std::filesystem::path& folder) {
    // Trying is the only sure test: permissions, read-only mounts and a
    // missing folder all show up here. The folder's name is taken by its
    // bytes: one that is not UTF-8 would not survive a trip through QString.
    std::string probe =
        (folder.empty() ? std::string(".") : folder.string()) + "/.fotello-probe-XXXXXX";
    const int fd = mkstemp(probe.data());
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

// An installed copy (a package's program folder) keeps its files per user,
// even when run by root, who could write there.
bool IsSystemProgramFolder(const std::filesystem::path& folder) {
    const std::filesystem::path normal = folder.lexically_normal();
    for (const char* system : {"/usr/bin", "/usr/local/bin", "/bin", "/usr/games", "/usr/local/games"})
        if (normal == system || normal == std::string(system) + "/") return true;
    return false;
}

void LoadRow(const TIniFile& ini, const TSettingRow& row, int camera, TCameraChannel& channel,
             TGeneralSettings& general, const std::string& programFolder) {
    const std::string section = SettingSection(row, camera);
    const std::string key = SettingKey(row, camera);
    switch (row.Type) {
        case TSettingType::Text:
            row.SetText(channel, general,
                        ini.ReadString(section, key, DefaultText(row, camera, programFolder)));
            break;
        case TSettingType::Integer:
            row.SetNumber(channel, general,
                          ini.ReadInteger(section, key, static_cast<int>(row.DefaultNumber)));
            break;
        case TSettingType::Boolean:
            row.SetNumber(channel, general, ini.ReadBool(section, key, row.DefaultNumber != 0));
            break;
        case TSettingType::Colour:
            row.SetNumber(channel, general,
                          ini.ReadColour(section, key, static_cast<TColour>(row.DefaultNumber)));
            break;
    }
}

// Why an existing settings file must not be replaced: its owner took the
// right to write it away (to pin the settings), or this user has none. The
// folder may still allow a rename over it, which would undo that choice.
std::string ReadOnlyReason(const std::string& path) {
    std::error_code linkError;
    const std::string target = FinalTarget(path, linkError);
    struct stat info {};
    if (linkError || stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    if ((info.st_mode & S_IWUSR) == 0)
        return target + " is read-only: its owner made it so, and it stays as it is";
    if (access(target.c_str(), W_OK) != 0)
        return target + " is read-only for this user: " + std::strerror(errno);
    return {};
}

void SaveRow(TIniFile& ini, const TSettingRow& row, int camera, const TCameraChannel& channel,
             const TGeneralSettings& general) {
    const std::string section = SettingSection(row, camera);
    const std::string key = SettingKey(row, camera);
    if (WrittenOnlyWhenSet(row) && !ini.Value(section, key) && HoldsDefault(row, channel, general)) return;
    switch (row.Type) {
        case TSettingType::Text:
            ini.WriteString(section, key, row.GetText(channel, general));
            break;
        case TSettingType::Integer:
            ini.WriteInteger(section, key, row.GetNumber(channel, general));
            break;
        case TSettingType::Boolean:
            ini.WriteBool(section, key, row.GetNumber(channel, general) != 0);
            break;
        case TSettingType::Colour:
            ini.WriteColour(section, key, static_cast<TColour>(row.GetNumber(channel, general)));
            break;
    }
}

std::vector<TSourceDefinition> ReadSources(const TIniFile& ini) {
    std::vector<TSourceDefinition> sources;
    for (const auto& [name, uri] : ini.ReadSection(kSourcesSection)) {
        // A URI never starts or ends with a blank; a hand-written line may.
        const std::string_view trimmedUri = TrimBlanks(uri);
        if (!trimmedUri.empty()) sources.push_back({name, std::string(trimmedUri)});
    }
    return sources;
}

}  // namespace

TSettingsFiles SettingsFiles(const std::string& executablePath) {
    std::filesystem::path beside(executablePath);
    beside.replace_extension(".ini");
    if (!IsSystemProgramFolder(beside.parent_path()) && FolderIsWritable(beside.parent_path()))
        return {beside.string(), beside.string()};
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (folder.isEmpty()) return {beside.string(), beside.string()};
    QDir().mkpath(folder);
    const std::string perUser =
        (std::filesystem::path(QFile::encodeName(folder).toStdString()) / beside.filename()).string();
    // Settings that sit beside an installed program are read until the
    // first save has put them into the per-user file.
    std::error_code error;
    const bool perUserExists = std::filesystem::exists(std::filesystem::symlink_status(perUser, error));
    return {perUserExists ? perUser : beside.string(), perUser};
}

std::string SettingsFilePath(const std::string& executablePath) {
    return SettingsFiles(executablePath).Save;
}

std::vector<TSourceDefinition> LoadSettings(const std::string& path, TCameraChannel& camera1,
                                            TCameraChannel& camera2, TGeneralSettings& general,
                                            const std::string& programFolder) {
    TIniFile ini;
    ini.Read(path);  // a file that cannot be read gives every default
    TCameraChannel* const cameras[2] = {&camera1, &camera2};
    // The three mode keys only ever select a mode; with none set, WhenDark.
    for (TCameraChannel* channel : cameras) channel->AlternativeMode = TAlternativeMode::WhenDark;
    ForEachSetting([&](const TSettingRow& row, int camera) {
        LoadRow(ini, row, camera, *cameras[camera], general, programFolder);
    });
    for (TCameraChannel* channel : cameras) ApplySaveFlags(*channel);
    return ReadSources(ini);
}

bool SaveSettings(const std::string& path, const TCameraChannel& camera1,
                  const TCameraChannel& camera2, const TGeneralSettings& general,
                  std::optional<int> camera1Device, std::string* error,
                  const std::string& startFrom) {
    TIniFile ini;
    std::string readError;
    TIniFile::TReadStatus status = ini.Read(path, &readError);
    if (status == TIniFile::TReadStatus::NoFile && !startFrom.empty() && startFrom != path)
        status = ini.Read(startFrom, &readError);
    if (status == TIniFile::TReadStatus::Unreadable) {
        if (error) *error = readError;
        return false;
    }
    if (const std::string pinned = ReadOnlyReason(path); !pinned.empty()) {
        if (error) *error = pinned;
        return false;
    }
    TCameraChannel firstCamera = camera1;
    firstCamera.AutoSelectDevice = camera1Device.value_or(camera1.AutoSelectDevice);
    const TCameraChannel* const cameras[2] = {&firstCamera, &camera2};
    ForEachSetting([&](const TSettingRow& row, int camera) {
        SaveRow(ini, row, camera, *cameras[camera], general);
    });
    return ini.Save(path, error);
}
