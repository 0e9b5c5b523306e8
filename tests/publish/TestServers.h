#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "PublishTarget.h"
#include "TempFolder.h"

// Real servers on 127.0.0.1 for the publishing tests, each in a temporary
// folder of its own: started by the test, stopped (or killed) by it.

// The publishing tests handle bytes as chars.
inline void WriteBytes(const std::string& path, const std::vector<char>& bytes) {
    WriteBytes(path, std::string_view(bytes.data(), bytes.size()));
}
inline std::vector<char> ReadChars(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

namespace testservers {

inline const char* kPython = "/usr/bin/python3";  // Debian's, which has pyftpdlib

inline std::string ServerScript(const std::string& name) {
    return std::string(FOTELLO_TEST_SOURCE) + "/publish/servers/" + name;
}

inline int Run(const std::string& command) { return std::system(command.c_str()); }

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A port nobody listens on right now.
inline int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(s, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
}

inline bool Accepts(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return ok;
}

// Child processes of `pid`, their children and so on.
inline std::set<pid_t> Descendants(pid_t root) {
    std::set<pid_t> found{root};
    bool grew = true;
    while (grew) {
        grew = false;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const std::string stat = ReadText(entry.path().string() + "/stat");
            const size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(stat.substr(close + 2));
            char state;
            pid_t parent = 0;
            rest >> state >> parent;
            const pid_t pid = std::stoi(name);
            if (found.count(parent) && !found.count(pid)) {
                found.insert(pid);
                grew = true;
            }
        }
    }
    return found;
}

// One server process and everything it started.
class TChildProcess {
public:
    ~TChildProcess() { Stop(); }

    // Starts `argv`; with `portLine` the port is read from the "PORT <n>" line it prints.
    void Start(const std::vector<std::string>& argv, const std::string& logPath, bool portLine) {
        int pipeFds[2] = {-1, -1};
        if (portLine && pipe(pipeFds) != 0) throw std::runtime_error("pipe");
        Pid_ = fork();
        if (Pid_ == 0) {
            setpgid(0, 0);
            const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            dup2(portLine ? pipeFds[1] : log, 1);
            dup2(log, 2);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        if (!portLine) return;
        close(pipeFds[1]);
        std::string line;
        pollfd waiting{pipeFds[0], POLLIN, 0};
        // Generous: a loaded machine starts Python slowly.
        while (line.find('\n') == std::string::npos && poll(&waiting, 1, 60000) > 0) {
            char c;
            if (read(pipeFds[0], &c, 1) != 1) break;
            line += c;
        }
        close(pipeFds[0]);
        if (line.rfind("PORT ", 0) != 0)
            throw std::runtime_error(argv[0] + " did not start: " + ReadText(logPath));
        Port_ = std::stoi(line.substr(5));
    }

    int Port() const { return Port_; }
    bool Running() const { return Pid_ > 0; }
    // SIGSTOP: the server keeps its connections open and answers nothing, as a hung one.
    void Signal(int signal) {
        if (Pid_ > 0)
            for (pid_t pid : Descendants(Pid_)) kill(pid, signal);
    }

    void Stop() { End(SIGTERM); }
    // Gone at once, as a crash or a pulled cable: connections drop mid-transfer.
    void Kill() { End(SIGKILL); }

private:
    void End(int signal) {
        if (Pid_ <= 0) return;
        for (pid_t pid : Descendants(Pid_)) kill(pid, signal);
        kill(-Pid_, signal);
        int status = 0;
        waitpid(Pid_, &status, 0);
        if (signal != SIGKILL) kill(-Pid_, SIGKILL);  // what the server left behind
        Pid_ = -1;
    }

    pid_t Pid_ = -1;
    int Port_ = 0;
};

inline void WaitUntilAccepting(int port, const std::string& what) {
    for (int i = 0; i < 600; ++i) {
        if (Accepts(port)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    throw std::runtime_error(what + " does not accept connections on port " + std::to_string(port));
}

// A self-signed certificate for 127.0.0.1: certificate and key in one PEM file.
inline std::string MakeCertificate(const TTempFolder& folder) {
    const std::string pem = folder.Path("server.pem");
    Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext "
        "subjectAltName=IP:127.0.0.1 -keyout " + folder.Path("server.key") + " -out " +
        folder.Path("server.crt") + " >/dev/null 2>&1");
    Run("cat " + folder.Path("server.crt") + " " + folder.Path("server.key") + " > " + pem);
    return pem;
}

// One kind of server: where its files land and how to reach it.
class TTestServer {
public:
    virtual ~TTestServer() = default;
    virtual void Start() = 0;
    void Stop() { Process_.Stop(); }
    void Kill() { Process_.Kill(); }
    void Signal(int signal) { Process_.Signal(signal); }
    virtual std::string Name() const = 0;
    // A target for remote file `name` with the right login.
    virtual TPublishTarget Target(const std::string& name) const = 0;
    // The same with a wrong password, key passphrase or secret key.
    virtual TPublishTarget WrongLogin(const std::string& name) const = 0;
    // Where the server keeps remote file `name` on this machine's disk.
    std::string RemotePath(const std::string& name) const { return Root() + name; }
    virtual std::string Root() const { return Folder_.Path("www/"); }
    int Port() const { return Port_; }

protected:
    TTempFolder Folder_;
    TChildProcess Process_;
    int Port_ = 0;
};

class TSftpServer : public TTestServer {
public:
    // Without posixRename the server offers no posix-rename@openssh.com, as
    // SFTP servers other than OpenSSH.
    explicit TSftpServer(bool posixRename = true) {
        std::filesystem::create_directories(Folder_.Path("www"));
        std::filesystem::create_directories("/run/sshd");
        Run("ssh-keygen -q -t ecdsa -N '' -f " + Folder_.Path("host_key"));
        Run("ssh-keygen -q -t ecdsa -m PEM -N 'key words' -f " + Folder_.Path("user_key"));
        Run("ssh-keygen -q -t ecdsa -m PEM -N '' -f " + Folder_.Path("stranger_key"));
        Run("cp " + Folder_.Path("user_key.pub") + " " + Folder_.Path("authorized_keys"));
        Port_ = FreePort();
        // The host key as a client that met this server before knows it.
        std::ofstream(Folder_.Path("known_hosts"))
            << "[127.0.0.1]:" << Port_ << " " << ReadText(Folder_.Path("host_key.pub"));
        Run("ssh-keygen -q -t ecdsa -N '' -f " + Folder_.Path("other_host_key"));
        std::ofstream(Folder_.Path("wrong_known_hosts"))
            << "[127.0.0.1]:" << Port_ << " " << ReadText(Folder_.Path("other_host_key.pub"));
        std::ofstream(Folder_.Path("sshd_config"))
            << "Port " << Port_ << "\nListenAddress 127.0.0.1\nHostKey " << Folder_.Path("host_key")
            << "\nPidFile " << Folder_.Path("sshd.pid") << "\nAuthorizedKeysFile "
            << Folder_.Path("authorized_keys")
            << "\nStrictModes no\nUsePAM no\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
               "PermitRootLogin prohibit-password\nSubsystem sftp internal-sftp"
            << (posixRename ? "" : " -P posix-rename") << "\nMaxStartups 50\nLogLevel ERROR\n";
    }
    void Start() override {
        Process_.Start({"/usr/sbin/sshd", "-D", "-e", "-f", Folder_.Path("sshd_config")},
                       Folder_.Path("sshd.log"), false);
        WaitUntilAccepting(Port_, "sshd");
    }
    std::string Name() const override { return "SFTP"; }
    TPublishTarget Target(const std::string& name) const override {
        TPublishTarget target;
        target.Uri = "sftp://127.0.0.1:" + std::to_string(Port_) + Root() + name;
        target.User = UserName();
        target.KeyFile = Folder_.Path("user_key");
        target.Secret = "key words";
        target.KnownHosts = Folder_.Path("known_hosts");
        return target;
    }
    TPublishTarget WrongLogin(const std::string& name) const override {
        TPublishTarget target = Target(name);
        target.Secret = "wrong words";
        return target;
    }
    TPublishTarget StrangerKey(const std::string& name) const {
        TPublishTarget target = Target(name);
        target.KeyFile = Folder_.Path("stranger_key");
        target.Secret.clear();
        return target;
    }
    TPublishTarget UnknownHostKey(const std::string& name) const {
        TPublishTarget target = Target(name);
        target.KnownHosts = Folder_.Path("wrong_known_hosts");
        return target;
    }
    // The host key's SHA-256 fingerprint in base64, as curl's --hostpubsha256 takes it.
    std::string HostKeySha256() const {
        const std::string out = Folder_.Path("fingerprint");
        Run("ssh-keygen -l -E sha256 -f " + Folder_.Path("host_key.pub") + " > " + out);
        const std::string line = ReadText(out);
        const size_t start = line.find("SHA256:");
        if (start == std::string::npos) return {};
        return line.substr(start + 7, line.find(' ', start) - start - 7);
    }
    static std::string UserName() {
        const char* user = std::getenv("USER");
        return user && *user ? user : "root";
    }
};

class TFtpServer : public TTestServer {
public:
    explicit TFtpServer(bool tls) : Tls_(tls) {
        std::filesystem::create_directories(Folder_.Path("www"));
        if (tls) Pem_ = MakeCertificate(Folder_);
    }
    void Start() override {
        std::vector<std::string> argv{kPython, ServerScript("ftp_server.py"), "--root", Root(), "--user",
                                      "camera", "--password", "pass word", "--port",
                                      std::to_string(Port_)};
        if (Tls_) {
            argv.push_back("--cert");
            argv.push_back(Pem_);
        }
        Process_.Start(argv, Folder_.Path("ftp.log"), true);
        Port_ = Process_.Port();
    }
    std::string Name() const override { return Tls_ ? "FTPS" : "FTP"; }
    TPublishTarget Target(const std::string& name) const override {
        TPublishTarget target;
        target.Uri = std::string(Tls_ ? "ftps" : "ftp") + "://127.0.0.1:" + std::to_string(Port_) + "/" + name;
        target.User = "camera";
        target.Secret = "pass word";
        if (Tls_) target.CaFile = Folder_.Path("server.crt");
        return target;
    }
    TPublishTarget WrongLogin(const std::string& name) const override {
        TPublishTarget target = Target(name);
        target.Secret = "wrong";
        return target;
    }
    // A user the server lets list and read, but not write.
    TPublishTarget ReadOnly(const std::string& name) const {
        TPublishTarget target = Target(name);
        target.User = "reader";
        return target;
    }

private:
    bool Tls_;
    std::string Pem_;
};

// nginx as a test runs it, without root: its configuration, pid, log and
// temporary files in `folder`, with `http` inside the configuration's http
// block.
inline void WriteNginxConfig(const TTempFolder& folder, const std::string& http) {
    const std::string temp = folder.Path("temp");
    std::ofstream(folder.Path("nginx.conf"))
        << "daemon off;\nmaster_process off;\npid " << folder.Path("nginx.pid") << ";\nerror_log "
        << folder.Path("error.log") << " warn;\nevents { worker_connections 64; }\nhttp {\n"
        << "  access_log off;\n  client_body_temp_path " << temp << "body;\n  proxy_temp_path " << temp
        << "proxy;\n  fastcgi_temp_path " << temp << "fastcgi;\n  uwsgi_temp_path " << temp
        << "uwsgi;\n  scgi_temp_path " << temp << "scgi;\n" << http << "}\n";
}
inline void StartNginx(TChildProcess& nginx, const TTempFolder& folder) {
    nginx.Start({"/usr/sbin/nginx", "-p", folder.Path(), "-c", folder.Path("nginx.conf"), "-e",
                 folder.Path("error.log")},
                folder.Path("nginx.log"), false);
}

class TWebDavServer : public TTestServer {
public:
    TWebDavServer() {
        std::filesystem::create_directories(Folder_.Path("www"));
        std::filesystem::create_directories(Folder_.Path("temp"));
        std::ofstream(Folder_.Path("htpasswd")) << "camera:{PLAIN}pass word\n";
        Port_ = FreePort();
        std::ostringstream server;
        server << "  server {\n    listen 127.0.0.1:" << Port_ << ";\n    root " << Root()
               << ";\n    client_max_body_size 64m;\n    location / {\n"
               << "      dav_methods PUT DELETE MOVE;\n      create_full_put_path on;\n"
               << "      dav_access user:rw group:r all:r;\n      auth_basic \"cameras\";\n"
               << "      auth_basic_user_file " << Folder_.Path("htpasswd") << ";\n    }\n  }\n";
        WriteNginxConfig(Folder_, server.str());
    }
    void Start() override {
        StartNginx(Process_, Folder_);
        WaitUntilAccepting(Port_, "nginx");
    }
    std::string Name() const override { return "WebDAV"; }
    TPublishTarget Target(const std::string& name) const override {
        TPublishTarget target;
        target.Uri = "http://127.0.0.1:" + std::to_string(Port_) + "/" + name;
        target.User = "camera";
        target.Secret = "pass word";
        return target;
    }
    TPublishTarget WrongLogin(const std::string& name) const override {
        TPublishTarget target = Target(name);
        target.Secret = "wrong";
        return target;
    }
};

class TS3Server : public TTestServer {
public:
    TS3Server() { std::filesystem::create_directories(Folder_.Path("store")); }
    void Start() override {
        Process_.Start({kPython, ServerScript("s3_server.py"), "--root", Folder_.Path("store"), "--bucket",
                        "cameras", "--access-key", "AKIDTESTCAMERA", "--secret-key", "s3cr3t/key+value",
                        "--region", "eu-test-1", "--port", std::to_string(Port_)},
                       Folder_.Path("s3.log"), true);
        Port_ = Process_.Port();
    }
    std::string Name() const override { return "S3"; }
    std::string Root() const override { return Folder_.Path("store/cameras/"); }
    TPublishTarget Target(const std::string& name) const override {
        TPublishTarget target;
        target.Uri = "s3://cameras/" + name;
        target.Endpoint = "http://127.0.0.1:" + std::to_string(Port_);
        target.Region = "eu-test-1";
        target.User = "AKIDTESTCAMERA";
        target.Secret = "s3cr3t/key+value";
        return target;
    }
    TPublishTarget WrongLogin(const std::string& name) const override {
        TPublishTarget target = Target(name);
        target.Secret = "not the key";
        return target;
    }
    std::string Log() const { return ReadText(Folder_.Path("s3.log")); }
};

}  // namespace testservers
