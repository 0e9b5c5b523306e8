// The archive's storage budget: which names it owns, what it removes, and
// that nothing else in or around the folder changes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

#include "ArchiveNames.h"
#include "ArchivePictureName.h"
#include "ArchiveTestSupport.h"
#include "StorageBudgetTestSupport.h"
#include "StorageBudget.h"

namespace fs = std::filesystem;

namespace {

// Everything below a folder, links not followed: kind, size, time and bytes.
struct TEntryState {
    fs::file_type Type;
    uintmax_t Size;
    fs::file_time_type Time;
    std::vector<uint8_t> Bytes;
    bool operator==(const TEntryState&) const = default;
};
// Walks every entry below root, keyed by its path relative to root, so two snapshots match only if
// nothing was added, removed or changed; directory links are not followed, so nothing outside is
// read through a link.
std::map<std::string, TEntryState> TreeState(const fs::path& root) {
    std::map<std::string, TEntryState> state;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // symlink_status describes the entry itself, so a link is recorded as a link, and a
        // dangling link is recorded too.
        const fs::file_status status = entry.symlink_status();
        // Folders and other kinds keep zero size, an empty time and no bytes, so only their kind
        // is compared.
        TEntryState s{status.type(), 0, fs::file_time_type{}, {}};
        if (status.type() == fs::file_type::regular) {
            s.Size = entry.file_size();
            s.Time = entry.last_write_time();
            s.Bytes = ReadBytes(entry.path().string());
        } else if (status.type() == fs::file_type::symlink) {
            // A link's target text is stored as its bytes, so retargeting a link changes the
            // snapshot.
            const std::string target = fs::read_symlink(entry.path()).string();
            s.Bytes.assign(target.begin(), target.end());
        }
        state[fs::relative(entry.path(), root).string()] = s;
    }
    return state;
}

// Each helper switches on one limit: the first pair is the age switch and days, the second the
// size switch and megabytes, as {true, 7, true, 2500} printing "7 days and 2,500 MB" shows.
TStorageBudget Days(int days) { return {true, days, false, 1000}; }
TStorageBudget Megabytes(int megabytes) { return {false, 30, true, megabytes}; }

}  // namespace

TEST(ArchivePictureName, ReadsOnlyTheNamesTheArchiveGives) {
    struct TCase {
        const char* Name;
        bool Owned;
        int Prefix;
        int Year;
    };
    // With 2026 as the current year, two-digit years up to one past it land in this century (27 →
    // 2027) and later ones in the century before (28 → 1928); every other row shows that a bad
    // date, time, case, prefix or extra character makes the name foreign.
    const TCase cases[] = {
        {"04-06-05_202451.jpg", true, 0, 2004},
        {"Cam1-04-06-05_202451.png", true, 1, 2004},
        {"Cam2-26-12-15_000000.tif", true, 2, 2026},
        {"27-12-31_235959.gif", true, 0, 2027},   // next year is still this century
        {"28-01-01_000000.bmp", true, 0, 1928},   // beyond that, the last one
        {"24-02-29_120000.wmf", true, 0, 2024},   // a leap day
        {"23-02-29_120000.jpg", false, 0, 0},     // no such day
        {"04-13-05_202451.jpg", false, 0, 0},
        {"04-06-31_202451.jpg", false, 0, 0},
        {"04-06-05_242451.jpg", false, 0, 0},
        {"04-06-05_206051.jpg", false, 0, 0},
        {"04-06-05_202460.jpg", false, 0, 0},
        {"04-06-05_202451.JPG", false, 0, 0},     // the writers need lower case
        {"04-06-05_202451.jpeg", false, 0, 0},
        {"04-06-05_202451.txt", false, 0, 0},
        {"04-06-05_202451", false, 0, 0},
        {"Cam3-04-06-05_202451.jpg", false, 0, 0},
        {"cam1-04-06-05_202451.jpg", false, 0, 0},
        {"x04-06-05_202451.jpg", false, 0, 0},
        {"04-06-05_202451.jpg.jpg", false, 0, 0},
        {"04-06-05_202451 .jpg", false, 0, 0},
        {"04_06-05_202451.jpg", false, 0, 0},
        {"+4-06-05_202451.jpg", false, 0, 0},
        {"holiday.jpg", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const TCase& c : cases) {
        const auto parsed = ParseArchivePictureName(c.Name, 2026);
        ASSERT_EQ(parsed.has_value(), c.Owned) << c.Name;
        if (!parsed) continue;
        EXPECT_EQ(parsed->PrefixSelector, c.Prefix) << c.Name;
        EXPECT_EQ(parsed->Taken.Year, c.Year) << c.Name;
    }
    const auto a = ParseArchivePictureName("04-06-05_202451.jpg", 2026);
    const auto b = ParseArchivePictureName("04-06-06_202450.jpg", 2026);
    // 20:24:51 one day to 20:24:50 the next is a day less one second, 86399, so TakenSeconds
    // counts real seconds across a date change.
    EXPECT_EQ(b->TakenSeconds - a->TakenSeconds, 86400 - 1);
}

// A later copy of the same second: "-N" with N of 2 or more, nothing else.
TEST(ArchivePictureName, ReadsTheCopiesOfOneSecond) {
    struct TCase {
        const char* Name;
        int Copy;  // 0: not an archive name
    };
    // No suffix means copy 1; "-1", "-0", a leading zero, an empty or non-digit suffix and a
    // ten-digit number all make the name foreign, while 999999999 is still read.
    const TCase cases[] = {
        {"04-06-05_202451.jpg", 1},          {"04-06-05_202451-2.jpg", 2},
        {"Cam1-04-06-05_202451-17.png", 17}, {"04-06-05_202451-999999999.tif", 999999999},
        {"04-06-05_202451-1.jpg", 0},        {"04-06-05_202451-0.jpg", 0},
        {"04-06-05_202451-02.jpg", 0},       {"04-06-05_202451-.jpg", 0},
        {"04-06-05_202451-2x.jpg", 0},       {"04-06-05_202451_2.jpg", 0},
        {"04-06-05_202451-2.JPG", 0},        {"04-06-05_202451-9999999999.jpg", 0},
        {"04-06-05_202451 (2).jpg", 0},      {"04-06-05_202451--2.jpg", 0},
    };
    for (const TCase& c : cases) {
        const auto parsed = ParseArchivePictureName(c.Name, 2026);
        ASSERT_EQ(parsed.has_value(), c.Copy != 0) << c.Name;
        if (parsed) EXPECT_EQ(parsed->Copy, c.Copy) << c.Name;
    }
}

// Each test gets a fresh archive folder and an outside folder holding link targets and a kept
// file, so both can be checked untouched.
class StorageBudgetFolder : public testing::Test {
protected:
    StorageBudgetFolder() {
        // Archive pictures of many dates, both prefixes, every extension.
        const char* extensions[] = {".jpg", ".png", ".gif", ".bmp", ".wmf", ".tif"};
        const char* prefixes[] = {"", "Cam1-", "Cam2-"};
        // Thirty pictures from 0 to 87 days old, three days apart: the 20 of 30 days or more form
        // Old, the ten younger Young, and days / 3 % 6 cycles through all six extensions.
        for (int days = 0; days < 90; days += 3) {
            const std::string name =
                NameDaysAgo(days, prefixes[days % 3], extensions[days / 3 % 6], 7);
            MakeFile(Archive.Root() / name);
            (days >= 30 ? Old : Young).insert(name);
        }
        // Foreign files: same extensions with other names, other extensions
        // and cases of archive names, a sub-folder holding archive names,
        // a link to an archive-like file outside, a read-only archive name,
        // and the camera's output file under an archive name.
        for (const std::string& name :
             {std::string("holiday.jpg"), std::string("notes.png"), NameDaysAgo(80, "", ".jpeg"), NameDaysAgo(80, "", ".JPG"),
              NameDaysAgo(80, "Cam3-"), "x" + NameDaysAgo(80), NameDaysAgo(80) + ".txt",
              "." + NameDaysAgo(80)})
            MakeFile(Archive.Root() / name);
        // A sub-folder's files are not the archive's, even under archive names, so the clean-up
        // must not descend into it.
        fs::create_directory(Archive.Root() / "kept");
        for (int days : {40, 60, 85}) MakeFile(Archive.Root() / "kept" / NameDaysAgo(days));
        // A folder whose own name parses as a picture must stay, and so must the file inside it.
        fs::create_directory(Archive.Root() / NameDaysAgo(70));  // a folder with an archive name
        MakeFile(Archive.Root() / NameDaysAgo(70) / "inside.jpg");
        MakeFile(Outside.Root() / NameDaysAgo(75));
        // An archive name linking to an old-named file outside; removing either the link or its
        // target would change a snapshot.
        fs::create_symlink(Outside.Root() / NameDaysAgo(75), Archive.Root() / NameDaysAgo(75, "Cam1-"));
        fs::create_symlink(Outside.Root() / "gone.jpg", Archive.Root() / NameDaysAgo(76));
        // Though 66 days old, this file is not in Old, so the age test expects it to survive.
        ReadOnly = Archive.Root() / NameDaysAgo(66, "", ".png", 1);
        MakeFile(ReadOnly);
        fs::permissions(ReadOnly, fs::perms::owner_read | fs::perms::group_read);
        // Output is 50 days old and stays only because Keep() names it.
        Output = Archive.Root() / NameDaysAgo(50, "", ".jpg", 1);
        MakeFile(Output);
        Alternative = Outside.Root() / "alt.jpg";
        MakeFile(Alternative);
        // The hard link's name differs from Alternative's, yet it is not in Old, so kept files
        // must be matched by more than their path.
        fs::create_hard_link(Alternative, Archive.Root() / NameDaysAgo(55, "Cam2-", ".jpg", 1));
    }

    std::vector<std::string> Keep() const { return {Output.string(), Alternative.string()}; }

    TTempFolder Archive;
    TTempFolder Outside;
    // Names relative to the archive root, so they can be erased from a TreeState map directly.
    std::set<std::string> Old, Young;
    fs::path ReadOnly, Output, Alternative;
};

TEST_F(StorageBudgetFolder, AgeLimitRemovesExactlyTheOldArchivePictures) {
    auto before = TreeState(Archive.Root());
    const auto outsideBefore = TreeState(Outside.Root());
    const TCleanupResult result = CleanArchiveFolder(Archive.Path(), Days(30), BudgetNow(), Keep());

    EXPECT_TRUE(result.Refused.empty()) << result.Refused;
    EXPECT_EQ(result.Removed, static_cast<int>(Old.size()));
    // The expected total counts 100 bytes per removed picture; 20 of them print as "0.0 MB".
    EXPECT_EQ(result.RemovedBytes, static_cast<int64_t>(Old.size()) * 100);
    EXPECT_EQ(result.Failed, 0);
    EXPECT_EQ(CleanupSummary(result), "Removed " + std::to_string(Old.size()) + " pictures, 0.0 MB, to keep at most 30 days");
    // Once exactly the Old names are dropped, the snapshots must match entry for entry, so any
    // other removal or any change to a survivor's bytes or time fails.
    for (const std::string& name : Old) before.erase(name);
    EXPECT_EQ(TreeState(Archive.Root()), before);
    EXPECT_EQ(TreeState(Outside.Root()), outsideBefore);
}

TEST_F(StorageBudgetFolder, SizeLimitRemovesTheOldestFirst) {
    // 300 kB each: a 1 MB budget keeps the three newest managed pictures.
    std::vector<std::string> all(Young.begin(), Young.end());
    all.insert(all.end(), Old.begin(), Old.end());
    // Only managed pictures grow; foreign and protected files keep their small size.
    for (const std::string& name : all) fs::resize_file(Archive.Root() / name, 300 * 1000);
    // Newest first by taken time, so all[0], all[1] and all[2] are the ones that should survive.
    std::sort(all.begin(), all.end(), [](const std::string& a, const std::string& b) {
        return ParseArchivePictureName(a, 2026)->TakenSeconds >
               ParseArchivePictureName(b, 2026)->TakenSeconds;
    });
    auto before = TreeState(Archive.Root());
    const TCleanupResult result = CleanArchiveFolder(Archive.Path(), Megabytes(1), BudgetNow(), Keep());

    // Three at 300,000 bytes make 900,000; a fourth would make 1,200,000, past 1 MB.
    EXPECT_EQ(result.Removed, static_cast<int>(all.size()) - 3);
    EXPECT_EQ(result.Kept, 3);
    // The protected and foreign files are not counted here, or the total would exceed 900,000.
    EXPECT_EQ(result.KeptBytes, 900 * 1000);
    for (size_t i = 3; i < all.size(); ++i) before.erase(all[i]);
    EXPECT_EQ(TreeState(Archive.Root()), before);
}

TEST_F(StorageBudgetFolder, BothLimitsHoldAfterwards) {
    // Only the ten young grow to 400 kB; the old go by age whatever their size.
    for (const std::string& name : Young) fs::resize_file(Archive.Root() / name, 400 * 1000);
    const TCleanupResult result =
        CleanArchiveFolder(Archive.Path(), {true, 30, true, 2}, BudgetNow(), Keep());
    // Everything old goes; of the young, the five newest fit in 2 MB.
    EXPECT_EQ(result.Removed, static_cast<int>(Old.size() + Young.size()) - 5);
    // Five at 400,000 bytes make exactly 2,000,000; a sixth would pass 2 MB, so 20 old and 5 young
    // go, 25 in all.
    EXPECT_EQ(result.KeptBytes, 2000 * 1000);
    EXPECT_TRUE(fs::exists(ReadOnly));
    EXPECT_TRUE(fs::exists(Output));
}

TEST_F(StorageBudgetFolder, NothingHappensWithTheBudgetOffOrTheFolderRefused) {
    const auto before = TreeState(Archive.Root());
    // An empty budget has both limits off, so nothing is removed.
    EXPECT_EQ(CleanArchiveFolder(Archive.Path(), {}, BudgetNow(), Keep()).Removed, 0);

    // getenv may return null, so the saved copy falls back to an empty string.
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", Archive.Root().c_str(), 1);
    const TCleanupResult home = CleanArchiveFolder(Archive.Path(), Days(1), BudgetNow(), Keep());
    // HOME is restored before any assertion, so a failed one cannot leave the environment changed
    // for later tests.
    setenv("HOME", savedHome.c_str(), 1);
    EXPECT_EQ(home.Refused, "the archive folder is the home folder");
    EXPECT_EQ(CleanupSummary(home), "Archive not cleaned up: the archive folder is the home folder.");

    EXPECT_EQ(CleanArchiveFolder("/", Days(1), BudgetNow(), {}).Refused,
              "the filesystem root is never used as an archive folder");
    // The dot-dot steps climb to the filesystem root, so the refusal must hold for any path that
    // resolves there, not only for "/".
    EXPECT_EQ(CleanArchiveFolder(Archive.Path() + "/../" + Archive.Root().filename().string() +
                                     "/../../../../../../../../../../",
                                 Days(1), BudgetNow(), {})
                  .Refused,
              "the filesystem root is never used as an archive folder");
    // A missing folder and an empty path must be refused; only that some reason is given is
    // checked.
    EXPECT_FALSE(CleanArchiveFolder(Archive.Path("missing"), Days(1), BudgetNow(), {}).Refused.empty());
    EXPECT_FALSE(CleanArchiveFolder("", Days(1), BudgetNow(), {}).Refused.empty());
    EXPECT_EQ(TreeState(Archive.Root()), before);
}

// Run as root, a file another user owns under an archive name stays.
TEST_F(StorageBudgetFolder, FilesOfOtherUsersStay) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    const fs::path foreign = Archive.Root() / NameDaysAgo(88, "Cam1-", ".png", 3);
    MakeFile(foreign);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);  // nobody
    // The other user's file is 88 days old, past the age limit, yet the removal count stays at
    // Old's size.
    const TCleanupResult result = CleanArchiveFolder(Archive.Path(), Days(30), BudgetNow(), Keep());
    EXPECT_EQ(result.Removed, static_cast<int>(Old.size()));
    EXPECT_TRUE(fs::exists(foreign));
}

namespace {
// Called just before any unlinkat of this test program: the program's own
// definition below comes before the C library's, so a test can swap a name
// at the very moment between the clean-up's last check and the removal.
std::function<void()> BeforeUnlink;
}  // namespace

// Defined in the program, this unlinkat is reached ahead of the C library's, so every removal runs
// the hook first; the raw system call does the work because calling unlinkat here would re-enter
// this function.
extern "C" int unlinkat(int folder, const char* name, int flags) noexcept {
    if (BeforeUnlink) BeforeUnlink();
    return static_cast<int>(syscall(SYS_unlinkat, folder, name, flags));
}

// A picture's name swapped for a link after it was checked: the link stays,
// and the picture that was checked is what goes.
TEST(StorageBudgetRace, ALinkSwappedInJustBeforeRemovalStays) {
    TTempFolder folder;
    const fs::path picture = folder.Root() / NameDaysAgo(40);
    const fs::path link = folder.Root() / "link";
    MakeFile(picture);
    fs::create_symlink("elsewhere.jpg", link);
    bool swapped = false;
    // On the first removal, RENAME_EXCHANGE swaps the two names in one step: the archive name then
    // holds the link and "link" holds the checked picture; swapped keeps later calls from swapping
    // again.
    BeforeUnlink = [&] {
        if (!swapped) renameat2(AT_FDCWD, picture.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
        swapped = true;
    };
    const TCleanupResult result = CleanArchiveFolder(folder.Path(), Days(30), BudgetNow(), {});
    // Cleared before the assertions so a failing one cannot leave the hook active for other tests.
    BeforeUnlink = {};
    // Without the swap the test would say nothing about the race.
    ASSERT_TRUE(swapped);
    int links = 0, files = 0;
    for (const auto& entry : fs::directory_iterator(folder.Root())) {
        links += entry.is_symlink();
        // is_regular_file follows links, so !is_symlink stops the link from counting as a file.
        files += entry.is_regular_file() && !entry.is_symlink();
    }
    EXPECT_EQ(links, 1) << "the link was removed";
    EXPECT_EQ(files, 0);
    // The end state: the link kept, the picture gone, one removal counted.
    EXPECT_EQ(result.Removed, 1);
}

TEST(StorageBudgetSummary, SaysWhatWasRemoved) {
    struct TCase {
        TCleanupResult Result;
        const char* Text;
    };
    TCleanupResult many;
    many.Removed = 312;
    // This case prints as "41 MB" while 420,000 bytes print "0.4 MB": no decimal at 41 MB, one
    // decimal below a megabyte.
    many.RemovedBytes = 41 * kBytesPerMegabyte + 200000;
    many.Budget = Days(30);
    TCleanupResult one;
    one.Removed = 1;
    one.RemovedBytes = 420000;
    one.Budget = Days(1);
    TCleanupResult young;
    young.Removed = 2;
    young.RemovedBytes = 1250 * kBytesPerMegabyte;
    young.Budget = Megabytes(1000);
    // Same counts as one with both limits on, so the budget reads as days "and" megabytes.
    TCleanupResult both = one;
    both.Budget = {true, 7, true, 2500};
    // No removals, so the summary is the failure part alone, starting with a capital.
    TCleanupResult failed;
    failed.Failed = 2;
    failed.FailureText = "a.jpg: Permission denied";
    // The failure part follows the removal part after "; ", in lower case.
    TCleanupResult mixed = many;
    mixed.Failed = 1;
    mixed.FailureText = "b.jpg: Read-only file system";
    // Counts of one take "picture" and "day", numbers past 999 get thousands commas, and an empty
    // result gives an empty summary.
    for (const TCase& c :
         {TCase{many, "Removed 312 pictures, 41 MB, to keep at most 30 days"},
          TCase{one, "Removed 1 picture, 0.4 MB, to keep at most 1 day"},
          TCase{young, "Removed 2 pictures, 1,250 MB, to keep at most 1,000 MB"},
          TCase{both, "Removed 1 picture, 0.4 MB, to keep at most 7 days and 2,500 MB"},
          TCase{failed, "Could not remove 2 pictures (a.jpg: Permission denied)"},
          TCase{mixed, "Removed 312 pictures, 41 MB, to keep at most 30 days; could not remove 1 "
                       "picture (b.jpg: Read-only file system)"},
          TCase{TCleanupResult{}, ""}})
        EXPECT_EQ(CleanupSummary(c.Result), c.Text);
}
