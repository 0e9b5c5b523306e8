// Filled in by the archive.
