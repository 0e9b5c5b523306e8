/*
 * Gives TFileError its own std::error_category, so these reasons fit into std::error_code and
 * std::system_error messages beside errno values. SpecialFileError maps a stat mode to EISDIR, one
 * of these codes, or no error.
 */
#include "FileErrors.h"

#include <sys/stat.h>

namespace {
class TFileErrorCategory : public std::error_category {
  public:
    const char* name() const noexcept override { return "file"; }
    std::string message(int value) const override {
        // A value outside the enum falls through to the generic text.
        switch (static_cast<TFileError>(value)) {
            case TFileError::NameHoldsNul: return "the file name holds a NUL byte; it is shown up to the NUL";
            case TFileError::NamedPipe: return "it is a named pipe, not a file";
            case TFileError::Device: return "it is a device, not a file";
            case TFileError::Socket: return "it is a socket, not a file";
            case TFileError::NotAFile: return "it is not a regular file";
        }
        return "unknown file error";
    }
};
}  // namespace

const std::error_category& FileErrorCategory() {
    // A single function-local instance, so error codes of this category compare equal.
    static const TFileErrorCategory category;
    return category;
}

std::error_code MakeErrorCode(TFileError error) {
    return {static_cast<int>(error), FileErrorCategory()};
}

std::string NameForMessage(const std::string& path) {
    // Without a NUL, find gives npos and the whole path is kept.
    return path.substr(0, path.find('\0'));
}

std::error_code SpecialFileError(unsigned mode) {
    if (S_ISREG(mode)) return {};
    // A folder gets the system's EISDIR and its message, not a code of its own.
    if (S_ISDIR(mode)) return {EISDIR, std::generic_category()};
    if (S_ISFIFO(mode)) return MakeErrorCode(TFileError::NamedPipe);
    if (S_ISCHR(mode) || S_ISBLK(mode)) return MakeErrorCode(TFileError::Device);
    if (S_ISSOCK(mode)) return MakeErrorCode(TFileError::Socket);
    return MakeErrorCode(TFileError::NotAFile);
}
