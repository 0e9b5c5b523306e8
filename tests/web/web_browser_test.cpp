// The page in a real browser: Debian's chromium, headless, driven by
// puppeteer-core (tests/web/browser/page_test.mjs) against a server with two
// moving test cameras, the second of which the script then makes lost; then
// the server goes away and comes back; then the page on a desktop's width.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <set>

#include "RunTool.h"
#include "TempFolder.h"
#include "TestServers.h"

namespace {

// How many different colours a region of the screenshot holds (capped).
int Colours(const QImage& image, const QRect& region) {
    std::set<QRgb> seen;
    for (int y = region.top(); y <= region.bottom() && seen.size() < 64; y += 3)
        for (int x = region.left(); x <= region.right(); x += 3) seen.insert(image.pixel(x, y));
    return static_cast<int>(seen.size());
}

TEST(WebBrowser, PageShowsBothCamerasLiveAndTheLostState) {
    if (!std::filesystem::exists("/usr/bin/chromium")) {
        if (std::getenv("CI")) FAIL() << "chromium is not installed";
        GTEST_SKIP() << "chromium is not installed (Debian package chromium)";
    }
    REQUIRE_TOOL("node");
    const std::string browserFolder = std::string(FOTELLO_TEST_SOURCE) + "/web/browser";
    ASSERT_TRUE(std::filesystem::exists(browserFolder + "/node_modules/puppeteer-core"))
        << "puppeteer-core is missing: run scripts/install-deps.sh --test (npm ci in "
        << browserFolder << ")";
    TTempFolder folder;
    testservers::TChildProcess server;
    server.Start({FOTELLO_PAGE_SERVER, folder.Path("lose-camera-2"), folder.Path("server-gone")},
                 folder.Path("server.log"), true);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    const std::string shot = folder.Path("page.png");
    const TToolRun run = RunTool("cd '" + browserFolder + "' && timeout 120 node page_test.mjs " +
                                 url + " " + shot + " " + folder.Path("lose-camera-2") + " " +
                                 folder.Path("server-gone"));
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    const QImage page(QString::fromStdString(shot));
    ASSERT_FALSE(page.isNull()) << run.Output;
    EXPECT_EQ(page.width(), 390);
    // The first picture is painted: many colours where it sits, not one.
    EXPECT_GT(Colours(page, QRect(20, 60, 300, 150)), 8);
    server.Stop();
}

}  // namespace
