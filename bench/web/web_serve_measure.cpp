// Serving one 640x480 stream at 15 frames a second with the stamp, as the
// programs do: a frame from the source, the stamp drawn on it, handed to
// the web server, which encodes it once for every viewer.
//   web_serve_measure serve SECONDS FRAMES  prints "PORT n", serves the
//                                          640x480 BGR frames of the raw
//                                          file FRAMES in a loop, then
//                                          prints "CPU seconds"
//   web_serve_measure delay SAMPLES CLIENTS  frame handed over -> last byte
//                                          at a local client, with CLIENTS
//                                          other viewers; prints the median
//   web_serve_measure rate SECONDS CLIENTS  frames a second each of CLIENTS
//                                          viewers receives at WebFps=15
//                                          from a 30 frames a second source
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "OverlayStamp.h"
#include "WebServer.h"

namespace {
using TSteady = std::chrono::steady_clock;

TFrameBitmap Pattern(int tick) {
    TFrameBitmap frame(640, 480);
    for (int y = 0; y < 480; ++y) {
        uint8_t* row = frame.Row(y);
        for (int x = 0; x < 640; ++x) {
            const int band = ((x + tick * 4) / 80) % 8;
            row[x * 3 + 0] = static_cast<uint8_t>(band & 1 ? 230 : 20);
            row[x * 3 + 1] = static_cast<uint8_t>(band & 2 ? 230 : 20);
            row[x * 3 + 2] = static_cast<uint8_t>((band & 4 ? 200 : 30) + y / 16);
        }
    }
    return frame;
}

// The source's frames, read before serving starts: the source is not what
// is measured, and a camera's frames arrive ready too.
std::vector<TFrameBitmap> ReadFrames(const char* path) {
    std::vector<TFrameBitmap> frames;
    std::ifstream file(path, std::ios::binary);
    while (true) {
        TFrameBitmap frame(640, 480);
        if (!file.read(reinterpret_cast<char*>(frame.Row(0)), 640 * 480 * 3)) break;
        frames.push_back(std::move(frame));
    }
    return frames;
}

void Stamp(TFrameBitmap& frame) {
    const std::time_t now = std::time(nullptr);
    char text[64];
    std::strftime(text, sizeof text, "  %H:%M:%S   %d %b %Y", std::localtime(&now));
    DrawStamp(frame, text, 0, 0);
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int Connect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const char request[] = "GET /cam1.mjpg HTTP/1.0\r\n\r\n";
    send(fd, request, sizeof request - 1, 0);
    return fd;
}

// Reads until `count` whole parts arrived after the headers; HTTP/1.0 so
// the body comes without chunks.
bool ReadParts(int fd, std::string& pending, int count) {
    char buffer[65536];
    while (true) {
        int parts = 0;
        for (size_t at = pending.find("Content-Length: "); at != std::string::npos;) {
            const size_t body = pending.find("\r\n\r\n", at);
            if (body == std::string::npos) break;
            const size_t end = body + 4 + std::stoul(pending.substr(at + 16)) + 2;
            if (end > pending.size()) break;
            if (++parts == count) {
                pending.erase(0, end);
                return true;
            }
            at = pending.find("Content-Length: ", end);
        }
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        pending.append(buffer, static_cast<size_t>(n));
    }
}
}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: web_serve_measure serve SECONDS FRAMES | delay SAMPLES CLIENTS | rate "
                     "SECONDS CLIENTS\n");
        return 2;
    }
    const std::string mode = argv[1];
    TWebServer server;
    TWebServerConfig config;
    config.Port = 0;
    config.Fps = 15;
    config.MaxClients = 50;
    std::string error;
    if (!server.Start(config, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    TWebCamera& camera = server.Camera(1);
    constexpr int kQuality = 60;  // the cameras' default
    if (mode == "serve") {
        const std::vector<TFrameBitmap> source = ReadFrames(argc > 3 ? argv[3] : "");
        if (source.empty()) {
            std::fprintf(stderr, "no 640x480 BGR frames in \"%s\"\n", argc > 3 ? argv[3] : "");
            return 2;
        }
        TFrameBitmap frame;
        std::printf("PORT %d\n", server.Port());
        std::fflush(stdout);
        const auto period = std::chrono::microseconds(1000000 / 15);
        const auto end = TSteady::now() + std::chrono::seconds(std::atoi(argv[2]));
        const double cpuBefore = CpuSeconds();
        auto next = TSteady::now();
        for (int tick = 0; TSteady::now() < end; ++tick) {
            // The window hands over frames only while someone watches.
            if (camera.WantsFrames()) {
                frame = source[static_cast<size_t>(tick) % source.size()];
                Stamp(frame);
                camera.OfferFrame(frame, kQuality);
            }
            next += period;
            std::this_thread::sleep_until(next);
        }
        std::printf("CPU %.3f\n", CpuSeconds() - cpuBefore);
        return 0;
    }
    if (mode == "rate") {
        const int seconds = std::atoi(argv[2]);
        const int count = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
        std::atomic<bool> stop{false};
        std::thread source([&] {
            const TFrameBitmap frame = Pattern(0);
            auto next = TSteady::now();
            while (!stop) {
                camera.OfferFrame(frame, kQuality);
                next += std::chrono::microseconds(1000000 / 30);
                std::this_thread::sleep_until(next);
            }
        });
        std::vector<double> rates(static_cast<size_t>(count));
        std::vector<std::thread> viewers;
        for (int i = 0; i < count; ++i)
            viewers.emplace_back([&, i] {
                const int fd = Connect(server.Port());
                std::string pending;
                ReadParts(fd, pending, 3);  // past the start
                const auto start = TSteady::now();
                int parts = 0;
                while (TSteady::now() - start < std::chrono::seconds(seconds) &&
                       ReadParts(fd, pending, 1))
                    ++parts;
                rates[static_cast<size_t>(i)] =
                    parts / std::chrono::duration<double>(TSteady::now() - start).count();
                close(fd);
            });
        for (std::thread& viewer : viewers) viewer.join();
        stop = true;
        source.join();
        std::sort(rates.begin(), rates.end());
        std::printf(
            "stream rate at WebFps=15, %d viewer%s: median %.2f, lowest %.2f frames a second (%.1f "
            "%%)\n",
            count, count == 1 ? "" : "s", rates[rates.size() / 2], rates.front(),
            100.0 * rates[rates.size() / 2] / 15);
        return 0;
    }
    // delay: one frame at a time, each waited for at the measuring client.
    const int samples = std::atoi(argv[2]);
    const int others = argc > 3 ? std::atoi(argv[3]) : 0;
    std::atomic<bool> stop{false};
    std::vector<std::thread> viewers;
    for (int i = 0; i < others; ++i)
        viewers.emplace_back([&] {
            const int fd = Connect(server.Port());
            char buffer[65536];
            while (!stop && recv(fd, buffer, sizeof buffer, 0) > 0) {
            }
            close(fd);
        });
    const int fd = Connect(server.Port());
    while (!camera.WantsFrames()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::string pending;
    std::vector<double> delays;
    for (int i = 0; i < samples; ++i) {
        TFrameBitmap frame = Pattern(i);
        Stamp(frame);
        const auto handed = TSteady::now();
        camera.OfferFrame(frame, kQuality);
        if (!ReadParts(fd, pending, 1)) break;
        delays.push_back(
            std::chrono::duration<double, std::milli>(TSteady::now() - handed).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(70));  // past the frame period
    }
    stop = true;
    server.Stop();
    for (std::thread& viewer : viewers) viewer.join();
    close(fd);
    std::sort(delays.begin(), delays.end());
    if (delays.empty()) return 1;
    std::printf("delay median %.2f ms, 90th %.2f ms, %zu frames, %d other viewers\n",
                delays[delays.size() / 2], delays[delays.size() * 9 / 10], delays.size(), others);
    return 0;
}
