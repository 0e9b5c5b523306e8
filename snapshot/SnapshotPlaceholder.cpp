// Filled in by the image file writers and the snapshot cycle.
