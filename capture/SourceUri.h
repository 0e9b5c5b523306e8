#pragma once

#include <optional>
#include <string>

#include "UriMask.h"  // sources are shown with MaskUriPassword

// What a source URI of the settings file asks for.
enum class TSourceKind {
    TestPattern,  // testsrc: or testsrc:WIDTHxHEIGHT
    File,         // file:// of a video (looped) or a still picture (held)
    Network,      // rtsp://, http://, https://
};

struct TSourceUri {
    TSourceKind Kind = TSourceKind::TestPattern;
    int Width = 640;  // test pattern only
    int Height = 480;
    std::string Uri;  // file and network sources: the URI as written
};

inline constexpr int kTestPatternMinSize = 16;
inline constexpr int kTestPatternMaxSize = 4096;

// Reads a source URI; nullopt when it is not one of the forms above. The
// scheme is matched without regard to case. The URI itself is never turned
// into pipeline text: it is handed to the decoding element as a property.
std::optional<TSourceUri> ParseSourceUri(const std::string& text);

// A network URI's user part taken apart: the URI without it, and the user
// name and password it held (unescaped).
struct TUriCredentials {
    std::string Uri;
    std::string User;
    std::string Password;
};
TUriCredentials SplitUriCredentials(const std::string& uri);
// Puts user name and password (escaped) into a URI that holds none; an
// empty user leaves the URI as it is, an empty password gives "user@".
std::string JoinUriCredentials(const std::string& uri, const std::string& user,
                               const std::string& password);
