/*
 * Formats a system-clock time as UTC text in one of two fixed shapes; both public functions call
 * FormatUtc, which breaks the time down with gmtime_r and picks the shape by the first letter of
 * the format name.
 */
#include "HttpDate.h"

#include <ctime>

namespace {
std::string FormatUtc(std::chrono::system_clock::time_point time, const char* format) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // English names whatever the locale: strftime's %a and %b follow it.
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    // Only the first letter is looked at: "http" gives the header form, anything else gives the
    // ISO form.
    if (format[0] == 'h')
        std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[utc.tm_wday],
                      utc.tm_mday, months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                      utc.tm_sec);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900,
                      utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}
}  // namespace

std::string HttpDate(std::chrono::system_clock::time_point time) {
    return FormatUtc(time, "http");
}

std::string IsoUtcTime(std::chrono::system_clock::time_point time) {
    return FormatUtc(time, "iso");
}
