#pragma once

#include "VideoForm.h"

// The environment of the real program: GStreamer sources and previews, the
// settings file beside the executable (or in the user's configuration folder)
// and the help file beside the settings file.
TFormEnvironment ProgramEnvironment(const std::string& executablePath);

