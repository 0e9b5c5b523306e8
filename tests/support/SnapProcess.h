#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "RunTool.h"
#include "TempFolder.h"

// fotello-snap as the tests run it: once to its end, or in the background as
// a service runs it. FOTELLO_SNAP_PATH is the program this build made.

// One run to its end. `environment` goes before the program, as for env(1):
// "-u DISPLAY X=1".
inline TToolRun RunSnap(const std::string& arguments, const std::string& environment = {}) {
    const std::string program = std::string(FOTELLO_SNAP_PATH) + " " + arguments;
    return RunTool(environment.empty() ? program : "env " + environment + " " + program);
}

// A run in the background. Both its streams go into one log file through one
// file position, so that neither writes over the other's lines. Stop() ends it
// with SIGTERM, as systemd does; a run still going at destruction is ended
// with `endSignal`.
class TSnapProcess {
public:
    // `environment`: "NAME=value" entries set for this run only.
    TSnapProcess(const std::string& log, std::vector<std::string> arguments,
                 const std::vector<std::string>& environment = {}, int endSignal = SIGTERM)
        : Log_(log), EndSignal_(endSignal) {
        Pid_ = fork();
        if (Pid_ != 0) return;
        if (!freopen(log.c_str(), "w", stdout) || dup2(STDOUT_FILENO, STDERR_FILENO) < 0) _exit(127);
        for (const std::string& entry : environment) {
            const size_t equals = entry.find('=');
            setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
        }
        std::vector<char*> argv{const_cast<char*>("fotello-snap")};
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(FOTELLO_SNAP_PATH, argv.data());
        _exit(127);
    }
    ~TSnapProcess() { End(EndSignal_); }
    TSnapProcess(const TSnapProcess&) = delete;
    TSnapProcess& operator=(const TSnapProcess&) = delete;

    int Stop() { return End(SIGTERM); }
    // Sends `signal` and waits for the end: the exit code, or -1 when a
    // signal ended it. Once ended, the code of that end.
    int End(int signal) {
        if (Pid_ <= 0) return Code_;
        kill(Pid_, signal);
        int status = 0;
        if (waitpid(Pid_, &status, 0) != Pid_) status = -1;  // no end seen: no exit code either
        Remember(status);
        return Code_;
    }
    // Whether the run has ended by itself; its exit code in Code().
    bool Exited() {
        if (Pid_ <= 0) return true;
        int status = 0;
        if (waitpid(Pid_, &status, WNOHANG) != Pid_) return false;
        Remember(status);
        return true;
    }
    // Waits for the run to end by itself (at most `seconds`), else kills it.
    int WaitForExit(int seconds = 20) {
        for (int i = 0; i < seconds * 10 && !Exited(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return Exited() ? Code_ : End(SIGKILL);
    }
    int Code() const { return Code_; }
    // The signal that ended the run, or 0.
    int Signal() const { return Signal_; }
    // The process, or -1 once it has ended.
    pid_t Pid() const { return Pid_; }

    std::string Output() const {
        const std::vector<uint8_t> bytes = ReadBytes(Log_);
        return {bytes.begin(), bytes.end()};
    }
    // How many snapshots the log reports so far.
    int Snapshots() const {
        const std::string text = Output();
        int count = 0;
        const std::string said = "light level";
        for (size_t at = text.find(said); at != std::string::npos; at = text.find(said, at + 1)) ++count;
        return count;
    }

private:
    void Remember(int status) {
        Pid_ = -1;
        Code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        Signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

    std::string Log_;
    int EndSignal_;
    pid_t Pid_ = -1;
    int Code_ = -1;
    int Signal_ = 0;
};

// Watching a background run's output.

// How often `part` stands in `text`.
inline int CountOf(const std::string& text, const std::string& part) {
    int found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
}

// Polls every 50 ms for up to two minutes.
inline bool WaitFor(const std::function<bool()>& done) {
    for (int waited = 0; waited < 2400; ++waited) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}
