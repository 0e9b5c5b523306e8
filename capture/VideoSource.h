#pragma once

#include <functional>
#include <string>
#include <vector>

#include "FrameBitmap.h"
#include "FrameGeometry.h"

// One entry of the device list: a video capture device of the system, or a
// source from the settings file's `Sources` section.
struct TDeviceEntry {
    int Position = 0;          // 0-based place in the list
    std::string FriendlyName;  // shown in the device menus
};

// A source named in the settings file: `Name=URI` (testsrc:, testsrc:WxH,
// file://, rtsp://, http://, https://).
struct TSourceDefinition {
    std::string Name;
    std::string Uri;
};

// The system's video capture devices in the device monitor's order, then the
// given sources in their order.
std::vector<TDeviceEntry> ListDevices(const std::vector<TSourceDefinition>& sources);

// One channel's video source.
class IVideoSource {
  public:
    virtual ~IVideoSource() = default;
    // Binds the entry at `position` of a fresh listing and runs it. Returns
    // false when there is no such entry; a stream that fails later is
    // retried in the background.
    virtual bool Open(int position) = 0;
    virtual void Close() = 0;
    // True from a successful Open until Close, even while the stream is down.
    virtual bool IsActive() const = 0;
    // Copies the newest frame (24-bit, the size the source delivers) into
    // `frame`; returns false and leaves `frame` as it was when none arrived,
    // from the moment the stream reported a failure, or when the source is
    // lost (no new frame for a while): an old frame is never handed out as a
    // new one.
    virtual bool GrabFrame(TFrameBitmap& frame) = 0;
    // The same, brought to width x height as ImgResize does it. A source
    // that holds large frames reduces them where they lie.
    virtual bool GrabFrameAtSize(TFrameBitmap& frame, int width, int height) {
        if (!GrabFrame(frame)) return false;
        ImgResize(frame, width, height);
        return true;
    }
    // True while an active source has delivered no frame for a while: none
    // since it was opened, or its newest frame is old.
    virtual bool IsLost() const { return false; }
    // Why the source delivers nothing, as the camera's panel shows it
    // ("Cannot connect to Front door: connection refused — retrying");
    // empty while frames come or before anything is known.
    virtual std::string ProblemText() const { return {}; }
    // Runs (on the user-interface thread) when ProblemText may have changed.
    virtual void SetProblemListener(std::function<void()> /*changed*/) {}
    // Replaces the settings file's sources listed after the devices; the
    // running stream is left alone.
    virtual void SetSources(std::vector<TSourceDefinition> /*sources*/) {}
};
