#include "ArchiveSnapshot.h"

#include <filesystem>
#include <system_error>

#include "ArchiveName.h"
#include "Bmp2Tiff.h"
#include "FolderPath.h"

namespace {
// Past this many copies in one second the last name is replaced again.
constexpr int kMostCopiesPerSecond = 1000;
}  // namespace

bool IsRootFolder(const std::string& folder) {
    std::error_code error;
    return !folder.empty() && std::filesystem::equivalent(folder, "/", error);
}

bool IsUsableArchiveFolder(const std::string& folder) {
    std::error_code error;
    return !folder.empty() && std::filesystem::is_directory(folder, error) && !IsRootFolder(folder);
}

int BmpPixelFormatOfDepth(int bitsPerPixel) {
    switch (bitsPerPixel) {
        case 4: return 0;
        case 8: return 1;
        case 15: return 2;
        case 16: return 3;
        case 32: return 5;
        default: return 4;
    }
}

TArchiveOutcome ArchiveSnapshot(TGeneralSettings& settings, const TArchiveSnapshotInput& input) {
    TArchiveOutcome outcome;
    // No folder at all is never the current folder, and the root is never one.
    if (settings.ArchiveFolder.empty() || IsRootFolder(settings.ArchiveFolder)) return outcome;
    if (!input.SkipFolderCheck && !IsUsableArchiveFolder(settings.ArchiveFolder)) return outcome;

    outcome.Attempted = true;
    // Copies of the same second keep each other: the next free "-N" name.
    for (int copy = 1;; ++copy) {
        outcome.Name = ArchiveFileName(input.PrefixSelector, input.Now, input.OutputFile, copy);
        outcome.FullPath = PathInFolder(settings.ArchiveFolder, outcome.Name);
        std::error_code error;
        const auto status = std::filesystem::symlink_status(outcome.FullPath, error);
        if (!std::filesystem::exists(status) || copy >= kMostCopiesPerSecond) break;
    }
    settings.LastArchive = outcome.FullPath;

    const std::string extension = FileExtension(input.OutputFile);
    const TImageFormat format = OutputFormatForFile(input.OutputFile);
    const bool tiff = extension == ".tif" && input.CameraIndex == 1;
    if (format == TImageFormat::None && !tiff) return outcome;

    const bool loud = tiff || format == TImageFormat::Bmp || format == TImageFormat::Wmf;
    try {
        if (tiff) {
            BitmapToTiffFile(outcome.FullPath, input.Picture);
        } else if (format == TImageFormat::Wmf) {
            ConvertBMP2WMF(input.Picture, outcome.FullPath);
        } else {
            TImageWriteSettings writeSettings = input.WriteSettings;
            // A bitmap copy keeps the depth the picture has now.
            writeSettings.BmpPixelFormat = BmpPixelFormatOfDepth(input.Picture.PixelFormat());
            WriteImageFile(outcome.FullPath, input.Picture, format, writeSettings);
        }
        outcome.Written = true;
    } catch (const std::exception& error) {
        outcome.Error = error.what();
        outcome.LoudError = loud;
    }
    return outcome;
}
