// Filled in by the video sources.
