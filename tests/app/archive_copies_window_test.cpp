// Archive copies in the real window: copies of one second keep each other,
// and the archive viewer, open meanwhile, lists what arrives.
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "ArchiveGroup.h"
#include "ArchivePictureName.h"
#include "ArchiveViewer.h"
#include "ImageFiles.h"
#include "ProcessUntil.h"
#include "VideoFormFixture.h"

namespace fs = std::filesystem;

namespace {

class ArchiveCopiesWindow : public VideoFormTest {
  protected:
    ArchiveCopiesWindow() { fs::create_directory(ArchiveFolder()); }
    std::string ArchiveFolder() const { return Folder.Path("archive/"); }
    void StartWithArchive() {
        Start(1);
        Form->ArchiveGroup().ArchiveEdit()->setText(QString::fromStdString(ArchiveFolder()));
        Form->Panel(0).Snapshot->btnSnapNow->click();
    }
    std::vector<std::string> Listed() const {
        std::vector<std::string> names;
        QListWidget* list = Form->ArchiveViewer().FileList();
        for (int row = 0; row < list->count(); ++row)
            names.push_back(list->item(row)->text().toStdString());
        return names;
    }
};

// Three clicks within one second: three copies, each its own picture, and
// the archive's own names for the budget and the viewer.
TEST_F(ArchiveCopiesWindow, ThreeClicksInOneSecondKeepThreeCopies) {
    StartWithArchive();
    QPushButton* archive = Form->Panel(0).Snapshot->btnArchive;
    ASSERT_TRUE(archive->isEnabled());
    for (int click = 0; click < 3; ++click) {
        Slots[0]->Frame = UniformFrame(640, 480, 60 * click, 120, 200);
        Form->Panel(0).Snapshot->btnSnapNow->click();
        QTest::mouseClick(archive, Qt::LeftButton);
    }
    const std::string stamp = "26-12-15_120000";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(ArchiveFolder()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{stamp + "-2.jpg", stamp + "-3.jpg", stamp + ".jpg"}));
    for (const std::string& name : names)
        EXPECT_TRUE(ParseArchivePictureName(name, 2026).has_value()) << name;
    EXPECT_EQ(Form->General().LastArchive, ArchiveFolder() + stamp + "-3.jpg");
    // Each copy holds the picture of its click.
    int copy = 0;
    for (const std::string& name : {stamp + ".jpg", stamp + "-2.jpg", stamp + "-3.jpg"}) {
        const TPictureLoadResult picture = LoadPictureAnyCase(ArchiveFolder() + name);
        ASSERT_TRUE(picture.Ok) << picture.Error;
        EXPECT_NEAR(picture.Picture.Row(100)[0], 60 * copy++, 12) << name;
    }
}

// The viewer stays open while the timers run on: a copy the window makes
// and a picture another program writes both appear in its list, and the
// row the user chose stays chosen.
TEST_F(ArchiveCopiesWindow, TheOpenViewerListsPicturesAsTheyArrive) {
    StartWithArchive();
    QTest::mouseClick(Form->Panel(0).Snapshot->btnArchive, Qt::LeftButton);
    const std::string first = "26-12-15_120000.jpg";
    bool checked = false;
    TDialogAnswer<TArchiveViewer> answer([&](TArchiveViewer& viewer) {
        EXPECT_EQ(Listed(), std::vector<std::string>{first});
        viewer.FileList()->setCurrentRow(0);
        const QString title = viewer.CurrentFilePath();

        // The window's own copy (the alternative picture's last image).
        Now.Second = 5;
        Form->Archive(0, Form->Channel(0).Frame, 1);
        EXPECT_EQ(Listed(), (std::vector<std::string>{first, "Cam1-26-12-15_120005.jpg"}));
        // fotello-snap writing into the same folder.
        WriteImageFile(ArchiveFolder() + "Cam2-26-12-15_120007.png", Form->Channel(0).Frame,
                       TImageFormat::Png, {});
        EXPECT_TRUE(ProcessUntil([&] { return Listed().size() == 3; }, 30000));
        EXPECT_EQ(Listed().back(), "Cam2-26-12-15_120007.png");
        EXPECT_EQ(viewer.FileList()->selectedItems().size(), 1);
        EXPECT_EQ(viewer.FileList()->currentRow(), 0);
        EXPECT_EQ(viewer.CurrentFilePath(), title);
        checked = true;
        QTest::mouseClick(viewer.findChild<QPushButton*>("btnClose"), Qt::LeftButton);
    });
    QTest::mouseClick(Form->ArchiveGroup().ViewerButton(), Qt::LeftButton);
    EXPECT_TRUE(answer.Answered());
    EXPECT_TRUE(checked);
    EXPECT_EQ(answer.Strays(), 0);
}

}  // namespace
