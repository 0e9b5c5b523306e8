#pragma once

#include <string>

#include "SettingsFile.h"

// The folder part of a path, with its last "/" ("./" for a bare name).
std::string FolderOf(const std::string& path);

// The settings file that both fotello-snap commands read: the Fotello
// window's own (fotello.ini beside the programs, or the per-user one of an
// installed copy), whatever this program is called.
TSettingsFiles WindowSettingsFiles(const std::string& executablePath);

// Why a settings file named on the command line cannot be read ("settings
// file X not found", "... is a folder, not a settings file"); empty when it is
// a regular file.
std::string SettingsFileProblem(const std::string& path);
