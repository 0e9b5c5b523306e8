// The General page's storage-budget group: its controls edit the settings,
// and its clean-up runs off the window thread.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "ArchiveNames.h"
#include "ArchiveTestSupport.h"
#include "StorageBudgetTestSupport.h"
#include "StorageBudgetGroup.h"

namespace fs = std::filesystem;

namespace {

// A widget that repaints as often as the event loop lets it, recording the
// longest gap between two paints.
class TPaintProbe : public QWidget {
public:
    // Repaints are requested through a 5 ms timer, so any stretch where the window thread is
    // blocked shows up as a long gap between paints. The clock starts here, before any paint.
    TPaintProbe() {
        resize(120, 80);
        connect(&Timer_, &QTimer::timeout, this, [this] { update(); });
        Timer_.start(5);
        Clock_.start();
    }
    // Paints counts paint events so far; LongestGap is the largest interval in milliseconds
    // between two consecutive paints.
    int Paints = 0;
    qint64 LongestGap = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        // The fill alternates black and white with the parity of the paint count.
        QPainter(this).fillRect(rect(), Paints % 2 ? Qt::black : Qt::white);
        const qint64 now = Clock_.elapsed();
        // The first paint records no gap, because Last_ still holds its initial zero rather than
        // the time of a previous paint.
        if (Paints++ > 0) LongestGap = std::max(LongestGap, now - Last_);
        Last_ = now;
    }

private:
    QTimer Timer_;
    QElapsedTimer Clock_;
    qint64 Last_ = 0;
};

}  // namespace

// 100,000 dated pictures and one undated file: the settings edits are checked first, then a
// one-day clean-up runs while a paint probe measures whether the window thread kept painting.
TEST(StorageBudgetGroup, ControlsEditTheSettingsAndTheCleanupRunsOffTheWindowThread) {
    TTempFolder folder;
    constexpr int kPictures = 100000;
    // Two pictures a minute, back from BudgetNow(); the newest 1,000 are within the day.
    for (int i = 0; i < kPictures; ++i)
        std::ofstream(folder.Root() / NameDaysAgo(0, "", ".jpg", i * 30 + 1));
    // This name is not a dated archive name, so the budget leaves it; the final count's +1 is this
    // file.
    MakeFile(folder.Root() / "holiday.jpg");

    TGeneralSettings settings;
    settings.ArchiveFolder = folder.Path();
    TStorageBudgetGroup group(settings);
    // The day spin stays disabled until its checkbox is on.
    EXPECT_FALSE(group.KeepDaysSpin()->isEnabled());
    group.KeepDaysBox()->click();
    EXPECT_TRUE(settings.KeepDaysOn);
    EXPECT_TRUE(group.KeepDaysSpin()->isEnabled());
    group.KeepDaysSpin()->setValue(1);
    EXPECT_EQ(settings.KeepDays, 1);
    // Two clicks toggle the megabyte limit on and off again, so only the one-day limit drives the
    // clean-up and its line.
    group.KeepMegabytesBox()->click();
    group.KeepMegabytesBox()->click();
    EXPECT_FALSE(settings.KeepMegabytesOn);

    TPaintProbe probe;
    probe.show();
    group.show();
    int paintsAtStart = 0;
    QElapsedTimer clock;
    clock.start();
    // RequestCleanup returns before the work ends, which is why Busy() is still true on the next
    // line.
    group.RequestCleanup(BudgetNow(), {});
    ASSERT_TRUE(group.Cleaner().Busy());  // handed over; the window thread goes on
    // Paints are counted from the handover, so a larger count afterwards shows the window thread
    // painted while the clean-up ran.
    paintsAtStart = probe.Paints;
    // The event loop is pumped in 50 ms slices, for at most 600,000 ms, until the cleaner is idle.
    while (group.Cleaner().Busy() && clock.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const qint64 took = clock.elapsed();
    ASSERT_FALSE(group.Cleaner().Busy());
    EXPECT_TRUE(group.Cleaner().LastRanOffThread());
    EXPECT_GT(probe.Paints, paintsAtStart);
    EXPECT_EQ(group.CleanupLine(), "Removed 97,120 pictures, 0.0 MB, to keep at most 1 day");
    // These figures are only printed for the log; none of them is asserted.
    std::printf("[ figures  ] clean-up of %d files: %lld ms, %d paints, longest gap between "
                "paints %lld ms\n",
                kPictures, static_cast<long long>(took), probe.Paints - paintsAtStart,
                static_cast<long long>(probe.LongestGap));
    size_t left = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.Root())) ++left;
    // 100,000 − 97,120 = 2,880 dated pictures stay, plus holiday.jpg, giving 2,881 entries.
    EXPECT_EQ(left, kPictures - 97120 + 1u);
}
