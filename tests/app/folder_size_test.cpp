// Folder size: every file at every depth, 64-bit, links not followed, and
// the watcher that sums off the user-interface thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <thread>

#include "ArchiveTestSupport.h"
#include "FolderSize.h"
#include "FolderSizeWatcher.h"

namespace fs = std::filesystem;

namespace {

// a.bin 10, sub/b.bin 200, sub/deeper/c.bin 3000, .hidden 4: 3214 bytes,
// plus a link back to the top folder and a link to a file.
class FolderTree : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(Folder.Root() / "sub" / "deeper");
        fs::create_directory(Folder.Root() / "empty");
        WriteBytes(Folder.Path("a.bin"), std::string(10, 'a'));
        WriteBytes(Folder.Path("sub/b.bin"), std::string(200, 'b'));
        WriteBytes(Folder.Path("sub/deeper/c.bin"), std::string(3000, 'c'));
        WriteBytes(Folder.Path(".hidden"), std::string(4, 'h'));
        // The loop link points back at the root, so a walk that followed directory links would
        // never end; the expected 3214 shows it is not followed.
        fs::create_directory_symlink(Folder.Root(), Folder.Root() / "sub" / "deeper" / "loop");
        // link.bin points at sub/b.bin, and the 3214 total shows the link adds nothing to the sum.
        fs::create_symlink(Folder.Root() / "sub" / "b.bin", Folder.Root() / "link.bin");
    }
    TTempFolder Folder;
};

TEST_F(FolderTree, CountsEveryFileAtEveryDepthAndEndsDespiteALinkLoop) {
    EXPECT_EQ(FolderSize(Folder.Path()), 3214);
    EXPECT_EQ(FolderSize(Folder.Root().string()), 3214) << "without the trailing separator";
    // sub holds b.bin (200) and deeper/c.bin (3000), which makes 3200.
    EXPECT_EQ(FolderSize(Folder.Path("sub")), 3200);
}

TEST_F(FolderTree, MissingFolderOrFileCountsNothing) {
    EXPECT_EQ(FolderSize(Folder.Path("gone")), 0);
    // A path to a regular file counts 0, the same as a missing folder.
    EXPECT_EQ(FolderSize(Folder.Path("a.bin")), 0);
    EXPECT_EQ(FolderSize(""), 0);
}

TEST_F(FolderTree, TotalBeyondThirtyTwoBitsIsKept) {
    // Sparse files: their length counts, the disk holds almost nothing.
    const int64_t big = int64_t{3} << 31;
    for (const char* name : {"big1.bin", "big2.bin"}) {
        std::ofstream(Folder.Path(name)).put('x');
        fs::resize_file(Folder.Path(name), big);
    }
    EXPECT_EQ(FolderSize(Folder.Path()), 3214 + 2 * big);
}

TEST_F(FolderTree, CancelStopsTheWalk) {
    int asked = 0;
    // The callback answers false the first time it is asked and true after that, so the walk stops
    // early and returns only what it had summed.
    const int64_t partial = FolderSize(Folder.Path(), [&] { return ++asked > 1; });
    EXPECT_LT(partial, 3214);
}

TEST(FolderSizeText, ReadsFolderSizeNumberBytes) {
    const QString text = FolderSizeText(1234567);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Folder size: 1"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("567 bytes."))) << text.toStdString();
    // Digit grouping depends on the system locale, so the expected text is built with QLocale
    // instead of being spelled out.
    EXPECT_EQ(text, QStringLiteral("Folder size: ") +
                        QLocale::system().toString(qlonglong{1234567}) + QStringLiteral(" bytes."));
    // 5 << 32 does not fit in 32 bits; narrowing it could show a minus sign.
    EXPECT_EQ(FolderSizeText(int64_t{5} << 32).contains(QStringLiteral("-")), false);
}

// The totals a watcher reported, in order.
struct TSizeRecorder {
    // Appends each total in arrival order; the lambda captures this, so the recorder must stay
    // alive while the watcher can emit.
    explicit TSizeRecorder(TFolderSizeWatcher& watcher) {
        QObject::connect(&watcher, &TFolderSizeWatcher::folderSizeReady,
                         [this](qint64 bytes) { Totals.push_back(bytes); });
    }
    int count() const { return static_cast<int>(Totals.size()); }
    std::vector<qint64> Totals;
};

// Runs the event loop until `count` totals came or time runs out.
bool WaitForSignals(TSizeRecorder& spy, int count, int milliseconds = 10000) {
    QElapsedTimer clock;
    clock.start();
    // Signals can only be delivered to this thread while its event loop is pumped; the short sleep
    // keeps the loop from spinning.
    while (spy.count() < count && clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return spy.count() >= count;
}

void Settle(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST_F(FolderTree, WatcherDeliversTheTotalOnTheCallersThread) {
    TFolderSizeWatcher watcher;
    TSizeRecorder ready(watcher);
    watcher.Request(Folder.Path());
    // Busy is already true when Request returns, before any events run.
    EXPECT_TRUE(watcher.Busy());
    ASSERT_TRUE(WaitForSignals(ready, 1));
    EXPECT_EQ(ready.Totals.at(0), 3214);
    EXPECT_FALSE(watcher.Busy());
}

TEST_F(FolderTree, OnlyTheNewestRequestIsAnswered) {
    TFolderSizeWatcher watcher;
    TSizeRecorder ready(watcher);
    // The /usr and sub requests are overtaken by later ones, so only the last request's 3214 may
    // arrive.
    watcher.Request(std::string("/usr"));
    watcher.Request(Folder.Path("sub"));
    watcher.Request(Folder.Path());
    ASSERT_TRUE(WaitForSignals(ready, 1));
    Settle(300);
    ASSERT_EQ(ready.count(), 1);
    EXPECT_EQ(ready.Totals.at(0), 3214);
}

TEST_F(FolderTree, CancelledRequestIsNeverAnswered) {
    TFolderSizeWatcher watcher;
    TSizeRecorder ready(watcher);
    watcher.Request(Folder.Path());
    // Settle then gives a late answer time to arrive, and none may.
    watcher.Cancel();
    Settle(300);
    EXPECT_EQ(ready.count(), 0);
    EXPECT_FALSE(watcher.Busy());
}

TEST(FolderSizeWatcherLifetime, DestroyedWhileAWalkRuns) {
    // Each round destroys a watcher while its /usr walk may still run, after a sleep of i
    // milliseconds in odd rounds, so destruction happens at different stages of the walk.
    for (int i = 0; i < 20; ++i) {
        auto watcher = std::make_unique<TFolderSizeWatcher>();
        watcher->Request(std::string("/usr"));
        if (i % 2) std::this_thread::sleep_for(std::chrono::milliseconds(i));
        watcher.reset();
        QCoreApplication::processEvents();
    }
    Settle(100);
    SUCCEED();
}

}  // namespace
