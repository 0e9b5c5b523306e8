/*
 * Shared helpers for the MQTT tests. TDeviceReports collects a device's status and command
 * callbacks under one mutex, and its list methods hand out copies. WaitUntil polls a condition
 * every 10 ms until a deadline. ProcStatus and OpenDescriptors read a process's thread count,
 * memory figures and open descriptors from /proc.
 */
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MosquittoBroker.h"
#include "MqttDevice.h"
#include "MqttSubscriber.h"

// Statuses and commands as a device reports them, from any thread.
struct TDeviceReports {
    std::mutex Mutex;
    std::vector<TMqttStatus> Statuses;
    std::vector<TMqttCommand> Commands;

    // The sink captures `this`, so the reports object must outlive any device holding the sink.
    TMqttClient::TStatusChanged StatusSink() {
        return [this](const TMqttStatus& s) {
            std::lock_guard lock(Mutex);
            Statuses.push_back(s);
        };
    }
    TMqttDevice::TCommandArrived CommandSink() {
        return [this](const TMqttCommand& c) {
            std::lock_guard lock(Mutex);
            Commands.push_back(c);
        };
    }
    std::vector<TMqttStatus> StatusList() {
        std::lock_guard lock(Mutex);
        return Statuses;
    }
    std::vector<TMqttCommand> CommandList() {
        std::lock_guard lock(Mutex);
        return Commands;
    }
};

// Waits until `done` holds, up to `timeout`.
template <class Done>
bool WaitUntil(Done done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        // Checked only after `done` fails, so a condition already true returns true even with a
        // zero timeout.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A value of /proc/self/status ("Threads", "VmRSS" in kB).
inline long ProcStatus(const std::string& key, pid_t pid = 0) {
    std::ifstream in(pid ? "/proc/" + std::to_string(pid) + "/status" : "/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    return -1;
}

inline long OpenDescriptors(pid_t pid = 0) {
    long count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(
             pid ? "/proc/" + std::to_string(pid) + "/fd" : "/proc/self/fd"))
        ++count;
    return count;
}
