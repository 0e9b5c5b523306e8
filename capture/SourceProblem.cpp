/*
 * Turns a problem kind into user-facing text, and sorts kinds by whether they concern reaching the
 * host and whether waiting could mend them. DescribeSourceProblem builds the sentence from the
 * source name and the Reason text, adding a retrying tail for kinds that come and go.
 */
#include "SourceProblem.h"

namespace {
// Reasons about reaching the camera at all; they read "Cannot connect to ...".
bool IsConnectionProblem(TSourceProblemKind kind) {
    // Only these four kinds get the "Cannot connect to" prefix.
    switch (kind) {
        case TSourceProblemKind::ConnectionRefused:
        case TSourceProblemKind::UnknownHost:
        case TSourceProblemKind::NoAnswer:
        case TSourceProblemKind::CannotConnect:
            return true;
        default:
            return false;
    }
}

std::string Reason(const TSourceProblem& problem) {
    switch (problem.Kind) {
        case TSourceProblemKind::None:
            return {};
        case TSourceProblemKind::ConnectionRefused:
            return "connection refused";
        case TSourceProblemKind::UnknownHost:
            return "unknown host";
        case TSourceProblemKind::NoAnswer:
            return "no answer";
        case TSourceProblemKind::CannotConnect:
            // CannotConnect and Broken fall back to fixed words only when no detail came with
            // them.
            return problem.Detail.empty() ? "network failure" : problem.Detail;
        case TSourceProblemKind::AuthenticationFailed:
            return "authentication failed";
        case TSourceProblemKind::NotFound:
            return "not found";
        case TSourceProblemKind::NotVideo:
            return "not a video stream";
        case TSourceProblemKind::TooLarge:
            // E.g. Detail "8000x6000" gives "the picture is too large (8000x6000)"; NoPictures
            // appends its detail after a space.
            return "the picture is too large" +
                   (problem.Detail.empty() ? std::string() : " (" + problem.Detail + ")");
        case TSourceProblemKind::NoPictures:
            return "no picture" + (problem.Detail.empty() ? std::string() : " " + problem.Detail);
        case TSourceProblemKind::Unreadable:
            return problem.Detail.empty() ? "the picture cannot be read" : problem.Detail;
        case TSourceProblemKind::FileGone:
            return "the file is gone";
        case TSourceProblemKind::NotASource:
            return "not a source URI";
        case TSourceProblemKind::Broken:
            return problem.Detail.empty() ? "the stream failed" : problem.Detail;
    }
    // Reached only by a value outside the enumerators.
    return {};
}
}  // namespace

bool IsFinal(const TSourceProblem& problem) {
    // None, NoAnswer, CannotConnect, NoPictures, FileGone and Broken fall to the default and count
    // as passing.
    switch (problem.Kind) {
        case TSourceProblemKind::ConnectionRefused:
        case TSourceProblemKind::UnknownHost:
        case TSourceProblemKind::AuthenticationFailed:
        case TSourceProblemKind::NotFound:
        case TSourceProblemKind::NotVideo:
        case TSourceProblemKind::TooLarge:
        case TSourceProblemKind::Unreadable:
        case TSourceProblemKind::NotASource:
            return true;
        default:
            return false;
    }
}

std::string DescribeSourceProblem(const std::string& sourceName, const TSourceProblem& problem,
                                  bool retrying) {
    // No problem gives an empty sentence.
    if (!problem) return {};
    const bool connection = IsConnectionProblem(problem.Kind);
    std::string text = connection ? "Cannot connect to " + sourceName + ": " + Reason(problem)
                                  : sourceName + ": " + Reason(problem);
    // The tail goes only on connection kinds, NoPictures and FileGone; e.g. retrying NoAnswer for
    // "Cam" gives "Cannot connect to Cam: no answer — retrying", while Broken never gets it.
    if (retrying && (connection || problem.Kind == TSourceProblemKind::NoPictures ||
                     problem.Kind == TSourceProblemKind::FileGone))
        text += " \u2014 retrying";
    return text;
}
