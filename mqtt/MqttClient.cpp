/*
 * Keeps one MQTT connection going on its own thread and keeps a set of retained topics published
 * on it. Set stores the latest value for each topic in a slot and marks it waiting. The thread's
 * Run loop calls Session for each connection attempt, backing off between failures, and Session
 * sends each waiting slot whose earlier message is confirmed. The libmosquitto callbacks run on
 * its network thread and reach Session only through fields guarded by Mutex_ and the Changed_
 * condition variable. Stop, also called by the destructor, sets Stopping_ and joins the thread.
 */
#include "MqttClient.h"

#include <fcntl.h>
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {
// Payloads of the availability topic; their lengths are taken as sizeof minus one to leave out the
// terminating zero.
constexpr char kOnline[] = "online";
constexpr char kOffline[] = "offline";

void InitLibrary() {
    // A function-local static runs mosquitto_lib_init once per process, even when clients are made
    // from several threads; its result is ignored.
    static const int initialised = mosquitto_lib_init();
    (void)initialised;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // Reads to the end of the stream. A file that cannot be opened, or fails partway through,
    // gives nothing, so its slot sends nothing.
    std::string bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::string FromEnvironment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // An unset or empty variable falls back to the default path.
    return value && *value ? value : fallback;
}

// Why a file of authorities cannot be used; empty when it can.
std::string UnreadableReason(const std::string& path, bool folder) {
    struct stat info {};
    // O_NONBLOCK keeps open from blocking on a FIFO or device before fstat can reject it. The file
    // is opened rather than only stat'ed, so missing read permission is reported too.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    const bool ok =
        fstat(fd, &info) == 0 && (folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode));
    close(fd);
    if (!ok) return folder ? "not a folder" : "not a regular file";
    return {};
}
// The broker's refusal in the words of MQTT 3.1.1 where both versions
// have one, so a wrong login reads the same with either.
std::string RefusalText(int rc, int protocol) {
    // MQTT 3.1.1 return codes go straight to mosquitto_connack_string.
    if (protocol != 5) return mosquitto_connack_string(rc);
    if (rc == MQTT_RC_NOT_AUTHORIZED)
        return mosquitto_connack_string(CONNACK_REFUSED_NOT_AUTHORIZED);
    if (rc == MQTT_RC_BAD_USERNAME_OR_PASSWORD)
        return mosquitto_connack_string(CONNACK_REFUSED_BAD_USERNAME_PASSWORD);
    // MQTT 5 reason codes with no 3.1.1 counterpart are named by mosquitto_reason_string.
    return std::string("Connection Refused: ") + mosquitto_reason_string(rc);
}
}  // namespace

std::string SystemCaFile() {
    // SSL_CERT_FILE and SSL_CERT_DIR are the variables OpenSSL itself reads, so a user's override
    // applies here too.
    return FromEnvironment("SSL_CERT_FILE", "/etc/ssl/certs/ca-certificates.crt");
}
std::string SystemCaDir() {
    return FromEnvironment("SSL_CERT_DIR", "/etc/ssl/certs");
}

TMqttClient::TMqttClient(TMqttClientSettings settings, TStatusChanged statusChanged,
                         TMessageArrived messageArrived)
    : Settings_(std::move(settings)),
      StatusChanged_(std::move(statusChanged)),
      MessageArrived_(std::move(messageArrived)) {
    InitLibrary();
    // The availability goes first after every connect.
    const bool announces = !Settings_.AvailabilityTopic.empty();
    // Added before any other slot, so the availability is slot 0 and SendWaiting, which walks
    // slots in order, sends it first.
    if (announces) Set(Settings_.AvailabilityTopic, kOnline, nullptr);
    // `this` is the object libmosquitto hands to every callback, which casts it back.
    Mosq_ = mosquitto_new(Settings_.ClientId.c_str(), true, this);
    if (!Mosq_) {
        // Without a handle the thread is never started, and the status stays this failure.
        Status_ = {false, "MQTT client could not be created: " + std::string(std::strerror(errno))};
        return;
    }
    mosquitto_int_option(Mosq_, MOSQ_OPT_TCP_NODELAY, 1);
    // libmosquitto's own reconnecting stays short; this client stops its
    // loop after each lost connection and paces the attempts itself.
    mosquitto_reconnect_delay_set(Mosq_, 1, 1, false);
    if (announces)
        mosquitto_will_set(Mosq_, Settings_.AvailabilityTopic.c_str(), sizeof kOffline - 1,
                           kOffline, 1, true);
    if (!Settings_.User.empty())
        mosquitto_username_pw_set(Mosq_, Settings_.User.c_str(), Settings_.Password.c_str());
    mosquitto_connect_v5_callback_set(Mosq_, &OnConnect);
    mosquitto_disconnect_callback_set(Mosq_, &OnDisconnect);
    mosquitto_publish_callback_set(Mosq_, &OnPublish);
    mosquitto_message_callback_set(Mosq_, &OnMessage);
    mosquitto_log_callback_set(Mosq_, &OnLog);
    // The thread starts last, once every option and callback is in place.
    Thread_ = std::thread([this] { Run(); });
}

TMqttClient::~TMqttClient() {
    // Stop joins the thread, whose session has already stopped libmosquitto's loop, before the
    // handle is destroyed.
    Stop();
    if (Mosq_) mosquitto_destroy(Mosq_);
}

void TMqttClient::Stop() {
    {
        std::lock_guard lock(Mutex_);
        // Set under the lock so a waiter cannot miss it between checking its predicate and
        // sleeping.
        Stopping_ = true;
    }
    Changed_.notify_all();
    if (Thread_.joinable()) Thread_.join();
}

void TMqttClient::SetRetained(const std::string& topic, std::string payload) {
    Set(topic, std::move(payload), nullptr);
}

void TMqttClient::SetRetainedFile(const std::string& topic, const std::string& path) {
    // A picture that is gone (deleted at the end of capture) is not sent.
    Set(topic, {}, [path](size_t) { return ReadWholeFile(path); });
}

void TMqttClient::SetRetainedMade(const std::string& topic, TPayloadMaker maker) {
    Set(topic, {}, std::move(maker));
}

void TMqttClient::SetRetainedOnce(const std::string& topic, std::string payload) {
    Set(topic, std::move(payload), nullptr, true);
}

void TMqttClient::SendAllAgainAfter(std::chrono::milliseconds delay) {
    {
        std::lock_guard lock(Mutex_);
        // min keeps an earlier request: a second call can only bring the resend sooner.
        ResendAt_ = std::min(ResendAt_, std::chrono::steady_clock::now() + delay);
    }
    Changed_.notify_all();
}

void TMqttClient::Set(const std::string& topic, std::string payload, TPayloadMaker maker,
                      bool once) {
    {
        std::lock_guard lock(Mutex_);
        // try_emplace gives a new topic the next index, and an existing topic keeps its index. The
        // new value replaces the old one, so a value replaced before it was sent is never sent.
        auto [place, added] = SlotOf_.try_emplace(topic, Slots_.size());
        if (added) Slots_.push_back(TSlot{topic, {}, {}});
        TSlot& slot = Slots_[place->second];
        slot.Payload = std::move(payload);
        slot.Maker = std::move(maker);
        slot.Once = once;
        // Sent is cleared so a once-only slot goes out again with its new value. InFlight is left
        // as it is, so an unconfirmed publish still holds back the new one.
        slot.Sent = false;
        slot.Waiting = true;
    }
    Changed_.notify_all();
}

bool TMqttClient::WaitSent(std::chrono::milliseconds timeout) {
    std::unique_lock lock(Mutex_);
    // True only while connected with no slot waiting or unconfirmed; a timeout returns false.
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

void TMqttClient::Note(const std::string& note) {
    // Adds the note to the status text only while connected; Report drops an unchanged status.
    if (Status().Connected) Report(true, "Connected to broker; " + note);
}

int TMqttClient::Connections() const {
    std::lock_guard lock(Mutex_);
    return Connections_;
}

int TMqttClient::ProtocolVersion() const {
    std::lock_guard lock(Mutex_);
    // Any value other than 5 is reported as 4, meaning MQTT 3.1.1.
    return Protocol_ == 5 ? 5 : 4;
}

// Authorities for every attempt anew: libmosquitto refuses a second connect
// with its "use the OS certificates" option, so the system's are named
// as files like any others.
bool TMqttClient::ApplyTls(std::string* error) {
    std::string file = Settings_.CaFile;
    std::string folder;
    if (file.empty()) {
        file = SystemCaFile();
        folder = SystemCaDir();
        // An unusable system file or folder is dropped rather than reported, as long as the other
        // one can be used.
        if (!UnreadableReason(file, false).empty()) file.clear();
        if (!UnreadableReason(folder, true).empty()) folder.clear();
        if (file.empty() && folder.empty()) {
            *error = "no certificate authorities of the system found (" + SystemCaFile() + ", " +
                     SystemCaDir() + "): name one in the CA file";
            return false;
        }
    } else if (const std::string why = UnreadableReason(file, false); !why.empty()) {
        *error = "cannot read the CA file \"" + file + "\": " + why;
        return false;
    }
    // A null path tells libmosquitto not to use that source; at least one of file and folder is
    // set here.
    const int rc =
        mosquitto_tls_set(Mosq_, file.empty() ? nullptr : file.c_str(),
                          folder.empty() ? nullptr : folder.c_str(), nullptr, nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
        *error = "cannot use the CA file \"" + (file.empty() ? folder : file) +
                 "\": " + mosquitto_strerror(rc);
        return false;
    }
    return true;
}

// What a picture may weigh on `topic`: the broker's packet limit less the
// packet's own bytes (header, topic, properties), or the settings' limit.
size_t TMqttClient::PayloadLimit(const std::string& topic) const {
    if (BrokerMaxPacket_ > 0) {
        // For example, a broker limit of 1000 bytes with topic cam1/picture (12 bytes) leaves 1000
        // - 28 = 972 bytes. A limit below the overhead gives 0, so nothing is sent.
        const size_t overhead = 16 + topic.size();
        return BrokerMaxPacket_ > overhead ? BrokerMaxPacket_ - overhead : 0;
    }
    // Without a broker limit, the settings' limit applies, or none at all when that is 0.
    return Settings_.MaxPayload > 0 ? Settings_.MaxPayload : SIZE_MAX;
}

void TMqttClient::Report(bool connected, const std::string& text) {
    const TMqttStatus status{connected, text};
    {
        std::lock_guard lock(Mutex_);
        // An unchanged status is not reported again. The callback runs outside the lock, so it may
        // call back into the client.
        if (Status_ == status) return;
        Status_ = status;
    }
    if (StatusChanged_) StatusChanged_(status);
}

std::string TMqttClient::ConnectFailure(int rc) const {
    const std::string broker = "broker " + Settings_.Broker.Text();
    switch (rc) {
        case MOSQ_ERR_ERRNO:
            // Session clears errno before the connect call, so this reads the error that call
            // left.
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
        // Each failed session doubles the pause, from kFirstRetry up to kLongestRetry. A session
        // that did connect resets it, so the first retry after a lost connection waits
        // kFirstRetry.
        pause = pause.count() == 0 ? kFirstRetry : std::min(pause * 2, kLongestRetry);
        // Stop wakes this wait; if the predicate is already true it returns at once.
        if (Changed_.wait_for(lock, pause, [this] { return Stopping_; })) return;
    }
}

// One connection attempt and, when it succeeds, the connection's life.
// True when it was connected.
bool TMqttClient::Session() {
    {
        std::lock_guard lock(Mutex_);
        // Clears what the callbacks left from the last attempt before this one can set anything.
        Connected_ = false;
        Ended_ = false;
        EndReason_.clear();
        LastTlsError_.clear();
        BrokerMaxPacket_ = 0;
    }
    if (Settings_.Broker.Tls) {
        std::string error;
        if (!ApplyTls(&error)) {
            Report(false, error);
            return false;
        }
    }
    // Set on every attempt, because Protocol_ may have dropped to 4 after the last refusal.
    mosquitto_int_option(Mosq_, MOSQ_OPT_PROTOCOL_VERSION,
                         Protocol_ == 5 ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
    errno = 0;
    const int rc = mosquitto_connect_async(Mosq_, Settings_.Broker.Host.c_str(),
                                           Settings_.Broker.Port, Settings_.KeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        Report(false, ConnectFailure(rc));
        return false;
    }
    // From here libmosquitto's loop thread runs the connection and calls OnConnect and the other
    // callbacks.
    mosquitto_loop_start(Mosq_);
    bool wasConnected = false;
    std::unique_lock lock(Mutex_);
    // A connection that never completes ends with libmosquitto's keep-alive
    // check; should that not come, the attempt ends here a little later.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(Settings_.KeepAliveSeconds + 3);
    while (true) {
        const bool decided = Changed_.wait_until(
            lock, deadline, [this] { return Stopping_ || Ended_ || Connected_; });
        if (!decided) {
            Ended_ = true;
            // A logged TLS error is the more likely cause of the silence, so it is reported
            // instead.
            EndReason_ = LastTlsError_.empty()
                             ? "broker " + Settings_.Broker.Text() + " does not answer"
                             : ConnectFailure(MOSQ_ERR_TLS);
        }
        if (Ended_ || Stopping_) break;
        if (!wasConnected) {
            wasConnected = true;
            ++Connections_;
            for (TSlot& slot : Slots_) {
                // After each connect every slot is sent again, except a once-only value already
                // sent. Message ids from the old connection no longer mean anything.
                slot.Waiting = !(slot.Once && slot.Sent);
                slot.InFlight = 0;
            }
            Delivered_.clear();
            lock.unlock();
            // The lock is dropped because Report takes Mutex_ itself, and the subscribes do not
            // need it.
            for (const std::string& filter : Settings_.Subscriptions)
                mosquitto_subscribe(Mosq_, nullptr, filter.c_str(), 1);
            Report(true, "Connected to broker");
            lock.lock();
        }
        // A due resend marks every slot except once-only ones as waiting. The deadline then goes
        // back to never until SendAllAgainAfter sets it again.
        if (std::chrono::steady_clock::now() >= ResendAt_) {
            ResendAt_ = std::chrono::steady_clock::time_point::max();
            for (TSlot& slot : Slots_)
                if (!slot.Once) slot.Waiting = true;
        }
        SendWaiting(lock);
        // Sleeps until the resend time, a stop, an end, or a waiting slot free to send; OnPublish
        // wakes it when a slot in flight is confirmed.
        Changed_.wait_until(lock, ResendAt_, [this] {
            if (Stopping_ || Ended_ || std::chrono::steady_clock::now() >= ResendAt_) return true;
            for (const TSlot& slot : Slots_)
                if (slot.Waiting && !slot.InFlight) return true;
            return false;
        });
    }
    const bool stopping = Stopping_;
    // Counts as connected only if the connection has not already ended, since only then can
    // offline still be delivered.
    const bool connected = Connected_ && !Ended_;
    const std::string reason = EndReason_;
    lock.unlock();
    // Offline is published by hand only on a planned stop, because the broker does not publish the
    // will after a clean disconnect.
    if (stopping && connected && !Settings_.AvailabilityTopic.empty()) SayOffline();
    mosquitto_disconnect(Mosq_);
    // A live connection's loop ends by itself once the disconnect is out;
    // any other loop is waiting (in select or libmosquitto's reconnect
    // pause) and is cancelled there.
    mosquitto_loop_stop(Mosq_, !(stopping && connected));
    // A session that ends without a stop always reports a reason; an empty one falls back to a
    // lost connection.
    if (!stopping) Report(false, reason.empty() ? ConnectFailure(MOSQ_ERR_CONN_LOST) : reason);
    if (stopping) Report(false, "Disconnected from broker");
    return wasConnected;
}

// Hands every waiting value whose topic has nothing in flight to libmosquitto.
void TMqttClient::SendWaiting(std::unique_lock<std::mutex>& lock) {
    // The conditions are checked again on every step, because the lock is dropped around each
    // publish.
    for (size_t i = 0; i < Slots_.size() && Connected_ && !Stopping_ && !Ended_; ++i) {
        if (!Slots_[i].Waiting || Slots_[i].InFlight) continue;
        TSlot& slot = Slots_[i];
        slot.Waiting = false;
        const std::string topic = slot.Topic;
        std::optional<std::string> payload = slot.Payload;
        const TPayloadMaker maker = slot.Maker;
        const size_t limit = PayloadLimit(topic);
        lock.unlock();
        // The maker runs outside the lock, since it may read a file, and gets the limit so it can
        // fit its payload.
        if (maker) payload = maker(limit);
        int mid = 0;
        // A payload the broker would refuse is never sent: it would end
        // the connection.
        const bool ready = payload && payload->size() <= limit;
        // A payload that is missing or too large leaves the slot neither waiting nor in flight
        // until the next Set, reconnect or resend.
        const int rc =
            ready ? mosquitto_publish(Mosq_, &mid, topic.c_str(), static_cast<int>(payload->size()),
                                      payload->data(), 0, true)
                  : MOSQ_ERR_SUCCESS;
        lock.lock();
        // The slot is looked up again by index, because Set may have grown Slots_ while the lock
        // was dropped. Slots are only appended, so index i still names this topic.
        TSlot& again = Slots_[i];
        if (!ready) continue;
        if (rc != MOSQ_ERR_SUCCESS) {
            // Only lost-connection errors leave the slot waiting for the next connection; any
            // other failure drops the value.
            if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST) again.Waiting = true;
            continue;
        }
        again.Sent = true;
        // OnPublish can run before the lock is retaken, leaving the id in Delivered_. Erasing it
        // here means the message is already confirmed.
        if (!Delivered_.erase(mid)) again.InFlight = mid;
    }
}

void TMqttClient::SayOffline() {
    int mid = 0;
    {
        std::lock_guard lock(Mutex_);
        // Old ids are cleared so that only this message's confirmation ends the wait.
        Delivered_.clear();
    }
    if (mosquitto_publish(Mosq_, &mid, Settings_.AvailabilityTopic.c_str(), sizeof kOffline - 1,
                          kOffline, 1, true) != MOSQ_ERR_SUCCESS)
        return;
    std::unique_lock lock(Mutex_);
    // Waits at most two seconds for the broker to confirm the offline message before the
    // disconnect.
    Changed_.wait_for(lock, std::chrono::seconds(2),
                      [&] { return Delivered_.count(mid) || Ended_; });
}

void TMqttClient::OnConnect(mosquitto*, void* self, int rc, int, const mosquitto_property* props) {
    auto* client = static_cast<TMqttClient*>(self);
    {
        std::lock_guard lock(client->Mutex_);
        if (rc == 0) {
            client->Connected_ = true;
            uint32_t largest = 0;
            // An MQTT 5 broker may state its largest packet size. Without one, BrokerMaxPacket_
            // stays 0 and the settings' limit applies.
            if (mosquitto_property_read_int32(props, MQTT_PROP_MAXIMUM_PACKET_SIZE, &largest,
                                              false))
                client->BrokerMaxPacket_ = largest;
        } else if (client->Protocol_ == 5 && (rc == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION ||
                                              rc == CONNACK_REFUSED_PROTOCOL_VERSION)) {
            // A broker of MQTT 3.1.1 only: the next attempt speaks that.
            client->Protocol_ = 4;
            // Ending the attempt lets Session close it; Run then retries after its pause.
            client->Ended_ = true;
            client->EndReason_ =
                "broker " + client->Settings_.Broker.Text() + " speaks no MQTT 5; trying 3.1.1";
        } else {
            client->Ended_ = true;
            client->EndReason_ = "broker " + client->Settings_.Broker.Text() +
                                 " refused the connection: " + RefusalText(rc, client->Protocol_);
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
        // A reason set earlier, by a refusal, a TLS log line or the deadline, is kept.
        if (client->EndReason_.empty()) {
            // A refused certificate can leave libmosquitto waiting until its
            // keep-alive check; the logged TLS error is the real reason.
            if (rc == MOSQ_ERR_TLS || !client->LastTlsError_.empty())
                client->EndReason_ = client->ConnectFailure(MOSQ_ERR_TLS);
            else if (rc == MOSQ_ERR_KEEPALIVE && !wasConnected)
                client->EndReason_ =
                    "broker " + client->Settings_.Broker.Text() + " does not answer";
            else if (wasConnected)
                client->EndReason_ = "lost the connection to broker " +
                                     client->Settings_.Broker.Text() + ": " +
                                     mosquitto_strerror(rc);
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
        // An id that no slot holds yet is kept in Delivered_ for SendWaiting or SayOffline to
        // find.
        if (!known) client->Delivered_.insert(mid);
    }
    client->Changed_.notify_all();
}

void TMqttClient::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* client = static_cast<TMqttClient*>(self);
    // Without a handler or a topic the message is dropped.
    if (!client->MessageArrived_ || !message->topic) return;
    const std::string payload(static_cast<const char*>(message->payload),
                              message->payload ? static_cast<size_t>(message->payloadlen) : 0);
    client->MessageArrived_(message->topic, payload, message->retain);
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
    // Keeps the text after the last colon, such as "certificate verify failed".
    if (last != std::string::npos) line = line.substr(last + 1);
    {
        std::lock_guard lock(client->Mutex_);
        // Only the first error is kept, since later ones follow from it.
        if (client->LastTlsError_.empty()) client->LastTlsError_ = line;
        // A handshake that failed never completes: the attempt ends now,
        // not at libmosquitto's keep-alive check seconds later.
        if (client->Connected_ || client->Ended_) return;
        client->Ended_ = true;
        client->EndReason_ = client->ConnectFailure(MOSQ_ERR_TLS);
    }
    client->Changed_.notify_all();
}
