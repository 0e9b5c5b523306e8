// The archive viewer window: listing, loading, deleting, the file menu, the
// alternative-picture commands and the caption editor's round trip.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "ArchiveTestSupport.h"
#include "ArchiveViewer.h"
#include "Bmp2Tiff.h"
#include "CaptionPanel.h"
#include "FrameHelpers.h"
#include "ImageFiles.h"
#include "PictureView.h"

namespace {

// The listing sorts by the names' bytes, and digits sort before upper case, which sorts before
// lower case. That gives "04-…" < "Cam1-…" < "UPPER.PNG" < "b.jpeg" < "c.tif", the order the first
// test expects.
const char* const kPng = "04-06-05_202451.png";
const char* const kBmp = "Cam1-04-06-05_202452.bmp";
const char* const kUpperPng = "UPPER.PNG";
const char* const kJpeg = "b.jpeg";
const char* const kTiff = "c.tif";

// Each test starts from this fixture: a folder of five pictures plus a subfolder and a hidden file
// that the listing must leave out. The hooks swap the beep, the delete question, the save dialog
// and the error box for recorders, so tests check what the viewer asked without a real dialog.
// Members are built in declaration order, so Settings exists before Viewer takes it, and the
// constructor body runs after all of them, once Folder is there to write into.
class ArchiveViewerTest : public testing::Test {
protected:
    ArchiveViewerTest() {
        // Only the first file holds the 352 x 288 pattern, and the rest hold the small uniform
        // frame, so switching between kPng and any other file visibly changes Editor().Working().
        WriteImageFile(Folder.Path(kPng), Shot, TImageFormat::Png, {});
        WriteImageFile(Folder.Path(kBmp), Other, TImageFormat::Bmp, {});
        WriteImageFile(Folder.Path(kUpperPng), Other, TImageFormat::Png, {});
        WriteImageFile(Folder.Path(kJpeg), Other, TImageFormat::Jpeg, {});
        // The TIFF comes from a separate writer, BitmapToTiffFile, rather than WriteImageFile.
        BitmapToTiffFile(Folder.Path(kTiff), Other);
        // A subfolder and a dot-file that the listing test expects never to appear as rows.
        std::filesystem::create_directory(Folder.Root() / "sub");
        WriteBytes(Folder.Path(".hidden"), "x");

        // Path() ends in "/", so the tests build expected paths as Folder.Path() + name. It is set
        // before FormShow so that the first listing reads this folder.
        Settings.ArchiveFolder = Folder.Path();
        TArchiveViewerHooks hooks;
        hooks.Beep = [this] { ++Beeps; };
        // Returns Answer, so a test decides yes or no by setting it before pressing Delete. Every
        // question asked is kept in order.
        hooks.ConfirmDelete = [this](QWidget*, const QString& question, const QPoint&) {
            Questions.push_back(question.toStdString());
            return Answer;
        };
        // Returns SaveChoice, whose empty state stands for a cancelled dialog. The folder and the
        // preselected type the viewer offered are recorded for checking.
        hooks.ChooseSaveFile = [this](QWidget*, const QString& folder, int type) {
            SaveDialogFolder = folder.toStdString();
            SaveDialogType = type;
            return SaveChoice;
        };
        hooks.ShowError = [this](QWidget*, const QString& message) {
            Errors.push_back(message.toStdString());
        };
        Viewer.SetHooks(hooks);
        // Records camera index and path; the tests expect index 0 from the Camera 1 command and 1
        // from Camera 2.
        Viewer.SetAlternativePictureHandler([this](int camera, const std::string& path) {
            Alternatives.emplace_back(camera, path);
        });
        // Lists the folder without making the window visible; several tests call it again to list
        // afresh after changing files.
        Viewer.FormShow();
    }

    std::vector<std::string> Listed() const {
        std::vector<std::string> names;
        for (int i = 0; i < Viewer.FileList()->count(); ++i)
            names.push_back(Viewer.FileList()->item(i)->text().toStdString());
        return names;
    }
    // Index of `name` in the list; when it is absent this is the number of rows, one past the
    // last.
    int Row(const std::string& name) const {
        const auto names = Listed();
        return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
    }
    void Choose(const std::string& name) { Viewer.FileList()->setCurrentRow(Row(name)); }
    // Another row added to the selection (control-click).
    void ControlClick(const std::string& name, QItemSelectionModel::SelectionFlag flag) {
        QListWidget* list = Viewer.FileList();
        // setCurrentIndex moves the current row to `name` in either case, while Select adds it to
        // the selection and Deselect removes it, leaving other rows as they are.
        list->selectionModel()->setCurrentIndex(list->model()->index(Row(name), 0), flag);
    }
    // Exact text match; nullptr when no item has that text, which is why callers assert on the
    // result.
    QAction* MenuItem(const char* text) const {
        for (QAction* action : Viewer.FileMenu()->actions())
            if (action->text() == QLatin1String(text)) return action;
        return nullptr;
    }
    // Drives the viewer's own handlers in the order a real left click gives them (down, click, up)
    // without sending Qt events. The tests use it to open the caption editor.
    void ClickPicture(int x, int y) {
        Viewer.PictureMouseDown(Qt::LeftButton, x, y);
        Viewer.PictureClick();
        Viewer.PictureMouseUp(Qt::LeftButton, x, y);
    }
    bool Exists(const std::string& name) const {
        return std::filesystem::exists(Folder.Path(name));
    }

    TTempFolder Folder;
    TFrameBitmap Shot = PatternFrame(352, 288);
    TFrameBitmap Other = UniformFrame(40, 30, 10, 20, 30);
    TGeneralSettings Settings;
    // The tests change Settings after this point (PromptDelete) and read back what the viewer
    // wrote (Caption), so they expect the viewer to work on this very object.
    TArchiveViewer Viewer{Settings};
    int Beeps = 0;
    bool Answer = true;
    std::vector<std::string> Questions;
    std::vector<std::string> Errors;
    std::vector<std::pair<int, std::string>> Alternatives;
    // Empty by default, so a save is cancelled unless a test supplies a choice.
    std::optional<TSaveDialogChoice> SaveChoice;
    std::string SaveDialogFolder;
    int SaveDialogType = 0;
};

TEST_F(ArchiveViewerTest, ListsEveryFileSortedByNameButNoFoldersOrHiddenFiles) {
    EXPECT_EQ(Listed(), (std::vector<std::string>{kPng, kBmp, kUpperPng, kJpeg, kTiff}));
    // With nothing chosen, the title text "Archive viewer" stands where a path would be.
    EXPECT_EQ(Viewer.CurrentFilePath(), QStringLiteral("Archive viewer"));
    EXPECT_EQ(Viewer.HintText(), QStringLiteral("Select an image file"));
    EXPECT_FALSE(Viewer.Picture()->LayerEnabled());
    EXPECT_TRUE(Viewer.FileList()->isEnabled());
}

TEST_F(ArchiveViewerTest, ShowingTheWindowListsAfresh) {
    // "zz-new.png" sorts after every fixture name, so it must be the last row if show() lists
    // again.
    WriteBytes(Folder.Path("zz-new.png"), "not really");
    Viewer.show();
    EXPECT_EQ(Listed().back(), "zz-new.png");
    Viewer.btnCloseClick();
    EXPECT_EQ(Viewer.FileList()->count(), 0);
    EXPECT_FALSE(Viewer.isVisible());
}

TEST_F(ArchiveViewerTest, EmptyFolderKeepsTheHintAndThePictureLayerOff) {
    // Removes only the listed files, so "sub" and ".hidden" stay behind and must still give no
    // rows.
    for (const auto& name : Listed()) std::filesystem::remove(Folder.Path(name));
    Viewer.FormShow();
    EXPECT_EQ(Viewer.FileList()->count(), 0);
    EXPECT_EQ(Viewer.HintText(), QStringLiteral("Select an image file"));
    EXPECT_FALSE(Viewer.Picture()->LayerEnabled());
}

TEST_F(ArchiveViewerTest, ChoosingAFileShowsItAndPutsItsPathInTheTitle) {
    Choose(kPng);
    EXPECT_EQ(Viewer.CurrentFilePath().toStdString(), Folder.Path() + kPng);
    EXPECT_EQ(Viewer.HintText(), QStringLiteral("Click on the image to add text"));
    EXPECT_EQ(Viewer.Editor().Working(), Shot);
    EXPECT_TRUE(Viewer.Picture()->LayerEnabled());
    EXPECT_EQ(Viewer.Picture()->Picture().size(), QSize(352, 288));
    EXPECT_TRUE(Viewer.findChild<QPushButton*>(QStringLiteral("btnDelete"))->isEnabled());

    Choose(kBmp);
    EXPECT_EQ(Viewer.Editor().Working(), Other);
}

// Upper-case, four-letter jpeg and TIFF files are listed but not shown.
TEST_F(ArchiveViewerTest, FilesWithoutAnExactReaderChangeTheTitleButNotThePicture) {
    // Nothing has been shown yet in this loop, so Working stays empty. This checks that these
    // files load nothing, as opposed to keeping an earlier picture.
    for (const char* name : {kUpperPng, kJpeg, kTiff}) {
        SCOPED_TRACE(name);
        Viewer.FormShow();
        Choose(name);
        EXPECT_EQ(Viewer.CurrentFilePath().toStdString(), Folder.Path() + name);
        EXPECT_TRUE(Viewer.Editor().Working().IsEmpty());
        EXPECT_FALSE(Viewer.Picture()->LayerEnabled());
    }
    // Once the pattern is shown, choosing an unreadable file keeps that pattern and changes only
    // the title.
    Choose(kPng);
    Choose(kTiff);
    EXPECT_EQ(Viewer.Editor().Working(), Shot) << "the picture shown before stays";
}

TEST_F(ArchiveViewerTest, DamagedFileKeepsThePictureWithoutAMessage) {
    // The PNG signature and the start of a header chunk, cut off after 16 bytes, so the file looks
    // like a PNG but cannot be read.
    WriteBytes(Folder.Path("damaged.png"), std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
    Viewer.FormShow();
    Choose(kPng);
    Choose("damaged.png");
    EXPECT_EQ(Viewer.Editor().Working(), Shot);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(ArchiveViewerTest, DeleteAsksWithABeepAndNoKeepsTheFile) {
    // The first attempt answers no and the file and all 5 rows stay. The second goes through the
    // menu command with yes. After that the title falls back to "Archive viewer" and the picture
    // is cleared.
    Choose(kBmp);
    Answer = false;
    Viewer.btnDeleteClick();
    EXPECT_EQ(Beeps, 1);
    EXPECT_EQ(Questions, (std::vector<std::string>{"Delete selected file."}));
    EXPECT_TRUE(Exists(kBmp));
    EXPECT_EQ(Viewer.FileList()->count(), 5);

    Answer = true;
    Viewer.mnuDeleteClick();
    EXPECT_FALSE(Exists(kBmp));
    EXPECT_EQ(Listed(), (std::vector<std::string>{kPng, kUpperPng, kJpeg, kTiff}));
    EXPECT_EQ(Viewer.CurrentFilePath(), QStringLiteral("Archive viewer"));
    EXPECT_TRUE(Viewer.Editor().Working().IsEmpty());
}

TEST_F(ArchiveViewerTest, TwoSelectedFilesAskInThePluralAndBothGo) {
    Choose(kPng);
    // Selects two rows, so the question switches to the plural wording and both files go.
    ControlClick(kTiff, QItemSelectionModel::Select);
    Viewer.btnDeleteClick();
    EXPECT_EQ(Questions, (std::vector<std::string>{"Delete selected files."}));
    EXPECT_FALSE(Exists(kPng));
    EXPECT_FALSE(Exists(kTiff));
    EXPECT_EQ(Listed(), (std::vector<std::string>{kBmp, kUpperPng, kJpeg}));
}

TEST_F(ArchiveViewerTest, WithoutPromptingDeleteIsImmediateAndSilent) {
    // Read when Delete is pressed, after the viewer was built: no beep, no question, the file goes
    // at once.
    Settings.PromptDelete = false;
    Choose(kJpeg);
    Viewer.btnDeleteClick();
    EXPECT_EQ(Beeps, 0);
    EXPECT_TRUE(Questions.empty());
    EXPECT_FALSE(Exists(kJpeg));
}

TEST_F(ArchiveViewerTest, DeleteWithNothingSelectedAsksNothingAndListsAgain) {
    // Written after the first listing. The 6 rows expected (5 + 1) show that Delete with nothing
    // selected still lists the folder again.
    WriteBytes(Folder.Path("zz-late.jpg"), "x");
    Viewer.btnDeleteClick();
    EXPECT_EQ(Beeps, 0);
    EXPECT_TRUE(Questions.empty());
    EXPECT_EQ(Listed().size(), 6u);
}

// Names as the file system gives them: a Latin-1 name and a broken UTF-8
// name each beside a look-alike holding U+FFFD, which is how both show in the
// list. Choosing one shows that very file; Delete removes exactly the rows
// selected, whatever their names look like.
TEST_F(ArchiveViewerTest, NamesThatAreNotUtf8AreShownAndDeletedExactly) {
    const std::string latin1 = "caf\xe9.bmp", latin1LookAlike = "caf\xef\xbf\xbd.bmp";
    const std::string broken = "shot-\xc3(.bmp", brokenLookAlike = "shot-\xef\xbf\xbd(.bmp";
    // Each pair gets one red and one blue picture, so Working shows which of two same-looking rows
    // was loaded.
    const TFrameBitmap red = UniformFrame(8, 6, 0, 0, 255), blue = UniformFrame(8, 6, 255, 0, 0);
    WriteImageFile(Folder.Path(latin1), red, TImageFormat::Bmp, {});
    WriteImageFile(Folder.Path(latin1LookAlike), blue, TImageFormat::Bmp, {});
    WriteImageFile(Folder.Path(broken), red, TImageFormat::Bmp, {});
    WriteImageFile(Folder.Path(brokenLookAlike), blue, TImageFormat::Bmp, {});
    QPushButton* deleteButton = Viewer.findChild<QPushButton*>(QStringLiteral("btnDelete"));
    // The rows run in the order of the names' bytes.
    const auto rowOf = [this](const std::string& name) {
        std::vector<std::string> names = {kPng, kBmp, kUpperPng, kJpeg, kTiff};
        for (const auto& entry : std::filesystem::directory_iterator(Folder.Path()))
            if (entry.path().filename().string().find(".bmp") != std::string::npos &&
                entry.path().filename().string() != kBmp)
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
    };

    Viewer.FormShow();
    // 5 fixture files plus the 4 new ones.
    ASSERT_EQ(Viewer.FileList()->count(), 9);
    // Both rows of a pair show the same text, so only the bytes behind the row identify the file.
    EXPECT_EQ(Viewer.FileList()->item(rowOf(latin1))->text(),
              Viewer.FileList()->item(rowOf(latin1LookAlike))->text());
    Viewer.FileList()->setCurrentRow(rowOf(latin1));
    EXPECT_EQ(Viewer.Editor().Working(), red);
    EXPECT_EQ(Viewer.CurrentFilePath(), QString::fromUtf8(Folder.Path() + latin1));
    // Goes through the button's clicked signal, not the handler directly. Answer is still true, so
    // the file goes.
    deleteButton->click();
    EXPECT_FALSE(Exists(latin1));
    EXPECT_TRUE(Exists(latin1LookAlike));

    Viewer.FileList()->setCurrentRow(rowOf(brokenLookAlike));
    EXPECT_EQ(Viewer.Editor().Working(), blue);
    Viewer.FileList()->setCurrentRow(rowOf(broken));
    EXPECT_EQ(Viewer.Editor().Working(), red);
    // The path handed to camera 2 (index 1) must carry the original bytes, not the text shown.
    Viewer.mnuAlt2Click();
    EXPECT_EQ(Alternatives, (std::vector<std::pair<int, std::string>>{{1, Folder.Path() + broken}}));
    QListWidget* list = Viewer.FileList();
    // Adds the Latin-1 look-alike to the current "broken" row. Delete must then remove exactly
    // those two, leaving 9 − 1 − 2 = 6 rows.
    list->selectionModel()->setCurrentIndex(list->model()->index(rowOf(latin1LookAlike), 0),
                                            QItemSelectionModel::Select);
    deleteButton->click();
    EXPECT_EQ(Questions.back(), "Delete selected files.");
    EXPECT_FALSE(Exists(broken));
    EXPECT_FALSE(Exists(latin1LookAlike));
    EXPECT_TRUE(Exists(brokenLookAlike));
    EXPECT_EQ(Viewer.FileList()->count(), 6);
}

TEST_F(ArchiveViewerTest, FileMenuItemsFollowTheSelection) {
    QAction* remove = MenuItem("Delete");
    QAction* alt1 = MenuItem("Use as Camera 1 Alternative");
    QAction* alt2 = MenuItem("Use as Camera 2 Alternative");
    ASSERT_TRUE(remove && alt1 && alt2);
    // Item states are set when the menu is about to show, so each check is preceded by
    // FileMenuPopup(). With nothing selected, all three are off. With one row, all three are on.
    // With two rows, only Delete stays on.
    Viewer.FileMenuPopup();
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(alt1->isEnabled());
    Choose(kPng);
    Viewer.FileMenuPopup();
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_TRUE(alt1->isEnabled());
    EXPECT_TRUE(alt2->isEnabled());
    ControlClick(kBmp, QItemSelectionModel::Select);
    Viewer.FileMenuPopup();
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_FALSE(alt1->isEnabled());
    EXPECT_FALSE(alt2->isEnabled());
}

TEST_F(ArchiveViewerTest, AlternativeCommandsHandTheSelectedFileToTheCamera) {
    Choose(kPng);
    Viewer.mnuAlt1Click();
    Choose(kBmp);
    Viewer.mnuAlt2Click();
    EXPECT_EQ(Alternatives, (std::vector<std::pair<int, std::string>>{
                                {0, Folder.Path() + kPng}, {1, Folder.Path() + kBmp}}));

    // Control-click another row and deselect it again: the row clicked last
    // keeps the focus, but the one row still selected is the file meant, for
    // the title, the picture, a caption and the camera alike.
    Alternatives.clear();
    Choose(kPng);
    ControlClick(kBmp, QItemSelectionModel::Select);
    Viewer.mnuAlt1Click();
    EXPECT_TRUE(Alternatives.empty()) << "two rows selected";
    ControlClick(kBmp, QItemSelectionModel::Deselect);
    ASSERT_EQ(Viewer.FileList()->selectedItems().size(), 1);
    EXPECT_EQ(Viewer.FileList()->currentItem()->text().toStdString(), kBmp);
    Viewer.mnuAlt1Click();
    EXPECT_EQ(Alternatives, (std::vector<std::pair<int, std::string>>{{0, Folder.Path() + kPng}}));
    EXPECT_EQ(Viewer.CurrentFilePath().toStdString(), Folder.Path() + kPng);
    // What the viewer should show for kPng, from the same loader; the editor's picture must match
    // it exactly.
    const TPictureLoadResult shown = LoadPictureExactExtension(Folder.Path(kPng));
    ASSERT_TRUE(shown.Ok);
    EXPECT_EQ(Viewer.Editor().Working(), shown.Picture);  // the caption goes on this picture
}

TEST_F(ArchiveViewerTest, RightClickOnTheListKeepsTheSelection) {
    Choose(kPng);
    QListWidget* list = Viewer.FileList();
    const QPoint at = list->visualItemRect(list->item(Row(kTiff))).center();
    // A real right press and release at the centre of the kTiff row, sent to the list's viewport.
    QMouseEvent press(QEvent::MouseButtonPress, at, list->viewport()->mapToGlobal(at),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, list->viewport()->mapToGlobal(at),
                        Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &release);
    // Hides the file menu in case the right click popped it up; the check is that kPng is still
    // the only selected row.
    Viewer.FileMenu()->hide();
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->selectedItems().front()->text().toStdString(), kPng);
}

TEST_F(ArchiveViewerTest, PointerPositionInPictureCoordinates) {
    Choose(kPng);
    Viewer.PictureMouseMove(false, 12, 345);
    // The text shows the two coordinates as given, separated by five spaces.
    EXPECT_EQ(Viewer.PointerPositionText(), QStringLiteral("12     345"));
}

TEST_F(ArchiveViewerTest, LeftClickOnThePictureOpensTheEditorOverTheList) {
    Choose(kPng);
    TPictureView* picture = Viewer.Picture();
    const QPoint at(60, 70);
    // Unlike ClickPicture, this goes through Qt's event delivery to the picture widget. The
    // expected caption left of 60 is the click's x.
    QMouseEvent press(QEvent::MouseButtonPress, at, picture->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(picture, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, picture->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(picture, &release);
    EXPECT_FALSE(Viewer.EditorPanel()->isHidden());
    EXPECT_FALSE(Viewer.FileList()->isEnabled());
    EXPECT_EQ(Viewer.Editor().State().ClickCount, 1);
    EXPECT_EQ(Viewer.Editor().CaptionLeft(), 60);
    EXPECT_EQ(Viewer.HintText(), QStringLiteral("Type text into the text edit box"));

    // The list is disabled while the editor is open, so this choice must leave the pattern in
    // place.
    Choose(kBmp);
    EXPECT_EQ(Viewer.Editor().Working(), Shot) << "choosing does nothing while the editor is open";
}

TEST_F(ArchiveViewerTest, CaptionFixedAndSavedAppearsInTheListAndTheTitle) {
    Choose(kPng);
    ClickPicture(30, 40);
    Viewer.EditorPanel()->CaptionEdit->setText(QStringLiteral("Hello"));
    EXPECT_TRUE(Viewer.EditorPanel()->btnFix->isEnabled());
    // Fix draws the caption into Working, which then differs from Shot and enables Save and Undo.
    Viewer.EditorPanel()->btnFix->click();
    EXPECT_NE(Viewer.Editor().Working(), Shot);
    EXPECT_TRUE(Viewer.EditorPanel()->btnSave->isEnabled());
    EXPECT_TRUE(Viewer.EditorPanel()->btnUndo->isEnabled());

    // Type 3 is both what the dialog is expected to preselect for a .png row and what the stub
    // returns.
    SaveChoice = TSaveDialogChoice{QString::fromStdString(Folder.Path("captioned.png")), 3};
    Viewer.EditorPanel()->btnSave->click();
    EXPECT_EQ(SaveDialogFolder, Folder.Path());
    EXPECT_EQ(SaveDialogType, 3) << "preselected from the chosen row's .png";
    EXPECT_TRUE(Errors.empty());
    EXPECT_TRUE(Viewer.EditorPanel()->isHidden());
    EXPECT_TRUE(Viewer.FileList()->isEnabled());
    EXPECT_EQ(Viewer.CurrentFilePath().toStdString(), Folder.Path("captioned.png"));
    // "captioned.png" sorts after "c.tif" because '.' is below 'a', so it must be the last row.
    EXPECT_EQ(Listed().back(), "captioned.png") << "listed again, sorted by name";
    const TPictureLoadResult back = LoadPictureExactExtension(Folder.Path("captioned.png"));
    ASSERT_TRUE(back.Ok) << back.Error;
    // The saved PNG read back must equal the captioned picture exactly.
    EXPECT_EQ(back.Picture, Viewer.Editor().Working());
    EXPECT_TRUE(Viewer.Picture()->LayerEnabled()) << "the picture stays clickable";
}

TEST_F(ArchiveViewerTest, FailedSaveShowsTheErrorAndKeepsTheWork) {
    Choose(kPng);
    ClickPicture(30, 40);
    Viewer.EditorPanel()->CaptionEdit->setText(QStringLiteral("Hello"));
    Viewer.EditorPanel()->btnFix->click();
    const TFrameBitmap captioned = Viewer.Editor().Working();
    // The folder "gone" does not exist, so writing fails. The error must name the path, the editor
    // closes, and the captioned work stays in Working.
    SaveChoice = TSaveDialogChoice{QString::fromStdString(Folder.Path("gone/x.png")), 3};
    Viewer.btnSaveClick();
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find("gone/x.png"), std::string::npos) << Errors[0];
    EXPECT_TRUE(Viewer.EditorPanel()->isHidden());
    EXPECT_EQ(Viewer.Editor().Working(), captioned);
}

TEST_F(ArchiveViewerTest, CancelledSaveDialogKeepsTheEditorOpen) {
    Choose(kPng);
    ClickPicture(30, 40);
    // An empty choice is a cancelled dialog; the editor must stay open for more work.
    SaveChoice.reset();
    Viewer.btnSaveClick();
    EXPECT_FALSE(Viewer.EditorPanel()->isHidden());
}

TEST_F(ArchiveViewerTest, CancelReloadsTheFileAndClosesTheEditor) {
    Choose(kPng);
    ClickPicture(30, 40);
    Viewer.EditorPanel()->CaptionEdit->setText(QStringLiteral("Hello"));
    Viewer.EditorPanel()->btnFix->click();
    // Cancel reloads the chosen file from disk, undoing the fixed caption, and clears the hint.
    Viewer.EditorPanel()->btnCancel->click();
    EXPECT_EQ(Viewer.Editor().Working(), Shot);
    EXPECT_TRUE(Viewer.EditorPanel()->isHidden());
    EXPECT_TRUE(Viewer.FileList()->isEnabled());
    EXPECT_TRUE(Viewer.HintText().isEmpty());
    EXPECT_EQ(Viewer.CurrentFilePath().toStdString(), Folder.Path() + kPng);
}

TEST_F(ArchiveViewerTest, CaptionStyleGoesBackToTheSettings) {
    Choose(kPng);
    ClickPicture(30, 40);
    // Each checkbox click is expected to be written straight into Settings.Caption. Once
    // transparency is off, the background colour button becomes usable.
    Viewer.EditorPanel()->cbTransp->click();
    EXPECT_FALSE(Settings.Caption.Transparent);
    EXPECT_TRUE(Viewer.EditorPanel()->btnBKColour->isEnabled());
    Viewer.EditorPanel()->cbUseImage->click();
    EXPECT_TRUE(Settings.Caption.UseImage);
}

TEST(ArchiveViewerCreation, TakesTheSavedCaptionStyle) {
    TGeneralSettings settings;
    settings.Caption.Transparent = false;
    settings.Caption.UseImage = true;
    TArchiveViewer viewer(settings);
    EXPECT_FALSE(viewer.EditorPanel()->cbTransp->isChecked());
    EXPECT_TRUE(viewer.EditorPanel()->cbUseImage->isChecked());
    EXPECT_TRUE(viewer.EditorPanel()->btnBKColour->isEnabled());
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Archive viewer"));
    // The window opens at 735 x 427 with the title standing in for a file path.
    EXPECT_EQ(viewer.size(), QSize(735, 427));
}

// Keys typed while a caption is being written: Escape does not close the
// viewer (which would drop the caption) and Enter presses no button.
TEST_F(ArchiveViewerTest, EscapeAndEnterLeaveAnUnsavedCaptionAlone) {
    Viewer.show();
    // Key events need a window that is shown and exposed, unlike the other tests that only call
    // FormShow.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Viewer, 10000));
    Choose(kPng);
    ClickPicture(30, 40);
    QLineEdit* caption = Viewer.EditorPanel()->CaptionEdit;
    caption->setFocus();
    QTest::keyClicks(caption, QStringLiteral("Gate"));
    // A default or auto-default button would be pressed by Enter, so none may be either.
    for (QPushButton* button : Viewer.findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
        EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
    }
    int clicks = 0;
    // Counts clicks on every button from here on; the keys below must cause none.
    for (QPushButton* button : Viewer.findChildren<QPushButton*>())
        QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });

    QTest::keyClick(caption, Qt::Key_Return);
    QTest::keyClick(caption, Qt::Key_Enter);
    QTest::keyClick(caption, Qt::Key_Escape);
    // Escape is also sent to the window itself, which must stay visible with the typed caption
    // intact.
    QTest::keyClick(&Viewer, Qt::Key_Escape);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(Viewer.isVisible());
    EXPECT_EQ(caption->text(), QStringLiteral("Gate"));
    EXPECT_FALSE(Viewer.EditorPanel()->isHidden());

    // The Close button is the way out: it hides the window.
    Viewer.findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
    EXPECT_FALSE(Viewer.isVisible());
}

}  // namespace
