#pragma once

#include <string>
#include <vector>

// The archive viewer's file work, apart from its window.

// Names of the folder's files (not its folders), sorted by name, so the
// dated archive names run from oldest to newest (a second's later copies,
// "-2", "-3", after its first). Hidden files (a leading
// dot, as the temporary files of a write in progress have) are left out.
// A missing or unreadable folder lists nothing.
std::vector<std::string> ListArchiveFolder(const std::string& folder);

// The path of a listed file: the folder text and the name, with a "/"
// between them when the folder text does not end in one.
std::string ArchiveFilePath(const std::string& folder, const std::string& name);

// Deletes the named files of the folder at once; a file that cannot be
// deleted is passed over. Returns how many were deleted.
int DeleteArchiveFiles(const std::string& folder, const std::vector<std::string>& names);

// "Delete selected file." or, for two or more, "Delete selected files."
std::string DeleteQuestion(int selectedCount);
