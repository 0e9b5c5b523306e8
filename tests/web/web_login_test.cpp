// Who gets in: Digest logins without a certificate, Basic over TLS with
// one, wrong passwords slowed and logged without the password, and the
// server refusing to start where it would let anyone in.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <map>
#include <mutex>

#include "RawHttp.h"
#include "ServedSnap.h"

namespace {

// The one user the login tests configure; only this name with kPassword is expected to get in.
constexpr const char* kUser = "viewer";
// The password holds a space, so every curl option quotes it in single quotes; several tests check
// that it never shows up in the server's log.
constexpr const char* kPassword = "s3cret pass";

// Each test gets its own temporary folder, which holds the secret file, any certificate, and the
// header and body files that Curl overwrites on each call.
class WebLogin : public ::testing::Test {
  protected:
    void SetUp() override { REQUIRE_TOOL("curl"); }
    // The [Web] lines that turn logins on: WebUser names kUser, and WebSecretFile names the file
    // WriteSecretFile writes with kPassword in it.
    std::string LoginSection(const TTempFolder& folder) {
        return std::string("WebUser=") + kUser +
               "\nWebSecretFile=" + WriteSecretFile(folder, "web.secret", kPassword) + "\n";
    }
    TTempFolder Folder;
};

// Without TLS only Digest may succeed: no login, a wrong password, a wrong user and a right Basic
// login are all refused on every path.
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
    // Each case from an address of its own: a failed login makes its
    // address wait, which the next case would meet.
    int source = 10;
    // /nothing is included so that a right login on a missing page gives 404 while every wrong one
    // still gives 401, meaning the login is judged before the page is looked up.
    for (const char* path : {"/cam1.jpg", "/status.json", "/", "/nothing"}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Options + " " + path);
            const std::string from = "--interface 127.0.0." + std::to_string(source++) + " ";
            const TCurlAnswer answer = Curl(from + c.Options, snap.Url(path), Folder);
            // Only the right login on /nothing changes its expected status, from 200 to 404.
            const bool missing = c.Status == 200 && std::string(path) == "/nothing";
            EXPECT_EQ(answer.Status, missing ? 404 : c.Status) << answer.Headers;
            if (answer.Status == 401) {
                // Every refusal here must offer Digest, since Basic is not accepted without TLS.
                EXPECT_EQ(HeaderValue(answer.Headers, "WWW-Authenticate").rfind("Digest ", 0), 0u);
            }
        }
    }
    const std::string log = snap.Text();
    EXPECT_NE(log.find("web server: failed login from 127.0.0.12 (1 in a row)"), std::string::npos)
        << log;
    EXPECT_EQ(log.find(kPassword), std::string::npos);
    // The wrong password "wrong" must not be logged either.
    EXPECT_EQ(log.find("wrong"), std::string::npos);
}

// With WebCert and WebKey set, the server speaks TLS and asks for Basic instead of Digest.
TEST_F(WebLogin, BasicOverTls) {
    testservers::MakeCertificate(Folder);
    TServedSnap snap(LoginSection(Folder) + "WebCert=" + Folder.Path("server.crt") +
                     "\nWebKey=" + Folder.Path("server.key") + "\n");
    ASSERT_TRUE(snap.WaitUntilServing());
    const std::string url = "https://127.0.0.1:" + std::to_string(snap.Port()) + "/cam1.jpg";
    const std::string ca = "--cacert " + Folder.Path("server.crt") + " ";
    EXPECT_EQ(Curl(ca, url, Folder).Status, 401);
    EXPECT_EQ(HeaderValue(Curl(ca, url, Folder).Headers, "WWW-Authenticate"),
              "Basic realm=\"Fotello\"");
    // curl's -u without --digest sends Basic, which is what this server asks for.
    const TCurlAnswer good = Curl(ca + "-u '" + kUser + ":" + kPassword + "'", url, Folder);
    EXPECT_EQ(good.Status, 200);
    EXPECT_EQ(HeaderValue(good.Headers, "Content-Type"), "image/jpeg");
    EXPECT_EQ(Curl(ca + "-u '" + kUser + ":" + kPassword + "x'", url, Folder).Status, 401);
    // From another address: the failure before makes 127.0.0.1 wait.
    EXPECT_EQ(Curl(ca + "--interface 127.0.0.2 -u '" + kUser + ":s3cret'", url, Folder).Status,
              401);
    // Plain HTTP on the TLS port gets nothing.
    EXPECT_NE(
        Curl("-u '" + std::string(kUser) + ":" + kPassword + "'", snap.Url("/cam1.jpg"), Folder)
            .Status,
        200);
    EXPECT_NE(snap.Text().find("Serving on https://127.0.0.1:"), std::string::npos);
}

// The nonce and opaque of a fresh Digest challenge from the server for `path`.
std::pair<std::string, std::string> FreshChallenge(int port,
                                                   const std::string& path = "/status.json") {
    // An unauthenticated GET returns a 401 whose WWW-Authenticate carries the challenge; if it is
    // missing, both values come back empty and the caller's nonce check fails.
    const std::string head = rawhttp::Exchange(port, rawhttp::Get(path));
    return {rawhttp::Challenge(head, "nonce"), rawhttp::Challenge(head, "opaque")};
}

TEST_F(WebLogin, FailedLoginsMakeTheAddressWaitWhateverItsConnections) {
    TServedSnap snap(LoginSection(Folder));
    ASSERT_TRUE(snap.WaitUntilServing());
    const auto [nonce, opaque] = FreshChallenge(snap.Port());
    ASSERT_FALSE(nonce.empty());
    // The nonce count is shared by all threads and raised atomically per attempt, so no two
    // attempts reuse one; refusals come from the wrong password or the waiting address, never from
    // a replay.
    std::atomic<int> count{0};
    const auto attempt = [&](const char* password) {
        const std::string head = rawhttp::Exchange(
            snap.Port(), rawhttp::Get("/status.json", rawhttp::DigestAuthorization(
                                                          kUser, password, "Fotello", nonce, opaque,
                                                          "/status.json", ++count)));
        return head;
    };
    // The first wrong guess is checked at once and starts the address's waits.
    EXPECT_EQ(rawhttp::StatusOf(attempt("wrong")), 401);
    // Sixteen connections guessing side by side for three seconds: after
    // waits of 0.25, 0.5, 1 and 2 seconds at most four more guesses are
    // checked; every other attempt is answered at once with 429.
    std::atomic<int> checked{0};
    std::atomic<int> refused{0};
    std::atomic<int> other{0};
    std::string retryAfter;
    std::mutex retryMutex;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::vector<std::thread> guessers;
    for (int i = 0; i < 16; ++i)
        guessers.emplace_back([&] {
            while (std::chrono::steady_clock::now() < end) {
                const std::string head = attempt("wrong");
                const int status = rawhttp::StatusOf(head);
                (status == 401 ? checked : status == 429 ? refused : other)++;
                // Only the last Retry-After seen is kept; the mutex is needed because all 16
                // threads may write the string.
                if (status == 429) {
                    std::lock_guard lock(retryMutex);
                    retryAfter = HeaderValue(head, "Retry-After");
                }
            }
        });
    for (std::thread& guesser : guessers) guesser.join();
    EXPECT_LE(checked.load(), 4);
    // With 16 threads guessing for three seconds, far more than 16 attempts should meet a waiting
    // address and get 429.
    EXPECT_GT(refused.load(), 16);
    EXPECT_EQ(other.load(), 0);
    EXPECT_GE(std::atoi(retryAfter.c_str()), 1);
    EXPECT_TRUE(snap.WaitForText("(2 in a row)")) << snap.Text();
    // One initial guess plus at most four checked ones is five failures, so a sixth in a row must
    // never be logged.
    EXPECT_EQ(snap.Text().find("(6 in a row)"), std::string::npos) << snap.Text();
}

TEST_F(WebLogin, ACapturedDigestLoginCannotBeSentAgain) {
    TServedSnap snap(LoginSection(Folder));
    ASSERT_TRUE(snap.WaitUntilServing());
    // The server's nonce belongs to the path it was given for.
    std::map<std::string, std::pair<std::string, std::string>> challenges;
    // Challenges are cached per path, so every count sent for one path uses that path's single
    // nonce.
    const auto send = [&](const std::string& path, int nc) {
        if (!challenges.contains(path)) challenges[path] = FreshChallenge(snap.Port(), path);
        const auto& [nonce, opaque] = challenges[path];
        return rawhttp::StatusOf(rawhttp::Exchange(
            snap.Port(),
            rawhttp::Get(path, rawhttp::DigestAuthorization(kUser, kPassword, "Fotello", nonce,
                                                            opaque, path, nc))));
    };
    struct TCase {
        int Nc;
        int Status;
    };
    // Counts 1..5 once each; each of them again is refused, in any order.
    const TCase cases[] = {{1, 200}, {1, 401}, {2, 200}, {1, 401}, {3, 200}, {4, 200}, {5, 200},
                           {2, 401}, {3, 401}, {4, 401}, {5, 401}, {7, 200}, {6, 200}, {6, 401}};
    // Counts 7 then 6 both succeed, so counts need not rise in order, but each may succeed only
    // once.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Nc);
        EXPECT_EQ(send("/status.json", c.Nc), c.Status);
    }
    // A replayed stream request gets no stream.
    EXPECT_EQ(send("/cam1.mjpg", 8), 200);
    EXPECT_EQ(send("/cam1.mjpg", 8), 401);
    EXPECT_TRUE(snap.WaitForText("replayed login from 127.0.0.1 refused")) << snap.Text();
    EXPECT_EQ(snap.Text().find(kPassword), std::string::npos);
}

// Each case must end with exit code 7, log why it does not serve, and leave its port closed.
TEST_F(WebLogin, RefusesToServeWhereItWouldLetAnyoneIn) {
    // Mode 0644 lets others read the password file, which is one of the refused cases.
    const std::string open = WriteSecretFile(Folder, "open.secret", kPassword, 0644);
    const std::string fifo = Folder.Path("fifo.crt");
    // A FIFO would block a reader that opens it, so the certificate file must be refused as not a
    // regular file.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string large = Folder.Path("large.crt");
    // 2 MiB of data is past the 1024 KB limit that the expected message names.
    WriteBytes(large, std::string(2 * 1024 * 1024, 'A'));
    struct TCase {
        std::string Name;
        std::string WebSection;
        std::vector<std::string> Arguments;
        std::string Reason;
    };
    const TCase cases[] = {
        {"all addresses without a login",
         "",
         {"--serve", "0.0.0.0:%PORT%"},
         "listening on 0.0.0.0 lets other machines in: set a user and a password first"},
        {"settings' address without a login",
         "WebOn=1\nWebAddress=0.0.0.0\nWebPort=%PORT%\n",
         {},
         "listening on 0.0.0.0 lets other machines in"},
        {"a user without a password file",
         "WebUser=viewer\n",
         {"--serve", "0.0.0.0:%PORT%"},
         "the user \"viewer\" needs its password in a file named by WebSecretFile"},
        {"a password file others may read",
         "WebUser=viewer\nWebSecretFile=" + open + "\n",
         {"--serve", "0.0.0.0:%PORT%"},
         "WebSecretFile"},
        {"a certificate without its key",
         "WebCert=" + open + "\n",
         {"--serve", "%PORT%"},
         "a certificate file needs its key file"},
        {"an unreadable certificate",
         "WebCert=" + Folder.Path("missing.crt") + "\nWebKey=" + open + "\n",
         {"--serve", "%PORT%"},
         "certificate \"" + Folder.Path("missing.crt") + "\" cannot be read"},
        {"an address of another machine", "", {"--serve", "192.0.2.1:%PORT%"}, "192.0.2.1"},
        {"a key that never ends",
         "WebCert=" + open + "\nWebKey=/dev/zero\n",
         {"--serve", "%PORT%"},
         "key \"/dev/zero\" cannot be read: not a regular file"},
        {"a certificate that is a FIFO",
         "WebCert=" + fifo + "\nWebKey=" + open + "\n",
         {"--serve", "%PORT%"},
         "certificate \"" + fifo + "\" cannot be read: not a regular file"},
        {"a certificate too large",
         "WebCert=" + large + "\nWebKey=" + open + "\n",
         {"--serve", "%PORT%"},
         "certificate \"" + large + "\" cannot be read: larger than 1024 KB"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int port = testservers::FreePort();
        // Only the first %PORT% is replaced; each text in the cases holds at most one.
        const auto withPort = [&](std::string text) {
            const size_t at = text.find("%PORT%");
            return at == std::string::npos ? text : text.replace(at, 6, std::to_string(port));
        };
        std::vector<std::string> arguments;
        for (const std::string& a : c.Arguments) arguments.push_back(withPort(a));
        // With no arguments, only the settings' WebOn asks for a server, so no --serve is added;
        // with arguments, TServedSnap finds their --serve and takes its port.
        TServedSnap snap(withPort(c.WebSection), arguments, 1, "testsrc:640x480",
                         !arguments.empty());
        // Exit code 7 is what both the refusal cases and the port-in-use test expect when the web
        // server cannot start.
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
