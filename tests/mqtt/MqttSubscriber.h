#pragma once

#include <mosquitto.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// A subscriber of the tests' own, straight on libmosquitto: what arrived
// on each topic, in order, and the retained messages as they stand.
class TMqttSubscriber {
  public:
    struct TMessage {
        std::string Topic;
        std::string Payload;
        bool Retained = false;
        std::chrono::steady_clock::time_point When;
    };

    TMqttSubscriber(int port, const std::string& filter,
                    const std::string& id = "test-subscriber") {
        mosquitto_lib_init();
        // Clean session is on, and `this` is handed to every callback as `self`, so the object's
        // address must stay valid while the loop runs; the mutex member already makes the class
        // neither copyable nor movable.
        Mosq_ = mosquitto_new(id.c_str(), true, this);
        mosquitto_username_pw_set(Mosq_, "camera", "pass word");
        mosquitto_message_callback_set(
            Mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
                auto* me = static_cast<TMqttSubscriber*>(self);
                std::lock_guard lock(me->Mutex_);
                // Messages are appended in arrival order; a null payload (length 0) becomes an
                // empty string, and retained copies delivered at subscribe time keep their retain
                // flag.
                me->Messages_.push_back(
                    {m->topic,
                     std::string(static_cast<const char*>(m->payload),
                                 m->payload ? static_cast<size_t>(m->payloadlen) : 0),
                     m->retain, std::chrono::steady_clock::now()});
                me->Arrived_.notify_all();
            });
        Filter_ = filter;
        // For QoS 1 this fires when the broker acknowledges a publish; the message id goes into
        // Acknowledged_, which Publish waits on.
        mosquitto_publish_callback_set(Mosq_, [](mosquitto*, void* self, int mid) {
            auto* me = static_cast<TMqttSubscriber*>(self);
            std::lock_guard lock(me->Mutex_);
            me->Acknowledged_.insert(mid);
            me->Arrived_.notify_all();
        });
        mosquitto_subscribe_callback_set(Mosq_, [](mosquitto*, void* self, int, int, const int*) {
            auto* me = static_cast<TMqttSubscriber*>(self);
            std::lock_guard lock(me->Mutex_);
            me->Subscribed_ = true;
            me->Arrived_.notify_all();
        });
        // Subscribing here, with QoS 1 and only on a successful connect, restores the subscription
        // after every reconnect.
        mosquitto_connect_callback_set(Mosq_, [](mosquitto* mosq, void* self, int rc) {
            if (rc == 0)
                mosquitto_subscribe(mosq, nullptr,
                                    static_cast<TMqttSubscriber*>(self)->Filter_.c_str(), 1);
        });
        // Retries are fixed at 1 s apart with no exponential back-off; the connect uses a 10 s
        // keep-alive.
        mosquitto_reconnect_delay_set(Mosq_, 1, 1, false);
        mosquitto_connect_async(Mosq_, "127.0.0.1", port, 10);
        mosquitto_loop_start(Mosq_);
    }
    // Disconnect comes first so the forced loop stop ends a thread that is no longer serving the
    // connection; destroy runs only after that thread is gone.
    ~TMqttSubscriber() {
        mosquitto_disconnect(Mosq_);
        mosquitto_loop_stop(Mosq_, true);
        mosquitto_destroy(Mosq_);
    }

    // The newest payload on `topic` that `accept` takes, waiting up to `timeout`.
    bool WaitFor(const std::string& topic, const std::function<bool(const std::string&)>& accept,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(Mutex_);
        // Only the newest message on `topic` is judged. If an older payload matches but a later
        // one does not, the wait goes on, e.g. "online" followed by "offline" fails a wait for
        // "online".
        return Arrived_.wait_for(lock, timeout, [&] {
            for (auto m = Messages_.rbegin(); m != Messages_.rend(); ++m)
                if (m->Topic == topic) return accept(m->Payload);
            return false;
        });
    }
    bool WaitForPayload(const std::string& topic, const std::string& payload,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return WaitFor(
            topic, [&](const std::string& p) { return p == payload; }, timeout);
    }
    // The newest payload of `topic`; empty when none came.
    std::string Latest(const std::string& topic) {
        std::lock_guard lock(Mutex_);
        for (auto m = Messages_.rbegin(); m != Messages_.rend(); ++m)
            if (m->Topic == topic) return m->Payload;
        return {};
    }
    std::vector<TMessage> Messages() {
        std::lock_guard lock(Mutex_);
        return Messages_;
    }
    // Copies the whole list under the lock, then filters the copy without holding it.
    std::vector<TMessage> On(const std::string& topic) {
        std::vector<TMessage> found;
        for (const TMessage& m : Messages())
            if (m.Topic == topic) found.push_back(m);
        return found;
    }
    void Clear() {
        std::lock_guard lock(Mutex_);
        Messages_.clear();
    }
    // Sends a command as Home Assistant would; `retain` as a message the
    // broker keeps. True once the broker has it.
    bool Publish(const std::string& topic, const std::string& payload, bool retain = false) {
        int mid = 0;
        // A failed hand-off to the library returns false at once; otherwise the message id that
        // mid receives is what the acknowledgement will carry.
        if (mosquitto_publish(Mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                              payload.data(), 1, retain) != MOSQ_ERR_SUCCESS)
            return false;
        std::unique_lock lock(Mutex_);
        // An acknowledgement that lands before this wait starts is still found, because ids stay
        // in the set.
        return Arrived_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return Acknowledged_.count(mid) > 0; });
    }
    // Waits until the subscription stands (retained messages then follow).
    bool WaitSubscribed(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(Mutex_);
        // Subscribed_ is never reset, so after a reconnect this returns at once.
        return Arrived_.wait_for(lock, timeout, [&] { return Subscribed_; });
    }

  private:
    mosquitto* Mosq_ = nullptr;
    std::string Filter_;
    std::mutex Mutex_;
    std::condition_variable Arrived_;
    std::vector<TMessage> Messages_;
    std::set<int> Acknowledged_;
    bool Subscribed_ = false;
};
