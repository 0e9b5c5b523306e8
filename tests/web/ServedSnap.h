#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RunTool.h"
#include "SnapProcess.h"
#include "TempFolder.h"
#include "TestSecretFile.h"
#include "TestServers.h"

// fotello-snap serving a test pattern on a free port of 127.0.0.1, started
// and stopped by the test (killed when the test is over); its output goes to
// a log file.
class TServedSnap {
  public:
    // `webSection`: lines of the settings' [Web] section; `arguments` are
    // added; without `serveOption` only the settings ask for the server.
    explicit TServedSnap(const std::string& webSection = {},
                         std::vector<std::string> arguments = {}, double every = 1,
                         const std::string& source = "testsrc:640x480", bool serveOption = true)
        : Port_(testservers::FreePort()) {
        WriteBytes(Settings(), "[Camera1]\nFile=" + Output() + "\n[Web]\n" + webSection);
        std::vector<std::string> all = {"--settings", Settings(), "--source",
                                        source,       "--every",  std::to_string(every)};
        if (serveOption && !HasServe(arguments)) {
            all.push_back("--serve");
            all.push_back("127.0.0.1:" + std::to_string(Port_));
        }
        all.insert(all.end(), arguments.begin(), arguments.end());
        // A port of the caller's own: the server is looked for there.
        for (size_t i = 0; i + 1 < arguments.size(); ++i)
            if (arguments[i] == "--serve")
                Port_ = std::atoi(arguments[i + 1].substr(arguments[i + 1].rfind(':') + 1).c_str());
        Snap_ = std::make_unique<TSnapProcess>(Log(), std::move(all), std::vector<std::string>{},
                                               SIGKILL);
    }

    // Waits until the server answers and the first picture is written.
    ::testing::AssertionResult WaitUntilServing() {
        for (int i = 0; i < 300; ++i) {
            if (testservers::Accepts(Port_) && Snapshots() > 0)
                return ::testing::AssertionSuccess();
            if (Exited()) return ::testing::AssertionFailure() << "fotello-snap ended: " << Text();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return ::testing::AssertionFailure() << "fotello-snap does not serve: " << Text();
    }
    // Whether the process has ended; its exit code in Code().
    bool Exited() { return Snap_->Exited(); }
    // Waits for the process to end by itself (at most `seconds`).
    int WaitForExit(int seconds = 20) { return Snap_->WaitForExit(seconds); }
    int End(int signal) { return Snap_->End(signal); }

    int Port() const { return Port_; }
    pid_t Pid() const { return Snap_->Pid(); }
    std::string Url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(Port_) + path;
    }
    std::string Text() const { return Snap_->Output(); }
    // Waits until the log holds `text` (at most `seconds`): the server may
    // write its line just after the answer has reached the client.
    bool WaitForText(const std::string& text, int seconds = 15) const {
        for (int i = 0; i < seconds * 10; ++i) {
            if (Text().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    int Snapshots() const { return Snap_->Snapshots(); }
    std::string Output() const { return Folder.Path("out.jpg"); }
    std::string Settings() const { return Folder.Path("fotello.ini"); }
    std::string Log() const { return Folder.Path("snap.log"); }
    // Resident memory of the process in kB.
    long ResidentKb() const {
        const std::string status =
            testservers::ReadText("/proc/" + std::to_string(Pid()) + "/status");
        const size_t at = status.find("VmRSS:");
        return at == std::string::npos ? -1 : std::stol(status.substr(at + 6));
    }

    TTempFolder Folder;

  private:
    static bool HasServe(const std::vector<std::string>& arguments) {
        for (const std::string& a : arguments)
            if (a == "--serve") return true;
        return false;
    }
    int Port_;
    std::unique_ptr<TSnapProcess> Snap_;
};

// One header's value from curl's -D output (case ignored), empty when absent.
inline std::string HeaderValue(const std::string& headers, const std::string& name) {
    std::string lower = headers;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string key = name + ":";
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t at = lower.rfind("\n" + key);
    if (at == std::string::npos) return {};
    at += key.size() + 1;
    const size_t end = headers.find('\r', at);
    std::string value = headers.substr(at, end - at);
    return value.erase(0, value.find_first_not_of(' '));
}

struct TCurlAnswer {
    int Status = 0;
    std::string Headers;
    std::string Body;
};

// curl with `options` (quoted as needed by the caller) on `url`.
inline TCurlAnswer Curl(const std::string& options, const std::string& url,
                        const TTempFolder& folder) {
    const std::string headers = folder.Path("headers");
    const std::string body = folder.Path("body");
    std::remove(headers.c_str());
    std::remove(body.c_str());
    const TToolRun run = RunTool("curl -s -S --max-time 10 -D " + headers + " -o " + body +
                                 " -w '%{http_code}' " + options + " '" + url + "'");
    TCurlAnswer answer;
    answer.Status = std::atoi(run.Output.c_str());
    answer.Headers = testservers::ReadText(headers);
    answer.Body = testservers::ReadText(body);
    return answer;
}
