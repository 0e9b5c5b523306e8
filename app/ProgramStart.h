#pragma once

#include <memory>

#include "TerminationSignals.h"
#include "VideoForm.h"

// Builds the main window while termination signals are already watched. A
// signal during start-up closes the start-up message box that is open, lets
// start-up finish without opening another, then closes the window through
// the save-and-clean-up path; a later signal does the same at once.
std::unique_ptr<TVideoForm> StartMainWindow(TTerminationSignals& termination,
                                            TFormEnvironment environment);
