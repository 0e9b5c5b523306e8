// The storage budget in the real window: the General page's controls, the
// clean-up after an archive write and at start, and the lines it updates.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <filesystem>
#include <fstream>

#include "ArchiveGroup.h"
#include "ArchiveNames.h"
#include "FakeVideoSource.h"
#include "FolderSize.h"
#include "FrameHelpers.h"
#include "StorageBudgetGroup.h"
#include "TempFolder.h"
#include "VideoForm.h"
#include "VideoFormFixture.h"

namespace fs = std::filesystem;

namespace {

// The event loop is pumped in 20 ms slices until done() holds or the limit passes, 60 s by
// default. done() is asked once more at the end, so a condition met right at the deadline still
// counts.
bool SettleUntil(const std::function<bool()>& done, int milliseconds = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class StorageBudgetWindow : public VideoFormTest {
protected:
    // The archive folder exists before each test, so Picture() can write into it before the window
    // starts.
    StorageBudgetWindow() { fs::create_directory(ArchiveFolder()); }

    void Start() { VideoFormTest::Start(1); }

    // A missing control records a failure but still returns null, so callers check the pointer
    // before use.
    template <class Widget>
    Widget* Control(const char* name) {
        auto* control = Form->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    // The trailing separator lets file names be appended directly.
    std::string ArchiveFolder() const { return Folder.Path("archive/"); }
    // The file holds `bytes` copies of 'p'; the default 1000 bytes shows as 0.0 MB on the clean-up
    // line.
    void Picture(const std::string& name, int bytes = 1000) {
        std::ofstream(ArchiveFolder() + name) << std::string(bytes, 'p');
    }
    bool Exists(const std::string& name) const { return fs::exists(ArchiveFolder() + name); }
    QString CleanupLine() { return Form->StorageBudget().CleanupLine(); }
};

TEST_F(StorageBudgetWindow, ArchivingCleansUpAndTheSettingsLastToTheNextStart) {
    const std::string old1 = ArchiveNameDaysBefore(Now, 40);
    const std::string old2 = ArchiveNameDaysBefore(Now, 12, "Cam1-", ".png");
    const std::string young = ArchiveNameDaysBefore(Now, 3);
    // The pictures are 40, 12 and 3 days old, and old2 carries a Cam1- prefix and a .png
    // extension. holiday.jpg and the "x"-prefixed copy of old1's name are not dated archive names.
    for (const std::string& name : {old1, old2, young}) Picture(name);
    Picture("holiday.jpg");
    const std::string foreignOld = "x" + old1;
    Picture(foreignOld);

    Start();
    auto* days = Control<QCheckBox>("cbKeepDays");
    auto* daySpin = Control<QSpinBox>("spKeepDays");
    auto* megabytes = Control<QCheckBox>("cbKeepMB");
    ASSERT_TRUE(days && daySpin && megabytes);
    // Off by default: nothing goes.
    EXPECT_FALSE(days->isChecked());
    EXPECT_FALSE(megabytes->isChecked());
    EXPECT_FALSE(daySpin->isEnabled());
    // The archive box is pointed at the test folder before the budget is switched on.
    Form->ArchiveGroup().ArchiveEdit()->setText(QString::fromStdString(ArchiveFolder()));

    days->click();
    EXPECT_TRUE(daySpin->isEnabled());
    daySpin->setValue(10);
    EXPECT_TRUE(Exists(old1));  // changing the budget alone removes nothing

    // Item 0 chooses camera 0's device at position 0, following the camera × 10 + position
    // numbering.
    Form->DeviceMenuItemClick(0);
    Form->Panel(0).Snapshot->btnSnapNow->click();
    Form->Panel(0).Snapshot->btnArchive->click();
    // The new archive's name is taken from LastArchive, so it can be checked that the clean-up
    // kept it.
    const std::string archived = fs::path(Form->General().LastArchive).filename().string();
    ASSERT_TRUE(SettleUntil([&] { return !CleanupLine().isEmpty(); }));
    // The two removed are old1 (40 days) and old2 (12 days); 2000 bytes rounds to 0.0 MB.
    EXPECT_EQ(CleanupLine(), "Removed 2 pictures, 0.0 MB, to keep at most 10 days");
    EXPECT_FALSE(Exists(old1));
    EXPECT_FALSE(Exists(old2));
    EXPECT_TRUE(Exists(young));
    EXPECT_TRUE(Exists(archived));
    EXPECT_TRUE(Exists("holiday.jpg"));
    EXPECT_TRUE(Exists(foreignOld));
    // The folder size line follows the clean-up.
    const QString expected = FolderSizeText(FolderSize(ArchiveFolder()));
    EXPECT_TRUE(SettleUntil([&] { return Form->ArchiveGroup().FolderSizeLine() == expected; }))
        << Form->ArchiveGroup().FolderSizeLine().toStdString();

    // Closing saves the settings; resetting destroys the window so that the next Start() builds a
    // new one that reads them back.
    ASSERT_TRUE(Form->close());
    Form.reset();

    // At the next start the budget is back and applied once, before any archive.
    const std::string older = ArchiveNameDaysBefore(Now, 11);
    Picture(older, 2000);
    Start();
    EXPECT_TRUE(Control<QCheckBox>("cbKeepDays")->isChecked());
    EXPECT_EQ(Control<QSpinBox>("spKeepDays")->value(), 10);
    EXPECT_FALSE(Control<QCheckBox>("cbKeepMB")->isChecked());
    ASSERT_TRUE(SettleUntil([&] { return !CleanupLine().isEmpty(); }));
    // With one file the line uses the singular "picture".
    EXPECT_EQ(CleanupLine(), "Removed 1 picture, 0.0 MB, to keep at most 10 days");
    EXPECT_FALSE(Exists(older));
    EXPECT_TRUE(Exists(young));
}

TEST_F(StorageBudgetWindow, SizeLimitFromTheControlsAndARefusalShownOnThePage) {
    // Four 700,000-byte pictures, 1 to 4 days old, total 2.8 MB against a 2 MB limit.
    for (int day = 1; day <= 4; ++day) Picture(ArchiveNameDaysBefore(Now, day), 700 * 1000);
    Start();
    Form->ArchiveGroup().ArchiveEdit()->setText(QString::fromStdString(ArchiveFolder()));
    Control<QCheckBox>("cbKeepMB")->click();
    Control<QSpinBox>("spKeepMB")->setValue(2);
    // The spin writes straight into the General settings.
    EXPECT_EQ(Form->General().KeepMegabytes, 2);
    Form->DeviceMenuItemClick(0);
    Form->Panel(0).Snapshot->btnSnapNow->click();
    Form->Panel(0).Snapshot->btnArchive->click();
    ASSERT_TRUE(SettleUntil([&] { return !CleanupLine().isEmpty(); }));
    // The new picture and the two newest old ones fit in 2 MB.
    EXPECT_EQ(CleanupLine(), "Removed 2 pictures, 1.4 MB, to keep at most 2 MB");
    EXPECT_TRUE(Exists(ArchiveNameDaysBefore(Now, 1)));
    EXPECT_TRUE(Exists(ArchiveNameDaysBefore(Now, 2)));
    EXPECT_FALSE(Exists(ArchiveNameDaysBefore(Now, 3)));

    // The home folder as the archive: refused, said on the page, nothing removed.
    const QByteArray home = qgetenv("HOME");
    // HOME is pointed at the archive folder only for this click; it is restored before the
    // expectations run.
    qputenv("HOME", QByteArray::fromStdString(ArchiveFolder()));
    Form->Panel(0).Snapshot->btnArchive->click();
    const bool shown = SettleUntil([&] { return CleanupLine().startsWith("Archive not cleaned"); });
    qputenv("HOME", home);
    EXPECT_TRUE(shown) << CleanupLine().toStdString();
    EXPECT_EQ(CleanupLine(), "Archive not cleaned up: the archive folder is the home folder.");
    // The refusal removed nothing: the day-2 picture is still there.
    EXPECT_TRUE(Exists(ArchiveNameDaysBefore(Now, 2)));
}

// A folder named with or without its last separator, from the settings file
// or typed in the box: the copy, the budget and the last archive path all
// use that one folder.
TEST_F(StorageBudgetWindow, AnyWayOfSpellingTheFolderGivesTheSameFiles) {
    const std::string root = Folder.Root().string();
    // Four spellings, each once from the settings file and once typed, make eight runs; each run
    // uses a fresh window and a rebuilt archive folder.
    for (const std::string& spelling :
         {root + "/archive", root + "/archive/", root + "/archive//", root + "//archive///"})
        for (const bool typed : {false, true}) {
            const std::string label = spelling + (typed ? " typed" : " stored");
            fs::remove_all(ArchiveFolder());
            fs::create_directory(ArchiveFolder());
            const std::string old = ArchiveNameDaysBefore(Now, 40);
            Picture(old);
            // The budget is 10 days in every run; the Archive key is written only when the
            // spelling is stored rather than typed.
            std::ofstream(Folder.Path("fotello.ini"))
                << "[Fotello]\nKeepDaysOn=1\nKeepDays=10\n"
                << (typed ? std::string() : "Archive=" + spelling + "\n");
            Start();
            if (typed) Form->ArchiveGroup().ArchiveEdit()->setText(QString::fromStdString(spelling));
            Form->DeviceMenuItemClick(0);
            Form->Panel(0).Snapshot->btnSnapNow->click();
            Form->Panel(0).Snapshot->btnArchive->click();
            // The removal of the 40-day picture shows that the budget looked in this folder.
            EXPECT_TRUE(SettleUntil([&] { return !Exists(old); })) << label;

            const fs::path last = Form->General().LastArchive;
            // The parent is compared with the path that has no trailing or doubled separators, so
            // every spelling must reduce to it.
            EXPECT_EQ(last.parent_path(), Folder.Root() / "archive") << label << ": " << last;
            EXPECT_TRUE(Exists(last.filename().string())) << label;
            // No .jpg may sit in the test root except the camera's own output, so a copy written
            // beside the archive folder instead of into it fails here.
            for (const auto& entry : fs::directory_iterator(Folder.Root()))
                EXPECT_TRUE(entry.is_directory() || entry.path().extension() != ".jpg" ||
                            entry.path() == Form->Channel(0).OutputFile)
                    << label << ": " << entry.path();
            ASSERT_TRUE(Form->close());
            Form.reset();
            // The settings file is removed so that the next run's file is the only one read.
            fs::remove(Folder.Path("fotello.ini"));
        }
}

}  // namespace
