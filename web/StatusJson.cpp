#include "StatusJson.h"

#include <cstdio>

#include "HttpDate.h"

std::string JsonString(const std::string& text) {
    std::string json = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': json += "\\\""; break;
        case '\\': json += "\\\\"; break;
        case '\n': json += "\\n"; break;
        case '\r': json += "\\r"; break;
        case '\t': json += "\\t"; break;
        default:
            if (c < 0x20 || c == '<' || c == '>' || c == '&') {
                // Also escaped: markup, so that a name never becomes a tag on the page.
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                json += escaped;
            } else {
                json += static_cast<char>(c);
            }
        }
    }
    return json + "\"";
}

std::string StatusJson(const std::vector<TWebCameraStatus>& cameras, int viewers, int firstCamera) {
    std::string json = "{\"cameras\":[";
    for (size_t i = 0; i < cameras.size(); ++i) {
        const TWebCameraStatus& c = cameras[i];
        if (i) json += ",";
        json += "{\"camera\":" + std::to_string(firstCamera + static_cast<int>(i));
        json += ",\"name\":" + JsonString(c.Name);
        json += ",\"state\":" + JsonString(c.State);
        json += ",\"lastSnapshot\":" + (c.LastSnapshot ? JsonString(IsoUtcTime(*c.LastSnapshot)) : "null");
        json += ",\"lightLevel\":" + (c.LightLevel ? std::to_string(*c.LightLevel) : "null");
        json += ",\"lostReason\":" + JsonString(c.LostReason);
        json += ",\"alternativeActive\":" + std::string(c.AlternativeActive ? "true" : "false");
        json += "}";
    }
    return json + "],\"viewers\":" + std::to_string(viewers) + "}\n";
}
