#pragma once

#include <string>

// Why a source delivers no pictures, in words a user can act on.
enum class TSourceProblemKind {
    None,
    ConnectionRefused,
    UnknownHost,
    NoAnswer,       // the host does not answer a connection
    CannotConnect,  // a network failure without a better reason
    AuthenticationFailed,
    NotFound,
    NotVideo,    // the answer is not a stream of pictures
    TooLarge,    // a frame beyond the pixel budget
    NoPictures,  // connected, but no picture came for a while
    Unreadable,  // a picture file the readers refuse; the detail says why
    FileGone,    // the file that was read is gone; it may come back
    NotASource,  // the settings name something that is no source URI
    Broken,      // any other failure; the detail says what
};

struct TSourceProblem {
    TSourceProblemKind Kind = TSourceProblemKind::None;
    std::string Detail;  // TooLarge: the size; Broken and CannotConnect: the cause
    bool operator==(const TSourceProblem&) const = default;
    explicit operator bool() const { return Kind != TSourceProblemKind::None; }
};

// A reason that waiting cannot mend (fotello-snap gives up at once).
bool IsFinal(const TSourceProblem& problem);

// The sentence shown in the camera's panel and printed by fotello-snap, e.g.
// "Cannot connect to Front door: connection refused — retrying".
// `retrying` adds the tail for reasons that come and go with the network.
std::string DescribeSourceProblem(const std::string& sourceName, const TSourceProblem& problem,
                                  bool retrying);
