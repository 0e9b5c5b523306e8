#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BrokerAddress.h"

struct mosquitto;

struct TMqttClientSettings {
    TBrokerAddress Broker;
    std::string User;      // empty: no login
    std::string Password;
    std::string CaFile;    // TLS authorities; empty: the system's
    std::string ClientId;
    // Retained: "online" once connected, "offline" on a clean stop and, as
    // the broker's last will, when the connection dies. Empty: none (a test
    // of the settings, which must not speak for the device).
    std::string AvailabilityTopic;
    std::vector<std::string> Subscriptions;
    int KeepAliveSeconds = 10;
};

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
    // On libmosquitto's thread for each message on a subscribed topic.
    using TMessageArrived = std::function<void(const std::string& topic, const std::string& payload)>;

    TMqttClient(TMqttClientSettings settings, TStatusChanged statusChanged,
                TMessageArrived messageArrived);
    // Stop().
    ~TMqttClient();
    TMqttClient(const TMqttClient&) = delete;
    TMqttClient& operator=(const TMqttClient&) = delete;

    void SetRetained(const std::string& topic, std::string payload);
    // The file's bytes as they are when sent, read on the client's thread.
    void SetRetainedFile(const std::string& topic, const std::string& path);
    // Waits until every value set so far has gone out; false when not
    // connected or `timeout` passed first.
    bool WaitSent(std::chrono::milliseconds timeout);
    TMqttStatus Status() const;
    // Successful connections so far.
    int Connections() const;
    // Says "offline", disconnects and ends both threads.
    void Stop();

    static constexpr std::chrono::milliseconds kFirstRetry{500};
    static constexpr std::chrono::milliseconds kLongestRetry{30000};

private:
    struct TSlot {
        std::string Topic;
        std::string Payload;
        std::string FilePath;  // non-empty: the payload is this file's bytes
        bool Waiting = true;   // a value not sent since it was set or since the last connect
        int InFlight = 0;      // message id handed to libmosquitto, 0: none
    };
    void Set(const std::string& topic, std::string payload, std::string path);
    void Run();
    bool Session();
    void SendWaiting(std::unique_lock<std::mutex>& lock);
    void SayOffline();
    void Report(bool connected, const std::string& text);
    std::string ConnectFailure(int rc) const;

    static void OnConnect(mosquitto*, void* self, int rc);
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
    bool Ended_ = false;            // the current connection attempt or session is over
    std::string EndReason_;
    std::string LastTlsError_;
    TMqttStatus Status_;
    int Connections_ = 0;
    std::thread Thread_;
};
