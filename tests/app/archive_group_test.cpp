// The archive controls of the General tab.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include "ArchiveGroup.h"
#include "ArchiveTestSupport.h"
#include "FolderSize.h"

namespace {

// Pumps the Qt event loop in slices of up to 20 ms until done() holds or the limit passes; it
// never fails by itself, so each test checks the outcome afterwards.
void SettleUntil(const std::function<bool()>& done, int milliseconds = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class ArchiveGroupTest : public testing::Test {
protected:
    // 1500 bytes at the top and 25 in sub give a folder sum of 1525 and a sum of 25 for sub alone;
    // every validity report is recorded in order.
    ArchiveGroupTest() {
        WriteBytes(Folder.Path("a.jpg"), std::string(1500, 'a'));
        std::filesystem::create_directory(Folder.Root() / "sub");
        WriteBytes(Folder.Path("sub/b.jpg"), std::string(25, 'b'));
        QObject::connect(&Group, &TArchiveGroup::archiveFolderValidChanged,
                         [this](bool valid) { Validity.push_back(valid); });
    }
    TTempFolder Folder;
    TGeneralSettings Settings;
    TArchiveGroup Group{Settings};
    std::vector<bool> Validity;
};

// Traced: "/srv/arch" gains one slash, "/srv/arch//" loses one, "" and "/" stay as typed, and the
// setting always matches the box.
TEST(ArchiveGroupSeparator, LeavingTheBoxEndsTheTextInExactlyOneSeparator) {
    struct TCase {
        const char* Typed;
        const char* Left;
    };
    for (const TCase c : {TCase{"", ""}, TCase{"/", "/"}, TCase{"/srv/arch", "/srv/arch/"},
                          TCase{"/srv/arch/", "/srv/arch/"}, TCase{"/srv/arch//", "/srv/arch/"}}) {
        TGeneralSettings settings;
        TArchiveGroup group(settings);
        group.ArchiveEdit()->setText(QString::fromLatin1(c.Typed));
        group.edArchiveExit();
        EXPECT_EQ(group.ArchiveEdit()->text().toStdString(), c.Left) << c.Typed;
        EXPECT_EQ(settings.ArchiveFolder, c.Left);
    }
}

// The size line fills in later, so the test waits for it to leave the empty label before expecting
// 1525.
TEST_F(ArchiveGroupTest, ExistingFolderEnablesTheControlsAndShowsItsSize) {
    Group.SetArchiveFolder(Folder.Path());
    EXPECT_EQ(Settings.ArchiveFolder, Folder.Path());
    ASSERT_FALSE(Validity.empty());
    EXPECT_TRUE(Validity.back());
    EXPECT_TRUE(Group.ViewerButton()->isEnabled());
    SettleUntil([&] { return Group.FolderSizeLine() != FolderSizeLabelEmpty(); });
    EXPECT_EQ(Group.FolderSizeLine(), FolderSizeText(1525));
}

// A missing folder needs no waiting: it is reported invalid and the line stays empty at once.
TEST_F(ArchiveGroupTest, MissingFolderDisablesAndBlanksTheSize) {
    Group.SetArchiveFolder(Folder.Path() + "gone");
    ASSERT_FALSE(Validity.empty());
    EXPECT_FALSE(Validity.back());
    EXPECT_FALSE(Group.ViewerButton()->isEnabled());
    EXPECT_EQ(Group.FolderSizeLine(), FolderSizeLabelEmpty());
}

// One report per call, including changes back: exists, missing, exists gives true, false, true.
TEST_F(ArchiveGroupTest, EveryChangeReportsValidity) {
    Group.SetArchiveFolder(Folder.Path());
    Group.SetArchiveFolder(Folder.Path() + "s");
    Group.SetArchiveFolder(Folder.Path() + "sub");
    EXPECT_EQ(Validity, (std::vector<bool>{true, false, true}));
}

// Typing on past a valid folder: the older sum must not overwrite the line.
TEST_F(ArchiveGroupTest, AnOlderSumNeverOverwritesANewerLine) {
    // A real folder's sum is started and then superseded by a missing folder; after half a second
    // of events the line must still be empty.
    Group.SetArchiveFolder("/usr");
    Group.SetArchiveFolder("/usr-not-there");
    QElapsedTimer clock;
    clock.start();
    SettleUntil([&] { return clock.elapsed() > 500; });
    EXPECT_EQ(Group.FolderSizeLine(), FolderSizeLabelEmpty());

    // Once any sum shows, 300 ms more checks that the superseded 1525 never lands after sub's 25.
    Group.SetArchiveFolder(Folder.Path());
    Group.SetArchiveFolder(Folder.Path() + "sub");
    SettleUntil([&] { return Group.FolderSizeLine() != FolderSizeLabelEmpty(); });
    clock.restart();
    SettleUntil([&] { return clock.elapsed() > 300; });
    EXPECT_EQ(Group.FolderSizeLine(), FolderSizeText(25));
}

TEST_F(ArchiveGroupTest, ArchiveOutcomeShowsTheNameAndRefreshesTheSizeUnlessLoud) {
    Group.SetArchiveFolder(Folder.Path());
    SettleUntil([&] { return Group.FolderSizeLine() != FolderSizeLabelEmpty(); });
    WriteBytes(Folder.Path("new.jpg"), std::string(75, 'n'));

    // A loud error still shows the name but triggers no new sum, so new.jpg's 75 bytes stay
    // uncounted and 1525 remains.
    TArchiveOutcome loud;
    loud.Attempted = true;
    loud.Name = "Cam2-04-06-05_202451.bmp";
    loud.LoudError = true;
    Group.ApplyArchiveOutcome(loud);
    EXPECT_EQ(Group.LastArchiveText(), QStringLiteral("Last archive: Cam2-04-06-05_202451.bmp"));
    QElapsedTimer clock;
    clock.start();
    SettleUntil([&] { return clock.elapsed() > 200; });
    EXPECT_EQ(Group.FolderSizeLine(), FolderSizeText(1525));

    TArchiveOutcome written;
    written.Attempted = true;
    written.Name = "04-06-05_202451.jpg";
    written.Written = true;
    Group.ApplyArchiveOutcome(written);
    // A written copy re-sums the folder: 1525 + 75 = 1600.
    SettleUntil([&] { return Group.FolderSizeLine() == FolderSizeText(1600); });
    EXPECT_EQ(Group.FolderSizeLine(), FolderSizeText(1600));
    EXPECT_EQ(Group.LastArchiveText(), QStringLiteral("Last archive: 04-06-05_202451.jpg"));

    // A default outcome, with nothing attempted, leaves the last name as it was.
    Group.ApplyArchiveOutcome(TArchiveOutcome{});
    EXPECT_EQ(Group.LastArchiveText(), QStringLiteral("Last archive: 04-06-05_202451.jpg"));
}

// Only the file name of LastArchive is shown, and only while that file exists; otherwise the bare
// label.
TEST_F(ArchiveGroupTest, LastArchiveLineShowsTheFileNameOnlyIfTheFileExists) {
    Settings.LastArchive = Folder.Path("gone.jpg");
    Group.ShowLastArchiveIfExists();
    EXPECT_EQ(Group.LastArchiveText(), QStringLiteral("Last archive:"));
    Settings.LastArchive = Folder.Path("a.jpg");
    Group.ShowLastArchiveIfExists();
    EXPECT_EQ(Group.LastArchiveText(), QStringLiteral("Last archive: a.jpg"));
}

TEST_F(ArchiveGroupTest, BrowseSetsThePickedFolderWithOneSeparator) {
    Group.SetArchiveFolder("/before/");
    // An empty string from the picker acts as a cancel and leaves the box unchanged.
    Group.SetFolderPicker([](QWidget*) { return QString(); });
    Group.btnArchiveBrowseClick();
    EXPECT_EQ(Group.ArchiveEdit()->text(), QStringLiteral("/before/"));
    // The picked root has no trailing separator, and the box must end up equal to Folder.Path().
    Group.SetFolderPicker(
        [this](QWidget*) { return QString::fromStdString(Folder.Root().string()); });
    Group.btnArchiveBrowseClick();
    EXPECT_EQ(Group.ArchiveEdit()->text().toStdString(), Folder.Path());
    EXPECT_TRUE(Validity.back());
}

// Each click of the viewer button emits viewerRequested once.
TEST_F(ArchiveGroupTest, ViewerButtonAsksForTheViewer) {
    int requests = 0;
    QObject::connect(&Group, &TArchiveGroup::viewerRequested, [&] { ++requests; });
    Group.SetArchiveFolder(Folder.Path());
    Group.ViewerButton()->click();
    EXPECT_EQ(requests, 1);
}

}  // namespace

namespace {

// An empty box and a lone "/" are stored as typed but count as invalid, even right after a valid
// folder: the viewer button goes off and no size is summed.
TEST_F(ArchiveGroupTest, ClearedOrRootFolderDisablesTheControlsAndSumsNothing) {
    Group.SetArchiveFolder(Folder.Path());
    for (const char* text : {"", "/"}) {
        Group.ArchiveEdit()->setText(QString::fromLatin1(text));
        Group.edArchiveExit();
        EXPECT_EQ(Settings.ArchiveFolder, text);
        ASSERT_FALSE(Validity.empty());
        EXPECT_FALSE(Validity.back()) << text;
        EXPECT_FALSE(Group.ViewerButton()->isEnabled()) << text;
        EXPECT_EQ(Group.FolderSizeLine(), FolderSizeLabelEmpty()) << text;
    }
}

}  // namespace
