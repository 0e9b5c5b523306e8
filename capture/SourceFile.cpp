#include "SourceFile.h"

#include <glib.h>
#include <unistd.h>

#include "RegularFile.h"

bool TSourceFile::Open(const std::string& uri, std::string& error) {
    Close();
    GError* failure = nullptr;
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, &failure);
    if (!path) {
        error = "\"" + uri + "\" names no local file" +
                (failure ? std::string(": ") + failure->message : std::string());
        if (failure) g_error_free(failure);
        return false;
    }
    Descriptor_ = OpenRegularFile(path, error);
    g_free(path);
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
