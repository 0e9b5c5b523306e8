#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>

#include "PublishWorker.h"
#include "TempFolder.h"
#include "TestServers.h"
#include "UriMask.h"

using namespace testservers;
using namespace std::chrono_literals;

namespace {
// Passwords of the kinds that end a URI's user part early when read naively.
const char* const kPasswords[] = {"Secret9",  "Se#cret9", "Se?cret9",
                                  "Se@cret9", "Se/cret9", "S#e?c@ret9"};
constexpr const char* kTell = "cret9";  // every password ends with it; "Secret9" holds it too

// Destinations a user might type: a file, a folder, an archive folder.
std::vector<std::string> DestinationsWith(const std::string& password, int port) {
    const std::string login = "camera:" + password + "@127.0.0.1:" + std::to_string(port);
    return {"ftp://" + login + "/cam.bmp", "ftp://" + login + "/www/",
            "sftp://" + login + "/www/archive/", "https://" + login + "/a@b/cam.jpg",
            "ftp://" + login};
}
// The first report of a worker given one job: the newest picture, or an
// archive copy when `copyUri` is set.
TPublishStatus FirstReport(const TPublishTarget& target, const std::string& local,
                           const std::string& copyUri) {
    std::mutex mutex;
    std::condition_variable reported;
    std::optional<TPublishStatus> first;
    TPublishWorker worker(target, [&](const TPublishStatus& status) {
        std::lock_guard lock(mutex);
        if (!first) first = status;
        reported.notify_all();
    });
    if (copyUri.empty())
        worker.PublishLatest(local);
    else
        worker.PublishCopy(local, copyUri);
    std::unique_lock lock(mutex);
    reported.wait_for(lock, 60s, [&] { return first.has_value(); });
    return first.value_or(TPublishStatus{true, {}, {}, {}});
}
}  // namespace

TEST(PasswordShown, MaskingHidesEveryKindOfPassword) {
    for (const char* password : kPasswords)
        for (const std::string& uri : DestinationsWith(password, 2121)) {
            EXPECT_TRUE(UriHoldsPassword(uri)) << uri;
            const std::string shown = MaskUriPassword(uri);
            EXPECT_EQ(shown.find(kTell), std::string::npos) << uri << " -> " << shown;
            EXPECT_EQ(shown.rfind("camera:****@127.0.0.1:2121", shown.find("://") + 3),
                      shown.find("://") + 3)
                << shown;
        }
    // Nothing that is not a password is touched.
    for (const char* uri :
         {"ftp://127.0.0.1:2121/cam.bmp", "ftp://camera@host/a:b@c/x.jpg", "http://cam/a:b@c",
          "https://[::1]:8443/a@b/cam.jpg", "http://cam:8080/a@b", "http://cam/v?a:b@c"}) {
        EXPECT_FALSE(UriHoldsPassword(uri)) << uri;
        EXPECT_EQ(MaskUriPassword(uri), uri);
    }
}

// Every path a destination's error takes: publishing, the Test button's try,
// and the worker's reports of the newest picture and of archive copies.
TEST(PasswordShown, NoPublishingMessageShowsThePassword) {
    TFtpServer server(false);
    server.Start();
    TTempFolder folder;
    const std::string local = folder.Path("cam.bmp");
    std::ofstream(local) << "picture";
    for (const char* password : kPasswords)
        for (const std::string& uri : DestinationsWith(password, server.Port())) {
            TPublishTarget target = server.Target("cam.bmp");
            target.Uri = uri;
            const TPublishResult published = TRemotePublisher(target).Publish({'x'});
            const TPublishResult tried = TRemotePublisher(target).Try();
            for (const TPublishResult& result : {published, tried}) {
                EXPECT_FALSE(result.Ok) << uri;
                EXPECT_EQ(result.Error.find(kTell), std::string::npos)
                    << uri << ": " << result.Error;
                EXPECT_NE(result.Error.find("password"), std::string::npos)
                    << uri << ": " << result.Error;
            }

            // One worker per job: a failure's pause would hold back the next.
            for (const std::string& copy : {std::string(), uri + "/copy.bmp"}) {
                const TPublishStatus status = FirstReport(target, local, copy);
                EXPECT_FALSE(status.Ok) << uri;
                EXPECT_EQ((status.Error + " " + status.RemoteUri + " " + PublishStatusText(status))
                              .find(kTell),
                          std::string::npos)
                    << uri << ": " << status.Error << " (" << status.RemoteUri << ")";
                EXPECT_NE(status.RemoteUri.find("****"), std::string::npos) << status.RemoteUri;
            }
        }
    server.Stop();
}
