#pragma once

#include <chrono>
#include <string>

// Temporary files are written beside the file they replace under a short
// hidden name of fixed length, so that any legal output name still leaves
// room for it: ".fotello-" + 8 hex digits (a hash of the final file's name,
// so that each output recognises its own) + "-" + 6 characters of mkstemp.

// The mkstemp template (ending in "XXXXXX") for a temporary file that will
// replace `targetPath`, in the same folder.
std::string TemporaryTemplateFor(const std::string& targetPath);

// Whether `entryName` (a name in the folder, without the folder) is a
// temporary file of the file named `targetName`.
bool IsTemporaryNameFor(const std::string& targetName, const std::string& entryName);

// Removes the temporary files that a crash or power cut left beside the
// output file (followed through symbolic links, as the writer does): only
// regular files with this output's temporary name that are at least
// `minimumAge` old. Returns how many were removed.
int RemoveStaleTemporaries(const std::string& outputPath,
                           std::chrono::seconds minimumAge = std::chrono::seconds(60));
