/*
 * Builds the names archive copies are written under: an optional camera prefix, a time stamp of
 * two digits per field, an optional copy number and the output file's extension.
 */
#include "ArchiveName.h"

#include <cstdio>

#include "ImageFiles.h"

std::string ArchivePrefix(int prefixSelector) {
    switch (prefixSelector) {
        case 1: return "Cam1-";
        case 2: return "Cam2-";
        default: return {};
    }
}

std::string ArchiveTimeStamp(const TLocalTime& t) {
    char text[32];
    // The double modulo keeps the year in 0..99 even when it is negative: year -1 gives (-1 % 100
    // + 100) % 100 = 99.
    std::snprintf(text, sizeof text, "%02d-%02d-%02d_%02d%02d%02d", ((t.Year % 100) + 100) % 100,
                  t.Month % 100, t.Day % 100, t.Hour % 100, t.Minute % 100, t.Second % 100);
    return text;
}

std::string ArchiveFileName(int prefixSelector, const TLocalTime& time,
                            const std::string& outputFile, int copy) {
    std::string name = ArchivePrefix(prefixSelector) + ArchiveTimeStamp(time);
    if (copy > 1) {
        name += '-';
        name += std::to_string(copy);
    }
    return name + FileExtension(outputFile);
}
