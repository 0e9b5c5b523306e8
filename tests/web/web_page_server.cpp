// A web server with two test cameras for the browser test: both move (a
// bar crosses each frame), pictures every second, streams at 10 frames a
// second; camera 2 is lost once the file named by the first argument exists
// (the test makes it when it is ready to watch for the loss). While the
// file named by the second argument exists the server is gone; it comes back
// on the same port when the file is removed.
// Prints "PORT <n>" once it listens; ends on SIGTERM.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "JpegWriter.h"
#include "WebServer.h"

namespace {
std::atomic<bool> Stop{false};

TFrameBitmap MovingFrame(int camera, int tick) {
    TFrameBitmap frame(320, 240);
    for (int y = 0; y < frame.Height(); ++y) {
        uint8_t* row = frame.Row(y);
        for (int x = 0; x < frame.Width(); ++x) {
            const bool bar = std::abs(x - (tick * 8) % frame.Width()) < 12;
            row[x * 3 + 0] = bar ? 255 : static_cast<uint8_t>(camera == 1 ? 160 : 40);
            row[x * 3 + 1] = bar ? 255 : static_cast<uint8_t>(y);
            row[x * 3 + 2] = bar ? 255 : static_cast<uint8_t>(camera == 1 ? 40 : 160);
        }
    }
    return frame;
}
}  // namespace

int main(int argc, char* argv[]) {
    const std::string lostWhen = argc > 1 ? argv[1] : "";
    const std::string goneWhile = argc > 2 ? argv[2] : "";
    std::signal(SIGTERM, [](int) { Stop = true; });
    TWebServer server;
    TWebServerConfig config;
    config.Port = 0;
    config.CameraCount = 2;
    std::string error;
    if (!server.Start(config, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("PORT %d\n", server.Port());
    std::fflush(stdout);
    config.Port = server.Port();
    for (int tick = 0; !Stop; ++tick) {
        const bool gone = !goneWhile.empty() && std::filesystem::exists(goneWhile);
        if (gone && server.Running()) server.Stop();
        if (!gone && !server.Running() && !server.Start(config, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        if (gone) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        const bool lost = !lostWhen.empty() && std::filesystem::exists(lostWhen);
        for (int camera = 1; camera <= 2; ++camera) {
            const bool cameraLost = camera == 2 && lost;
            const TFrameBitmap frame = MovingFrame(camera, tick);
            if (!cameraLost) server.Camera(camera).OfferFrame(frame, 80);
            if (tick % 10 == 0) {
                TWebCameraStatus status;
                status.Name = camera == 1 ? "Garden" : "Front door";
                status.State = cameraLost ? "lost" : "running";
                status.LostReason =
                    cameraLost ? "Cannot connect to Front door: connection refused" : "";
                status.LightLevel = 128;
                if (!cameraLost) status.LastSnapshot = std::chrono::system_clock::now();
                server.Camera(camera).SetStatus(status);
                // As the programs report a loss: the stream shows it.
                if (cameraLost) server.Camera(camera).ShowLost(status.LostReason, false, {});
                if (!cameraLost) {
                    const std::vector<uint8_t> jpeg = EncodeJpeg(frame, 80);
                    server.Camera(camera).SetPicture(std::string(jpeg.begin(), jpeg.end()));
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}
