#include "StreamErrorProblem.h"

#include <gst/pbutils/missing-plugins.h>

TSourceProblem ProblemFromStreamError(const GError* error) {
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

TSourceProblem ProblemFromStreamMessage(GstMessage* message) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT && gst_is_missing_plugin_message(message))
        return {TSourceProblemKind::NotVideo, {}};
    return {};
}
