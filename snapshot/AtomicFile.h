#pragma once

#include <cstddef>
#include <string>

// Writes `size` bytes to a temporary file beside `path` and renames it over
// `path`: readers see the old file or the new one, never a partial one, and
// on failure the old file stays and the temporary file is removed.
// Throws std::system_error whose what() names the file and the reason.
void ReplaceFileAtomically(const std::string& path, const void* data, size_t size,
                           bool syncToDisk = false);
