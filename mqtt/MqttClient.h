#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BrokerAddress.h"

struct mosquitto;

struct TMqttClientSettings {
    TBrokerAddress Broker;
    std::string User;  // empty: no login
    std::string Password;
    std::string CaFile;  // TLS authorities; empty: the system's (SystemCaFile/SystemCaDir)
    std::string ClientId;
    // Retained: "online" once connected, "offline" on a clean stop and, as
    // the broker's last will, when the connection dies. Empty: none (a test
    // of the settings, which must not speak for the device).
    std::string AvailabilityTopic;
    std::vector<std::string> Subscriptions;
    int KeepAliveSeconds = 10;
    // The largest payload a made value may have where the broker names no
    // limit of its own (an MQTT 3.1.1 broker); 0: none.
    size_t MaxPayload = 0;
};

// The system's certificate authorities, where OpenSSL looks for them:
// $SSL_CERT_FILE and $SSL_CERT_DIR, else Debian's bundle and folder.
std::string SystemCaFile();
std::string SystemCaDir();

struct TMqttStatus {
    bool Connected = false;
    std::string Text;  // "Connected to broker", or why not
    bool operator==(const TMqttStatus&) const = default;
};

// One connection to a broker over libmosquitto's network thread, and a
// second thread of its own that connects, reconnects with growing pauses
// (0.5 s doubling up to 30 s) and sends. The caller never waits for the
// network: it sets the latest retained value of a topic, which replaces any
// value of that topic still waiting, so nothing grows while the broker is
// away; at most one message per topic is handed to libmosquitto at a time.
// Every value is sent again after each reconnect.
class TMqttClient {
  public:
    // On the client's thread when the status changes.
    using TStatusChanged = std::function<void(const TMqttStatus&)>;
    // On libmosquitto's thread for each message on a subscribed topic;
    // `retained` when the broker kept it from before.
    using TMessageArrived =
        std::function<void(const std::string& topic, const std::string& payload, bool retained)>;
    // Makes a value on the client's thread when it is sent: the payload, at
    // most `limit` bytes long, or nothing to send nothing.
    using TPayloadMaker = std::function<std::optional<std::string>(size_t limit)>;

    TMqttClient(TMqttClientSettings settings, TStatusChanged statusChanged,
                TMessageArrived messageArrived);
    // Stop().
    ~TMqttClient();
    TMqttClient(const TMqttClient&) = delete;
    TMqttClient& operator=(const TMqttClient&) = delete;

    void SetRetained(const std::string& topic, std::string payload);
    // The file's bytes as they are when sent, read on the client's thread.
    void SetRetainedFile(const std::string& topic, const std::string& path);
    // A value made when it is sent, within the broker's packet limit.
    void SetRetainedMade(const std::string& topic, TPayloadMaker maker);
    // A value sent once, not again after a reconnect (an old topic cleared).
    void SetRetainedOnce(const std::string& topic, std::string payload);
    // Every value goes out again `delay` from now (a restarted consumer
    // asks for them).
    void SendAllAgainAfter(std::chrono::milliseconds delay);
    // Waits until every value set so far has gone out; false when not
    // connected or `timeout` passed first.
    bool WaitSent(std::chrono::milliseconds timeout);
    TMqttStatus Status() const;
    // While connected: "Connected to broker; <note>" as the status.
    void Note(const std::string& note);
    // Successful connections so far.
    int Connections() const;
    // The MQTT version of the current or last connection (5 or 4, for 3.1.1).
    int ProtocolVersion() const;
    // Says "offline", disconnects and ends both threads.
    void Stop();

    static constexpr std::chrono::milliseconds kFirstRetry{500};
    static constexpr std::chrono::milliseconds kLongestRetry{30000};

  private:
    struct TSlot {
        std::string Topic;
        std::string Payload;
        TPayloadMaker Maker;  // set: the payload is made when sent
        bool Once = false;    // not sent again after it went out once
        bool Sent = false;
        bool Waiting = true;  // a value not sent since it was set or since the last connect
        int InFlight = 0;     // message id handed to libmosquitto, 0: none
    };
    void Set(const std::string& topic, std::string payload, TPayloadMaker maker, bool once = false);
    bool ApplyTls(std::string* error);
    size_t PayloadLimit(const std::string& topic) const;
    void Run();
    bool Session();
    void SendWaiting(std::unique_lock<std::mutex>& lock);
    void SayOffline();
    void Report(bool connected, const std::string& text);
    std::string ConnectFailure(int rc) const;

    static void OnConnect(mosquitto*, void* self, int rc, int flags,
                          const struct mqtt5__property* props);
    static void OnDisconnect(mosquitto*, void* self, int rc);
    static void OnPublish(mosquitto*, void* self, int mid);
    static void OnMessage(mosquitto*, void* self, const struct mosquitto_message* message);
    static void OnLog(mosquitto*, void* self, int level, const char* text);

    const TMqttClientSettings Settings_;
    TStatusChanged StatusChanged_;
    TMessageArrived MessageArrived_;
    mosquitto* Mosq_ = nullptr;

    mutable std::mutex Mutex_;
    std::condition_variable Changed_;
    std::vector<TSlot> Slots_;
    std::map<std::string, size_t> SlotOf_;
    std::set<int> Delivered_;  // message ids delivered before their slot knew them
    bool Stopping_ = false;
    bool Connected_ = false;
    bool Ended_ = false;  // the current connection attempt or session is over
    std::string EndReason_;
    std::string LastTlsError_;
    TMqttStatus Status_;
    int Connections_ = 0;
    int Protocol_ = 5;            // falls back to 4 where the broker speaks no MQTT 5
    size_t BrokerMaxPacket_ = 0;  // the broker's limit (MQTT 5 CONNACK); 0: none named
    std::chrono::steady_clock::time_point ResendAt_ = std::chrono::steady_clock::time_point::max();
    std::thread Thread_;
};
