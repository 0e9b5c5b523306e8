#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>

// A server for the tests, run by a Python script of tests/support: it
// listens on 127.0.0.1, prints its port on the first line, and ends when
// the destructor (or Stop) kills it.
class TTestServerProcess {
  public:
    TTestServerProcess(const char* script, const QStringList& arguments) {
        Process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Process_.start(QStringLiteral("/usr/bin/python3"),
                       QStringList{QStringLiteral(FOTELLO_TEST_DATA "/../support/") +
                                   QString::fromLatin1(script)} +
                           arguments);
        if (!Process_.waitForStarted(30000)) return;
        while (!Process_.canReadLine() && Process_.state() == QProcess::Running)
            Process_.waitForReadyRead(1000);
        Port_ = Process_.readLine().trimmed().toInt();
    }
    ~TTestServerProcess() { Stop(); }
    TTestServerProcess(const TTestServerProcess&) = delete;
    TTestServerProcess& operator=(const TTestServerProcess&) = delete;

    // The server dies as a crashed camera would.
    void Stop() {
        if (Process_.state() == QProcess::NotRunning) return;
        Process_.kill();
        Process_.waitForFinished(30000);
    }

    int Port() const { return Port_; }

  private:
    QProcess Process_;
    int Port_ = 0;
};

// An HTTP camera (test_camera_server.py; see there for the modes).
class TTestCameraServer : public TTestServerProcess {
  public:
    TTestCameraServer(const std::string& mode, const std::string& picturePath = {},
                      const std::string& credentials = {})
        : TTestServerProcess("test_camera_server.py",
                             {QString::fromStdString(mode), QString::fromStdString(picturePath),
                              QString::fromStdString(credentials)}) {}

    std::string Uri(const std::string& path = "/video") const {
        return "http://127.0.0.1:" + std::to_string(Port()) + path;
    }
};

// An RTSP camera (test_rtsp_server.py) with the streams /h264 and /mjpeg;
// `port` 0 takes a free one.
class TTestRtspServer : public TTestServerProcess {
  public:
    explicit TTestRtspServer(int port = 0)
        : TTestServerProcess("test_rtsp_server.py", {QString::number(port)}) {}

    std::string Uri(const std::string& path) const {
        return "rtsp://127.0.0.1:" + std::to_string(Port()) + path;
    }
};
