/*
 * Turns camera status records into status.json text: JsonString quotes each text field,
 * PublicReason cuts local folders out of quoted paths in a lost reason, and StatusJson joins the
 * cameras in order with the viewer count.
 */
#include "StatusJson.h"

#include <cstdio>

#include "ByteText.h"
#include "HttpDate.h"

std::string JsonString(const std::string& text) {
    std::string json = "\"";
    // Bytes that are not UTF-8 are read as the window reads them, so the
    // answer is always valid JSON and shows what the window shows.
    for (unsigned char c : Utf8OfBytes(text)) {
        switch (c) {
            case '"':
                json += "\\\"";
                break;
            case '\\':
                json += "\\\\";
                break;
            case '\n':
                json += "\\n";
                break;
            case '\r':
                json += "\\r";
                break;
            case '\t':
                json += "\\t";
                break;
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

std::string PublicReason(const std::string& reason) {
    std::string shown;
    size_t at = 0;
    while (at < reason.size()) {
        const size_t open = reason.find('"', at);
        const size_t close = open == std::string::npos ? open : reason.find('"', open + 1);
        // A lone opening quote stops the rewriting; everything from `at` on is added unchanged at
        // the end.
        if (close == std::string::npos) break;
        std::string quoted = reason.substr(open + 1, close - open - 1);
        if (quoted.rfind("file://", 0) == 0) quoted.erase(0, 7);
        // A folder on this machine is nobody else's business: its name is enough.
        if (!quoted.empty() && quoted.front() == '/')
            quoted.erase(0, quoted.find_last_of('/') + 1);
        else
            quoted = reason.substr(open + 1, close - open - 1);
        shown += reason.substr(at, open + 1 - at) + quoted + '"';
        at = close + 1;
    }
    return shown + reason.substr(std::min(at, reason.size()));
}

std::string StatusJson(const std::vector<TWebCameraStatus>& cameras, int viewers, int firstCamera) {
    std::string json = "{\"cameras\":[";
    for (size_t i = 0; i < cameras.size(); ++i) {
        const TWebCameraStatus& c = cameras[i];
        if (i) json += ",";
        // Cameras are numbered from firstCamera in vector order; absent optional values are
        // written as JSON null.
        json += "{\"camera\":" + std::to_string(firstCamera + static_cast<int>(i));
        json += ",\"name\":" + JsonString(c.Name);
        json += ",\"state\":" + JsonString(c.State);
        json += ",\"lastSnapshot\":" +
                (c.LastSnapshot ? JsonString(IsoUtcTime(*c.LastSnapshot)) : "null");
        json += ",\"lightLevel\":" + (c.LightLevel ? std::to_string(*c.LightLevel) : "null");
        json += ",\"lostReason\":" + JsonString(PublicReason(c.LostReason));
        json += ",\"alternativeActive\":" + std::string(c.AlternativeActive ? "true" : "false");
        json += "}";
    }
    return json + "],\"viewers\":" + std::to_string(viewers) + "}\n";
}
