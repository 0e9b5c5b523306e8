// fotello-snap's web server through curl: every route, its status codes and
// headers, and the paths and methods that must find nothing.
#include <gtest/gtest.h>

#include <regex>

#include "RawHttp.h"
#include "ServedSnap.h"

namespace {

// One server is shared by every case of the suite. It is started once in `SetUpTestSuite` and
// deleted in `TearDownTestSuite`, while each test gets its own temporary folder for curl's files.
class WebRoutes : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // One picture a minute: the picture stays the same while a case runs.
        Snap = new TServedSnap({}, {}, 60);
        ASSERT_TRUE(Snap->WaitUntilServing());
    }
    static void TearDownTestSuite() {
        // The pointer is reset after deletion so nothing later uses the freed server.
        delete Snap;
        Snap = nullptr;
    }
    // Each case is skipped when curl is missing, although the shared server was still started.
    void SetUp() override { REQUIRE_TOOL("curl"); }
    static TServedSnap* Snap;
    TTempFolder Folder;
};
TServedSnap* WebRoutes::Snap = nullptr;

// `-I` sends HEAD, so a stream's headers can be checked without reading frames. `--path-as-is`
// makes curl send dot segments unchanged instead of resolving them. A null content type means it
// is not checked. Paths are case-sensitive, query strings after `/cam1.jpg` are ignored, and every
// method other than GET and HEAD gets 405.
TEST_F(WebRoutes, EachRouteAnswersWithItsStatusAndType) {
    struct TCase {
        const char* Options;
        const char* Path;
        int Status;
        const char* ContentType;
    };
    const TCase cases[] = {
        {"", "/", 200, "text/html; charset=utf-8"},
        {"", "/cam1.jpg", 200, "image/jpeg"},
        {"-I", "/cam1.jpg", 200, "image/jpeg"},
        {"", "/cam1.jpg?t=123", 200, "image/jpeg"},
        {"", "/?action=snapshot", 200, "image/jpeg"},
        {"", "/?action=snapshot&camera=1", 200, "image/jpeg"},
        {"-I", "/cam1.mjpg", 200, "multipart/x-mixed-replace; boundary=fotelloframe"},
        {"-I", "/?action=stream", 200, "multipart/x-mixed-replace; boundary=fotelloframe"},
        {"", "/status.json", 200, "application/json"},
        // Camera 2 is not served by this run; unknown actions and paths find nothing.
        {"", "/cam2.jpg", 404, nullptr},
        {"", "/cam2.mjpg", 404, nullptr},
        {"", "/?action=snapshot&camera=2", 404, nullptr},
        {"", "/?action=snapshot&camera=3", 404, nullptr},
        {"", "/?action=delete", 404, nullptr},
        {"", "/cam1.JPG", 404, nullptr},
        {"", "/index.html", 404, nullptr},
        {"--path-as-is", "/../../../../etc/passwd", 404, nullptr},
        {"--path-as-is", "/cam1.jpg/../cam1.jpg", 404, nullptr},
        {"--path-as-is", "/%2e%2e/%2e%2e/etc/passwd", 404, nullptr},
        {"--path-as-is", "/..%2fsnap.log", 404, nullptr},
        {"", "//cam1.jpg", 404, nullptr},
        {"-X POST -d x=1", "/", 405, nullptr},
        {"-X PUT -d x", "/cam1.jpg", 405, nullptr},
        {"-X DELETE", "/cam1.jpg", 405, nullptr},
        {"-X OPTIONS", "/", 405, nullptr},
        {"-X TRACE", "/status.json", 405, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Options) + " " + c.Path);
        const TCurlAnswer answer = Curl(c.Options, Snap->Url(c.Path), Folder);
        EXPECT_EQ(answer.Status, c.Status);
        // Every answer forbids browsers to guess another type.
        EXPECT_EQ(HeaderValue(answer.Headers, "X-Content-Type-Options"), "nosniff");
        if (c.ContentType) {
            EXPECT_EQ(HeaderValue(answer.Headers, "Content-Type"), c.ContentType);
        }
        if (c.Status == 405) {
            EXPECT_EQ(HeaderValue(answer.Headers, "Allow"), "GET, HEAD");
        }
        if (c.Status == 404) {
            // A 404 body must not contain "root:", which would mean the contents of `/etc/passwd`
            // had been sent.
            EXPECT_EQ(answer.Body.find("root:"), std::string::npos);
        }
    }
}

// Raw requests are used because curl builds the Host header from the URL. A port suffix, letter
// case and bracketed `[::1]` are accepted, and so is an empty port after the colon. A bare `::1`,
// trailing characters and another 127 address get 421. Every route, including the stream, is
// checked.
TEST_F(WebRoutes, WithoutALoginOnlyThisMachinesNamesAreAnswered) {
    // A page elsewhere whose name now points at 127.0.0.1 sends its own name.
    struct TCase {
        const char* Host;
        int Status;
    };
    const TCase cases[] = {
        {"127.0.0.1", 200},
        {"127.0.0.1:8080", 200},
        {"localhost", 200},
        {"LocalHost:1", 200},
        {"[::1]", 200},
        {"[::1]:80", 200},
        {"evil.example", 421},
        {"evil.example:8080", 421},
        {"localhost.evil.example", 421},
        {"127.0.0.1.nip.io", 421},
        {"127.0.0.2", 421},
        {"[::1]x", 421},
        {"127.0.0.1:80x", 421},
        {"127.0.0.1:", 200},
        {"::1", 421},
    };
    for (const char* path : {"/cam1.jpg", "/status.json", "/", "/cam1.mjpg"}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Host) + " " + path);
            const std::string head = rawhttp::Exchange(
                Snap->Port(), "GET " + std::string(path) + " HTTP/1.1\r\nHost: " + c.Host +
                                  "\r\nConnection: close\r\n\r\n");
            EXPECT_EQ(rawhttp::StatusOf(head), c.Status) << head;
        }
    }
}

// The body must equal the output file byte for byte. The ETag is two hex numbers joined by a dash,
// and Last-Modified uses the HTTP date format.
TEST_F(WebRoutes, PictureIsTheWrittenFileWithItsCacheHeaders) {
    const TCurlAnswer answer = Curl("", Snap->Url("/cam1.jpg"), Folder);
    ASSERT_EQ(answer.Status, 200);
    EXPECT_EQ(answer.Body, testservers::ReadText(Snap->Output()));
    EXPECT_EQ(HeaderValue(answer.Headers, "Cache-Control"), "no-store");
    EXPECT_TRUE(std::regex_match(HeaderValue(answer.Headers, "ETag"),
                                 std::regex("\"[0-9a-f]+-[0-9a-f]+\"")));
    EXPECT_TRUE(std::regex_match(
        HeaderValue(answer.Headers, "Last-Modified"),
        std::regex("[A-Z][a-z]{2}, \\d\\d [A-Z][a-z]{2} \\d{4} \\d\\d:\\d\\d:\\d\\d GMT")));
    EXPECT_EQ(HeaderValue(answer.Headers, "Content-Length"), std::to_string(answer.Body.size()));
    // An independent reader takes it whole.
    WriteBytes(Folder.Path("got.jpg"), answer.Body);
    // Decoding with `djpeg` checks that the picture arrived complete.
    EXPECT_EQ(RunTool("djpeg -pnm -outfile /dev/null " + Folder.Path("got.jpg")).ExitCode, 0);
    // The ecosystem's snapshot URL gives the same picture.
    EXPECT_EQ(Curl("", Snap->Url("/?action=snapshot"), Folder).Body, answer.Body);
}

// This relies on the picture staying the same between requests, which the once-a-minute interval
// gives. An exact tag or a list that contains it gets 304 with an empty body and the same ETag;
// any other tag gets the picture again.
TEST_F(WebRoutes, UnchangedPictureIsNotSentAgain) {
    const TCurlAnswer first = Curl("", Snap->Url("/cam1.jpg"), Folder);
    const std::string tag = HeaderValue(first.Headers, "ETag");
    ASSERT_FALSE(tag.empty());
    const TCurlAnswer again =
        Curl("-H 'If-None-Match: " + tag + "'", Snap->Url("/cam1.jpg"), Folder);
    EXPECT_EQ(again.Status, 304);
    EXPECT_TRUE(again.Body.empty());
    EXPECT_EQ(HeaderValue(again.Headers, "ETag"), tag);
    EXPECT_EQ(
        Curl("-H 'If-None-Match: \"other\", " + tag + "'", Snap->Url("/cam1.jpg"), Folder).Status,
        304);
    EXPECT_EQ(Curl("-H 'If-None-Match: \"other\"'", Snap->Url("/cam1.jpg"), Folder).Status, 200);
}

// The pattern fixes the field order and the whole shape of the answer. A running camera has an
// empty `lostReason`, and only the viewer count and light level are left free.
TEST_F(WebRoutes, StatusTellsTheCameraState) {
    const TCurlAnswer answer = Curl("", Snap->Url("/status.json"), Folder);
    ASSERT_EQ(answer.Status, 200);
    EXPECT_EQ(HeaderValue(answer.Headers, "Cache-Control"), "no-store");
    EXPECT_TRUE(std::regex_search(
        answer.Body,
        std::regex(
            "\\{\"cameras\":\\[\\{\"camera\":1,\"name\":\"Camera 1\",\"state\":\"running\","
            "\"lastSnapshot\":\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\",\"lightLevel\":\\d+,"
            "\"lostReason\":\"\",\"alternativeActive\":false\\}\\],\"viewers\":\\d+\\}")))
        << answer.Body;
}

// Only camera 1 is served, so the page must name its stream and nothing for camera 2. It must also
// fetch `status.json` and carry a viewport meta tag.
TEST_F(WebRoutes, PageShowsEveryServedCameraAndPollsTheStatus) {
    const TCurlAnswer answer = Curl("", Snap->Url("/"), Folder);
    ASSERT_EQ(answer.Status, 200);
    EXPECT_NE(answer.Body.find("src=\"cam1.mjpg\""), std::string::npos);
    EXPECT_EQ(answer.Body.find("cam2"), std::string::npos);
    EXPECT_NE(answer.Body.find("status.json"), std::string::npos);
    EXPECT_NE(answer.Body.find("name=\"viewport\""), std::string::npos);
}

}  // namespace
