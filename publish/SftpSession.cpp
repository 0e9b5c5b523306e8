/*
 * Keeps one logged-in SFTP connection through libssh and runs each remote step under a watch that
 * can cut the link. Open reuses the connection when its user@host:port key matches. Otherwise
 * Connect builds a new one: a TCP connect bounded by kConnectSeconds, a libssh login checked
 * against a single known-hosts file, then the SFTP channel. Each step (MakeFolders, Upload,
 * Replace, Remove, List) first builds a TStallWatch, which registers itself in Watch_ and shuts
 * the socket down on abort or stall so that a blocked libssh call returns. The step then calls
 * Failed, which turns the abort flag, the watch's verdict and libssh's error state into a
 * TSftpResult, and drops the connection when it is lost.
 */
#include "SftpSession.h"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "SftpPosixRename.h"

namespace {
// Used by Failed and by Upload's free-space check, so both report a full disk in the same words.
constexpr const char* kDiskFull = "the server's disk is full";
constexpr size_t kWriteChunk = 32 * 1024;  // every SFTP server takes writes this large

// Decodes %XX only when two hex digits follow, e.g. "a%20b" becomes "a b". A "%" near the end or
// before non-hex characters, as in "%4" or "%zz", is kept verbatim.
std::string PercentDecoded(const std::string& text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            plain += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

// When HOME is unset the path becomes "/.ssh/known_hosts", since the prefix is then empty.
std::string KnownHostsFile(const TPublishTarget& target) {
    if (!target.KnownHosts.empty()) return target.KnownHosts;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.ssh/known_hosts";
}

// Takes its argument by value so it can lower-case a copy. "No space left on device" and "Disk
// quota exceeded" both match this way.
bool MentionsFullDisk(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text.find("no space") != std::string::npos ||
           text.find("disk full") != std::string::npos || text.find("quota") != std::string::npos;
}

}  // namespace

// While a step runs, shuts the connection's socket down when the abort flag
// holds, or when the step made no progress for kStallSeconds: whatever
// libssh waits for then ends at once. libssh 0.10 itself waits for an SFTP
// answer for ever.
class TSftpSession::TStallWatch {
  public:
    // Saves the session's current watch in Previous_ and puts itself in Watch_, so Failed consults
    // the watch of the step under way. Without a socket no thread starts and TimedOut stays false.
    TStallWatch(TSftpSession& session, int socket)
        : Session_(session), Previous_(session.Watch_), LastProgress_(Now()) {
        Session_.Watch_ = this;
        if (socket < 0) return;
        const std::atomic<bool>* abort = session.Abort_;
        // The thread holds Mutex_ only for the condition variable. Abort is checked each 100 ms,
        // which is how a step ends within a tenth of a second of the flag being set.
        Thread_ = std::jthread([this, socket, abort](std::stop_token stop) {
            std::unique_lock lock(Mutex_);
            while (!stop.stop_requested()) {
                const bool aborted = abort && *abort;
                // Now counts whole seconds, so with progress at second 100 and kStallSeconds 30
                // the socket is shut once Now reaches 131, after 30 to 31 seconds of silence.
                if (aborted ||
                    Now() - LastProgress_ > std::chrono::seconds(kStallSeconds).count()) {
                    // TimedOut_ is set only for a stall, so Failed reports an abort as "stopped"
                    // rather than as a timeout.
                    TimedOut_ = !aborted;
                    // Shutting the socket down, rather than closing it, keeps the descriptor valid
                    // for libssh and TConnection, while any read or write on it fails at once.
                    shutdown(socket, SHUT_RDWR);
                    return;
                }
                // The predicate never holds, so this waits 100 ms, or returns at once when the
                // stop token is triggered.
                Wake_.wait_for(lock, stop, std::chrono::milliseconds(100), [] { return false; });
            }
        });
    }
    // The jthread is joined before Watch_ is restored, so the thread never outlives the watch
    // whose fields it reads.
    ~TStallWatch() {
        Thread_ = {};  // stopped and joined
        Session_.Watch_ = Previous_;
    }
    // Steps call this after each unit of progress; it is atomic because the watch thread reads it.
    void Progressed() { LastProgress_ = Now(); }
    bool TimedOut() const { return TimedOut_; }

  private:
    // Whole seconds of the steady clock, so wall-clock changes do not cause or hide a stall.
    static long long Now() {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    TSftpSession& Session_;
    TStallWatch* Previous_;
    std::atomic<long long> LastProgress_;
    std::atomic<bool> TimedOut_{false};
    std::mutex Mutex_;
    std::condition_variable_any Wake_;
    std::jthread Thread_;
};

namespace {
// A TCP connection to host:port within kConnectSeconds; -1 and `error` set when none.
int ConnectSocket(const TSftpAddress& address, const std::atomic<bool>* abort, std::string& error) {
    // AF_UNSPEC lets getaddrinfo return both IPv4 and IPv6 addresses; they are tried in its order.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(address.Port);
    if (const int failure = getaddrinfo(address.Host.c_str(), port.c_str(), &hints, &found);
        failure != 0) {
        error = "unknown server name (" + address.Host + ": " + gai_strerror(failure) + ")";
        return -1;
    }
    std::string reason = "no address";
    // Set once, so every address together shares kConnectSeconds rather than each getting its own.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(TSftpSession::kConnectSeconds);
    int connected = -1;
    for (addrinfo* a = found; a && connected < 0; a = a->ai_next) {
        const int s =
            socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (s < 0) continue;
        int code = connect(s, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        if (code == EINPROGRESS) {
            // Stays ETIMEDOUT when the deadline passes before poll reports the socket.
            code = ETIMEDOUT;
            pollfd waiting{s, POLLOUT, 0};
            while (std::chrono::steady_clock::now() < deadline && !(abort && *abort)) {
                if (poll(&waiting, 1, 100) > 0) {
                    socklen_t length = sizeof code;
                    // Once poll reports the socket, SO_ERROR holds the connect result: 0 on
                    // success, else the errno.
                    getsockopt(s, SOL_SOCKET, SO_ERROR, &code, &length);
                    break;
                }
            }
            // An abort overrides any result of this address, and the outer loop goes on with the
            // next one only to fail the same way.
            if (abort && *abort) code = ECANCELED;
        }
        if (code == 0) {
            connected = s;
        } else {
            // Only the last address's failure reaches the message. "no address" remains only when
            // no socket could be created.
            reason = std::strerror(code);
            close(s);
        }
    }
    freeaddrinfo(found);
    if (connected < 0) {
        error =
            "cannot connect to the server (" + address.Host + " port " + port + ": " + reason + ")";
        return -1;
    }
    // Made blocking again before libssh gets it, since libssh's own timeouts and the stall watch
    // bound its waits.
    fcntl(connected, F_SETFL, fcntl(connected, F_GETFL) & ~O_NONBLOCK);
    const int on = 1;
    setsockopt(connected, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(connected, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    return connected;
}

bool SaysTimeout(const std::string& text) {
    // Fragments without the first letter match "Timeout", "timeout", "Timed out" and "timed out"
    // alike.
    return text.find("imeout") != std::string::npos || text.find("imed out") != std::string::npos;
}
}  // namespace

bool ParseSftpUri(const std::string& uri, TSftpAddress& address) {
    if (uri.rfind("sftp://", 0) != 0) return false;
    const size_t start = 7;
    const size_t slash = uri.find('/', start);
    if (slash == std::string::npos) return false;
    std::string authority = uri.substr(start, slash - start);
    // The authority ends at the first slash, so an "@" in the path is never taken for the user.
    // rfind picks the last "@" within the authority.
    if (const size_t at = authority.rfind('@'); at != std::string::npos) {
        address.User = PercentDecoded(authority.substr(0, at));
        authority = authority.substr(at + 1);
    }
    size_t portColon = std::string::npos;
    // A bracketed IPv6 host keeps its colons, and only a colon right after "]" starts the port.
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        address.Host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return false;
            portColon = close + 1;
        }
    } else {
        portColon = authority.find(':');
        address.Host = authority.substr(0, portColon);
    }
    if (address.Host.empty()) return false;
    if (portColon != std::string::npos) {
        const std::string port = authority.substr(portColon + 1);
        // At most five digits, so stoi cannot overflow; the range test then rejects 0 and values
        // like 99999.
        if (port.empty() || port.size() > 5 ||
            port.find_first_not_of("0123456789") != std::string::npos)
            return false;
        address.Port = std::stoi(port);
        if (address.Port < 1 || address.Port > 65535) return false;
    }
    // The path keeps its leading slash. Only a "/~/" prefix is stripped, which leaves a path
    // relative to the login folder.
    address.Path = PercentDecoded(uri.substr(slash));
    if (address.Path.rfind("/~/", 0) == 0) address.Path = address.Path.substr(3);
    return !address.Path.empty();
}

// The SFTP channel is freed before its SSH session is disconnected and freed, since it lives on
// that session.
struct TSftpSession::TConnection {
    int Socket = -1;
    ssh_session Ssh = nullptr;
    sftp_session Sftp = nullptr;
    ~TConnection() {
        if (Sftp) sftp_free(Sftp);
        if (Ssh) {
            ssh_disconnect(Ssh);
            ssh_free(Ssh);
        }
        if (Socket >= 0) close(Socket);  // libssh leaves a socket it was given open
    }
};

TSftpSession::TSftpSession() = default;
TSftpSession::~TSftpSession() = default;

// Also clears PosixRename_, so ReplacesAtomically answers false until Open succeeds again.
void TSftpSession::Close() {
    Connection_.reset();
    ConnectedTo_.clear();
    PosixRename_ = false;
}

TSftpResult TSftpSession::Open(const TPublishTarget& target, const TSftpAddress& address,
                               bool fresh) {
    // The target's user wins over the URI's. With neither, the key is e.g. "@example.org:22".
    const std::string user = !target.User.empty() ? target.User : address.User;
    const std::string key = user + "@" + address.Host + ":" + std::to_string(address.Port);
    // Reused only when a connection exists, `fresh` is false and the key matches. Any other case
    // drops the old connection first.
    if (Connection_ && !fresh && key == ConnectedTo_) return {};
    Close();
    TSftpAddress withUser = address;
    withUser.User = user;
    TSftpResult result = Connect(target, withUser);
    if (!result.Ok) {
        // Connect leaves a half-built Connection_ behind on failure; this drops it so later steps
        // see no connection.
        Close();
        return result;
    }
    ConnectedTo_ = key;
    // Asked once per connection; Replace clears it if the server refuses the request after all.
    PosixRename_ = sftp_extension_supported(Connection_->Sftp, "posix-rename@openssh.com", "1");
    return result;
}

TSftpResult TSftpSession::Connect(const TPublishTarget& target, const TSftpAddress& address) {
    // `lost` marks failures of the network or server, which a retry on a new connection may
    // overcome. Refused keys and host keys stay false.
    auto fail = [](std::string why, bool lost = false) {
        TSftpResult result;
        result.Ok = false;
        result.Error = std::move(why);
        result.Lost = lost;
        return result;
    };
    // Created before anything can fail, so Close always finds the socket to close.
    Connection_ = std::make_unique<TConnection>();
    TConnection& c = *Connection_;
    std::string error;
    c.Socket = ConnectSocket(address, Abort_, error);
    if (c.Socket < 0) return fail(error, true);
    if (Abort_ && *Abort_) return fail("stopped");
    // Covers the whole login; Progressed is called after the handshake and after authentication,
    // so each phase gets its own kStallSeconds.
    TStallWatch watch(*this, c.Socket);
    // A login step that failed: stopped, given up, or libssh's words for it.
    auto broke = [&](const std::string& step) {
        // The checks run in this order because a shut-down socket also makes libssh report an
        // error, whose text would hide the real cause.
        if (Abort_ && *Abort_) return fail("stopped");
        if (watch.TimedOut())
            return fail("the server stopped answering (" + step + ": no answer for " +
                            std::to_string(kStallSeconds) + " s)",
                        true);
        const std::string detail = ssh_get_error(c.Ssh);
        if (SaysTimeout(detail))
            return fail("the server stopped answering (" + step + ": " + detail + ")", true);
        return fail(step + " failed (" + detail + ")", true);
    };

    c.Ssh = ssh_new();
    if (!c.Ssh) return fail("cannot start an SSH session");
    const long stall = kStallSeconds;
    const int off = 0;
    const std::string knownHosts = KnownHostsFile(target);
    ssh_options_set(c.Ssh, SSH_OPTIONS_PROCESS_CONFIG, &off);  // ~/.ssh/config has no say
    ssh_options_set(c.Ssh, SSH_OPTIONS_HOST, address.Host.c_str());
    ssh_options_set(c.Ssh, SSH_OPTIONS_PORT, &address.Port);
    // libssh uses this already connected socket instead of connecting itself, so the abort and
    // timeout of ConnectSocket apply.
    ssh_options_set(c.Ssh, SSH_OPTIONS_FD, &c.Socket);
    if (!address.User.empty()) ssh_options_set(c.Ssh, SSH_OPTIONS_USER, address.User.c_str());
    // libssh's own timeout is the stall limit too.
    ssh_options_set(c.Ssh, SSH_OPTIONS_TIMEOUT, &stall);
    // The one file the user named is the only one that vouches for a server.
    ssh_options_set(c.Ssh, SSH_OPTIONS_KNOWNHOSTS, knownHosts.c_str());
    // Setting the global file to the same path keeps any system-wide file out of the check.
    ssh_options_set(c.Ssh, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, knownHosts.c_str());
    if (ssh_connect(c.Ssh) != SSH_OK) return broke("the SSH connection");
    watch.Progressed();
    // Without VerifyServer the host key is not checked at all.
    if (target.VerifyServer && ssh_session_is_known_server(c.Ssh) != SSH_KNOWN_HOSTS_OK)
        return fail("the server's host key is unknown or has changed (not in " + knownHosts + ")");

    int auth = SSH_AUTH_DENIED;
    if (!target.KeyFile.empty()) {
        // Checked first so that an unreadable file is not reported as a wrong passphrase.
        if (!std::ifstream(target.KeyFile))
            return fail("cannot read the key file " + target.KeyFile);
        ssh_key privateKey = nullptr;
        // An empty Secret passes no passphrase, for keys without one.
        if (ssh_pki_import_privkey_file(target.KeyFile.c_str(),
                                        target.Secret.empty() ? nullptr : target.Secret.c_str(),
                                        nullptr, nullptr, &privateKey) != SSH_OK)
            return fail("the key was refused: wrong passphrase, or no private key in " +
                        target.KeyFile);
        auth = ssh_userauth_publickey(c.Ssh, nullptr, privateKey);
        ssh_key_free(privateKey);
    } else {
        auth = ssh_userauth_password(c.Ssh, nullptr, target.Secret.c_str());
        if (auth == SSH_AUTH_DENIED) {
            // Servers that ask for the password as a keyboard-interactive prompt.
            auth = ssh_userauth_kbdint(c.Ssh, nullptr, nullptr);
            // After the first kbdint call, at most four more rounds follow. Every prompt of a
            // round gets the same secret; a server still asking after that counts as refused.
            for (int round = 0; auth == SSH_AUTH_INFO && round < 4; ++round) {
                const int prompts = ssh_userauth_kbdint_getnprompts(c.Ssh);
                for (int i = 0; i < prompts; ++i)
                    ssh_userauth_kbdint_setanswer(c.Ssh, static_cast<unsigned>(i),
                                                  target.Secret.c_str());
                auth = ssh_userauth_kbdint(c.Ssh, nullptr, nullptr);
            }
        }
    }
    // SSH_AUTH_ERROR means the link or protocol failed, so it goes to broke. A denial or partial
    // success is a refusal, not a lost connection.
    if (auth == SSH_AUTH_ERROR) return broke("the SSH login");
    if (auth != SSH_AUTH_SUCCESS)
        return fail("the server refused the user name, key or password (Authentication failed)");
    watch.Progressed();

    c.Sftp = sftp_new(c.Ssh);
    // The SFTP subsystem starts only after a successful login; a failure here counts as lost.
    if (!c.Sftp || sftp_init(c.Sftp) != SSH_OK) return broke("starting SFTP");
    return {};
}

// The failure of the step `what` from libssh's state; the connection is
// closed when it broke, so that the next step opens a new one.
TSftpResult TSftpSession::Failed(const std::string& what) {
    TSftpResult result;
    result.Ok = false;
    // An abort comes first and drops the connection, but is not marked Lost, because the user
    // stopped it.
    if (Abort_ && *Abort_) {
        result.Error = "stopped";
        Close();
        return result;
    }
    if (Watch_ && Watch_->TimedOut()) {
        result.Lost = result.TimedOut = true;
        result.Error = "the server stopped answering (" + what + ": no answer for " +
                       std::to_string(kStallSeconds) + " s)";
        Close();
        return result;
    }
    // sftp_get_error keeps the server's last status, which may be older
    // than a broken link; libssh marks that as fatal.
    const bool fatal = !Connection_ || ssh_get_error_code(Connection_->Ssh) == SSH_FATAL;
    const int status = fatal ? SSH_FX_CONNECTION_LOST : sftp_get_error(Connection_->Sftp);
    const std::string detail = Connection_ ? ssh_get_error(Connection_->Ssh) : "not connected";
    switch (status) {
        case SSH_FX_NO_SUCH_FILE:
        case SSH_FX_NO_SUCH_PATH:
            result.Missing = true;
            result.Error = what + ": no such file or folder (" + detail + ")";
            break;
        case SSH_FX_PERMISSION_DENIED:
        case SSH_FX_WRITE_PROTECT:
            result.Error =
                "the server refused access to the remote file (" + what + ": " + detail + ")";
            break;
        case SSH_FX_OK:  // no word from the server: the link failed
        case SSH_FX_NO_CONNECTION:
        case SSH_FX_CONNECTION_LOST:
            result.Lost = true;
            result.TimedOut = SaysTimeout(detail);
            result.Error = result.TimedOut
                               ? "the server stopped answering (" + what + ": " + detail + ")"
                               : what + " failed: the connection broke (" + detail + ")";
            break;
        default:
            result.Error = what + " failed (" + detail + ")";
            break;
    }
    // Checked after the switch, so a full disk replaces any message chosen above while keeping
    // flags such as Lost.
    if (status == 14 /* SSH_FX_NO_SPACE_ON_FILESYSTEM, SFTP version 5 */ ||
        MentionsFullDisk(detail)) {
        result.DiskFull = true;
        result.Error = kDiskFull + std::string(" (") + detail + ")";
    }
    // Only lost connections are closed; a refused request leaves the connection usable for the
    // next step.
    if (result.Lost) Close();
    return result;
}

TSftpResult TSftpSession::MakeFolders(const std::string& folder) {
    if (!Connection_) return Failed("creating the folder");
    TStallWatch watch(*this, Connection_->Socket);
    // Top down; a folder that exists already is fine (the upload says otherwise).
    size_t next = folder.find('/', folder[0] == '/' ? 1 : 0);
    while (true) {
        // Example for "/a/b/c": the parts are "/a", "/a/b", then "/a/b/c". For "a/b/" they are "a"
        // and "a/b", and the trailing slash ends the loop.
        const std::string part = folder.substr(0, next);
        // Only a fatal libssh error fails. A server refusal, such as an existing folder, is
        // ignored.
        if (!part.empty() && sftp_mkdir(Connection_->Sftp, part.c_str(), 0755) != SSH_OK) {
            if (ssh_get_error_code(Connection_->Ssh) == SSH_FATAL)
                return Failed("creating the folder " + part);
        }
        if (next == std::string::npos || next + 1 >= folder.size()) return {};
        next = folder.find('/', next + 1);
    }
}

TSftpResult TSftpSession::Upload(const std::string& path, const std::vector<char>& bytes,
                                 long long bytesPerSecond,
                                 const std::function<void(long long)>& sent) {
    if (!Connection_) return Failed("the upload");
    TStallWatch watch(*this, Connection_->Socket);
    // O_TRUNC lets an existing file at `path` be overwritten from its start.
    sftp_file file = sftp_open(Connection_->Sftp, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!file) return Failed("the upload");
    const auto start = std::chrono::steady_clock::now();
    size_t done = 0;
    while (done < bytes.size()) {
        // The last chunk is the remainder, e.g. 70000 bytes go as 32768, 32768 and 4464.
        const size_t n = std::min(kWriteChunk, bytes.size() - done);
        // A short write counts as a failure, since `done` could not advance by a partial count.
        if (sftp_write(file, bytes.data() + done, n) != static_cast<ssize_t>(n)) {
            TSftpResult result = Failed("the upload");
            // A stall is reported as a timeout, not as an upload cut off midway.
            result.CutOff = !result.TimedOut;
            // A connection that broke is closed already, and the file's handle with it.
            if (Connection_) {
                sftp_close(file);
                // OpenSSH's version 3 names every write error "Failure": the
                // server's free space tells whether its disk filled.
                if (!result.DiskFull) {
                    // "/a/b/f.jpg" gives "/a/b/". A bare "f.jpg" gives "" (npos + 1 is 0), which
                    // is asked as ".".
                    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
                    sftp_statvfs_t space =
                        sftp_statvfs(Connection_->Sftp, folder.empty() ? "." : folder.c_str());
                    // Free bytes are available blocks times block size, with the size at least 1.
                    // E.g. 10 blocks of 4096 bytes (40960) against 65536 unsent bytes mark the
                    // disk full.
                    if (space && space->f_bavail * std::max<uint64_t>(space->f_frsize, 1) <
                                     bytes.size() - done) {
                        result.DiskFull = true;
                        result.Error = kDiskFull + std::string(" (") + result.Error + ")";
                    }
                    if (space) sftp_statvfs_free(space);
                }
            }
            return result;
        }
        done += n;
        watch.Progressed();
        if (sent) sent(static_cast<long long>(done));
        if (bytesPerSecond > 0) {
            // Each chunk is due when the average rate reaches the limit, e.g. 65536 bytes at 32768
            // per second are due 2 s after start. Sleeps last at most 50 ms so an abort is seen.
            const auto due = start + std::chrono::microseconds(static_cast<long long>(done) *
                                                               1000000 / bytesPerSecond);
            while (std::chrono::steady_clock::now() < due && !(Abort_ && *Abort_))
                std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                    due - std::chrono::steady_clock::now(), std::chrono::milliseconds(50)));
        }
        // Failed's abort branch closes the connection, and with it the open file handle.
        if (Abort_ && *Abort_) return Failed("the upload");  // closes the connection
    }
    // The server may report a failed write only when the file is closed, so that failure also
    // counts as cut off.
    if (sftp_close(file) != SSH_OK) {
        TSftpResult result = Failed("the upload");
        result.CutOff = !result.TimedOut;
        return result;
    }
    return {};
}

TSftpResult TSftpSession::Replace(const std::string& from, const std::string& to) {
    if (!Connection_) return Failed("the rename");
    TStallWatch watch(*this, Connection_->Socket);
    // Uses the one-step replace when the server offered the extension at Open.
    if (PosixRename_) {
        std::string message;
        const int status =
            SendPosixRename(Connection_->Sftp, from, to, kStallSeconds * 1000, message);
        if (status == SSH_FX_OK) return {};
        TSftpResult result;
        result.Ok = false;
        // A negative result means the channel itself failed. A stopped step reports "stopped"
        // rather than the channel's words.
        if (status < 0) {
            result.Lost = true;
            result.Error = Abort_ && *Abort_ ? "stopped" : "the rename failed: " + message;
            Close();  // what the channel holds now is unknown
            return result;
        }
        // Any other refusal is the server's answer to a readable request, so the connection stays
        // open.
        if (status != SSH_FX_OP_UNSUPPORTED) {
            result.Error = "the rename failed (" + message + ")";
            return result;
        }
        PosixRename_ = false;  // offered, yet refused: as a server without it
    }
    // A server without the extension: the old file goes just before the new
    // one takes its name, so a reader may miss it for that moment.
    if (sftp_unlink(Connection_->Sftp, to.c_str()) != SSH_OK) {
        const TSftpResult removed = Failed("removing the old file");
        // A missing `to`, as on the first upload to that name, is fine. Any other failure,
        // including a lost connection Failed has closed, ends the step.
        if (!removed.Missing) return removed;
    }
    // Plain SFTP rename; it succeeds only because `to` was removed just before.
    if (sftp_rename(Connection_->Sftp, from.c_str(), to.c_str()) != SSH_OK)
        return Failed("the rename");
    return {};
}

TSftpResult TSftpSession::Remove(const std::string& path) {
    if (!Connection_) return Failed("removing the file");
    TStallWatch watch(*this, Connection_->Socket);
    // A missing file is reported with Missing set, which callers can tell apart from other
    // failures.
    if (sftp_unlink(Connection_->Sftp, path.c_str()) != SSH_OK) return Failed("removing the file");
    return {};
}

TSftpResult TSftpSession::List(const std::string& folder, std::vector<std::string>& names) {
    if (!Connection_) return Failed("listing the folder");
    TStallWatch watch(*this, Connection_->Socket);
    sftp_dir dir = sftp_opendir(Connection_->Sftp, folder.c_str());
    if (!dir) return Failed("listing the folder");
    // Names are appended to `names`, which is not cleared first; entries without a name are
    // skipped.
    while (sftp_attributes entry = sftp_readdir(Connection_->Sftp, dir)) {
        if (entry->name) names.push_back(entry->name);
        sftp_attributes_free(entry);
    }
    // sftp_readdir ends on the folder's end and on an error alike.
    const int status = sftp_get_error(Connection_->Sftp);
    // The status was read before sftp_closedir, so it is the one sftp_readdir left.
    sftp_closedir(dir);
    // SSH_FX_EOF is the normal end of the listing; any other status means the listing stopped
    // early.
    if (status != SSH_FX_OK && status != SSH_FX_EOF) return Failed("listing the folder");
    return {};
}
