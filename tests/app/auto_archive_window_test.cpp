// "Archive a copy every N minutes" in the real window: the Configure page's
// box, copies of the live snapshot at its pace, none of the alternative
// picture, the storage budget after each copy.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <chrono>
#include <filesystem>

#include "ArchiveGroup.h"
#include "ArchiveNames.h"
#include "ArchivePictureName.h"
#include "ImageFiles.h"
#include "VideoFormFixture.h"

namespace fs = std::filesystem;

namespace {

class AutoArchiveWindow : public VideoFormTest {
protected:
    AutoArchiveWindow() { fs::create_directory(ArchiveFolder()); }

    std::string ArchiveFolder() const { return Folder.Path("archive/"); }

    // Capture on camera `camera` with an archive folder and copies every `minutes`.
    void StartCapture(int camera, int minutes) {
        Start(2);
        if (camera == 1) Form->mnuTwoClick();
        Form->ArchiveGroup().ArchiveEdit()->setText(QString::fromStdString(ArchiveFolder()));
        QSpinBox* box = Box(camera);
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->isEnabled());
        box->setValue(minutes);
        ChooseDevice(camera, camera);
        Form->Panel(camera).Snapshot->btnCapture->click();
        ASSERT_TRUE(Form->Camera(camera).CaptureRunning());
    }
    QSpinBox* Box(int camera) {
        return Form->findChild<QSpinBox*>(camera == 0 ? "spAutoArchive" : "spAutoArchive1");
    }

    // Runs the capture timer once a second of the window's clock.
    void RunSeconds(int camera, int seconds) {
        for (int s = 0; s < seconds; ++s) {
            Form->Camera(camera).CaptureTimedOut();
            Advance(1);
        }
    }
    void Advance(int seconds) {
        using namespace std::chrono;
        const sys_seconds at = sys_days{year{Now.Year} / Now.Month / Now.Day} + hours{Now.Hour} +
                               minutes{Now.Minute} + std::chrono::seconds{Now.Second + seconds};
        const sys_days day = floor<days>(at);
        const year_month_day date{day};
        const hh_mm_ss time{at - day};
        Now = {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
               static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(time.hours().count()),
               static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()), 0, 2};
    }

    // The archive's pictures of `prefix`, in the order taken.
    std::vector<int64_t> Copies(int prefix) const {
        std::vector<int64_t> taken;
        for (const auto& entry : fs::directory_iterator(ArchiveFolder()))
            if (const auto name = ParseArchivePictureName(entry.path().filename().string(), 2026))
                if (name->PrefixSelector == prefix) taken.push_back(name->TakenSeconds);
        std::sort(taken.begin(), taken.end());
        return taken;
    }
};

TEST_F(AutoArchiveWindow, OffByDefaultAndFollowsTheArchiveFolder) {
    Start(2);
    for (int camera : {0, 1}) {
        ASSERT_NE(Box(camera), nullptr);
        EXPECT_EQ(Box(camera)->value(), 0);
        EXPECT_EQ(Form->Channel(camera).AutoArchive, 0);
    }
    Form->ArchiveGroup().ArchiveEdit()->setText(QString::fromStdString(ArchiveFolder()));
    EXPECT_TRUE(Box(0)->isEnabled());
    Form->ArchiveGroup().ArchiveEdit()->setText("");
    EXPECT_FALSE(Box(0)->isEnabled());
    // Capturing with the box at 0 archives nothing.
    Form->ArchiveGroup().ArchiveEdit()->setText(QString::fromStdString(ArchiveFolder()));
    ChooseDevice(0, 0);
    Form->Panel(0).Snapshot->btnCapture->click();
    RunSeconds(0, 130);
    EXPECT_TRUE(Written(0));
    EXPECT_TRUE(fs::is_empty(ArchiveFolder()));
}

// Both cameras alike: camera 2 also writes through its own prefix.
class AutoArchivePace : public AutoArchiveWindow, public testing::WithParamInterface<int> {};

TEST_P(AutoArchivePace, ACopyOfTheLiveSnapshotAtMostEveryNMinutes) {
    const int camera = GetParam();
    StartCapture(camera, 1);
    const int64_t start = LocalSeconds(Now);
    RunSeconds(camera, 150);
    const std::vector<int64_t> copies = Copies(camera + 1);
    ASSERT_EQ(copies.size(), 3u) << "snapshots every 10 s for 150 s, a copy every minute";
    EXPECT_LE(copies[0] - start, 10);  // the first live snapshot
    EXPECT_EQ(copies[1] - copies[0], 60);
    EXPECT_EQ(copies[2] - copies[1], 60);
    EXPECT_TRUE(Copies(0).empty());
    EXPECT_TRUE(Copies(2 - camera).empty());
    // The copy is a picture of the camera's own format, and the line says so.
    const fs::path newest = fs::path(Form->General().LastArchive);
    EXPECT_TRUE(LoadPictureAnyCase(newest.string()).Ok) << newest;
    EXPECT_TRUE(Form->ArchiveGroup().LastArchiveText().endsWith(QString::fromStdString(newest.filename().string())));
    EXPECT_TRUE(Messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Cameras, AutoArchivePace, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& row) {
                             return "Camera" + std::to_string(row.param + 1);
                         });

TEST_F(AutoArchiveWindow, NoCopyWhileTheAlternativePictureIsShown) {
    const std::string alternative = Folder.Path("closed.png");
    WriteImageFile(alternative, UniformFrame(64, 48, 10, 10, 10), TImageFormat::Png, {});
    StartCapture(0, 1);
    RunSeconds(0, 20);
    ASSERT_EQ(Copies(1).size(), 1u);

    // The camera's picture is light: "when it's light" shows the alternative.
    TConfigurePage& page = *Form->Panel(0).Configure;
    page.edLightFile->setText(QString::fromStdString(alternative));
    page.rbLight->setChecked(true);
    page.cbLight->setChecked(true);
    RunSeconds(0, 200);
    EXPECT_TRUE(Form->Channel(0).AltPictureWritten);
    EXPECT_EQ(Copies(1).size(), 1u);

    // Back to the live picture: the copies come again, at once (it is overdue).
    page.cbLight->setChecked(false);
    const int64_t back = LocalSeconds(Now);
    RunSeconds(0, 15);
    const std::vector<int64_t> copies = Copies(1);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_LE(copies[1] - back, 10);
}

TEST_F(AutoArchiveWindow, TheStorageBudgetHoldsAfterTimedCopies) {
    const std::string old = ArchiveNameDaysBefore(Now, 40, "Cam1-");
    std::ofstream(ArchiveFolder() + old) << "old";
    Start(1);
    Form->findChild<QCheckBox*>("cbKeepDays")->click();
    Form->findChild<QSpinBox*>("spKeepDays")->setValue(10);
    ASSERT_TRUE(fs::exists(ArchiveFolder() + old));
    Form->ArchiveGroup().ArchiveEdit()->setText(QString::fromStdString(ArchiveFolder()));
    Box(0)->setValue(5);
    ChooseDevice(0, 0);
    Form->Panel(0).Snapshot->btnCapture->click();
    RunSeconds(0, 12);
    // The clean-up runs beside the window: wait for it.
    for (int i = 0; i < 3000 && fs::exists(ArchiveFolder() + old); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(Copies(1).size(), 1u);
    EXPECT_FALSE(fs::exists(ArchiveFolder() + old));
}

// The box's value is the camera's setting: saved at close, shown at the next start.
TEST_F(AutoArchiveWindow, TheChoiceLastsToTheNextStart) {
    Start(2);
    Box(0)->setValue(15);
    Box(1)->setValue(1440);
    ASSERT_TRUE(Form->close());
    Form.reset();
    Start(2);
    EXPECT_EQ(Box(0)->value(), 15);
    EXPECT_EQ(Box(1)->value(), 1440);
    EXPECT_EQ(Form->Channel(1).AutoArchive, 1440);
    EXPECT_EQ(Box(1)->maximum(), 1440);
}

}  // namespace
