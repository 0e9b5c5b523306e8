#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <thread>
#include <mutex>

#include "PublishWorker.h"
#include "TestServers.h"

using namespace testservers;
using namespace std::chrono_literals;

namespace {
std::vector<char> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Generous for a loaded machine: these wait for events, they time nothing.
constexpr auto kPatience = 120s;

// Collects the worker's reports; can hold the worker inside a report.
class TReports {
public:
    void operator()(const TPublishStatus& status) {
        std::unique_lock lock(Mutex_);
        All_.push_back(status);
        Changed_.notify_all();
        Changed_.wait(lock, [this] { return !Holding_; });
    }
    void Hold() {
        std::lock_guard lock(Mutex_);
        Holding_ = true;
    }
    void Release() {
        {
            std::lock_guard lock(Mutex_);
            Holding_ = false;
        }
        Changed_.notify_all();
    }
    // Waits for the report number `count` (1-based) and returns it.
    TPublishStatus WaitFor(size_t count) {
        std::unique_lock lock(Mutex_);
        Changed_.wait_for(lock, kPatience, [&] { return All_.size() >= count; });
        return All_.size() >= count ? All_[count - 1] : TPublishStatus{false, "no report", {}, {}};
    }
    size_t Count() {
        std::lock_guard lock(Mutex_);
        return All_.size();
    }

private:
    std::mutex Mutex_;
    std::condition_variable Changed_;
    std::vector<TPublishStatus> All_;
    bool Holding_ = false;
};
}  // namespace

TEST(PublishWorker, ANewerSnapshotReplacesTheOneStillWaiting) {
    TWebDavServer server;
    server.Start();
    TTempFolder local;
    TReports reports;
    reports.Hold();
    TPublishWorker worker(server.Target("cam1.jpg"), [&](const TPublishStatus& s) { reports(s); });
    WriteBytes(local.Path("one.jpg"), Bytes("first picture"));
    worker.PublishLatest(local.Path("one.jpg"));
    ASSERT_TRUE(reports.WaitFor(1).Ok);  // the worker now waits inside its report
    WriteBytes(local.Path("two.jpg"), Bytes("second picture"));
    WriteBytes(local.Path("three.jpg"), Bytes("third picture"));
    worker.PublishLatest(local.Path("two.jpg"));
    worker.PublishLatest(local.Path("three.jpg"));
    reports.Release();
    ASSERT_TRUE(worker.WaitIdle(kPatience));
    EXPECT_EQ(worker.Attempts(), 2);
    EXPECT_EQ(ReadChars(server.RemotePath("cam1.jpg")), Bytes("third picture"));
    EXPECT_TRUE(worker.LastStatus().Ok);
    server.Stop();
}

TEST(PublishWorker, AFailedUploadIsTriedAgainUntilTheServerIsBack) {
    TFtpServer server(false);
    server.Start();
    TTempFolder local;
    TReports reports;
    TPublishWorker worker(server.Target("cam1.jpg"), [&](const TPublishStatus& s) { reports(s); });
    WriteBytes(local.Path("cam1.jpg"), Bytes("before"));
    worker.PublishLatest(local.Path("cam1.jpg"));
    ASSERT_TRUE(reports.WaitFor(1).Ok);
    server.Stop();

    WriteBytes(local.Path("cam1.jpg"), Bytes("while away"));
    worker.PublishLatest(local.Path("cam1.jpg"));
    const TPublishStatus failed = reports.WaitFor(2);
    EXPECT_FALSE(failed.Ok);
    EXPECT_NE(PublishStatusText(failed).find("Publish failed: cannot connect"), std::string::npos)
        << PublishStatusText(failed);
    EXPECT_EQ(ReadChars(local.Path("cam1.jpg")), Bytes("while away"));

    // Nothing new is asked: the retries alone publish once the server is back.
    server.Start();
    ASSERT_TRUE(worker.WaitIdle(kPatience));
    EXPECT_TRUE(worker.LastStatus().Ok);
    EXPECT_EQ(ReadChars(server.RemotePath("cam1.jpg")), Bytes("while away"));

    // And the next snapshot after that goes out as usual.
    WriteBytes(local.Path("cam1.jpg"), Bytes("next"));
    worker.PublishLatest(local.Path("cam1.jpg"));
    ASSERT_TRUE(worker.WaitIdle(kPatience));
    EXPECT_EQ(ReadChars(server.RemotePath("cam1.jpg")), Bytes("next"));
    server.Stop();
}

TEST(PublishWorker, EveryArchiveCopyArrivesBesideTheLatestPicture) {
    TS3Server server;
    server.Start();
    TTempFolder local;
    TPublishWorker worker(server.Target("cam1.jpg"), {});
    for (int i = 0; i < 3; ++i) {
        const std::string name = "Cam1-0" + std::to_string(i) + ".jpg";
        WriteBytes(local.Path(name), Bytes("archived " + std::to_string(i)));
        worker.PublishCopy(local.Path(name), "s3://cameras/archive/" + name);
    }
    WriteBytes(local.Path("cam1.jpg"), Bytes("latest"));
    worker.PublishLatest(local.Path("cam1.jpg"));
    ASSERT_TRUE(worker.WaitIdle(kPatience));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ReadChars(server.RemotePath("archive/Cam1-0" + std::to_string(i) + ".jpg")),
                  Bytes("archived " + std::to_string(i)));
    EXPECT_EQ(ReadChars(server.RemotePath("cam1.jpg")), Bytes("latest"));
    server.Stop();
}

TEST(PublishWorker, StatusTextNamesTheTimeOrTheFault) {
    TPublishStatus ok{true, {}, "sftp://h/cam1.jpg", std::chrono::system_clock::now()};
    const std::string text = PublishStatusText(ok);
    ASSERT_EQ(text.size(), std::string("Published 14:02:05").size()) << text;
    EXPECT_EQ(text.rfind("Published ", 0), 0u);
    EXPECT_EQ(text[12], ':');
    EXPECT_EQ(PublishStatusText({false, "the server refused the user name or password", {}, {}}),
              "Publish failed: the server refused the user name or password");
}

// Closing the window must not wait for a slow upload: the worker ends it.
// Were it waited for, this upload would outlast the test's time limit.
TEST(PublishWorker, StoppingEndsTheUploadInFlight) {
    TFtpServer server(false);
    server.Start();
    TTempFolder local;
    TPublishTarget target = server.Target("cam1.jpg");
    target.MaxSendBytesPerSecond = 64 * 1024;
    WriteBytes(local.Path("cam1.jpg"), std::vector<char>(24 * 1024 * 1024, 'x'));
    {
        TPublishWorker worker(target, {});
        worker.PublishLatest(local.Path("cam1.jpg"));
        // Under way once the server holds the first bytes under the temporary name.
        auto started = [&] {
            for (const auto& entry : std::filesystem::directory_iterator(server.Root()))
                if (entry.path().filename().string().rfind(".cam1.jpg.part", 0) == 0 && entry.file_size() > 0)
                    return true;
            return false;
        };
        while (!started()) std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(std::filesystem::exists(server.RemotePath("cam1.jpg")));
    server.Stop();
}
