// The journal of archive copies that still wait: kept across runs, shared by
// no two publishers, and emptied by the next publisher of the destination.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "PublishJournal.h"
#include "PublishWorker.h"
#include "TestServers.h"

using namespace testservers;
using namespace std::chrono_literals;

namespace {
constexpr auto kPatience = 120s;

std::vector<char> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

std::unique_ptr<TPublishJournal> OpenJournal(const std::string& folder, const std::string& key) {
    std::string error;
    std::unique_ptr<TPublishJournal> journal = TPublishJournal::Open(folder, key, &error);
    EXPECT_TRUE(journal) << error;
    EXPECT_EQ(error, "");
    return journal;
}

std::vector<std::string> ListsIn(const std::string& folder) {
    std::vector<std::string> lists;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".queue") lists.push_back(entry.path().filename());
    std::sort(lists.begin(), lists.end());
    return lists;
}

// Collects what the worker reports, from its thread.
struct TReportLog {
    std::mutex Mutex;
    std::vector<TPublishStatus> All;
    void operator()(const TPublishStatus& status) {
        std::lock_guard lock(Mutex);
        All.push_back(status);
    }
    std::vector<TPublishStatus> Dropped() {
        std::lock_guard lock(Mutex);
        std::vector<TPublishStatus> dropped;
        for (const TPublishStatus& s : All)
            if (s.Dropped) dropped.push_back(s);
        return dropped;
    }
};
}  // namespace

// An outage, a stop, and a later start with the server back: every copy
// arrives, and one whose local file went meanwhile is dropped aloud.
TEST(PublishJournal, CopiesWaitingAtTheEndArriveAfterTheNextStart) {
    TFtpServer server(false);
    server.Start();
    const TPublishTarget target = server.Target("cam1.jpg");
    const std::string archive = target.Uri.substr(0, target.Uri.rfind('/')) + "/archive/";
    std::filesystem::create_directories(server.RemotePath("archive"));
    server.Stop();
    TTempFolder local;
    TTempFolder state;
    const std::string key = PublishJournalKey(archive, target.User);
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i) names.push_back("26-12-16_0700" + std::to_string(10 + i) + ".jpg");
    {
        TPublishWorker worker(target, {}, OpenJournal(state.Path(), key));
        for (const std::string& name : names) {
            WriteBytes(local.Path(name), Bytes("copy " + name));
            worker.PublishCopy(local.Path(name), archive + name);
        }
        EXPECT_EQ(worker.WaitingCopies(), 5);
    }
    ASSERT_EQ(ListsIn(state.Path()).size(), 1u);
    std::filesystem::remove(local.Path(names[2]));

    server.Start();
    TReportLog reports;
    {
        TPublishWorker worker(
            target, [&](const TPublishStatus& s) { reports(s); }, OpenJournal(state.Path(), key));
        EXPECT_TRUE(worker.WaitIdle(kPatience));
        EXPECT_EQ(worker.WaitingCopies(), 0);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (i == 2) continue;
        EXPECT_EQ(ReadChars(server.RemotePath("archive/" + names[i])), Bytes("copy " + names[i]))
            << names[i];
    }
    EXPECT_FALSE(std::filesystem::exists(server.RemotePath("archive/" + names[2])));
    const std::vector<TPublishStatus> dropped = reports.Dropped();
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(PublishStatusText(dropped[0]),
              "Dropped from the publish queue: " + local.Path(names[2]) + " no longer exists");
    EXPECT_TRUE(ListsIn(state.Path()).empty()) << "nothing waits, so no list stays";
    server.Stop();
}

// Two publishers of one destination at once (two programs, or two cameras
// with one archive) each keep a list of their own; a later one takes over
// the lists of those that ended, each copy once, and leaves running ones alone.
TEST(PublishJournal, PublishersRunningTogetherKeepListsOfTheirOwn) {
    TTempFolder state;
    const std::string key = PublishJournalKey("ftp://host/archive/", "camera");
    const std::string otherKey = PublishJournalKey("ftp://host/other/", "camera");
    ASSERT_NE(key, otherKey);
    EXPECT_EQ(key, PublishJournalKey("ftp://host/archive/", "camera")) << "the same on every start";

    auto first = OpenJournal(state.Path(), key);
    auto second = OpenJournal(state.Path(), key);
    auto other = OpenJournal(state.Path(), otherKey);
    ASSERT_TRUE(first && second && other);
    EXPECT_NE(first->Path(), second->Path());
    const TQueuedCopy a{"/a/1.jpg", "ftp://host/archive/1.jpg"};
    const TQueuedCopy b{"/a/2.jpg", "ftp://host/archive/2.jpg"};
    const TQueuedCopy c{"/a/3.jpg", "ftp://host/other/3.jpg"};
    EXPECT_EQ(first->Write({a}), "");
    EXPECT_EQ(second->Write({a, b}), "");
    EXPECT_EQ(other->Write({c}), "");
    // Writing one list again touches none of the others.
    EXPECT_EQ(first->Write({a}), "");
    EXPECT_EQ(ListsIn(state.Path()).size(), 3u);

    // While `second` runs, a newcomer takes over only what `first` left.
    first.reset();
    auto third = OpenJournal(state.Path(), key);
    EXPECT_EQ(third->Adopted(), std::vector<TQueuedCopy>({a}));
    second.reset();
    third.reset();
    auto fourth = OpenJournal(state.Path(), key);
    EXPECT_EQ(fourth->Adopted(), std::vector<TQueuedCopy>({a, b})) << "each copy once";
    EXPECT_EQ(ListsIn(state.Path()).size(), 2u)
        << "the taken lists are gone, the other key's stays";
    auto otherAgain = (other.reset(), OpenJournal(state.Path(), otherKey));
    EXPECT_EQ(otherAgain->Adopted(), std::vector<TQueuedCopy>({c}));
}

// File names may hold anything but '/' and NUL: they come back as they went.
TEST(PublishJournal, NamesWithTabsNewlinesAndPercentSignsComeBackWhole) {
    TTempFolder state;
    const std::vector<TQueuedCopy> copies{{"/a/tab\there.jpg", "ftp://h/x/tab%09here.jpg"},
                                          {"/a/line\nbreak\r.jpg", "ftp://h/x/line.jpg"},
                                          {"/a/100%.jpg", "ftp://h/x/100%25.jpg"},
                                          {"/a/ünï cödé.jpg", "ftp://h/x/u.jpg"}};
    {
        auto journal = OpenJournal(state.Path(), "k");
        ASSERT_EQ(journal->Write(copies), "");
    }
    auto journal = OpenJournal(state.Path(), "k");
    EXPECT_EQ(journal->Adopted(), copies);
}

// An address with a password in it is refused before any upload: its copies
// are not kept, so the password never lands on disk.
TEST(PublishJournal, APasswordInAnAddressNeverReachesTheDisk) {
    TTempFolder state;
    const TQueuedCopy plain{"/a/1.jpg", "ftp://host/archive/1.jpg"};
    {
        auto journal = OpenJournal(state.Path(), "k");
        ASSERT_EQ(journal->Write({plain, {"/a/2.jpg", "ftp://camera:Secret9@host/archive/2.jpg"}}),
                  "");
    }
    for (const auto& entry : std::filesystem::directory_iterator(state.Path()))
        EXPECT_EQ(ReadText(entry.path()).find("Secret9"), std::string::npos) << entry.path();
    EXPECT_EQ(OpenJournal(state.Path(), "k")->Adopted(), std::vector<TQueuedCopy>({plain}));
}

// A list damaged by hand or cut short: its good lines count, the rest is skipped.
TEST(PublishJournal, DamagedLinesAreSkipped) {
    TTempFolder state;
    WriteBytes(state.Path("publish-k-0.queue"),
               std::string("# comment\nno tab here\n\tno "
                           "remote\nftp://h/a.jpg\t\nftp://h/b.jpg\t/a/b.jpg\nftp://h/c"));
    auto journal = OpenJournal(state.Path(), "k");
    EXPECT_EQ(journal->Adopted(), std::vector<TQueuedCopy>({{"/a/b.jpg", "ftp://h/b.jpg"}}));
}

TEST(PublishJournal, StateFolderFollowsTheBaseDirectoryRules) {
    const char* oldState = std::getenv("XDG_STATE_HOME");
    const std::string keep = oldState ? oldState : "";
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : ".";
    const struct {
        const char* State;
        std::string Expected;
    } cases[] = {
        {"/srv/state", "/srv/state/fotello"},
        {"relative/state", home + "/.local/state/fotello"},  // only absolute paths count
        {"", home + "/.local/state/fotello"},
    };
    for (const auto& c : cases) {
        setenv("XDG_STATE_HOME", c.State, 1);
        EXPECT_EQ(PublishStateFolder(), c.Expected) << c.State;
    }
    if (oldState)
        setenv("XDG_STATE_HOME", keep.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
}

// A state folder that cannot be made is said, and publishing goes on without it.
TEST(PublishJournal, AStateFolderThatCannotBeMadeIsReported) {
    TTempFolder place;
    WriteBytes(place.Path("file"), std::string("not a folder"));
    std::string error;
    EXPECT_FALSE(TPublishJournal::Open(place.Path("file/fotello"), "k", &error));
    EXPECT_NE(error.find("cannot keep the publish queue"), std::string::npos) << error;
}
