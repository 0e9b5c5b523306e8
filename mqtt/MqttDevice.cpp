/*
 * Turns the device's cameras, pictures and discovery description into retained MQTT values through
 * one TMqttClient, and turns messages on its subscribed topics into commands. Free helpers check
 * settings (the discovery prefix, the broker connection) and format values (ISO local time, the
 * web page address, a staleness period). TMqttDevice keeps the discovery description under Mutex_,
 * which is shared between the caller's threads and the client's thread, where picture payloads are
 * made; Update, and any change of a picture's content type, publish it again through Announce.
 * Messages arrive on libmosquitto's thread: retained ones are dropped, Home Assistant's "online"
 * schedules a delayed resend of every value, and a second snapshot request for a camera is ignored
 * until SnapshotDone.
 */
#include "MqttDevice.h"

#include <unistd.h>

#include <cmath>
#include <ctime>
#include <random>

#include "HomeAssistantDiscovery.h"
#include "PictureForBroker.h"

namespace {
constexpr char kVersion[] = "4.7a";
constexpr char kDefaultPrefix[] = "homeassistant";

// Strict UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing beyond U+10FFFF.
bool ValidUtf8(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p++;
        if (c < 0x80) continue;
        int more = 0;
        uint32_t code = 0;
        // Lead bytes 0xC0 and 0xC1 can only start overlong two-byte forms, and 0xF5 and above
        // would go past U+10FFFF, so both fall to the rejecting else.
        if (c >= 0xC2 && c <= 0xDF)
            more = 1, code = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF)
            more = 2, code = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4)
            more = 3, code = c & 0x07;
        else
            return false;
        // A sequence cut off by the end of the text is invalid.
        if (end - p < more) return false;
        for (int i = 0; i < more; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        p += more;
        // For example, E0 80 80 decodes to 0, which is below 0x800 and so overlong; ED A0 80 gives
        // 0xD800, a surrogate; F4 90 80 80 gives 0x110000, which is past the top.
        if ((more == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (more == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
    }
    return true;
}
}  // namespace

const char* CameraStateText(TCameraState state) {
    switch (state) {
        case TCameraState::Running:
            return "running";
        case TCameraState::Lost:
            return "lost";
        case TCameraState::Alternative:
            return "alternative";
        case TCameraState::Stopped:
            return "stopped";
    }
    // Reached only by a value outside the four enumerators, which reads as "stopped".
    return "stopped";
}

std::string IsoLocalTime(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[40];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    // Fewer than five characters (0 when strftime fails) is returned as it is, so the split below
    // never reaches before the start of the buffer.
    if (length < 5) return std::string(text, length);
    // +0200 -> +02:00, the form every ISO 8601 reader takes. Built from the
    // two halves: an insert into the string itself makes GCC 12 see an
    // overlapping copy (-Wrestrict).
    return std::string(text, length - 2) + ':' + std::string(text + length - 2, 2);
}

std::string MqttDeviceIdOf(const TMqttSettings& settings, const std::string& fallback) {
    // The fallback is used only when no device id is configured, and either choice goes through
    // CleanDeviceId.
    return CleanDeviceId(settings.DeviceId.empty() ? fallback : settings.DeviceId);
}

std::optional<std::string> DiscoveryPrefixOf(const TMqttSettings& settings, std::string* error) {
    const std::string& prefix = settings.DiscoveryPrefix;
    // An empty prefix takes the default without any of the checks below.
    if (prefix.empty()) return kDefaultPrefix;
    auto fail = [&](const std::string& why) -> std::optional<std::string> {
        if (error) *error = "discovery prefix: " + why;
        return std::nullopt;
    };
    if (!ValidUtf8(prefix)) return fail("not valid UTF-8 text (a topic must be)");
    const std::string shown = "\"" + prefix + "\"";
    if (prefix.find_first_of("+#") != std::string::npos)
        return fail(shown + " holds a wildcard (+ or #)");
    if (prefix.find('\0') != std::string::npos) return fail(shown + " holds a NUL character");
    // For example, "/ha", "ha/" and "a//b" are each rejected.
    if (prefix.front() == '/' || prefix.back() == '/' || prefix.find("//") != std::string::npos)
        return fail(shown + " has an empty level (a / at an end or two together)");
    return prefix;
}

std::string WebPageUrl(const TWebSettings& web) {
    std::string host = web.Address;
    // A wildcard bind address is no name a browser can reach, so the host name is used, or
    // "localhost" when gethostname fails or yields nothing; the size minus one keeps a terminating
    // zero.
    if (host.empty() || host == "0.0.0.0" || host == "::") {
        char name[256] = {};
        host = gethostname(name, sizeof name - 1) == 0 && name[0] ? name : "localhost";
    }
    // An IPv6 literal needs brackets before the port, so "::1" becomes "[::1]".
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    // HTTPS only when both a certificate and a key are set.
    const bool tls = !web.Cert.empty() && !web.Key.empty();
    return std::string(tls ? "https://" : "http://") + host + ":" +
           std::to_string(static_cast<int>(web.Port)) + "/";
}

int StaleAfterSeconds(double intervalSeconds) {
    if (intervalSeconds <= 0) return 0;
    // Three intervals, but never under a minute: a 10 s interval gives ceil(30) = 30, raised to
    // 60; 45 s gives 135. A non-positive interval gives 0.
    return std::max(60, static_cast<int>(std::ceil(3 * intervalSeconds)));
}

std::optional<TMqttClientSettings> MqttConnectionOf(const TMqttSettings& settings,
                                                    const std::string& password,
                                                    const std::string& deviceId,
                                                    std::string* error) {
    // Both parsers write into the same error, so the first failure is the one reported.
    const std::optional<TBrokerAddress> broker = ParseBrokerAddress(settings.Broker, error);
    if (!broker) return std::nullopt;
    const std::optional<std::string> prefix = DiscoveryPrefixOf(settings, error);
    if (!prefix) return std::nullopt;
    TMqttClientSettings connection;
    connection.Broker = *broker;
    connection.User = settings.User;
    connection.Password = password;
    connection.CaFile = settings.CaFile;
    connection.ClientId = "fotello-" + deviceId;
    connection.AvailabilityTopic = AvailabilityTopic(deviceId);
    // Home Assistant says "online" on <prefix>/status when it (re)starts.
    connection.Subscriptions = {SnapshotCommandFilter(deviceId), CaptureCommandFilter(deviceId),
                                *prefix + "/status"};
    // A MaxPicture of zero or below becomes 0, which the client takes as no limit.
    connection.MaxPayload = settings.MaxPicture > 0 ? static_cast<size_t>(settings.MaxPicture) : 0;
    return connection;
}

TMqttDevice::TMqttDevice(const TMqttClientSettings& connection, const TMqttSettings& settings,
                         const TMqttDeviceInfo& info, TMqttClient::TStatusChanged statusChanged,
                         TCommandArrived commandArrived)
    : DeviceId_(MqttDeviceIdOf(settings, info.DefaultDeviceId)),
      Prefix_(DiscoveryPrefixOf(settings, nullptr).value_or(kDefaultPrefix)),
      CommandArrived_(std::move(commandArrived)) {
    // Highest_ is read on libmosquitto's thread when commands are parsed, so it is written through
    // its atomic load and store.
    for (const TDiscoveryCamera& camera : info.Cameras)
        Highest_ = std::max(Highest_.load(), camera.Number);
    // The availability flag follows whether the connection has an availability topic, so a
    // connection without one announces no availability.
    Discovery_ = {DeviceId_,
                  Prefix_,
                  info.Model,
                  kVersion,
                  info.Cameras,
                  !connection.AvailabilityTopic.empty(),
                  info.ConfigurationUrl,
                  info.RemovedCameras};
    // The message callback runs on libmosquitto's thread and reaches this object through the
    // captured pointer.
    Client_ = std::make_unique<TMqttClient>(
        connection, std::move(statusChanged),
        [this](const std::string& topic, const std::string& payload, bool retained) {
            MessageArrived(topic, payload, retained);
        });
    // The one-entity configurations of earlier versions go first, once;
    // then the device, right after the availability and before any state.
    for (int camera = 1; camera <= 2; ++camera)
        for (const TMqttMessage& message : EarlierDiscoveryRemovals(Prefix_, DeviceId_, camera))
            Client_->SetRetainedOnce(message.Topic, message.Payload);
    Announce();
}

void TMqttDevice::Announce() {
    TMqttMessage message;
    {
        std::lock_guard lock(Mutex_);
        // Built under the lock because the picture maker changes content types on the client's
        // thread.
        message = DiscoveryMessage(Discovery_);
    }
    // Published outside the lock; the client keeps only the newest value of this topic.
    Client_->SetRetained(message.Topic, message.Payload);
}

void TMqttDevice::MessageArrived(const std::string& topic, const std::string& payload,
                                 bool retained) {
    // A command kept by the broker is an old one: obeying it at every start
    // would stop capture or take a snapshot nobody asked for now.
    if (retained) return;
    if (topic == Prefix_ + "/status") {
        if (payload == "online") {
            // Many devices answer a restarted Home Assistant at once; spread out.
            thread_local std::mt19937 random{std::random_device{}()};
            Client_->SendAllAgainAfter(
                std::chrono::milliseconds(std::uniform_int_distribution(0, 5000)(random)));
        }
        return;
    }
    const TMqttCommand command = ParseCommand(DeviceId_, Highest_, topic, payload);
    if (command.Kind == TMqttCommandKind::None || !CommandArrived_) return;
    // exchange returns the earlier flag: a snapshot already pending for this camera is dropped,
    // and the flag stays set until SnapshotDone clears it.
    if (command.Kind == TMqttCommandKind::Snapshot &&
        SnapshotPending_[static_cast<size_t>(command.Camera)].exchange(true))
        return;
    CommandArrived_(command);
}

void TMqttDevice::Update(const TMqttDeviceInfo& info) {
    int highest = 0;
    {
        std::lock_guard lock(Mutex_);
        std::vector<TDiscoveryCamera> cameras = info.Cameras;
        for (TDiscoveryCamera& camera : cameras) {
            highest = std::max(highest, camera.Number);
            // A camera number seen before keeps the content type learned from its sent pictures,
            // replacing whatever info holds.
            for (const TDiscoveryCamera& before : Discovery_.Cameras)
                if (before.Number == camera.Number) camera.ContentType = before.ContentType;
        }
        Discovery_.Cameras = cameras;
        Discovery_.Removed = info.RemovedCameras;
        Discovery_.ConfigurationUrl = info.ConfigurationUrl;
    }
    // Stays 0 when info has no cameras.
    Highest_ = highest;
    Announce();
}

void TMqttDevice::SnapshotDone(int camera) {
    // Numbers outside 1 to size minus 1 are ignored.
    if (camera >= 1 && camera < static_cast<int>(SnapshotPending_.size()))
        SnapshotPending_[camera] = false;
}

void TMqttDevice::PictureWritten(int camera, const std::string& path) {
    // The maker runs on the client's thread at send time with the broker's limit, so the file is
    // read as it is then, not now.
    Client_->SetRetainedMade(CameraTopic(DeviceId_, camera, "picture"), [this, camera,
                                                                         path](size_t limit) {
        std::optional<TBrokerPicture> picture = PictureForBroker(path, limit);
        // Nothing to send: the client sends nothing for this value.
        if (!picture) return std::optional<std::string>();
        bool announce = false;
        bool say = false;
        {
            std::lock_guard lock(Mutex_);
            // A changed content type updates the discovery description so it matches the bytes
            // about to go out.
            for (TDiscoveryCamera& announced : Discovery_.Cameras)
                if (announced.Number == camera && announced.ContentType != picture->ContentType) {
                    announced.ContentType = picture->ContentType;
                    announce = true;
                }
            // The shrinking note is given at most once per camera for the life of this object.
            if (picture->Shrunk && !ShrinkSaid_[static_cast<size_t>(camera)])
                say = ShrinkSaid_[static_cast<size_t>(camera)] = true;
        }
        // Called only after the lock is released, since Announce takes the same non-recursive
        // mutex.
        if (announce) Announce();
        if (say)
            Client_->Note("camera " + std::to_string(camera) +
                          "'s pictures are larger than the broker takes (" + std::to_string(limit) +
                          " bytes): they go out as smaller JPEG pictures");
        return std::optional<std::string>(std::move(picture->Bytes));
    });
}

void TMqttDevice::SetState(int camera, TCameraState state, const std::string& reason) {
    // The reason is emptied for every state but Lost, so an old reason does not stay retained.
    Client_->SetRetained(CameraTopic(DeviceId_, camera, "reason"),
                         state == TCameraState::Lost ? reason : std::string());
    Client_->SetRetained(CameraTopic(DeviceId_, camera, "state"), CameraStateText(state));
}

void TMqttDevice::SetLight(int camera, int level) {
    Client_->SetRetained(CameraTopic(DeviceId_, camera, "light"), std::to_string(level));
}

void TMqttDevice::SetLastSnapshot(int camera, std::chrono::system_clock::time_point when) {
    Client_->SetRetained(CameraTopic(DeviceId_, camera, "last"), IsoLocalTime(when));
}

void TMqttDevice::SetPublished(int camera, const std::string& result) {
    Client_->SetRetained(CameraTopic(DeviceId_, camera, "published"), result);
}
