#pragma once

#include <QString>
#include <string>

#include "FrameBitmap.h"

// What a camera's controller needs from the main window around it.
class IFormServices {
public:
    virtual ~IFormServices() = default;
    virtual void SetWindowCaption(const QString& caption) = 0;
    virtual bool SourceActive(int cameraIndex) const = 0;
    virtual bool CaptureRunning(int cameraIndex) const = 0;
    // Both cameras' capture sizes, placements and stamp positions again.
    virtual void SetSize() = 0;
    virtual bool FastUpdate() const = 0;
    // Through the "Fast update Snapshot window" box, so its handler runs.
    virtual void SetFastUpdate(bool on) = 0;
    // An archive copy with prefix selector 0, 1 or 2; false when it failed.
    virtual bool Archive(int cameraIndex, const TFrameBitmap& picture, int prefixSelector) = 0;
    // A timed copy of the live snapshot ("Archive a copy every N minutes"):
    // the Archive button's path, but nothing without the archive folder, and
    // a failure is shown once until a copy succeeds again.
    virtual void ArchiveTimed(int cameraIndex, const TFrameBitmap& picture) = 0;
};
