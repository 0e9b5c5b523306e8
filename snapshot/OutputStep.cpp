/*
 * Runs the write stage of a snapshot cycle and builds the texts it reports. RunOutputStep picks
 * the format from the output file name, updates the quality controls and writes the frame when a
 * save is due. It then shows the size report with the in-place note and ReplaceNotesText appended,
 * and calls the written hooks. For BMP and WMF the frame is first converted to the chosen depth,
 * and their failures are reported loudly; other formats fail quietly.
 */
#include "OutputStep.h"

#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace {
// Name of a group id for the notes, or the number itself when the lookup fails or the name does
// not fit in the buffer.
std::string GroupName(gid_t group) {
    char buffer[4096];
    struct group entry {};
    struct group* found = nullptr;
    if (getgrgid_r(group, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return found->gr_name;
    return std::to_string(group);
}
}  // namespace

// Each sentence starts with a space because the text is appended to the size report.
std::string ReplaceNotesText(const TReplaceNotes& notes) {
    std::string text;
    if (notes.LostGroup)
        text += " Its group \"" + GroupName(*notes.LostGroup) +
                "\" could not be kept (the program is not in it): it is now \"" +
                GroupName(notes.NewGroup) + "\".";
    if (notes.AccessListLost) text += " Its access control list could not be kept.";
    if (notes.OtherHardLinks)
        text += " Its other hard links keep the old picture: link with a symbolic link instead.";
    return text;
}

TImageWriteSettings WriteSettingsFor(const TCameraChannel& c, const TGeneralSettings& g) {
    return {c.Quality, g.GifReduction, g.GifDither, g.BmpPixelFormat};
}

std::string NoOutputFormatReason(const std::string& outputFile) {
    const std::string extension = FileExtension(outputFile);
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    // "up.JPG": the format is there, only its letters are not.
    if (lower != extension && OutputFormatForFile(lower) != TImageFormat::None)
        return "the extension selects no format (write it in lower case: " + lower + ")";
    return "the extension selects no format (use .jpg, .gif, .png, .bmp or .wmf)";
}

std::optional<bool> QualityControlsEnabledFor(TImageFormat format) {
    switch (format) {
        case TImageFormat::Jpeg: return true;
        case TImageFormat::None: return std::nullopt;
        default: return false;
    }
}

int64_t RunOutputStep(TSnapshotContext& context, TCycleSender sender, bool saveDue) {
    TCameraChannel& c = context.Channel;
    const TImageFormat format = OutputFormatForFile(c.OutputFile);
    // nullopt leaves the controls as they were for a name with no format.
    if (const auto enabled = QualityControlsEnabledFor(format))
        context.View.SetQualityControlsEnabled(*enabled);
    if (format == TImageFormat::None) {
        context.View.ReportNoOutputFormat(NoOutputFormatReason(c.OutputFile));
        return 0;
    }

    // A JPEG is also rewritten when the slider started the cycle, so the new quality can be shown
    // at once.
    const bool write = saveDue || (format == TImageFormat::Jpeg && sender == TCycleSender::QualitySlider);
    if (!write) return 0;

    const TImageWriteSettings settings = WriteSettingsFor(c, context.General);
    const bool loud = format == TImageFormat::Bmp || format == TImageFormat::Wmf;
    uint64_t length = 0;
    TWriteMethod method = TWriteMethod::Atomic;
    TReplaceNotes notes;
    try {
        if (loud) {
            // The frame itself takes the bitmap depth, so the picture on show
            // is what the file holds.
            c.Frame = ConvertToBmpPixelFormat(c.Frame, settings.BmpPixelFormat);
            context.View.PictureChanged();
        }
        length = WriteImageFile(c.OutputFile, c.Frame, format, settings, &method, &notes);
    } catch (const std::exception& error) {
        // Other formats fail quietly and return 0, so the cycle goes on; BMP and WMF failures
        // return -1, which the caller takes as the end of the cycle.
        if (!loud) {
            context.View.WriteFailedQuietly(error.what());
            return 0;
        }
        context.View.ReportWriteError(error.what());
        return -1;
    }
    std::string report = FileSizeReport(length);
    if (method == TWriteMethod::InPlace) report += kInPlaceWriteNote;
    report += ReplaceNotesText(notes);
    context.View.ShowFileSize(report);
    if (context.Written) context.Written(c.OutputFile);
    if (context.LiveWritten) context.LiveWritten();
    // Cleared only after a successful write: a failure leaves them set, so SaveIsDue still finds a
    // click shot pending on the next cycle.
    c.TimedSavePending = false;
    c.ClickShotPending = false;
    return static_cast<int64_t>(length);
}
