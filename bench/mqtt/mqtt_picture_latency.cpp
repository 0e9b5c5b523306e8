// How long a written output picture takes to reach a subscriber on
// 127.0.0.1: the output file written (atomically, as the snapshot cycle
// writes it), handed to the MQTT device, and received whole by a plain
// libmosquitto subscriber. Prints the median and 95th percentile.
//   mqtt_picture_latency PORT SAMPLES WIDTH HEIGHT
// against a mosquitto listening on 127.0.0.1:PORT without a login.
#include <mosquitto.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "ImageFiles.h"
#include "MqttDevice.h"

namespace {
using TSteady = std::chrono::steady_clock;

struct TReceiver {
    std::mutex Mutex;
    std::condition_variable Arrived;
    std::string Last;
    TSteady::time_point When;
};
}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: mqtt_picture_latency PORT SAMPLES WIDTH HEIGHT\n");
        return 2;
    }
    const int port = std::stoi(argv[1]);
    const int samples = std::stoi(argv[2]);
    const int width = std::stoi(argv[3]);
    const int height = std::stoi(argv[4]);
    mosquitto_lib_init();
    TReceiver receiver;
    mosquitto* subscriber = mosquitto_new("latency-subscriber", true, &receiver);
    mosquitto_message_callback_set(subscriber, [](mosquitto*, void* self,
                                                  const mosquitto_message* m) {
        auto* r = static_cast<TReceiver*>(self);
        std::lock_guard lock(r->Mutex);
        r->Last.assign(static_cast<const char*>(m->payload), static_cast<size_t>(m->payloadlen));
        r->When = TSteady::now();
        r->Arrived.notify_all();
    });
    mosquitto_connect(subscriber, "127.0.0.1", port, 10);
    mosquitto_subscribe(subscriber, nullptr, "fotello/bench/cam1/picture", 0);
    mosquitto_loop_start(subscriber);

    TMqttSettings settings;
    settings.Broker = "mqtt://127.0.0.1:" + std::to_string(port);
    settings.DeviceId = "bench";
    std::string error;
    const auto connection = MqttConnectionOf(settings, "", "bench", &error);
    if (!connection) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    TMqttDeviceInfo info;
    info.DefaultDeviceId = "bench";
    info.Model = "bench";
    info.Cameras = {{1, "image/jpeg", 0}};
    TMqttDevice device(*connection, settings, info, nullptr, nullptr);
    const std::string path = (std::filesystem::temp_directory_path() / "mqtt_latency.jpg").string();
    TFrameBitmap frame(width, height);
    std::vector<double> delays;
    for (int i = 0; i < samples + 3; ++i) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width * 3; ++x)
                frame.Row(y)[x] = static_cast<uint8_t>(x * 7 + y * 3 + i * 11);
        WriteImageFile(path, frame, TImageFormat::Jpeg, {});
        const std::string expected = [&] {
            std::vector<uint8_t> bytes;
            std::string why;
            ReadPictureFile(path, bytes, why);
            return std::string(bytes.begin(), bytes.end());
        }();
        // Written: from here the picture is on its way.
        const auto written = TSteady::now();
        device.PictureWritten(1, path);
        std::unique_lock lock(receiver.Mutex);
        if (!receiver.Arrived.wait_for(lock, std::chrono::seconds(10),
                                       [&] { return receiver.Last == expected; })) {
            std::fprintf(stderr, "picture %d did not arrive\n", i);
            return 1;
        }
        // The first pictures cross a connection still being set up.
        if (i >= 3)
            delays.push_back(
                std::chrono::duration<double, std::milli>(receiver.When - written).count());
    }
    std::sort(delays.begin(), delays.end());
    std::printf(
        "%dx%d JPEG, %zu pictures: median %.2f ms, 95th percentile %.2f ms, largest %.2f ms\n",
        width, height, delays.size(), delays[delays.size() / 2], delays[delays.size() * 95 / 100],
        delays.back());
    std::filesystem::remove(path);
    mosquitto_disconnect(subscriber);
    mosquitto_loop_stop(subscriber, true);
    mosquitto_destroy(subscriber);
    return 0;
}
