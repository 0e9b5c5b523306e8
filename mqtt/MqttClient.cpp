#include "MqttClient.h"

#include <mosquitto.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {
constexpr char kOnline[] = "online";
constexpr char kOffline[] = "offline";

void InitLibrary() {
    static const int initialised = mosquitto_lib_init();
    (void)initialised;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}
}  // namespace

TMqttClient::TMqttClient(TMqttClientSettings settings, TStatusChanged statusChanged,
                         TMessageArrived messageArrived)
    : Settings_(std::move(settings)),
      StatusChanged_(std::move(statusChanged)),
      MessageArrived_(std::move(messageArrived)) {
    InitLibrary();
    // The availability goes first after every connect.
    const bool announces = !Settings_.AvailabilityTopic.empty();
    if (announces) Set(Settings_.AvailabilityTopic, kOnline, {});
    Mosq_ = mosquitto_new(Settings_.ClientId.c_str(), true, this);
    if (!Mosq_) {
        Status_ = {false, "MQTT client could not be created: " + std::string(std::strerror(errno))};
        return;
    }
    mosquitto_int_option(Mosq_, MOSQ_OPT_TCP_NODELAY, 1);
    // libmosquitto's own reconnecting stays short; this client stops its
    // loop after each lost connection and paces the attempts itself.
    mosquitto_reconnect_delay_set(Mosq_, 1, 1, false);
    if (announces)
        mosquitto_will_set(Mosq_, Settings_.AvailabilityTopic.c_str(), sizeof kOffline - 1, kOffline, 1,
                           true);
    if (!Settings_.User.empty())
        mosquitto_username_pw_set(Mosq_, Settings_.User.c_str(), Settings_.Password.c_str());
    if (Settings_.Broker.Tls) {
        if (Settings_.CaFile.empty())
            mosquitto_int_option(Mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        else
            mosquitto_tls_set(Mosq_, Settings_.CaFile.c_str(), nullptr, nullptr, nullptr, nullptr);
    }
    mosquitto_connect_callback_set(Mosq_, &OnConnect);
    mosquitto_disconnect_callback_set(Mosq_, &OnDisconnect);
    mosquitto_publish_callback_set(Mosq_, &OnPublish);
    mosquitto_message_callback_set(Mosq_, &OnMessage);
    mosquitto_log_callback_set(Mosq_, &OnLog);
    Thread_ = std::thread([this] { Run(); });
}

TMqttClient::~TMqttClient() {
    Stop();
    if (Mosq_) mosquitto_destroy(Mosq_);
}

void TMqttClient::Stop() {
    {
        std::lock_guard lock(Mutex_);
        Stopping_ = true;
    }
    Changed_.notify_all();
    if (Thread_.joinable()) Thread_.join();
}

void TMqttClient::SetRetained(const std::string& topic, std::string payload) {
    Set(topic, std::move(payload), {});
}

void TMqttClient::SetRetainedFile(const std::string& topic, const std::string& path) {
    Set(topic, {}, path);
}

void TMqttClient::Set(const std::string& topic, std::string payload, std::string path) {
    {
        std::lock_guard lock(Mutex_);
        auto [place, added] = SlotOf_.try_emplace(topic, Slots_.size());
        if (added) Slots_.push_back(TSlot{topic, {}, {}});
        TSlot& slot = Slots_[place->second];
        slot.Payload = std::move(payload);
        slot.FilePath = std::move(path);
        slot.Waiting = true;
    }
    Changed_.notify_all();
}

bool TMqttClient::WaitSent(std::chrono::milliseconds timeout) {
    std::unique_lock lock(Mutex_);
    return Changed_.wait_for(lock, timeout, [this] {
        if (!Connected_) return false;
        for (const TSlot& slot : Slots_)
            if (slot.Waiting || slot.InFlight) return false;
        return true;
    });
}

TMqttStatus TMqttClient::Status() const {
    std::lock_guard lock(Mutex_);
    return Status_;
}

int TMqttClient::Connections() const {
    std::lock_guard lock(Mutex_);
    return Connections_;
}

void TMqttClient::Report(bool connected, const std::string& text) {
    const TMqttStatus status{connected, text};
    {
        std::lock_guard lock(Mutex_);
        if (Status_ == status) return;
        Status_ = status;
    }
    if (StatusChanged_) StatusChanged_(status);
}

std::string TMqttClient::ConnectFailure(int rc) const {
    const std::string broker = "broker " + Settings_.Broker.Text();
    switch (rc) {
        case MOSQ_ERR_ERRNO:
            return "cannot reach " + broker + ": " + std::strerror(errno);
        case MOSQ_ERR_EAI:
            return "cannot find " + broker + ": unknown host";
        case MOSQ_ERR_TLS:
            return "TLS with " + broker + " failed" +
                   (LastTlsError_.empty() ? "" : " (" + LastTlsError_ + ")");
        default:
            return "cannot connect to " + broker + ": " + mosquitto_strerror(rc);
    }
}

void TMqttClient::Run() {
    std::chrono::milliseconds pause{0};
    while (true) {
        if (Session()) pause = std::chrono::milliseconds{0};
        std::unique_lock lock(Mutex_);
        if (Stopping_) return;
        pause = pause.count() == 0 ? kFirstRetry : std::min(pause * 2, kLongestRetry);
        if (Changed_.wait_for(lock, pause, [this] { return Stopping_; })) return;
    }
}

// One connection attempt and, when it succeeds, the connection's life.
// True when it was connected.
bool TMqttClient::Session() {
    {
        std::lock_guard lock(Mutex_);
        Connected_ = false;
        Ended_ = false;
        EndReason_.clear();
        LastTlsError_.clear();
    }
    errno = 0;
    const int rc = mosquitto_connect_async(Mosq_, Settings_.Broker.Host.c_str(), Settings_.Broker.Port,
                                           Settings_.KeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        Report(false, ConnectFailure(rc));
        return false;
    }
    mosquitto_loop_start(Mosq_);
    bool wasConnected = false;
    std::unique_lock lock(Mutex_);
    // A connection that never completes ends with libmosquitto's keep-alive
    // check; should that not come, the attempt ends here a little later.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(Settings_.KeepAliveSeconds + 3);
    while (true) {
        const bool decided = Changed_.wait_until(lock, deadline, [this] { return Stopping_ || Ended_ || Connected_; });
        if (!decided) {
            Ended_ = true;
            EndReason_ = LastTlsError_.empty() ? "broker " + Settings_.Broker.Text() + " does not answer"
                                               : ConnectFailure(MOSQ_ERR_TLS);
        }
        if (Ended_ || Stopping_) break;
        if (!wasConnected) {
            wasConnected = true;
            ++Connections_;
            for (TSlot& slot : Slots_) {
                slot.Waiting = true;
                slot.InFlight = 0;
            }
            Delivered_.clear();
            lock.unlock();
            for (const std::string& filter : Settings_.Subscriptions)
                mosquitto_subscribe(Mosq_, nullptr, filter.c_str(), 1);
            Report(true, "Connected to broker");
            lock.lock();
        }
        SendWaiting(lock);
        Changed_.wait(lock, [this] {
            if (Stopping_ || Ended_) return true;
            for (const TSlot& slot : Slots_)
                if (slot.Waiting && !slot.InFlight) return true;
            return false;
        });
    }
    const bool stopping = Stopping_;
    const bool connected = Connected_ && !Ended_;
    const std::string reason = EndReason_;
    lock.unlock();
    if (stopping && connected && !Settings_.AvailabilityTopic.empty()) SayOffline();
    mosquitto_disconnect(Mosq_);
    // A live connection's loop ends by itself once the disconnect is out;
    // any other loop is waiting (in select or libmosquitto's reconnect
    // pause) and is cancelled there.
    mosquitto_loop_stop(Mosq_, !(stopping && connected));
    if (!stopping) Report(false, reason.empty() ? ConnectFailure(MOSQ_ERR_CONN_LOST) : reason);
    if (stopping) Report(false, "Disconnected from broker");
    return wasConnected;
}

// Hands every waiting value whose topic has nothing in flight to libmosquitto.
void TMqttClient::SendWaiting(std::unique_lock<std::mutex>& lock) {
    for (size_t i = 0; i < Slots_.size() && Connected_ && !Stopping_ && !Ended_; ++i) {
        if (!Slots_[i].Waiting || Slots_[i].InFlight) continue;
        TSlot& slot = Slots_[i];
        slot.Waiting = false;
        const std::string topic = slot.Topic;
        std::string payload = slot.Payload;
        const std::string path = slot.FilePath;
        lock.unlock();
        // A picture that is gone (deleted at the end of capture) is not sent.
        const bool ready = path.empty() || ReadWholeFile(path, payload);
        int mid = 0;
        const int rc = ready ? mosquitto_publish(Mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                                                 payload.data(), 0, true)
                             : MOSQ_ERR_SUCCESS;
        lock.lock();
        TSlot& again = Slots_[i];
        if (!ready) continue;
        if (rc != MOSQ_ERR_SUCCESS) {
            if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST) again.Waiting = true;
            continue;
        }
        if (!Delivered_.erase(mid)) again.InFlight = mid;
    }
}

void TMqttClient::SayOffline() {
    int mid = 0;
    {
        std::lock_guard lock(Mutex_);
        Delivered_.clear();
    }
    if (mosquitto_publish(Mosq_, &mid, Settings_.AvailabilityTopic.c_str(), sizeof kOffline - 1,
                          kOffline, 1, true) != MOSQ_ERR_SUCCESS)
        return;
    std::unique_lock lock(Mutex_);
    Changed_.wait_for(lock, std::chrono::seconds(2), [&] { return Delivered_.count(mid) || Ended_; });
}

void TMqttClient::OnConnect(mosquitto*, void* self, int rc) {
    auto* client = static_cast<TMqttClient*>(self);
    {
        std::lock_guard lock(client->Mutex_);
        if (rc == 0) {
            client->Connected_ = true;
        } else {
            client->Ended_ = true;
            client->EndReason_ = "broker " + client->Settings_.Broker.Text() +
                                 " refused the connection: " + mosquitto_connack_string(rc);
        }
    }
    client->Changed_.notify_all();
}

void TMqttClient::OnDisconnect(mosquitto*, void* self, int rc) {
    auto* client = static_cast<TMqttClient*>(self);
    {
        std::lock_guard lock(client->Mutex_);
        const bool wasConnected = client->Connected_;
        client->Connected_ = false;
        client->Ended_ = true;
        if (client->EndReason_.empty()) {
            // A refused certificate can leave libmosquitto waiting until its
            // keep-alive check; the logged TLS error is the real reason.
            if (rc == MOSQ_ERR_TLS || !client->LastTlsError_.empty())
                client->EndReason_ = client->ConnectFailure(MOSQ_ERR_TLS);
            else if (rc == MOSQ_ERR_KEEPALIVE && !wasConnected)
                client->EndReason_ = "broker " + client->Settings_.Broker.Text() + " does not answer";
            else if (wasConnected)
                client->EndReason_ = "lost the connection to broker " +
                                     client->Settings_.Broker.Text() + ": " + mosquitto_strerror(rc);
            else
                client->EndReason_ = client->ConnectFailure(rc);
        }
    }
    client->Changed_.notify_all();
}

void TMqttClient::OnPublish(mosquitto*, void* self, int mid) {
    auto* client = static_cast<TMqttClient*>(self);
    {
        std::lock_guard lock(client->Mutex_);
        bool known = false;
        for (TSlot& slot : client->Slots_)
            if (slot.InFlight == mid) {
                slot.InFlight = 0;
                known = true;
            }
        if (!known) client->Delivered_.insert(mid);
    }
    client->Changed_.notify_all();
}

void TMqttClient::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* client = static_cast<TMqttClient*>(self);
    if (!client->MessageArrived_ || !message->topic) return;
    const std::string payload(static_cast<const char*>(message->payload),
                              message->payload ? static_cast<size_t>(message->payloadlen) : 0);
    client->MessageArrived_(message->topic, payload);
}

// libmosquitto says what went wrong with TLS only in its log.
void TMqttClient::OnLog(mosquitto*, void* self, int level, const char* text) {
    if (level != MOSQ_LOG_ERR || !text) return;
    auto* client = static_cast<TMqttClient*>(self);
    std::string line = text;
    const std::string marker = "OpenSSL Error";
    if (line.find(marker) == std::string::npos) return;
    // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed"
    const size_t last = line.rfind(':');
    if (last != std::string::npos) line = line.substr(last + 1);
    {
        std::lock_guard lock(client->Mutex_);
        if (client->LastTlsError_.empty()) client->LastTlsError_ = line;
        // A handshake that failed never completes: the attempt ends now,
        // not at libmosquitto's keep-alive check seconds later.
        if (client->Connected_ || client->Ended_) return;
        client->Ended_ = true;
        client->EndReason_ = client->ConnectFailure(MOSQ_ERR_TLS);
    }
    client->Changed_.notify_all();
}
