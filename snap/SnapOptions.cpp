/*
 * Turns fotello-snap's argument list into TSnapOptions and holds its usage text. ParseSnapOptions
 * walks the arguments once: an option with a value takes the next argument through the value
 * lambda, which advances the index, and each value is checked on the spot, so the first bad one
 * stops parsing with error set. A repeated option overwrites the earlier one, and fields that are
 * never named keep the defaults TSnapOptions gives them.
 */
#include "SnapOptions.h"

#include <charconv>

namespace {
// from_chars must consume the whole text and the value must fit in an int: "12" passes, while
// "12x", " 12", "+12", "" and "99999999999" all fail.
bool ParseInt(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// stod skips leading spaces and accepts forms like "1e2", but used must reach the end, so "5s"
// fails. Negative values are refused here, zero is accepted, and stod's exceptions for non-numbers
// or overflow become false.
bool ParseSeconds(const std::string& text, double& value) {
    try {
        size_t used = 0;
        value = std::stod(text, &used);
        return used == text.size() && value >= 0;
    } catch (const std::exception&) {
        return false;
    }
}
}  // namespace

std::optional<TSnapOptions> ParseSnapOptions(const std::vector<std::string>& arguments,
                                             std::string& error) {
    TSnapOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // Captures i by reference: on success the loop's ++i then steps past the consumed value;
        // on the last argument it fails, e.g. "--output needs a value".
        auto value = [&](std::string& out) {
            if (i + 1 >= arguments.size()) {
                error = a + " needs a value";
                return false;
            }
            out = arguments[++i];
            return true;
        };
        std::string text;
        if (a == "--help" || a == "-h") {
            options.Help = true;
        } else if (a == "--version") {
            options.Version = true;
        } else if (a == "--archive") {
            options.Archive = true;
        } else if (a == "--publish") {
            options.Publish = true;
        } else if (a == "--quiet" || a == "-q") {
            options.Quiet = true;
        } else if (a == "--settings") {
            if (!value(text)) return std::nullopt;
            options.SettingsFile = text;
        } else if (a == "--source") {
            if (!value(text)) return std::nullopt;
            options.Source = text;
        } else if (a == "--output") {
            if (!value(text)) return std::nullopt;
            options.OutputFile = text;
        } else if (a == "--camera") {
            if (!value(text)) return std::nullopt;
            // The value is parsed straight into options.Camera; a failed parse returns nullopt, so
            // a partial value never leaves the function.
            if (!ParseInt(text, options.Camera) || (options.Camera != 1 && options.Camera != 2)) {
                error = "--camera takes 1 or 2, not \"" + text + "\"";
                return std::nullopt;
            }
        } else if (a == "--count") {
            int count = 0;
            if (!value(text)) return std::nullopt;
            if (!ParseInt(text, count) || count < 1) {
                error = "--count takes a whole number of at least 1, not \"" + text + "\"";
                return std::nullopt;
            }
            options.Count = count;
        } else if (a == "--every") {
            double seconds = 0;
            if (!value(text)) return std::nullopt;
            // "interval" and a number cancel each other, so the last --every wins: "--every 5
            // --every interval" leaves EverySeconds empty and EveryInterval true.
            if (text == "interval") {
                options.EveryInterval = true;
                options.EverySeconds.reset();
                continue;
            }
            // ParseSeconds accepts 0, so zero is refused here explicitly.
            if (!ParseSeconds(text, seconds) || seconds <= 0) {
                error = "--every takes a number of seconds above 0 or \"interval\", not \"" +
                        text + "\"";
                return std::nullopt;
            }
            options.EverySeconds = seconds;
            options.EveryInterval = false;
        } else if (a == "--serve") {
            if (!value(text)) return std::nullopt;
            // [ADDRESS:]PORT; an IPv6 address in brackets: [::1]:8080
            const size_t colon = text.rfind(':');
            const std::string portText = colon == std::string::npos ? text : text.substr(colon + 1);
            std::string address = colon == std::string::npos ? std::string() : text.substr(0, colon);
            if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
                address = address.substr(1, address.size() - 2);
            int port = 0;
            if (!ParseInt(portText, port) || port < 1 || port > 65535 ||
                (colon != std::string::npos && address.empty())) {
                error = "--serve takes [ADDRESS:]PORT with a port from 1 to 65535, not \"" + text + "\"";
                return std::nullopt;
            }
            if (!address.empty()) options.ServeAddress = address;
            options.ServePort = port;
        } else if (a == "--timeout") {
            if (!value(text)) return std::nullopt;
            // This parses straight into FirstFrameTimeout; a value of 0 passes ParseSeconds but
            // fails the check that follows.
            if (!ParseSeconds(text, options.FirstFrameTimeout) || options.FirstFrameTimeout <= 0) {
                error = "--timeout takes a number of seconds above 0, not \"" + text + "\"";
                return std::nullopt;
            }
        } else if (a == "--settle") {
            double seconds = 0;
            if (!value(text)) return std::nullopt;
            // Zero is allowed here and means the first frame is taken as it comes; ParseSeconds
            // already refuses negatives, and anything above 60 is refused.
            if (!ParseSeconds(text, seconds) || seconds > 60) {
                error = "--settle takes a number of seconds from 0 to 60, not \"" + text + "\"";
                return std::nullopt;
            }
            options.SettleSeconds = seconds;
        } else if (a.rfind("-", 0) != 0) {
            error = "unexpected argument \"" + a + "\": fotello-snap takes options only (try --help)";
            return std::nullopt;
        } else {
            error = "unknown option \"" + a + "\" (try --help)";
            return std::nullopt;
        }
    }
    // --help and --version only set flags and parsing goes on, so a later bad argument still fails
    // the whole line.
    return options;
}

// The raw string keeps its line breaks and quotes as written; the defaults it states match
// TSnapOptions: camera 1, timeout 10.
std::string SnapUsage() {
    return R"(Usage: fotello-snap [OPTION]...
Takes snapshots from a camera or network source through Fotello's processing
(size, zoom, adjustments, stamp, alternative picture) and writes the camera's
output file, the way the Fotello window does.

  --settings FILE   Fotello settings file (default: the one Fotello uses)
  --camera 1|2      whose settings to use (default 1)
  --source NAME|URI a source by its menu name, or a URI: testsrc:[WxH],
                    file:///path, rtsp://..., http(s)://... (default: the
                    camera's chosen device, else the first source)
  --output FILE     write here instead of the camera's output file; nothing
                    is published then, unless --publish is given
  --count N         take N snapshots (default 1, endless with --every)
  --every SECONDS   time between snapshots; "interval" takes the camera's
                    interval from the settings file
  --archive         also copy each snapshot into the archive folder (without
                    it, the camera's "Archive a copy every N minutes" from
                    the settings file makes timed copies)
  --publish         publish also what --output writes (to the camera's
                    destination, in place of its live picture)
  --serve [ADDRESS:]PORT  serve the camera's pictures, a live stream and a
                    page over HTTP while running (default address
                    127.0.0.1; any other needs WebUser and WebSecretFile in
                    the settings' [Web] section); also WebOn=1 there
  --timeout SECONDS how long to wait for the first frame (default 10)
  --settle SECONDS  how long the first snapshot may wait for the light to
                    settle (its level changing by less than 2% over 5
                    frames) while the camera's automatic exposure adjusts:
                    default 3 for a camera device, 0 for other sources;
                    0 takes the first frame as it comes
  --quiet           print nothing but errors
  --help, --version

  fotello-snap timelapse --output FILE [OPTION]...  makes a video of the
  archive's pictures; see fotello-snap timelapse --help.

Each snapshot prints one line: the file, its size and the light level.
SIGINT and SIGTERM end a repeating run after the current write.
)";
}
