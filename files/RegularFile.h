#pragma once

#include <string>

// Opens `path` for reading when it is a regular file. The open does not
// block (a named pipe would wait for a writer, a device could stream for
// ever) and the check is made on the opened descriptor, so a path swapped
// after a look cannot slip through. Returns the descriptor (close-on-exec),
// or -1 with the reason, naming the file, in `error`.
int OpenRegularFile(const std::string& path, std::string& error);
