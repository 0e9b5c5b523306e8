#pragma once

#include <gst/gst.h>

#include "SourceProblem.h"

// The reason an error message of a capture pipeline gives. A failure whose
// cause GStreamer does not tell (a network source that cannot connect says
// only "Internal data stream error") comes back as CannotConnect with the
// message as detail; the caller may find the real cause by other means.
TSourceProblem ProblemFromStreamError(const GError* error);

// Reasons that are told by messages other than errors (a stream of a type
// no decoder takes); no problem for every other message.
TSourceProblem ProblemFromStreamMessage(GstMessage* message);
