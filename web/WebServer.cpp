/*
 * Runs the web server on libmicrohttpd, with one thread per connection. Start checks the settings,
 * reads the certificate and key, and seeds the digest nonces. It binds the socket itself so that
 * it can check where a name resolved, then hands the socket and the callbacks to the library. A
 * request goes through AccessHandler, HandleRequest (method and Host checks), Authorised (basic
 * login over TLS, digest with a replay check otherwise, throttled per address) and Serve, which
 * maps a fixed set of routes. Connection callbacks feed TConnectionWatch, and each stream gives
 * its slot back to TStreamClientLimit through its release callback.
 */
#include "WebServer.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "HttpDate.h"
#include "StatusJson.h"
#include "WebAddress.h"
#include "WebCredentials.h"
#include "WebFile.h"
#include "WebPage.h"
#include "WebStream.h"

namespace {
constexpr const char* kRealm = "Fotello";
// A viewer that takes nothing for this long is dropped: with the small send
// buffer below, one that stopped reading goes within 10 seconds.
constexpr unsigned kConnectionTimeoutSeconds = 7;
// A request head must be whole this long after the connection opened or its
// previous answer went: a client trickling bytes cannot hold a slot.
constexpr std::chrono::seconds kHeadDeadline{10};
// A viewer that takes nothing of its stream for this long is dropped.
constexpr std::chrono::seconds kDeliveryDeadline{4};
constexpr std::chrono::seconds kNonceLife{300};
constexpr size_t kLongestCertificateFile = 1024 * 1024;
constexpr int kStreamSendBuffer = 256 * 1024;
// Everything beyond the live streams: pages, pictures, status polls.
constexpr unsigned kOtherConnections = 64;
// From one address beyond this machine: its streams and a few more, so that a
// handful of addresses cannot take every slot.
constexpr unsigned kConnectionsPerAddress = TStreamClientLimit::kPerAddress + 4;

std::string ClientAddress(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    // An address that cannot be written out stays "?", and that text is what the throttle and the
    // per-address limits see.
    if (!info || !info->client_addr) return "?";
    char host[NI_MAXHOST] = "?";
    const socklen_t length =
        info->client_addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    getnameinfo(info->client_addr, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST);
    std::string address = host;
    if (address.rfind("::ffff:", 0) == 0) address.erase(0, 7);  // IPv4 over an IPv6 socket
    return address;
}

int Queue(MHD_Connection* connection, unsigned status, MHD_Response* response) {
    const int result = MHD_queue_response(connection, status, response);
    // Destroying the response after queuing drops only this function's reference; the library
    // keeps its own until the answer is sent.
    MHD_destroy_response(response);
    return result;
}

// Headers every answer carries: browsers take the stated type, never a guess.
MHD_Response* Prepared(MHD_Response* response) {
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    return response;
}

MHD_Response* TextResponse(const std::string& text, const char* type) {
    MHD_Response* response = Prepared(MHD_create_response_from_buffer(
        text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_MUST_COPY));
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    return response;
}

int QueueText(MHD_Connection* connection, unsigned status, const std::string& text) {
    return Queue(connection, status, TextResponse(text, "text/plain; charset=utf-8"));
}

// The bound socket, or the reason in the user's terms.
int OpenListenSocket(const std::string& address, int port, int* boundPort, std::string* error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICSERV fits because the service always comes from std::to_string and so is digits.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int failed = getaddrinfo(address.c_str(), service.c_str(), &hints, &found);
        failed != 0) {
        *error = "address \"" + address + "\" is not usable: " + gai_strerror(failed);
        return -1;
    }
    // Only the first result of getaddrinfo is used: a name with several addresses is bound to the
    // first one only.
    const int fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    // SO_REUSEADDR lets a restarted server bind a port whose old connections are still in
    // TIME_WAIT.
    if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (fd < 0 || bind(fd, found->ai_addr, found->ai_addrlen) != 0 || listen(fd, 64) != 0) {
        // errno is saved first because close and freeaddrinfo may change it.
        const int cause = errno;
        if (fd >= 0) close(fd);
        freeaddrinfo(found);
        const std::string where = address + ":" + service;
        if (cause == EADDRINUSE)
            *error = "port " + service + " on " + address + " is in use by another program";
        else if (cause == EACCES)
            *error = "no permission to listen on " + where +
                     (port < 1024 ? " (ports below 1024 need administrator rights)" : "");
        else if (cause == EADDRNOTAVAIL)
            *error = address + " is not an address of this machine";
        else
            *error = "cannot listen on " + where + ": " + std::strerror(cause);
        return -1;
    }
    freeaddrinfo(found);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    // When port 0 is asked for, the kernel picks one. Reading it back here gives Url() and the
    // caller the real port.
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    *boundPort =
        ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                          : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return fd;
}

MHD_Result AccessHandler(void* server, MHD_Connection* connection, const char* url,
                         const char* method, const char*, const char*, size_t* uploadSize, void**) {
    // A request body is neither wanted nor read: it is answered at once.
    if (uploadSize) *uploadSize = 0;
    return static_cast<TWebServer*>(server)->HandleRequest(connection, url, method) == MHD_YES
               ? MHD_YES
               : MHD_NO;
}

int ConnectionFd(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    return info ? info->connect_fd : -1;
}

void NotifyConnection(void* server, MHD_Connection* connection, void**,
                      MHD_ConnectionNotificationCode code) {
    auto* self = static_cast<TWebServer*>(server);
    // Any code other than STARTED is treated as the connection closing.
    if (code == MHD_CONNECTION_NOTIFY_STARTED)
        self->ConnectionOpened(connection);
    else
        self->ConnectionClosed(connection);
}

void NotifyCompleted(void* server, MHD_Connection* connection, void**, MHD_RequestTerminationCode) {
    static_cast<TWebServer*>(server)->RequestAnswered(connection);
}

// The numeric address a socket is bound to, for messages.
std::string BoundAddress(int fd) {
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    char host[NI_MAXHOST] = "?";
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0)
        getnameinfo(reinterpret_cast<sockaddr*>(&bound), length, host, sizeof host, nullptr, 0,
                    NI_NUMERICHOST);
    return host;
}

void LogFromLibrary(void* server, const char* format, va_list arguments) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string line = text;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    (void)server;
    (void)line;  // the library's own notices (client resets) are not the user's concern
}
}  // namespace

TWebServer::TWebServer() = default;

TWebServer::~TWebServer() {
    Stop();
}

std::string TWebServer::Url() const {
    const bool v6 = Config_.Address.find(':') != std::string::npos;
    return std::string(Tls_ ? "https" : "http") + "://" +
           (v6 ? "[" + Config_.Address + "]" : Config_.Address) + ":" + std::to_string(Port_) + "/";
}

void TWebServer::Log(const std::string& message) const {
    if (Config_.Log) Config_.Log(message);
}

bool TWebServer::Start(const TWebServerConfig& config, std::string* error) {
    // A second Start first stops the running daemon and drops its cameras.
    Stop();
    Config_ = config;
    // CameraCount is held to 1..2 and FirstCamera to 1..CameraCount: a count of 5 with first 3
    // becomes count 2 with first 2, so only camera 2 is served.
    Config_.CameraCount = std::clamp(Config_.CameraCount, 1, 2);
    Config_.FirstCamera = std::clamp(Config_.FirstCamera, 1, Config_.CameraCount);
    // WebStartProblem judges only numeric addresses; a name is judged after binding, further down.
    if (std::string problem = WebStartProblem(config.Address, config.User, config.Password,
                                              config.CertFile, config.KeyFile);
        !problem.empty()) {
        *error = std::move(problem);
        return false;
    }
    Tls_ = !config.CertFile.empty();
    if (Tls_) {
        if (!MHD_is_feature_supported(MHD_FEATURE_TLS)) {
            *error = "this build of libmicrohttpd has no TLS";
            return false;
        }
        std::string why;
        const auto cert = ReadServerFile(config.CertFile, kLongestCertificateFile, &why);
        // The key is read only if the certificate was read. `why` then holds the first failure,
        // and the prefix says which file it came from.
        const auto key =
            cert ? ReadServerFile(config.KeyFile, kLongestCertificateFile, &why) : std::nullopt;
        if (!cert || !key) {
            *error = (cert ? "key " : "certificate ") + why;
            return false;
        }
        CertPem_ = *cert;
        KeyPem_ = *key;
    }
    // Thirty-two random bytes seed the library's digest nonces. A short read counts as failure,
    // and the server does not start.
    DigestSeed_.assign(32, '\0');
    if (getrandom(DigestSeed_.data(), DigestSeed_.size(), 0) !=
        static_cast<ssize_t>(DigestSeed_.size())) {
        *error = "no random numbers for the login";
        return false;
    }
    ListenSocket_ = OpenListenSocket(config.Address, config.Port, &Port_, error);
    if (ListenSocket_ < 0) return false;
    // What a name resolved to decides who can reach the server, not the name.
    const bool loopback = IsLoopbackSocket(ListenSocket_);
    // This repeats WebStartProblem's rule on the bound address: a name that resolved to loopback
    // may go without a login, and one that resolved elsewhere is refused.
    if (!loopback && (config.User.empty() || config.Password.empty())) {
        *error =
            "listening on " + config.Address +
            (IsNumericAddress(config.Address) ? "" : " (" + BoundAddress(ListenSocket_) + ")") +
            " lets other machines in: set a user and a password first (only 127.0.0.1 may go "
            "without)";
        close(ListenSocket_);
        ListenSocket_ = -1;
        return false;
    }

    // These objects must exist before MHD_start_daemon, because its callbacks use them as soon as
    // connections arrive.
    Replay_ = std::make_unique<TDigestReplay>(config.NonceLife);
    Watch_ = std::make_unique<TConnectionWatch>(kHeadDeadline, kDeliveryDeadline);
    for (auto& camera : Cameras_) camera = std::make_unique<TWebCamera>(config.Fps, Config_.Log);
    Streams_ = std::make_unique<TStreamClientLimit>(config.MaxClients);
    // On loopback every client shares one address, so the per-address limit is raised to the whole
    // connection limit.
    const unsigned perAddress = loopback
                                    ? static_cast<unsigned>(config.MaxClients) + kOtherConnections
                                    : kConnectionsPerAddress;
    unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD |
                     MHD_USE_ERROR_LOG | MHD_USE_DUAL_STACK;
    if (Tls_) flags |= MHD_USE_TLS;
    // The total limit is MaxClients stream viewers plus 64 other connections.
    std::vector<MHD_OptionItem> options = {
        {MHD_OPTION_LISTEN_SOCKET, ListenSocket_, nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(config.MaxClients + kOtherConnections),
         nullptr},
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<intptr_t>(perAddress), nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, kConnectionTimeoutSeconds, nullptr},
        // Request headers beyond this size are refused by the library.
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, 32 * 1024, nullptr},
        {MHD_OPTION_DIGEST_AUTH_RANDOM, static_cast<intptr_t>(DigestSeed_.size()),
         DigestSeed_.data()},
        {MHD_OPTION_NONCE_NC_SIZE, 1000, nullptr},
        {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&LogFromLibrary), this},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&NotifyConnection), this},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&NotifyCompleted), this},
    };
    if (Tls_) {
        // The PEM texts are members, so the pointers passed here stay valid while the daemon runs.
        options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, CertPem_.data()});
        options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, KeyPem_.data()});
    }
    options.push_back({MHD_OPTION_END, 0, nullptr});
    Daemon_ = MHD_start_daemon(flags, 0, nullptr, nullptr, &AccessHandler, this, MHD_OPTION_ARRAY,
                               options.data(), MHD_OPTION_END);
    if (!Daemon_) {
        // The socket is closed on failure so that a later Start can bind the port again.
        close(ListenSocket_);
        ListenSocket_ = -1;
        for (auto& camera : Cameras_) camera.reset();
        Watch_.reset();
        *error = Tls_ ? "the certificate or key was refused (give PEM files of one pair)"
                      : "the web server could not start";
        return false;
    }
    return true;
}

void TWebServer::Stop() {
    // Stop does nothing before a successful Start or after a Stop, so the destructor and Start can
    // both call it.
    if (!Daemon_) return;
    // Viewers waiting for a frame end their streams first.
    for (auto& camera : Cameras_)
        if (camera) camera->Stop();
    // Cameras, stream limits and the watch are reset only after the daemon has stopped, because
    // connection threads and callbacks use them until then.
    MHD_stop_daemon(Daemon_);
    Daemon_ = nullptr;
    if (ListenSocket_ >= 0) close(ListenSocket_);
    ListenSocket_ = -1;
    for (auto& camera : Cameras_) camera.reset();
    Streams_.reset();
    Watch_.reset();
}

void TWebServer::ConnectionOpened(MHD_Connection* connection) {
    // Each connection is known to TConnectionWatch by its socket descriptor; without one, nothing
    // is recorded.
    if (const int fd = ConnectionFd(connection); fd >= 0) Watch_->Opened(fd);
}

void TWebServer::ConnectionClosed(MHD_Connection* connection) {
    if (const int fd = ConnectionFd(connection); fd >= 0) Watch_->Closed(fd);
}

void TWebServer::RequestAnswered(MHD_Connection* connection) {
    if (const int fd = ConnectionFd(connection); fd >= 0) Watch_->Answered(fd);
}

bool TWebServer::Authorised(MHD_Connection* connection, const std::string& address, int* queued,
                            TConnectionWatch::TClock::time_point* loginEnd) {
    *loginEnd = TConnectionWatch::TClock::time_point::max();
    // With no user configured, every request is let in; only the Host check in HandleRequest
    // applies.
    if (Config_.User.empty()) return true;
    // A request without a login only learns that one is needed; one with a
    // login waits out the address's wait unchecked, answered at once: a
    // connection never sits out the wait in its slot.
    const auto throttled = [&] {
        const auto wait = Throttle_.DelayFor(address);
        if (wait.count() <= 0) return false;
        MHD_Response* response =
            TextResponse("Too many failed logins: try again later\n", "text/plain; charset=utf-8");
        MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER,
                                std::to_string((wait.count() + 999) / 1000).c_str());
        *queued = Queue(connection, MHD_HTTP_TOO_MANY_REQUESTS, response);
        return true;
    };
    bool offered = false;
    bool good = false;
    bool staleNonce = false;
    if (Tls_) {
        char* password = nullptr;
        char* user = MHD_basic_auth_get_username_password(connection, &password);
        offered = user != nullptr;
        // The throttle applies only when a user name was sent. Both strings from the library are
        // freed before the early return.
        if (offered && throttled()) {
            if (password) MHD_free(password);
            MHD_free(user);
            return false;
        }
        good = user && password && SameSecret(user, Config_.User) &&
               SameSecret(password, Config_.Password);
        if (password) MHD_free(password);
        if (user) MHD_free(user);
    } else {
        char* user = MHD_digest_auth_get_username(connection);
        offered = user != nullptr;
        if (user) MHD_free(user);
        if (offered && throttled()) return false;
        // Each (nonce, client nonce, count) is good once: a captured request
        // sent again is refused before its login is even looked at. The
        // library gives every client of the same second the same nonce; the
        // client's own nonce tells them apart.
        const char* header =
            MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION);
        const auto serverNonce = header ? DigestParameter(header, "nonce") : std::nullopt;
        const auto clientNonce = header ? DigestParameter(header, "cnonce") : std::nullopt;
        // The replay key joins the server nonce and the client nonce with a newline; without both,
        // the login counts as replayed.
        const auto nonce = serverNonce && clientNonce
                               ? std::optional(*serverNonce + "\n" + *clientNonce)
                               : std::nullopt;
        const auto count = header ? DigestParameter(header, "nc") : std::nullopt;
        char* end = nullptr;
        // nc is hexadecimal, so "0000000a" is 10. It counts only if it is non-empty and fully
        // parsed, so "0g" does not.
        const uint64_t nc = count ? std::strtoull(count->c_str(), &end, 16) : 0;
        const bool counted = count && !count->empty() && end && *end == '\0';
        const bool replayed = offered && (!nonce || !counted || Replay_->Used(*nonce, nc));
        if (offered && !replayed) {
            const int checked = MHD_digest_auth_check2(
                connection, kRealm, Config_.User.c_str(), Config_.Password.c_str(),
                static_cast<unsigned>(Config_.NonceLife.count()), MHD_DIGEST_ALG_MD5);
            // The login is good only if the library accepted the credentials and the nonce and
            // count pair is used here for the first time.
            good = checked == MHD_YES && Replay_->FirstUse(*nonce, nc);
            // A stale answer lets the browser retry with a new nonce without asking the user, and
            // stale cases are not counted as failed logins below.
            staleNonce = checked == MHD_INVALID_NONCE || (checked == MHD_YES && !good);
            // The nonce's expiry goes on to ServeStream as loginEnd for the connection watch.
            if (good) *loginEnd = Replay_->Expiry(*nonce);
        }
        if (replayed) {
            Log("replayed login from " + address + " refused");
            staleNonce = true;
        }
    }
    if (good) {
        Throttle_.Succeeded(address);
        return true;
    }
    // Only a login that was sent and was not stale counts as a failure; a request without one just
    // gets the challenge.
    if (offered && !staleNonce) {
        const int failures = Throttle_.Failed(address);
        Log("failed login from " + address + " (" + std::to_string(failures) + " in a row)");
    }
    MHD_Response* response = TextResponse("Login required\n", "text/plain; charset=utf-8");
    *queued = Tls_ ? MHD_queue_basic_auth_fail_response(connection, kRealm, response)
                   : MHD_queue_auth_fail_response2(
                         connection, kRealm, DigestSeed_.substr(0, 0).c_str(), response,
                         staleNonce ? MHD_YES : MHD_NO, MHD_DIGEST_ALG_MD5);
    MHD_destroy_response(response);
    return false;
}

int TWebServer::HandleRequest(MHD_Connection* connection, const char* url, const char* method) {
    const std::string verb = method ? method : "";
    const bool head = verb == MHD_HTTP_METHOD_HEAD;
    // Any other method is answered 405 before the Host and login checks.
    if (verb != MHD_HTTP_METHOD_GET && !head) {
        MHD_Response* response = TextResponse("Only GET and HEAD\n", "text/plain; charset=utf-8");
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
        return Queue(connection, MHD_HTTP_METHOD_NOT_ALLOWED, response);
    }
    // The request head is complete at this point, and the watch is told so.
    if (const int fd = ConnectionFd(connection); fd >= 0) Watch_->HeadRead(fd);
    // Without a login only names of this machine are answered: a page from
    // elsewhere whose name was pointed at 127.0.0.1 cannot read anything.
    if (Config_.User.empty()) {
        const char* host =
            MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST);
        if (host && !IsServedHost(host, Config_.Address))
            return QueueText(connection, MHD_HTTP_MISDIRECTED_REQUEST, "Unknown host name\n");
    }
    const std::string address = ClientAddress(connection);
    int queued = MHD_NO;
    TConnectionWatch::TClock::time_point loginEnd;
    if (!Authorised(connection, address, &queued, &loginEnd)) return queued;
    return Serve(connection, url ? url : "", head, address, loginEnd);
}

int TWebServer::Serve(MHD_Connection* connection, const std::string& route, bool head,
                      const std::string& address, TConnectionWatch::TClock::time_point loginEnd) {
    // Only these routes exist; nothing is ever looked up on disk.
    const auto cameraOf = [&](const char* query) {
        const char* value = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, query);
        if (!value) return Config_.FirstCamera;
        const std::string text = value;
        return text == "1" ? 1 : text == "2" ? 2 : 0;
    };
    const auto served = [&](int camera) {
        return camera >= Config_.FirstCamera && camera <= Config_.CameraCount;
    };
    // "/" with no action gives the page, and "/?action=snapshot&camera=2" gives camera 2's
    // picture. An unknown action or camera falls through to 404.
    if (route == "/") {
        const char* action =
            MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "action");
        if (!action)
            return Queue(connection, MHD_HTTP_OK,
                         TextResponse(WebPageHtml(Config_.FirstCamera, Config_.CameraCount),
                                      "text/html; charset=utf-8"));
        const int camera = cameraOf("camera");
        if (served(camera) && std::string(action) == "snapshot")
            return ServePicture(connection, camera);
        if (served(camera) && std::string(action) == "stream")
            return ServeStream(connection, camera, head, address, loginEnd);
    } else if (route == "/status.json") {
        std::vector<TWebCameraStatus> statuses;
        // status.json holds one entry per served camera, in camera order.
        for (int n = Config_.FirstCamera; n <= Config_.CameraCount; ++n)
            statuses.push_back(Camera(n).Status());
        return Queue(
            connection, MHD_HTTP_OK,
            TextResponse(StatusJson(statuses, Viewers(), Config_.FirstCamera), "application/json"));
    } else {
        // "/cam1.jpg" gives camera 1's picture and "/cam1.mjpg" its stream; numbers outside
        // FirstCamera..CameraCount get 404.
        for (int n = Config_.FirstCamera; n <= Config_.CameraCount; ++n) {
            const std::string stem = "/cam" + std::to_string(n);
            if (route == stem + ".jpg") return ServePicture(connection, n);
            if (route == stem + ".mjpg") return ServeStream(connection, n, head, address, loginEnd);
        }
    }
    return QueueText(connection, MHD_HTTP_NOT_FOUND, "Not found\n");
}

int TWebServer::ServePicture(MHD_Connection* connection, int camera) {
    const std::shared_ptr<const TWebPicture> picture = Camera(camera).Picture();
    if (!picture) return QueueText(connection, MHD_HTTP_SERVICE_UNAVAILABLE, "No picture yet\n");
    const char* ifNoneMatch =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_IF_NONE_MATCH);
    // A matching If-None-Match gets 304 with an empty body, but the same ETag and Last-Modified
    // headers.
    const bool unchanged = ifNoneMatch && MatchesETag(ifNoneMatch, picture->ETag);
    MHD_Response* response =
        unchanged ? MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT)
                  : MHD_create_response_from_buffer(picture->Bytes.size(),
                                                    const_cast<char*>(picture->Bytes.data()),
                                                    MHD_RESPMEM_MUST_COPY);
    Prepared(response);
    if (!unchanged)
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                                picture->ContentType.c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    MHD_add_response_header(response, MHD_HTTP_HEADER_ETAG, picture->ETag.c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_LAST_MODIFIED,
                            HttpDate(picture->Written).c_str());
    return Queue(connection, unchanged ? MHD_HTTP_NOT_MODIFIED : MHD_HTTP_OK, response);
}

namespace {
ssize_t ReadStream(void* stream, uint64_t, char* buffer, size_t size) {
    const size_t filled = static_cast<TWebStream*>(stream)->Read(buffer, size);
    // A Read of 0 ends the response; the library then calls FreeStream, which deletes the
    // TWebStream.
    return filled == 0 ? MHD_CONTENT_READER_END_OF_STREAM : static_cast<ssize_t>(filled);
}
void FreeStream(void* stream) {
    delete static_cast<TWebStream*>(stream);
}
}  // namespace

int TWebServer::ServeStream(MHD_Connection* connection, int camera, bool head,
                            const std::string& address,
                            TConnectionWatch::TClock::time_point loginEnd) {
    MHD_Response* response = nullptr;
    // A HEAD request gets headers only: it takes no stream slot and starts no stream.
    if (head) {
        response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    } else {
        // When the viewer limits refuse the address, the answer is 503 and no stream is made.
        if (!Streams_->TryAdmit(address)) {
            Log("stream refused to " + address + ": too many viewers");
            return QueueText(connection, MHD_HTTP_SERVICE_UNAVAILABLE, "Too many viewers\n");
        }
        // A small send buffer: a viewer that stops reading fills it at once
        // and is then dropped by the connection time-out.
        const int fd = ConnectionFd(connection);
        if (fd >= 0)
            setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kStreamSendBuffer, sizeof kStreamSendBuffer);
        TStreamClientLimit* limit = Streams_.get();
        // The release callback captures the limit pointer and its own copy of the address.
        // Streams_ stays alive long enough because Stop resets it only after the daemon has
        // stopped.
        auto* stream =
            new TWebStream(Camera(camera), [limit, address] { limit->Release(address); });
        if (fd >= 0) Watch_->StreamStarted(fd, loginEnd, stream->PartSize());
        // MHD_SIZE_UNKNOWN leaves the length open, so the body runs until ReadStream ends it. The
        // library asks for up to 64 KB per call.
        response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 64 * 1024, &ReadStream,
                                                     stream, &FreeStream);
    }
    Prepared(response);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, TWebStream::kContentType);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    // nginx and other proxies pass the stream on as it comes.
    MHD_add_response_header(response, "X-Accel-Buffering", "no");
    // HEAD and GET carry the same headers, so a HEAD shows what the stream would carry.
    return Queue(connection, MHD_HTTP_OK, response);
}
