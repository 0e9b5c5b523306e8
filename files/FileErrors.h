#pragma once

#include <string>
#include <system_error>

// Reasons of our own for refusing a file, next to the system's errno values.
enum class TFileError {
    NameHoldsNul = 1,  // a C call would see only the part before the NUL
    NamedPipe,
    Device,
    Socket,
    NotAFile,
};

const std::error_category& FileErrorCategory();
std::error_code MakeErrorCode(TFileError error);

// The file's name for a message: up to a NUL byte, which a message could
// not carry on.
std::string NameForMessage(const std::string& path);

// The reason a file of this stat mode is not a regular file (a named pipe,
// a device...), or no error for a regular file.
std::error_code SpecialFileError(unsigned mode);
