// The text the web server and the MQTT side read from outside: Host headers,
// If-None-Match, Digest parameters, broker addresses, MQTT command topics and
// payloads, device ids; and the JSON and reasons they write. Each piece must
// hold its promise for any input.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "BrokerAddress.h"
#include "ByteText.h"
#include "DigestReplay.h"
#include "MqttTopics.h"
#include "StatusJson.h"
#include "WebAddress.h"
#include "WebPicture.h"

namespace {
void Check(bool holds) {
    if (!holds) std::abort();
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// A JSON string that cannot end early, carry markup or break the encoding.
void CheckJsonString(const std::string& json) {
    Check(json.size() >= 2 && json.front() == '"' && json.back() == '"');
    Check(IsUtf8(json));
    for (size_t i = 1; i + 1 < json.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(json[i]);
        Check(c >= 0x20 && c != '<' && c != '>' && c != '&' && c != '"');
        if (c == '\\') {
            ++i;
            Check(i + 1 < json.size());
            const char escaped = json[i];
            Check(escaped == '"' || escaped == '\\' || escaped == 'n' || escaped == 'r' ||
                  escaped == 't' || escaped == 'u');
        }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    if (IsServedHost(text, "127.0.0.1"))
        Check(StartsWithNoCase(text, "127.0.0.1") || StartsWithNoCase(text, "localhost") ||
              StartsWithNoCase(text, "[::1]"));
    MatchesETag(text, "\"0123456789abcdef-10\"");
    DigestParameter(text, "nonce");
    DigestParameter(text, "nc");
    CheckJsonString(JsonString(text));
    const std::string reason = PublicReason(text);
    Check(reason.size() <= text.size());

    std::string error;
    if (const auto broker = ParseBrokerAddress(text, &error)) {
        Check(!broker->Host.empty() && broker->Port >= 1 && broker->Port <= 65535);
    } else {
        Check(!error.empty());
    }

    const std::string id = CleanDeviceId(text);
    Check(!id.empty());
    for (const char c : id)
        Check(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_');

    // Topic and payload: before and after the first line break.
    const size_t split = text.find('\n');
    const std::string topic = text.substr(0, split);
    const std::string payload = split == std::string::npos ? std::string() : text.substr(split + 1);
    const TMqttCommand command = ParseCommand("fotello-test", 2, topic, payload);
    if (command.Kind != TMqttCommandKind::None) {
        Check(command.Camera >= 1 && command.Camera <= 2);
        Check(topic.rfind("fotello/fotello-test/cam", 0) == 0);
    }
    return 0;
}
