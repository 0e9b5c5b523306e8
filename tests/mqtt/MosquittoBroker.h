#pragma once

#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "RunTool.h"
#include "TestServers.h"

// Debian's mosquitto on 127.0.0.1, in a folder of its own: a plain listener
// and a TLS listener (a test-made authority signs its certificate), both
// asking for the user "camera" with the password "pass word". Started and
// stopped (or killed) by the test; it restarts on the same ports.
class TMosquittoBroker {
  public:
    static constexpr const char* kUser = "camera";
    static constexpr const char* kPassword = "pass word";

    TMosquittoBroker() {
        using testservers::Run;
        Port_ = testservers::FreePort();
        TlsPort_ = testservers::FreePort();
        while (TlsPort_ == Port_) TlsPort_ = testservers::FreePort();
        const std::string f = Folder_.Path();
        Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=FotelloTestCA -keyout " +
            f + "ca.key -out " + f + "ca.crt >/dev/null 2>&1");
        Run("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " + f +
            "server.key -out " + f + "server.csr >/dev/null 2>&1");
        std::ofstream(f + "san") << "subjectAltName=IP:127.0.0.1\n";
        Run("openssl x509 -req -in " + f + "server.csr -CA " + f + "ca.crt -CAkey " + f +
            "ca.key -CAcreateserial -days 2 -extfile " + f + "san -out " + f +
            "server.crt >/dev/null 2>&1");
        // An authority that signed nothing of this broker's.
        Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=Stranger -keyout " + f +
            "other.key -out " + f + "other-ca.crt >/dev/null 2>&1");
        std::ofstream(f + "passwords").close();
        chmod((f + "passwords").c_str(), 0600);
        Run("mosquitto_passwd -b " + f + "passwords " + kUser + " '" + kPassword + "'");
        const passwd* me = getpwuid(geteuid());
        std::ofstream(f + "mosquitto.conf")
            << "per_listener_settings false\nallow_anonymous false\npassword_file " << f
            << "passwords\npersistence false\nuser " << (me ? me->pw_name : "root") << "\nlistener "
            << Port_ << " 127.0.0.1\nlistener " << TlsPort_ << " 127.0.0.1\ncafile " << f
            << "ca.crt\ncertfile " << f << "server.crt\nkeyfile " << f << "server.key\n";
    }

    // Another login, as a settings file may name one; before Start().
    void AddUser(const std::string& user, const std::string& password) {
        testservers::Run("mosquitto_passwd -b " + Folder_.Path("passwords") + " '" + user + "' '" +
                         password + "'");
    }

    // A line of the broker's configuration (max_packet_size 200000); before Start().
    void AddConfig(const std::string& line) {
        std::ofstream(Folder_.Path("mosquitto.conf"), std::ios::app) << line << "\n";
    }

    void Start() {
        Process_.Start({"/usr/sbin/mosquitto", "-c", Folder_.Path("mosquitto.conf")},
                       Folder_.Path("mosquitto.log"), false);
        testservers::WaitUntilAccepting(Port_, "mosquitto");
        testservers::WaitUntilAccepting(TlsPort_, "mosquitto");
    }
    void Stop() { Process_.Stop(); }
    void Kill() { Process_.Kill(); }

    int Port() const { return Port_; }
    int TlsPort() const { return TlsPort_; }
    std::string Url() const { return "mqtt://127.0.0.1:" + std::to_string(Port_); }
    std::string TlsUrl() const { return "mqtts://127.0.0.1:" + std::to_string(TlsPort_); }
    std::string CaFile() const { return Folder_.Path("ca.crt"); }
    std::string StrangerCaFile() const { return Folder_.Path("other-ca.crt"); }
    std::string Log() const { return testservers::ReadText(Folder_.Path("mosquitto.log")); }

  private:
    TTempFolder Folder_;
    testservers::TChildProcess Process_;
    int Port_ = 0;
    int TlsPort_ = 0;
};
