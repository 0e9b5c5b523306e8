/*
 * Takes a file name's extension, picks the output format from it, and formats a written file's
 * length.
 */
#include "ImageFiles.h"

std::string FileExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // Only '/' counts as a separator: "dir.d/photo" gives "" because its dot lies before the
    // slash, "a.tar.gz" gives ".gz", and "photo." gives ".".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot);
}

TImageFormat OutputFormatForFile(const std::string& path) {
    const std::string extension = FileExtension(path);
    if (extension == ".jpg") return TImageFormat::Jpeg;
    if (extension == ".gif") return TImageFormat::Gif;
    if (extension == ".png") return TImageFormat::Png;
    if (extension == ".bmp") return TImageFormat::Bmp;
    if (extension == ".wmf") return TImageFormat::Wmf;
    return TImageFormat::None;
}

std::string FileSizeReport(uint64_t length) { return std::to_string(length) + " bytes."; }
