// Replaced by the GStreamer video source.
