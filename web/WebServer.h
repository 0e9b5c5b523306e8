#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "ConnectionWatch.h"
#include "DigestReplay.h"
#include "LoginThrottle.h"
#include "StreamClientLimit.h"
#include "WebCamera.h"

struct MHD_Daemon;
struct MHD_Connection;

struct TWebServerConfig {
    std::string Address = "127.0.0.1";
    int Port = 8080;  // 0: any free port (see TWebServer::Port)
    int Fps = 10;
    std::string User;
    std::string Password;
    std::string CertFile;  // with KeyFile: HTTPS and Basic logins; else Digest
    std::string KeyFile;
    int MaxClients = 20;  // live streams at once
    int FirstCamera = 1;  // cameras FirstCamera..CameraCount are served
    int CameraCount = 1;
    // How long a Digest nonce is accepted; a stream opened with it ends then.
    std::chrono::seconds NonceLife{300};
    // Told of failed logins and refused streams (never with a password).
    std::function<void(const std::string&)> Log;
};

// The built-in web server: fixed routes only, GET and HEAD only, its
// connections on libmicrohttpd's threads (one per connection, so a viewer
// waiting for its next frame holds nobody else up). Connections that hold a
// slot without using it are ended (see TConnectionWatch).
class TWebServer {
  public:
    TWebServer();
    ~TWebServer();
    TWebServer(const TWebServer&) = delete;
    TWebServer& operator=(const TWebServer&) = delete;

    // False with the reason in `error` (the port is in use, no permission,
    // the certificate unreadable, no password beyond 127.0.0.1).
    bool Start(const TWebServerConfig& config, std::string* error);
    void Stop();
    bool Running() const { return Daemon_ != nullptr; }
    int Port() const { return Port_; }
    // "http://127.0.0.1:8080/"
    std::string Url() const;
    int Viewers() const { return Streams_ ? Streams_->Count() : 0; }

    // Camera 1 or 2; valid while running.
    TWebCamera& Camera(int number) { return *Cameras_[number == 2 ? 1 : 0]; }

    // libmicrohttpd's entry points.
    int HandleRequest(MHD_Connection* connection, const char* url, const char* method);
    void ConnectionOpened(MHD_Connection* connection);
    void ConnectionClosed(MHD_Connection* connection);
    void RequestAnswered(MHD_Connection* connection);

  private:
    // True when the request may go on; `loginEnd` is when its login stops
    // being valid (a Digest nonce's end).
    bool Authorised(MHD_Connection* connection, const std::string& address, int* queued,
                    TConnectionWatch::TClock::time_point* loginEnd);
    int Serve(MHD_Connection* connection, const std::string& route, bool head,
              const std::string& address, TConnectionWatch::TClock::time_point loginEnd);
    int ServePicture(MHD_Connection* connection, int camera);
    int ServeStream(MHD_Connection* connection, int camera, bool head, const std::string& address,
                    TConnectionWatch::TClock::time_point loginEnd);
    void Log(const std::string& message) const;

    TWebServerConfig Config_;
    MHD_Daemon* Daemon_ = nullptr;
    int ListenSocket_ = -1;
    int Port_ = 0;
    bool Tls_ = false;
    std::string CertPem_;
    std::string KeyPem_;
    std::string DigestSeed_;
    std::array<std::unique_ptr<TWebCamera>, 2> Cameras_;
    std::unique_ptr<TStreamClientLimit> Streams_;
    TLoginThrottle Throttle_;
    std::unique_ptr<TDigestReplay> Replay_;
    std::unique_ptr<TConnectionWatch> Watch_;
};
