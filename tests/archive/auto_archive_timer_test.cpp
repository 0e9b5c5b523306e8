// "Archive a copy every N minutes": when a live snapshot is copied, and the
// pace kept across restarts by the copies already in the folder.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "ArchiveNames.h"
#include "ArchivePictureName.h"
#include "AutoArchiveTimer.h"
#include "TempFolder.h"

namespace {

const TLocalTime kNoon{2026, 12, 15, 12, 0, 0, 0, 2};

// `seconds` after noon (negative: before), on the calendar.
TLocalTime At(long long seconds) {
    using namespace std::chrono;
    const sys_seconds at = sys_days{year{2026} / 12 / 15} + hours{12} + std::chrono::seconds{seconds};
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss time{at - day};
    return {static_cast<int>(date.year()),        static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()), 0, 2};
}

struct TPaceCase {
    const char* Name;
    int Minutes;
    std::vector<long long> Snapshots;  // seconds after noon, in the order taken
    std::vector<long long> Copied;     // the ones copied
};
void PrintTo(const TPaceCase& c, std::ostream* os) { *os << c.Name; }

class AutoArchivePace : public testing::TestWithParam<TPaceCase> {};

TEST_P(AutoArchivePace, CopiesAtMostOncePerPeriod) {
    const TPaceCase& c = GetParam();
    TTempFolder folder;
    TAutoArchiveTimer timer;
    std::vector<long long> copied;
    for (long long at : c.Snapshots) {
        if (!timer.Due(c.Minutes, At(at), folder.Path(), 1)) continue;
        timer.Copied(At(at));
        copied.push_back(at);
    }
    EXPECT_EQ(copied, c.Copied);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AutoArchivePace,
    testing::Values(
        TPaceCase{"OffCopiesNothing", 0, {0, 60, 600, 6000}, {}},
        TPaceCase{"FirstSnapshotThenEachFullPeriod", 1, {0, 10, 59, 60, 61, 119, 120}, {0, 60, 120}},
        TPaceCase{"LateSnapshotsRestartThePeriod", 5, {0, 290, 310, 590, 610}, {0, 310, 610}},
        TPaceCase{"AcrossMidnight", 10, {11 * 3600 + 55 * 60, 12 * 3600 + 4 * 60, 12 * 3600 + 5 * 60},
                  {11 * 3600 + 55 * 60, 12 * 3600 + 5 * 60}},
        TPaceCase{"AClockSetBackCopiesAtOnce", 60, {0, 600, -3000, -2000}, {0, -3000}},
        TPaceCase{"ADayLong", 1440, {0, 86399, 86400}, {0, 86400}}),
    [](const testing::TestParamInfo<TPaceCase>& row) { return std::string(row.param.Name); });

TEST(AutoArchiveFolder, TheNewestCopyOfTheCameraInTheFolderSetsThePace) {
    TTempFolder folder;
    for (const std::string& name :
         {ArchiveNameBefore(kNoon, 240, "Cam1-"), ArchiveNameBefore(kNoon, 3600, "Cam1-"),
          ArchiveNameBefore(kNoon, 30, "Cam2-"), ArchiveNameBefore(kNoon, 10),
          std::string("Cam1-not-a-date.jpg")})
        std::ofstream(folder.Path(name)) << "x";
    EXPECT_EQ(NewestArchivePicture(folder.Path(), 1, 2026), LocalSeconds(kNoon) - 240);

    // Camera 1's last copy was 4 minutes ago: with 5 minutes, the next is due in 1.
    TAutoArchiveTimer camera1;
    EXPECT_FALSE(camera1.Due(5, kNoon, folder.Path(), 1));
    EXPECT_FALSE(camera1.Due(5, At(59), folder.Path(), 1));
    EXPECT_TRUE(camera1.Due(5, At(60), folder.Path(), 1));
    // Camera 2's was 30 seconds ago; unprefixed copies (the Archive button) do not count.
    TAutoArchiveTimer camera2;
    EXPECT_FALSE(camera2.Due(1, At(29), folder.Path(), 2));
    EXPECT_TRUE(camera2.Due(1, At(30), folder.Path(), 2));
    // A missing folder, or none: the first snapshot is copied.
    TAutoArchiveTimer nowhere;
    EXPECT_TRUE(nowhere.Due(5, kNoon, folder.Path("missing/"), 1));
    TAutoArchiveTimer noFolder;
    EXPECT_TRUE(noFolder.Due(5, kNoon, "", 1));
}

}  // namespace
