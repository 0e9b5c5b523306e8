#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>

// How a file was replaced.
enum class TWriteMethod {
    Atomic,   // a temporary file renamed over it: readers see old or new
    InPlace,  // rewritten in place, since its folder refuses new files
};

// What a replacement could not keep of the old file, for the program to say.
struct TReplaceNotes {
    std::optional<gid_t> LostGroup;  // the old file's group, which the writer may not give
    gid_t NewGroup = 0;              // the group the file has instead
    bool AccessListLost = false;     // its access control list could not be given
    bool OtherHardLinks = false;     // its other names keep the old content
};

// Writes `size` bytes to a temporary file beside `path` and renames it over
// `path`: readers see the old file or the new one, never a partial one, and
// on failure the old file stays and the temporary file is removed.
// - A symbolic link is written through: its final target is replaced and the
//   link stays.
// - A named pipe, device, socket or folder in the file's place is refused
//   and left alone.
// - The new file keeps the old one's group, mode and access control list,
//   and its owner where the writer may set it (root); what it cannot keep,
//   and other hard links that keep the old content, go into `notes`.
// - An existing file the user may write, in a folder that refuses new files,
//   is rewritten in place and synced (InPlace): not atomic, but written.
// Throws std::system_error whose what() names the file and the reason.
TWriteMethod ReplaceFileAtomically(const std::string& path, const void* data, size_t size,
                                   bool syncToDisk = false, TReplaceNotes* notes = nullptr);
