#pragma once

#include <string>

// Deletes an output file on capture stop or at exit: only a regular file or
// a symbolic link (the link itself), never a folder or a special file that
// happens to carry the name. A missing file and a failed delete are ignored.
void RemoveOutputFile(const std::string& path);
