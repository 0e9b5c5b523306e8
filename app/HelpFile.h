#pragma once

#include <string>

// Writes the built-in user guide to `path` unless a file is already there.
// Returns an empty text, or why the file could not be written.
std::string WriteHelpFileIfMissing(const std::string& path);

// Removes the help file at `path` if it still holds what the program wrote
// there; a file of the same name that the user made or changed stays.
void RemoveHelpFileIfUnchanged(const std::string& path);

// The help file beside the settings file: the same name with ".html".
std::string HelpFilePathFor(const std::string& settingsPath);
