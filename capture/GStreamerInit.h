#pragma once

// Initialises GStreamer once for the whole program; safe to call from any
// place that is about to use it, as often as wanted.
void EnsureGStreamer();
