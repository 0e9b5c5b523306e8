#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <string>

// A request written by hand on a connection of its own, for what curl
// cannot send: a chosen Host, a Digest login sent twice, a stream that
// stops being read.
namespace rawhttp {

inline int Connect(int port, int receiveBuffer = 0) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline bool SendAll(int fd, const std::string& text) {
    return send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// Reads until the head of the answer is whole (or `seconds` pass); the
// head, and in `body` what came after it so far.
inline std::string ReadHead(int fd, std::string* body = nullptr, int seconds = 10) {
    std::string got;
    char buffer[4096];
    while (got.find("\r\n\r\n") == std::string::npos) {
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, seconds * 1000) <= 0) break;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    const size_t end = got.find("\r\n\r\n");
    if (body) *body = end == std::string::npos ? std::string() : got.substr(end + 4);
    return end == std::string::npos ? got : got.substr(0, end + 4);
}

inline int StatusOf(const std::string& head) {
    return head.size() > 12 && head.rfind("HTTP/1.", 0) == 0 ? std::atoi(head.c_str() + 9) : 0;
}

// Whether the server ended the connection within `seconds` (what it sent
// before is read and dropped).
inline bool ClosedByServer(int fd, int seconds) {
    char buffer[65536];
    for (int i = 0; i < seconds * 10; ++i) {
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, 100) > 0) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return true;
        }
    }
    return false;
}

// One whole exchange on a new connection: the answer's head.
inline std::string Exchange(int port, const std::string& request, std::string* body = nullptr) {
    const int fd = Connect(port);
    if (fd < 0) return {};
    SendAll(fd, request);
    const std::string head = ReadHead(fd, body);
    close(fd);
    return head;
}

inline std::string Md5(const std::string& text) {
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

// A parameter of a WWW-Authenticate: Digest header: nonce="..." -> ...
inline std::string Challenge(const std::string& head, const std::string& name) {
    const size_t at = head.find(name + "=\"");
    if (at == std::string::npos) return {};
    const size_t start = at + name.size() + 2;
    return head.substr(start, head.find('"', start) - start);
}

// The Authorization header a Digest client sends for GET `uri` with nonce
// count `nc`.
inline std::string DigestAuthorization(const std::string& user, const std::string& password,
                                       const std::string& realm, const std::string& nonce,
                                       const std::string& opaque, const std::string& uri, int nc) {
    char count[16];
    std::snprintf(count, sizeof count, "%08x", nc);
    const std::string cnonce = "0a4f113b";
    const std::string ha1 = Md5(user + ":" + realm + ":" + password);
    const std::string ha2 = Md5("GET:" + uri);
    const std::string response =
        Md5(ha1 + ":" + nonce + ":" + count + ":" + cnonce + ":auth:" + ha2);
    return "Authorization: Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" +
           nonce + "\", uri=\"" + uri + "\", algorithm=MD5, qop=auth, nc=" + count + ", cnonce=\"" +
           cnonce + "\", response=\"" + response + "\", opaque=\"" + opaque + "\"\r\n";
}

inline std::string Get(const std::string& path, const std::string& headers = {}) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers +
           "\r\n";
}

}  // namespace rawhttp
