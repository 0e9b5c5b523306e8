#pragma once

#include <gst/gst.h>

#include "SourceUri.h"

// The first element of a capture pipeline, with one "src" pad of raw video.
// Each returns a new element (floating reference), or null when GStreamer
// lacks what it needs.

// A capture device as its provider makes it, asked for the format
// ChooseDeviceFormat picks from what it offers (decoded where compressed).
GstElement* MakeDeviceSourceElement(GstDevice* device);

// A settings-file source: the moving test pattern, or a decoder for a file or
// a network stream. A still picture is held as an endless stream; the caller
// loops a video at its end.
GstElement* MakeUriSourceElement(const TSourceUri& source);
