// Who gets in: Digest logins without a certificate, Basic over TLS with
// one, wrong passwords slowed and logged without the password, and the
// server refusing to start where it would let anyone in.
#include <gtest/gtest.h>

#include "ServedSnap.h"

namespace {

constexpr const char* kUser = "viewer";
constexpr const char* kPassword = "s3cret pass";

class WebLogin : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_TOOL("curl"); }
    std::string LoginSection(const TTempFolder& folder) {
        return std::string("WebUser=") + kUser +
               "\nWebSecretFile=" + WriteSecretFile(folder, "web.secret", kPassword) + "\n";
    }
    TTempFolder Folder;
};

TEST_F(WebLogin, DigestWithoutCertificate) {
    TServedSnap snap(LoginSection(Folder));
    ASSERT_TRUE(snap.WaitUntilServing());
    struct TCase {
        std::string Options;
        int Status;
    };
    const std::string right = std::string("--digest -u '") + kUser + ":" + kPassword + "'";
    const TCase cases[] = {
        {"", 401},
        {right, 200},
        {std::string("--digest -u '") + kUser + ":wrong'", 401},
        {std::string("--digest -u 'other:") + kPassword + "'", 401},
        // Basic would send the password in the clear: not accepted without TLS.
        {std::string("--basic -u '") + kUser + ":" + kPassword + "'", 401},
    };
    for (const char* path : {"/cam1.jpg", "/status.json", "/", "/nothing"}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Options + " " + path);
            const TCurlAnswer answer = Curl(c.Options, snap.Url(path), Folder);
            const bool missing = c.Status == 200 && std::string(path) == "/nothing";
            EXPECT_EQ(answer.Status, missing ? 404 : c.Status);
            if (answer.Status == 401) {
                EXPECT_EQ(HeaderValue(answer.Headers, "WWW-Authenticate").rfind("Digest ", 0), 0u);
            }
        }
    }
    const std::string log = snap.Text();
    EXPECT_NE(log.find("web server: failed login from 127.0.0.1"), std::string::npos) << log;
    EXPECT_EQ(log.find(kPassword), std::string::npos);
    EXPECT_EQ(log.find("wrong"), std::string::npos);
}

TEST_F(WebLogin, BasicOverTls) {
    testservers::MakeCertificate(Folder);
    TServedSnap snap(LoginSection(Folder) + "WebCert=" + Folder.Path("server.crt") +
                     "\nWebKey=" + Folder.Path("server.key") + "\n");
    ASSERT_TRUE(snap.WaitUntilServing());
    const std::string url = "https://127.0.0.1:" + std::to_string(snap.Port()) + "/cam1.jpg";
    const std::string ca = "--cacert " + Folder.Path("server.crt") + " ";
    EXPECT_EQ(Curl(ca, url, Folder).Status, 401);
    EXPECT_EQ(HeaderValue(Curl(ca, url, Folder).Headers, "WWW-Authenticate"), "Basic realm=\"Fotello\"");
    const TCurlAnswer good = Curl(ca + "-u '" + kUser + ":" + kPassword + "'", url, Folder);
    EXPECT_EQ(good.Status, 200);
    EXPECT_EQ(HeaderValue(good.Headers, "Content-Type"), "image/jpeg");
    EXPECT_EQ(Curl(ca + "-u '" + kUser + ":" + kPassword + "x'", url, Folder).Status, 401);
    EXPECT_EQ(Curl(ca + "-u '" + kUser + ":s3cret'", url, Folder).Status, 401);
    // Plain HTTP on the TLS port gets nothing.
    EXPECT_NE(Curl("-u '" + std::string(kUser) + ":" + kPassword + "'", snap.Url("/cam1.jpg"), Folder).Status, 200);
    EXPECT_NE(snap.Text().find("Serving on https://127.0.0.1:"), std::string::npos);
}

TEST_F(WebLogin, RepeatedFailuresAreSlowed) {
    TServedSnap snap(LoginSection(Folder));
    ASSERT_TRUE(snap.WaitUntilServing());
    const std::string wrong = std::string("--digest -u '") + kUser + ":wrong'";
    for (int i = 0; i < 4; ++i) Curl(wrong, snap.Url("/status.json"), Folder);
    // After four failures an attempt waits at least a second before it is checked.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Curl(wrong, snap.Url("/status.json"), Folder).Status, 401);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(snap.WaitForText("(5 in a row)")) << snap.Text();
}

TEST_F(WebLogin, RefusesToServeWhereItWouldLetAnyoneIn) {
    const std::string open = WriteSecretFile(Folder, "open.secret", kPassword, 0644);
    struct TCase {
        std::string Name;
        std::string WebSection;
        std::vector<std::string> Arguments;
        std::string Reason;
    };
    const TCase cases[] = {
        {"all addresses without a login", "", {"--serve", "0.0.0.0:%PORT%"},
         "listening on 0.0.0.0 lets other machines in: set a user and a password first"},
        {"settings' address without a login", "WebOn=1\nWebAddress=0.0.0.0\nWebPort=%PORT%\n", {},
         "listening on 0.0.0.0 lets other machines in"},
        {"a user without a password file", "WebUser=viewer\n", {"--serve", "0.0.0.0:%PORT%"},
         "the user \"viewer\" needs its password in a file named by WebSecretFile"},
        {"a password file others may read", "WebUser=viewer\nWebSecretFile=" + open + "\n",
         {"--serve", "0.0.0.0:%PORT%"}, "WebSecretFile"},
        {"a certificate without its key", "WebCert=" + open + "\n", {"--serve", "%PORT%"},
         "a certificate file needs its key file"},
        {"an unreadable certificate", "WebCert=" + Folder.Path("missing.crt") + "\nWebKey=" + open + "\n",
         {"--serve", "%PORT%"}, "certificate \"" + Folder.Path("missing.crt") + "\" cannot be read"},
        {"an address of another machine", "", {"--serve", "192.0.2.1:%PORT%"}, "192.0.2.1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int port = testservers::FreePort();
        const auto withPort = [&](std::string text) {
            const size_t at = text.find("%PORT%");
            return at == std::string::npos ? text : text.replace(at, 6, std::to_string(port));
        };
        std::vector<std::string> arguments;
        for (const std::string& a : c.Arguments) arguments.push_back(withPort(a));
        TServedSnap snap(withPort(c.WebSection), arguments, 1, "testsrc:640x480", !arguments.empty());
        EXPECT_EQ(snap.WaitForExit(), 7);
        EXPECT_NE(snap.Text().find("fotello-snap: web server: "), std::string::npos);
        EXPECT_NE(snap.Text().find(c.Reason), std::string::npos) << snap.Text();
        EXPECT_NE(snap.Text().find("not serving"), std::string::npos) << snap.Text();
        EXPECT_FALSE(testservers::Accepts(port));
        EXPECT_EQ(snap.Text().find(kPassword), std::string::npos);
    }
}

TEST_F(WebLogin, PortInUseIsNamed) {
    TServedSnap first;
    ASSERT_TRUE(first.WaitUntilServing());
    TServedSnap second({}, {"--serve", std::to_string(first.Port())});
    EXPECT_EQ(second.WaitForExit(), 7);
    EXPECT_NE(second.Text().find("port " + std::to_string(first.Port()) +
                                 " on 127.0.0.1 is in use by another program"),
              std::string::npos)
        << second.Text();
}

}  // namespace
