// The server's parts on their own: the encoder's pace, the viewer limits,
// the login throttle and the small rules the routes rely on.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "DigestReplay.h"
#include "LoginThrottle.h"
#include "StatusJson.h"
#include "StreamClientLimit.h"
#include "TempFolder.h"
#include "WebAddress.h"
#include "WebCamera.h"
#include "WebCredentials.h"
#include "WebFile.h"
#include "WebPicture.h"

namespace {

TFrameBitmap GreyFrame(int shade) {
    TFrameBitmap frame(64, 48);
    std::fill(frame.Bits(), frame.Bits() + frame.ByteCount(), static_cast<uint8_t>(shade));
    return frame;
}

// Twenty frames are offered with no viewer added. The 200 ms pause gives any background encoding
// time to run, so a count of zero means nothing was encoded, not that it had not happened yet.
// `WantsFrames` stays false with nobody watching.
TEST(WebCameraEncoder, NothingIsEncodedWhileNobodyWatches) {
    TWebCamera camera(30, {});
    for (int i = 0; i < 20; ++i) camera.OfferFrame(GreyFrame(i), 80);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(camera.FramesEncoded(), 0u);
    EXPECT_FALSE(camera.WantsFrames());
}

// The first constructor argument is the stream's pace. Against a 25 ms feed (40 frames a second),
// a pace of 10 means about ten encodings in the second. Twenty-five viewers must still give one
// encoding per period, not one per viewer. The 5 to 12 range leaves room for timer jitter.
TEST(WebCameraEncoder, OneEncodingPerPeriodWhateverTheViewers) {
    TWebCamera camera(10, {});
    for (int i = 0; i < 25; ++i) camera.AddViewer();
    // A source four times faster than the stream for one second.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        camera.OfferFrame(GreyFrame(i % 256), 80);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // Lets the last pending encoding finish before the count is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_GE(camera.FramesEncoded(), 5u);
    EXPECT_LE(camera.FramesEncoded(), 12u);
}

// `WaitFrame(sequence, timeout)` returns a frame newer than `sequence`; the first encoding gets
// sequence 1. `Jpeg` is checked before it is dereferenced.
TEST(WebCameraEncoder, SlowViewerGetsTheNewestFrameNotAQueue) {
    TWebCamera camera(30, {});
    camera.AddViewer();
    camera.OfferFrame(GreyFrame(10), 80);
    const TStreamFrame first = camera.WaitFrame(0, std::chrono::seconds(2));
    ASSERT_EQ(first.Sequence, 1u);
    ASSERT_TRUE(first.Jpeg);
    EXPECT_EQ(first.Jpeg->substr(0, 2), "\xFF\xD8");
    // Three frames come and go while the viewer is busy: it gets the last.
    for (int shade : {50, 100, 150}) {
        camera.OfferFrame(GreyFrame(shade), 80);
        // The test waits for each offered frame to be encoded before offering the next. That makes
        // each shade its own encoding, so the count grows by three while `first` is not asked
        // again.
        camera.WaitFrame(camera.FramesEncoded(), std::chrono::milliseconds(200));
    }
    // Asking for anything after `first` returns the newest encoding, equal to the total count. It
    // does not return `first.Sequence + 1`, so frames that were skipped are not queued for the
    // viewer.
    const TStreamFrame next = camera.WaitFrame(first.Sequence, std::chrono::seconds(2));
    EXPECT_EQ(next.Sequence, camera.FramesEncoded());
    EXPECT_GT(next.Sequence, first.Sequence + 1);
}

// `Stop` from another thread after 100 ms must wake a `WaitFrame` that would otherwise block for
// 30 s. The 5 s bound leaves slack for a slow machine.
TEST(WebCameraEncoder, StopWakesWaitingViewers) {
    TWebCamera camera(10, {});
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        camera.Stop();
    });
    const auto start = std::chrono::steady_clock::now();
    camera.WaitFrame(0, std::chrono::seconds(30));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    stopper.join();
}

TEST(StreamClientLimit, TotalAndPerAddress) {
    TStreamClientLimit limit(6);
    for (int i = 0; i < TStreamClientLimit::kPerAddress; ++i)
        EXPECT_TRUE(limit.TryAdmit("192.0.2.7"));
    EXPECT_FALSE(limit.TryAdmit("192.0.2.7"));
    EXPECT_TRUE(limit.TryAdmit("192.0.2.8"));
    // A local proxy counts against the total only.
    EXPECT_TRUE(limit.TryAdmit("127.0.0.1"));
    EXPECT_FALSE(limit.TryAdmit("127.0.0.1"));
    EXPECT_EQ(limit.Count(), 6);
    // Releasing one viewer frees a place both in the total and in that address's share, so the
    // same address is admitted again.
    limit.Release("192.0.2.7");
    EXPECT_TRUE(limit.TryAdmit("192.0.2.7"));
    // Releasing an address that holds no place must not lower the count.
    limit.Release("198.51.100.1");  // never admitted: changes nothing
    EXPECT_EQ(limit.Count(), 6);
}

// After failures, `DelayFor` gives the remaining wait in milliseconds: 250 after the first
// failure, doubling with each one, and capped at 8000 from the sixth on.
TEST(LoginThrottle, EachFailureDoublesTheWaitUpToACap) {
    TLoginThrottle throttle;
    const auto now = TLoginThrottle::TClock::now();
    // An address with no failures is not delayed.
    EXPECT_EQ(throttle.DelayFor("192.0.2.1", now).count(), 0);
    const long expected[] = {250, 500, 1000, 2000, 4000, 8000, 8000, 8000};
    for (long wait : expected) {
        throttle.Failed("192.0.2.1", now);
        EXPECT_EQ(throttle.DelayFor("192.0.2.1", now).count(), wait);
    }
    EXPECT_EQ(throttle.DelayFor("192.0.2.2", now).count(), 0);  // other addresses are not slowed
    // The wait runs from the last failure; once over, one attempt may go and
    // the others wait for its outcome.
    EXPECT_EQ(throttle.DelayFor("192.0.2.1", now + std::chrono::milliseconds(3000)).count(), 5000);
    // Exactly 8000 ms after the last failure the wait is over and 0 is returned. That call lets
    // one attempt through, and the wait starts again from that moment.
    EXPECT_EQ(throttle.DelayFor("192.0.2.1", now + std::chrono::milliseconds(8000)).count(), 0);
    // One millisecond after the attempt let through at 8000 ms, others are told to wait 7999 ms.
    EXPECT_EQ(throttle.DelayFor("192.0.2.1", now + std::chrono::milliseconds(8001)).count(), 7999);
    EXPECT_EQ(throttle.DelayFor("192.0.2.1", now + std::chrono::minutes(16)).count(), 0);
    // `Succeeded` clears the failure record, so the address is not delayed even at the time of its
    // failure.
    throttle.Failed("192.0.2.3", now);
    throttle.Succeeded("192.0.2.3");
    EXPECT_EQ(throttle.DelayFor("192.0.2.3", now).count(), 0);
}

// The comparison covers the whole length. The 3-byte string built with an explicit size keeps its
// embedded NUL and the `b` after it, so it must differ from "a". A prefix also never matches the
// longer secret.
TEST(WebCredentials, SecretsCompareWholly) {
    EXPECT_TRUE(SameSecret("pass word", "pass word"));
    EXPECT_TRUE(SameSecret("", ""));
    EXPECT_FALSE(SameSecret("pass word", "pass wore"));
    EXPECT_FALSE(SameSecret("pass", "pass word"));
    EXPECT_FALSE(SameSecret("pass word", ""));
    EXPECT_FALSE(SameSecret(std::string("a\0b", 3), "a"));
}

// `WebStartProblem` returns an empty string when the server may start, otherwise a reason.
// Loopback addresses and "localhost" may start without a login. Any other address needs both a
// user and a password. A user without a password is refused even on loopback. A certificate and a
// key must come together, and an empty address is refused.
TEST(WebCredentials, StartProblems) {
    struct TCase {
        const char* Address;
        const char* User;
        const char* Password;
        const char* Cert;
        const char* Key;
        const char* Problem;  // the start of the reason; "" when it may start
    };
    const TCase cases[] = {
        {"127.0.0.1", "", "", "", "", ""},
        {"127.0.0.5", "", "", "", "", ""},
        {"::1", "", "", "", "", ""},
        {"localhost", "", "", "", "", ""},
        {"0.0.0.0", "", "", "", "", "listening on 0.0.0.0 lets other machines in"},
        {"::", "", "", "", "", "listening on :: lets other machines in"},
        {"192.168.1.5", "viewer", "", "", "", "listening on 192.168.1.5"},
        {"0.0.0.0", "viewer", "pw", "", "", ""},
        {"127.0.0.1", "viewer", "", "", "", "the user \"viewer\" has no password"},
        {"127.0.0.1", "", "", "a.pem", "", "a certificate file needs its key file"},
        {"127.0.0.1", "", "", "", "a.key", "a key file needs its certificate file"},
        {"", "", "", "", "", "no address"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Address);
        const std::string problem = WebStartProblem(c.Address, c.User, c.Password, c.Cert, c.Key);
        // Only the start of the reason is compared. For an empty expectation, `substr(0, 0)` is
        // empty and always passes, so the next check requires the whole reason to be empty.
        EXPECT_EQ(problem.substr(0, std::string(c.Problem).size()), c.Problem);
        EXPECT_EQ(problem.empty(), std::string(c.Problem).empty()) << problem;
    }
}

// The type comes from the leading bytes, not from any name. Unrecognised and empty data both give
// `application/octet-stream`.
TEST(WebPicture, ContentTypeByTheFilesOwnSignature) {
    EXPECT_EQ(PictureContentType("\xFF\xD8\xFF\xE0rest"), "image/jpeg");
    EXPECT_EQ(PictureContentType("\x89PNG\r\n\x1A\nrest"), "image/png");
    EXPECT_EQ(PictureContentType("GIF89a..."), "image/gif");
    EXPECT_EQ(PictureContentType("BM...."), "image/bmp");
    EXPECT_EQ(PictureContentType("\xD7\xCD\xC6\x9A...."), "image/wmf");
    EXPECT_EQ(PictureContentType("<html>"), "application/octet-stream");
    EXPECT_EQ(PictureContentType(""), "application/octet-stream");
}

// Equal bytes give equal tags and different bytes give different ones. `MatchesETag(header, tag)`
// accepts the exact tag, a `W/` weak form, a comma-separated list that contains it, and `*`. An
// empty header matches nothing.
TEST(WebPicture, EntityTagsFollowTheBytes) {
    const auto a = MakeWebPicture("same bytes", {});
    const auto b = MakeWebPicture("same bytes", {});
    const auto c = MakeWebPicture("other bytes", {});
    EXPECT_EQ(a->ETag, b->ETag);
    EXPECT_NE(a->ETag, c->ETag);
    EXPECT_TRUE(MatchesETag(a->ETag, a->ETag));
    EXPECT_TRUE(MatchesETag("W/" + a->ETag, a->ETag));
    EXPECT_TRUE(MatchesETag("\"x\", " + a->ETag, a->ETag));
    EXPECT_TRUE(MatchesETag("*", a->ETag));
    EXPECT_FALSE(MatchesETag(c->ETag, a->ETag));
    EXPECT_FALSE(MatchesETag("", a->ETag));
}

TEST(StatusJson, NamesCannotBreakOutOfTheirStrings) {
    TWebCameraStatus status;
    status.Name = "Door \"front\" </script><b>\\\n";
    status.State = "lost";
    status.LostReason = "source \"x\" refused";
    const std::string json = StatusJson({status}, 0, 2);
    EXPECT_NE(json.find("\"camera\":2"), std::string::npos);
    EXPECT_NE(
        json.find("\"name\":\"Door \\\"front\\\" \\u003c/script\\u003e\\u003cb\\u003e\\\\\\n\""),
        std::string::npos)
        << json;
    EXPECT_NE(json.find("\"lastSnapshot\":null,\"lightLevel\":null"), std::string::npos);
}

TEST(StatusJson, BytesThatAreNotUtf8AreReadAsTheWindowReadsThem) {
    TWebCameraStatus status;
    // The reason's literal is split after `\xFC` because a hex escape takes every hex digit that
    // follows, and "che" begins with two of them.
    status.Name = "Tor \xC4\xD6\xDC caf\xE9";
    status.LostReason =
        "Kamera \"K\xFC"
        "che\" weg";
    // A byte sequence that is not UTF-8 is read one character per byte, with each byte becoming
    // the character of the same number; for example, 0xC4 becomes U+00C4. The result is written as
    // UTF-8.
    const std::string json = StatusJson({status}, 0);
    EXPECT_NE(json.find("\"name\":\"Tor \u00c4\u00d6\u00dc caf\u00e9\""), std::string::npos)
        << json;
    EXPECT_NE(json.find("\"lostReason\":\"Kamera \\\"K\u00fcche\\\" weg\""), std::string::npos)
        << json;
    // Valid UTF-8 stays as it is.
    status.Name = "Garten \u00e4 \u6771";
    // Text that is already valid UTF-8, including a three-byte character, is passed through
    // unchanged rather than re-read byte by byte.
    EXPECT_NE(StatusJson({status}, 0).find("\"name\":\"Garten \u00e4 \u6771\""), std::string::npos);
}

TEST(StatusJson, ReasonsShowLocalFilesByTheirNamesOnly) {
    struct TCase {
        const char* Reason;
        const char* Shown;
    };
    const TCase cases[] = {
        {"source \"file:///home/me/pictures/still.jpg\" delivers no new frame",
         "source \"still.jpg\" delivers no new frame"},
        {"Cannot open \"/home/me/a b/still.png\": No such file",
         "Cannot open \"still.png\": No such file"},
        {"source \"rtsp://camera.lan/live\" refused", "source \"rtsp://camera.lan/live\" refused"},
        {"source \"Integrated Camera\" is gone", "source \"Integrated Camera\" is gone"},
        {"an \"unclosed /home/me quote", "an \"unclosed /home/me quote"},
        {"", ""},
    };
    for (const TCase& c : cases) EXPECT_EQ(PublicReason(c.Reason), c.Shown);
}

TEST(WebAddress, LoopbackOnly) {
    for (const char* local : {"127.0.0.1", "127.1.2.3", "::1"})
        EXPECT_TRUE(IsLoopbackAddress(local));
    // A name is judged by what it is bound to, never by how it reads.
    for (const char* other :
         {"0.0.0.0", "::", "192.168.0.1", "128.0.0.1", "example.org", "localhost", ""})
        EXPECT_FALSE(IsLoopbackAddress(other)) << other;
}

// Each socket is bound to the address with port 0 left in the zeroed structure, so the system
// picks a free port. `IsLoopbackSocket` is then asked about the bound descriptor.
TEST(WebAddress, LoopbackByTheBoundSocket) {
    struct TCase {
        int Family;
        const char* Address;
        bool Loopback;
    };
    const TCase cases[] = {{AF_INET, "127.0.0.1", true},
                           {AF_INET, "127.0.0.9", true},
                           {AF_INET, "0.0.0.0", false},
                           {AF_INET6, "::1", true},
                           {AF_INET6, "::", false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Address);
        const int fd = socket(c.Family, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_storage address{};
        if (c.Family == AF_INET) {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
            v4->sin_family = AF_INET;
            inet_pton(AF_INET, c.Address, &v4->sin_addr);
        } else {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
            v6->sin6_family = AF_INET6;
            inet_pton(AF_INET6, c.Address, &v6->sin6_addr);
        }
        // The length passed to `bind` must match the family. `sockaddr_storage` is larger than
        // both structures.
        const socklen_t length = c.Family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        // A failed bind is accepted only for IPv6, for hosts without it; an IPv4 bind failure
        // fails the case.
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) {
            EXPECT_EQ(IsLoopbackSocket(fd), c.Loopback);
        } else {
            EXPECT_EQ(c.Family, AF_INET6) << "no IPv6 here";
        }
        close(fd);
    }
}

TEST(WebAddress, ServedHostNames) {
    struct TCase {
        const char* Host;
        const char* Configured;
        bool Served;
    };
    const TCase cases[] = {
        {"127.0.0.1:8080", "127.0.0.1", true},
        {"localhost", "127.0.0.1", true},
        {"[::1]:8080", "127.0.0.1", true},
        {"127.0.0.5:80", "127.0.0.5", true},
        {"127.0.0.5", "127.0.0.1", false},
        {"[::1]", "::1", true},
        {"camera.lan:8080", "camera.lan", true},
        {"CAMERA.LAN", "camera.lan", true},
        {"other.lan", "camera.lan", false},
        {"evil.example", "127.0.0.1", false},
        {"", "127.0.0.1", false},
        {"[::1", "127.0.0.1", false},
        {"localhost:99999999", "127.0.0.1", false},
        {"localhost:8o", "127.0.0.1", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Host) + " on " + c.Configured);
        EXPECT_EQ(IsServedHost(c.Host, c.Configured), c.Served);
    }
}

// Parameter names match without regard to case (`NC` is found as `nc`), and spaces around commas
// are tolerated. Quoted values may hold commas and backslash-escaped quotes. A parameter that is
// absent, a scheme other than Digest, an unterminated quote and a name without a value all give
// `nullopt`.
TEST(DigestParameter, ReadsQuotedAndBareValues) {
    const std::string header =
        "Digest username=\"viewer\", realm=\"Fo,tello\", nonce=\"abc\\\"d\", uri=\"/cam1.jpg\", "
        "NC=0000000a ,cnonce=\"x\"";
    struct TCase {
        const char* Name;
        std::optional<std::string> Value;
    };
    const TCase cases[] = {{"username", "viewer"}, {"realm", "Fo,tello"},
                           {"nonce", "abc\"d"},    {"nc", "0000000a"},
                           {"cnonce", "x"},        {"response", std::nullopt}};
    for (const TCase& c : cases) EXPECT_EQ(DigestParameter(header, c.Name), c.Value) << c.Name;
    EXPECT_EQ(DigestParameter("Basic dXNlcjpwdw==", "nonce"), std::nullopt);
    EXPECT_EQ(DigestParameter("Digest nonce=\"unterminated", "nonce"), std::nullopt);
    EXPECT_EQ(DigestParameter("Digest nonce", "nonce"), std::nullopt);
}

// `FirstUse(nonce, count, now)` is true once per pair while the nonce lives. `Used` reports
// whether the pair has been seen. `Expiry` stays at first use plus the life (300 s), whatever time
// it is asked at, so at 301 s even a new count is refused.
TEST(DigestReplay, EachPairOnceWhileTheNonceLives) {
    TDigestReplay replay(std::chrono::seconds(300));
    const auto now = TDigestReplay::TClock::now();
    EXPECT_TRUE(replay.FirstUse("n1", 1, now));
    EXPECT_TRUE(replay.Used("n1", 1));
    EXPECT_FALSE(replay.FirstUse("n1", 1, now));
    EXPECT_TRUE(replay.FirstUse("n1", 2, now));
    EXPECT_FALSE(replay.FirstUse("n1", 1, now));
    EXPECT_TRUE(replay.FirstUse("n2", 1, now));
    EXPECT_FALSE(replay.Used("n2", 2));
    EXPECT_EQ(replay.Expiry("n1", now + std::chrono::seconds(10)), now + std::chrono::seconds(300));
    // Past its life the nonce is good for nothing.
    EXPECT_FALSE(replay.FirstUse("n1", 3, now + std::chrono::seconds(301)));
    // Many nonces: the oldest are forgotten and refused from then on.
    for (size_t i = 0; i < TDigestReplay::kNoncesKept + 10; ++i)
        replay.FirstUse("m" + std::to_string(i), 1, now + std::chrono::milliseconds(i));
    // A forgotten nonce reports every count as used, here count 2 that was never sent, so it is
    // refused from then on.
    EXPECT_TRUE(replay.Used("m0", 2));
    EXPECT_FALSE(replay.FirstUse("m0", 2, now + std::chrono::seconds(1)));
}

// `ReadServerFile(path, limit, &error)` returns the bytes or sets `error`. A device, a FIFO or a
// directory is refused as "not a regular file"; reading `/dev/zero` would never end and a FIFO
// without a writer would block. A file of 1025 bytes is over the 1024 limit, and a missing file
// gives the system's message.
TEST(WebFile, CertificateFilesAreReadOnlyWhenRegularAndSmall) {
    TTempFolder folder;
    const std::string good = folder.Path("good.pem");
    WriteBytes(good, "-----BEGIN CERTIFICATE-----\n");
    const std::string fifo = folder.Path("fifo.pem");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string large = folder.Path("large.pem");
    WriteBytes(large, std::string(1025, 'x'));
    struct TCase {
        std::string Path;
        std::string Error;  // empty: read
    };
    const TCase cases[] = {{good, ""},
                           {"/dev/zero", "\"/dev/zero\" cannot be read: not a regular file"},
                           {fifo, "\"" + fifo + "\" cannot be read: not a regular file"},
                           {folder.Path("."), "not a regular file"},
                           {large, "larger than 1 KB"},
                           {folder.Path("missing.pem"), "No such file or directory"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path);
        std::string error;
        const auto bytes = ReadServerFile(c.Path, 1024, &error);
        // Bytes are returned exactly when no error is expected, and the error text is printed if
        // that fails.
        EXPECT_EQ(bytes.has_value(), c.Error.empty()) << error;
        if (!c.Error.empty()) {
            EXPECT_NE(error.find(c.Error), std::string::npos) << error;
        }
    }
}

}  // namespace
