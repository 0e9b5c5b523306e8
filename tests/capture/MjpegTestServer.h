/*
 * Serves one JPEG, encoded once in the constructor at quality 95, as an endless MJPEG stream to
 * loopback clients. Start binds a non-blocking listener, reads back the port it got and starts one
 * thread running Serve. That thread alone accepts clients and writes parts to them until Stop
 * clears Running_ and joins it. Clients_ is touched only by that thread while it runs and by Stop
 * after the join. Call Start before Port.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

// A network camera on the loopback: serves an MJPEG stream over HTTP
// (multipart/x-mixed-replace), 20 pictures a second, to every client.
class TMjpegTestServer {
  public:
    explicit TMjpegTestServer(const QImage& picture) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPG", 95);
        // Every part sent later repeats these same bytes.
        Jpeg_ = buffer.data().toStdString();
    }
    ~TMjpegTestServer() { Stop(); }

    // Listens on `port` (0: any free port); false when it cannot.
    bool Start(int port = 0) {
        Listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        const int yes = 1;
        // SO_REUSEADDR lets a fixed port be bound again right after an earlier server on it
        // stopped.
        setsockopt(Listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        socklen_t length = sizeof address;
        // With port 0 the kernel picks a free port, and getsockname writes it back into address so
        // Port_ holds the real one.
        if (bind(Listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(Listener_, 8) != 0 ||
            getsockname(Listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            close(Listener_);
            return false;
        }
        Port_ = ntohs(address.sin_port);
        // Running_ is set before the thread starts, so Serve's loop does not end on its first
        // check.
        Running_ = true;
        Thread_ = std::thread([this] { Serve(); });
        return true;
    }

    // The camera goes away: connections drop, new ones are refused.
    void Stop() {
        // Later calls after the first do nothing, and so do calls after a failed Start.
        if (!Running_) return;
        Running_ = false;
        // Joining first means the serving thread no longer uses Clients_ when they are closed
        // below.
        Thread_.join();
        for (int client : Clients_) close(client);
        Clients_.clear();
        close(Listener_);
    }

    int Port() const { return Port_; }

  private:
    void Serve() {
        while (Running_) {
            pollfd waiting{Listener_, POLLIN, 0};
            // The 50 ms poll paces the loop: with no new connection each pass waits about that
            // long before sending the next picture.
            if (poll(&waiting, 1, 50) > 0) Accept();
            const std::string part = "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                     std::to_string(Jpeg_.size()) + "\r\n\r\n" + Jpeg_ + "\r\n";
            for (auto it = Clients_.begin(); it != Clients_.end();) {
                // A failed send drops that client; MSG_NOSIGNAL makes a closed peer an error
                // return instead of a signal, and erase returns the next element so the loop goes
                // on.
                if (send(*it, part.data(), part.size(), MSG_NOSIGNAL) < 0) {
                    close(*it);
                    it = Clients_.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }

    void Accept() {
        const int client = accept(Listener_, nullptr, nullptr);
        if (client < 0) return;
        // Reads the request (it fits in one read on the loopback), then answers.
        pollfd request{client, POLLIN, 0};
        char ignored[4096];
        // The request is read only to clear it; its content is not checked, and after up to one
        // second the answer goes out anyway.
        if (poll(&request, 1, 1000) > 0) (void)recv(client, ignored, sizeof ignored, 0);
        const std::string header =
            "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=frame\r\n\r\n";
        // The HTTP/1.0 answer has no length: the body is the multipart stream until the connection
        // closes.
        send(client, header.data(), header.size(), MSG_NOSIGNAL);
        Clients_.push_back(client);
    }

    std::string Jpeg_;
    int Listener_ = -1;
    int Port_ = 0;
    std::atomic<bool> Running_{false};
    std::thread Thread_;
    std::vector<int> Clients_;
};
