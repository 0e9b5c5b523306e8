#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ImageFiles.h"
#include "SnapshotHost.h"

// Follows the size report when the output file's folder refuses new files and
// the file was rewritten in place, so a reader may see it half written.
inline constexpr const char* kInPlaceWriteNote =
    " Rewritten in place (its folder cannot be written): updates are not atomic.";

// What the size report adds when the replaced file could not keep its group
// or access list, or had other hard links (each is said by the write that
// meets it; the next write finds nothing left to keep).
std::string ReplaceNotesText(const TReplaceNotes& notes);

TImageWriteSettings WriteSettingsFor(const TCameraChannel& channel, const TGeneralSettings& general);

// Whether the quality slider applies to this output file: true for ".jpg",
// false for the other formats, nothing for a name that selects none.
std::optional<bool> QualityControlsEnabledFor(TImageFormat format);

// Why nothing is written to a file whose name selects no output format, the
// same words wherever it is told: "the extension selects no format (...)".
std::string NoOutputFormatReason(const std::string& outputFile);

// The output step of a snapshot cycle: writes the channel's frame to its
// output file when a save is due (for ".jpg" also when the quality slider
// started the cycle), reports the size and clears the pending flags. A name
// that selects no format is reported as such on every run.
// Returns the written length (0 when nothing was written). A BMP or WMF
// failure is reported through the view and returns -1, which ends the cycle.
int64_t RunOutputStep(TSnapshotContext& context, TCycleSender sender, bool saveDue);
