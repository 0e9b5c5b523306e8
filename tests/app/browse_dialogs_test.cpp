// The "Browse..." buttons of both Configure pages, clicked in the window and
// answered in the real file dialogs.
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <fstream>

#include "ByteText.h"
#include "ImageFiles.h"
#include "VideoFormFixture.h"

namespace {

// What the dialog proposed when it opened.
struct TSeen {
    QString Folder;
    QString Name;
    QString Type;
    QString Title;
    QString AcceptLabel;
};

class BrowseTest : public VideoFormTest {
protected:
    // Clicks `button`, notes what the dialog proposes and answers it with
    // `choice` (empty: Cancel).
    TSeen ClickAndAnswer(QPushButton* button, const std::string& choice) {
        TSeen seen;
        TDialogAnswer<QFileDialog> answer([&](QFileDialog& dialog) {
            seen.Folder = dialog.directory().absolutePath();
            auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            seen.Name = edit->text();
            seen.Type = dialog.selectedNameFilter();
            seen.Title = dialog.windowTitle();
            seen.AcceptLabel = dialog.labelText(QFileDialog::Accept);
            if (choice.empty()) {
                dialog.reject();
                return;
            }
            // Typed into the name box, as a user does.
            edit->setText(QString::fromStdString(choice));
            static_cast<QDialog&>(dialog).accept();  // as the dialog's Save or Select button
        });
        button->click();
        EXPECT_TRUE(answer.Answered());
        EXPECT_EQ(answer.Strays(), 0);
        return seen;
    }
    QString ProgramFolder() const { return QDir(QString::fromStdString(Folder.Path())).absolutePath(); }
    std::string MakeFolder(const std::string& name) {
        std::filesystem::create_directories(Folder.Path(name));
        return Folder.Path(name + "/");
    }
};

TEST_F(BrowseTest, OutputFileDialogProposesNameFolderAndTypeAndTakesTheChoice) {
    Start();
    const std::string cams = MakeFolder("cams");
    const std::string other = MakeFolder("other");
    const QString camsFolder = QDir(QString::fromStdString(cams)).absolutePath();
    QLineEdit* name1 = Form->Panel(0).Configure->edFileName;
    QLineEdit* name2 = Form->Panel(1).Configure->edFileName;
    QPushButton* browse1 = Form->Panel(0).Configure->btnBrowse;
    QPushButton* browse2 = Form->Panel(1).Configure->btnBrowse;

    struct TStep {
        QLineEdit* Name;
        QPushButton* Button;
        std::string Current;
        QString Folder;
        QString Proposed;
        QString Type;  // the shared dialog keeps the last type for odd extensions
        std::string Choice;
    };
    const TStep steps[] = {
        // The first use offers JPEG for a name without extension.
        {name1, browse1, "", ProgramFolder(), "untitled", "JPEG Images (*.jpg)", cams + "a.gif"},
        {name1, browse1, cams + "front.png", camsFolder, "front", "Portable Network Images (*.png)",
         cams + "front.png"},
        // Camera 2 always opens in the program's folder.
        {name2, browse2, other + "back.gif", ProgramFolder(), "back",
         "Compuserve Graphics Interchange (*.gif)", ""},
        {name1, browse1, cams + "shot.JPG", camsFolder, "shot",
         "Compuserve Graphics Interchange (*.gif)", ""},
        {name2, browse2, other + "shot.tif", ProgramFolder(), "shot",
         "Compuserve Graphics Interchange (*.gif)", other + "b.bmp"},
        {name1, browse1, cams + "w.wmf", camsFolder, "w", "Windows MetaFile (*wmf)", ""},
    };
    for (const TStep& step : steps) {
        step.Name->setText(QString::fromStdString(step.Current));
        const TSeen seen = ClickAndAnswer(step.Button, step.Choice);
        EXPECT_EQ(seen.Folder, step.Folder) << step.Current;
        EXPECT_EQ(seen.Name, step.Proposed) << step.Current;
        EXPECT_EQ(seen.Type, step.Type) << step.Current;
        const std::string expected = step.Choice.empty() ? step.Current : step.Choice;
        EXPECT_EQ(step.Name->text().toStdString(), expected);
    }
    // Choosing a BMP name disabled camera 2's quality slider through the box's handler.
    EXPECT_EQ(Form->Channel(1).OutputFile, other + "b.bmp");
    EXPECT_FALSE(Form->Panel(1).Snapshot->tbQuality->isEnabled());
}

TEST_F(BrowseTest, ChoosingAnExistingFileAsksNothing) {
    Start();
    const std::string existing = Folder.Path("live.jpg");
    std::ofstream(existing) << "old";
    ClickAndAnswer(Form->Panel(0).Configure->btnBrowse, existing);
    EXPECT_EQ(Form->Channel(0).OutputFile, existing);
}

TEST_F(BrowseTest, AlternativePictureDialogOpensASelectDialogAndEnablesTheGroup) {
    Start();
    const std::string pictures = MakeFolder("pictures");
    const std::string night = pictures + "night.bmp";
    WriteImageFile(night, UniformFrame(8, 8, 0, 0, 0), TImageFormat::Bmp, {});
    TConfigurePage& page = *Form->Panel(1).Configure;
    EXPECT_FALSE(page.AlternativeGroup->isEnabled());

    TSeen seen = ClickAndAnswer(page.btnLightBrowse, night);
    EXPECT_EQ(seen.Title, "Select alternative image...");
    EXPECT_EQ(seen.AcceptLabel, "&Select");
    EXPECT_EQ(seen.Folder, ProgramFolder());
    EXPECT_EQ(seen.Name, "untitled1");  // camera 2's first alternative name
    EXPECT_EQ(seen.Type, "JPEG Image File (*.jpg)");
    EXPECT_EQ(Form->Channel(1).AlternativeFile, night);
    EXPECT_TRUE(page.AlternativeGroup->isEnabled());

    // Next time it proposes the picture, in its folder, with its type; Cancel keeps it.
    seen = ClickAndAnswer(page.btnLightBrowse, "");
    EXPECT_EQ(seen.Folder, QDir(QString::fromStdString(pictures)).absolutePath());
    EXPECT_EQ(seen.Name, "night");
    EXPECT_EQ(seen.Type, "Windows Bitmaps (*.bmp)");
    EXPECT_EQ(Form->Channel(1).AlternativeFile, night);

    // Camera 1's button works on camera 1's picture.
    ClickAndAnswer(Form->Panel(0).Configure->btnLightBrowse, night);
    EXPECT_EQ(Form->Channel(0).AlternativeFile, night);
}

// Types into the open file dialog's name box as a user does (with
// `afterListing`, once the dialog shows the folder's files) and presses
// Return, again while the dialog stays open, for two seconds at most.
class TTypedAnswer {
public:
    TTypedAnswer(QString typed, bool afterListing) : Typed_(std::move(typed)), AfterListing_(afterListing) {
        QObject::connect(&Timer_, &QTimer::timeout, [this] { Step(); });
        Timer_.start(50);
    }
    int Returns() const { return Returns_; }
    static constexpr int kMostReturns = 40;

private:
    void Step() {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* files = dialog->findChild<QListView*>(QStringLiteral("listView"));
        if (!edit || !files) return;
        if (AfterListing_ && files->model()->rowCount(files->rootIndex()) == 0) return;
        // The dialog may still put its own proposal into the box: typed again then.
        if (edit->text() != Typed_) {
            edit->clear();
            QTest::keyClicks(edit, Typed_);
        }
        if (Returns_ >= kMostReturns) return dialog->reject();
        ++Returns_;
        // An open completion list has the keyboard, as on a desktop.
        QWidget* popup = QApplication::activePopupWidget();
        QTest::keyClick(popup ? popup : edit, Qt::Key_Return);
    }

    QString Typed_;
    bool AfterListing_;
    QTimer Timer_;
    int Returns_ = 0;
};

// A name typed into a folder the dialog has not read yet, then Return at
// once: the completion list that the folder's listing brings up must not
// stay on screen once the dialog has closed, nor take the next dialog's
// Return.
TEST_F(BrowseTest, NoCompletionListOutlivesTheDialog) {
    Start();
    const std::string pictures = MakeFolder("pictures");
    for (const char* name : {"front.bmp", "fence.bmp", "field.bmp"})
        WriteImageFile(pictures + name, UniformFrame(8, 8, 0, 0, 0), TImageFormat::Bmp, {});
    WriteImageFile(Folder.Path("fence.bmp"), UniformFrame(8, 8, 0, 0, 0), TImageFormat::Bmp, {});
    struct TCase {
        QPushButton* Button;
        std::string Typed;
        bool AfterListing;
        std::string Chosen;  // what the file's name starts with
        std::function<std::string()> Kept;
    } const cases[] = {
        {Form->Panel(0).Configure->btnBrowse, pictures + "f", false, pictures + "f",
         [&] { return Form->Channel(0).OutputFile; }},
        // In the folder the dialog opens in, once it shows its files.
        {Form->Panel(0).Configure->btnLightBrowse, "fence.bmp", true, Folder.Path("fence.bmp"),
         [&] { return Form->Channel(0).AlternativeFile; }},
    };
    for (const TCase& c : cases) {
        TTypedAnswer answer(QString::fromStdString(c.Typed), c.AfterListing);
        c.Button->click();
        EXPECT_LT(answer.Returns(), TTypedAnswer::kMostReturns) << c.Typed;
        EXPECT_TRUE(c.Kept().rfind(c.Chosen, 0) == 0) << c.Kept();
        // The folder's listing arrives on its own time.
        QString shown;
        for (int waited = 0; waited < 20 && shown.isEmpty(); ++waited) {
            QTest::qWait(100);
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->isVisible() && widget->windowType() == Qt::Popup)
                    shown = widget->metaObject()->className();
        }
        EXPECT_TRUE(shown.isEmpty()) << c.Typed << ": " << shown.toStdString() << " still on screen";
    }
}

}  // namespace

// A stored name that is not UTF-8 (here Windows-1252) stays the same bytes
// when the dialog is accepted as it proposed it; another choice is the file
// system's own name.
TEST_F(BrowseTest, AcceptingTheProposedNameKeepsItsBytes) {
    Start();
    const std::string stored = Folder.Path("Tor \xc4.jpg");
    SetBoxBytes(Form->Panel(0).Configure->edFileName, stored);
    ASSERT_EQ(Form->Channel(0).OutputFile, stored);
    QLineEdit* box = Form->Panel(0).Configure->edFileName;
    ClickAndAnswer(Form->Panel(0).Configure->btnBrowse, Folder.Path("Tor \xc3\x84.jpg"));
    EXPECT_EQ(BoxBytes(box), stored);  // what the settings file gets
    EXPECT_EQ(Form->Channel(0).OutputFile, stored);
    ClickAndAnswer(Form->Panel(0).Configure->btnBrowse, Folder.Path("Caf\xc3\xa9.jpg"));
    EXPECT_EQ(BoxBytes(box), Folder.Path("Caf\xc3\xa9.jpg"));
    EXPECT_EQ(Form->Channel(0).OutputFile, Folder.Path("Caf\xc3\xa9.jpg"));
}
