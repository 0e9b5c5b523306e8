// The README's web server examples as they stand there: the fotello-snap
// command, and nginx in front of the server with the README's configuration.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ServedSnap.h"

namespace {

// The lines of the README's first block of `language`.
std::string ReadmeBlock(const std::string& language) {
    std::ifstream readme(std::string(FOTELLO_TEST_SOURCE) + "/../README.md");
    std::string block;
    bool inside = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("```", 0) == 0) {
            if (inside) return block;
            inside = line == "```" + language;
            continue;
        }
        if (inside) block += line + "\n";
    }
    return block;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The README's serving command: its port is replaced by a free one, as
// 8080 may be taken on the machine that runs the tests.
TEST(WebReadme, TheServeCommandServes) {
    REQUIRE_TOOL("curl");
    std::string command;
    std::ifstream readme(std::string(FOTELLO_TEST_SOURCE) + "/../README.md");
    for (std::string line; std::getline(readme, line);)
        if (line.rfind("fotello-snap ", 0) == 0 && line.find("--serve 8080") != std::string::npos)
            command = line;
    ASSERT_FALSE(command.empty()) << "the README shows no serving command";
    const int port = testservers::FreePort();
    ReplaceAll(command, "--serve 8080", "--serve " + std::to_string(port));
    std::vector<std::string> arguments;
    std::istringstream words(command.substr(std::string("fotello-snap ").size()));
    for (std::string word; words >> word;) arguments.push_back(word);
    TTempFolder folder;
    TServedSnap snap({}, arguments, 2);
    ASSERT_TRUE(snap.WaitUntilServing());
    EXPECT_EQ(Curl("", "http://127.0.0.1:" + std::to_string(port) + "/cam1.jpg", folder).Status,
              200);
}

class WebBehindNginx : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_TOOL("curl");
        REQUIRE_TOOL("ffprobe");
        if (!std::filesystem::exists("/usr/sbin/nginx")) {
            if (std::getenv("CI")) FAIL() << "nginx is not installed";
            GTEST_SKIP() << "nginx is not installed";
        }
    }
    TTempFolder Folder;
};

TEST_F(WebBehindNginx, PictureIsCachedForASecondAndTheStreamPassesThrough) {
    TServedSnap snap({}, {}, 0.5);
    ASSERT_TRUE(snap.WaitUntilServing());
    // The README's configuration with this test's ports, files and certificate.
    std::string site = ReadmeBlock("nginx");
    ASSERT_NE(site.find("proxy_cache_valid 200 1s;"), std::string::npos);
    const int port = testservers::FreePort();
    testservers::MakeCertificate(Folder);
    std::filesystem::create_directories(Folder.Path("cache"));
    ReplaceAll(site, "127.0.0.1:8080", "127.0.0.1:" + std::to_string(snap.Port()));
    ReplaceAll(site, "listen 443 ssl;", "listen 127.0.0.1:" + std::to_string(port) + " ssl;");
    ReplaceAll(site, "/var/cache/nginx/fotello", Folder.Path("cache"));
    ReplaceAll(site, "/etc/ssl/certs/camera.example.org.pem", Folder.Path("server.crt"));
    ReplaceAll(site, "/etc/ssl/private/camera.example.org.key", Folder.Path("server.key"));
    testservers::WriteNginxConfig(Folder, site);
    testservers::TChildProcess nginx;
    testservers::StartNginx(nginx, Folder);
    testservers::WaitUntilAccepting(port, "nginx");
    const std::string front = "https://127.0.0.1:" + std::to_string(port);
    const std::string ca = "--cacert " + Folder.Path("server.crt");

    // Within a second the second request is answered from the cache; later
    // a new picture comes through.
    const TCurlAnswer first = Curl(ca, front + "/cam1.jpg", Folder);
    ASSERT_EQ(first.Status, 200) << testservers::ReadText(Folder.Path("error.log"));
    const TCurlAnswer cached = Curl(ca, front + "/cam1.jpg", Folder);
    EXPECT_EQ(HeaderValue(cached.Headers, "X-Cache-Status"), "HIT");
    EXPECT_EQ(cached.Body, first.Body);
    EXPECT_EQ(HeaderValue(cached.Headers, "Content-Type"), "image/jpeg");
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const TCurlAnswer later = Curl(ca, front + "/cam1.jpg", Folder);
    EXPECT_EQ(later.Status, 200);
    EXPECT_NE(later.Body, first.Body);

    // The stream comes through frame by frame.
    const TToolRun probe =
        RunTool("timeout 20 ffmpeg -v error -ca_file " + Folder.Path("server.crt") +
                " -f mpjpeg -i " + front + "/cam1.mjpg -frames:v 5 -f null -");
    EXPECT_EQ(probe.ExitCode, 0) << probe.Output;
    EXPECT_EQ(Curl(ca, front + "/status.json", Folder).Status, 200);
    EXPECT_EQ(Curl(ca, front + "/", Folder).Status, 200);
    nginx.Stop();
}

}  // namespace
