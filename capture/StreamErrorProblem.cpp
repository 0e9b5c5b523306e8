/*
 * Maps GStreamer errors and missing-plugin messages to problem kinds. Resource and stream error
 * codes with a clear meaning get their own kinds, network-like failures become CannotConnect
 * carrying the message, and everything else is Broken with the message as detail.
 */
#include "StreamErrorProblem.h"

#include <gst/pbutils/missing-plugins.h>

#include <string>

TSourceProblem ProblemFromStreamError(const GError* error) {
    // Without an error there is no message either; Broken with no detail reads "the stream
    // failed".
    if (!error) return {TSourceProblemKind::Broken, {}};
    const std::string text = error->message ? error->message : "";
    if (error->domain == GST_RESOURCE_ERROR) {
        switch (error->code) {
            case GST_RESOURCE_ERROR_NOT_AUTHORIZED:
                return {TSourceProblemKind::AuthenticationFailed, {}};
            case GST_RESOURCE_ERROR_NOT_FOUND:
                return {TSourceProblemKind::NotFound, {}};
            default:
                return {TSourceProblemKind::CannotConnect, text};
        }
    }
    // Stream codes meaning the data cannot be decoded as pictures become NotVideo; other stream
    // codes fall through to Broken.
    if (error->domain == GST_STREAM_ERROR) {
        switch (error->code) {
            case GST_STREAM_ERROR_TYPE_NOT_FOUND:
            case GST_STREAM_ERROR_WRONG_TYPE:
            case GST_STREAM_ERROR_CODEC_NOT_FOUND:
            case GST_STREAM_ERROR_DEMUX:
            case GST_STREAM_ERROR_FORMAT:
                return {TSourceProblemKind::NotVideo, {}};
            case GST_STREAM_ERROR_FAILED:
                return {TSourceProblemKind::CannotConnect, text};
            default:
                break;
        }
    }
    return {TSourceProblemKind::Broken, text};
}

namespace {
// A stream beside the pictures (sound, subtitles) that nothing here decodes
// does not stop the pictures.
bool IsBesideThePictures(const GstStructure* missing) {
    const GValue* detail = gst_structure_get_value(missing, "detail");
    // A message without caps in its detail counts as blocking the pictures.
    if (!detail || !GST_VALUE_HOLDS_CAPS(detail)) return false;
    const GstCaps* caps = gst_value_get_caps(detail);
    if (!caps || gst_caps_get_size(caps) == 0) return false;
    const std::string name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
    return name.rfind("audio/", 0) == 0 || name.rfind("subpicture/", 0) == 0 ||
           name == "text/x-raw" || name.rfind("application/x-subtitle", 0) == 0;
}
}  // namespace

TSourceProblem ProblemFromStreamMessage(GstMessage* message) {
    // Any other message, including element messages of other kinds, gives no problem.
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ELEMENT || !gst_is_missing_plugin_message(message))
        return {};
    if (IsBesideThePictures(gst_message_get_structure(message))) return {};
    return {TSourceProblemKind::NotVideo, {}};
}
