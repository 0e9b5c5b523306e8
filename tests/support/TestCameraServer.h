#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>

// A network camera on the loopback, run by tests/support/test_camera_server.py
// (see there for the modes). Started on a free port, ended by the destructor.
class TTestCameraServer {
  public:
    TTestCameraServer(const std::string& mode, const std::string& picturePath = {},
                      const std::string& credentials = {}) {
        Process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Process_.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(FOTELLO_TEST_DATA "/../support/test_camera_server.py"),
                        QString::fromStdString(mode), QString::fromStdString(picturePath),
                        QString::fromStdString(credentials)});
        if (!Process_.waitForStarted(30000)) return;
        while (!Process_.canReadLine() && Process_.state() == QProcess::Running)
            Process_.waitForReadyRead(1000);
        Port_ = Process_.readLine().trimmed().toInt();
    }
    ~TTestCameraServer() { Stop(); }

    void Stop() {
        if (Process_.state() == QProcess::NotRunning) return;
        Process_.kill();
        Process_.waitForFinished(30000);
    }

    int Port() const { return Port_; }
    std::string Uri(const std::string& path = "/video") const {
        return "http://127.0.0.1:" + std::to_string(Port_) + path;
    }

  private:
    QProcess Process_;
    int Port_ = 0;
};
