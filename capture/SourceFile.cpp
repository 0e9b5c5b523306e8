#include "SourceFile.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "RegularFile.h"

namespace {
TFileLook LookOf(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}
}  // namespace

bool TFileLook::operator==(const TFileLook& other) const {
    // All four parts must match, and the time counts down to its nanoseconds.
    return Device == other.Device && Inode == other.Inode && Size == other.Size &&
           Modified.tv_sec == other.Modified.tv_sec && Modified.tv_nsec == other.Modified.tv_nsec;
}

bool TSourceFile::Open(const std::string& uri, std::string& error) {
    Close();
    // Cleared first, so after a URI that names no local file LookAtName reports nothing.
    Path_.clear();
    GError* failure = nullptr;
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, &failure);
    if (!path) {
        error = "\"" + uri + "\" names no local file" +
                (failure ? std::string(": ") + failure->message : std::string());
        if (failure) g_error_free(failure);
        return false;
    }
    Path_ = path;
    g_free(path);
    Descriptor_ = OpenRegularFile(Path_, error);
    struct stat info {};
    if (Descriptor_ >= 0 && fstat(Descriptor_, &info) == 0) Opened_ = LookOf(info);
    return Descriptor_ >= 0;
}

void TSourceFile::Close() {
    if (Descriptor_ >= 0) close(Descriptor_);
    Descriptor_ = -1;
}

std::string TSourceFile::ReadingUri() const {
    if (Descriptor_ < 0) return {};
    return "file:///proc/self/fd/" + std::to_string(Descriptor_);
}

std::optional<TFileLook> TSourceFile::LookAtName() const {
    struct stat info {};
    if (Path_.empty() || stat(Path_.c_str(), &info) != 0) return std::nullopt;
    return LookOf(info);
}
