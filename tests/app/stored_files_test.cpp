// The window keeps what the user stored: byte-exact settings values, files
// reached through symbolic links, folders named like output files, bitmaps
// shown after a write, and only its own stale temporary files removed.
#include <gtest/gtest.h>

#include <map>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "ArchiveGroup.h"
#include "ByteText.h"
#include "FakeVideoSource.h"
#include "FrameHelpers.h"
#include "SettingsTestFiles.h"
#include "SettingsTable.h"
#include "TempFolder.h"
#include "TemporaryName.h"
#include "VideoForm.h"

namespace fs = std::filesystem;

namespace {

// The window is built on two fixed fake devices and fake sources. Errors are collected instead of
// shown, dialogs are answered with Cancel, and every confirmation with yes.
class StoredFiles : public testing::Test {
protected:
    // Each call builds a new window from fotello.ini in the temp folder, so tests reset Form
    // before calling it again.
    void Start() {
        TFormEnvironment environment;
        environment.ProgramFolder = Folder.Path();
        environment.SettingsPath = Folder.Path("fotello.ini");
        // The same two devices are listed whatever source definitions are passed.
        environment.ListDevices = [](const std::vector<TSourceDefinition>&) {
            return std::vector<TDeviceEntry>{{0, "Camera device 0"}, {1, "Camera device 1"}};
        };
        // Each source made gets its own slot with a uniform 640x480 frame; the slots are kept in
        // Slots.
        environment.MakeSource = [this](const std::vector<TSourceDefinition>&) {
            auto slot = std::make_shared<TFakeFrameSlot>();
            slot->Frame = UniformFrame(640, 480, 90, 120, 200);
            Slots.push_back(slot);
            return std::make_unique<TFakeVideoSource>(slot);
        };
        // Error messages are recorded, not shown; several tests expect Messages to stay empty.
        environment.ShowError = [this](const QString& message) { Messages.push_back(message); };
        // No secret store runs here: the questions for secrets at start are
        // answered with Cancel.
        environment.RunDialog = [this](QDialog& dialog) {
            Dialogs.push_back(dialog.objectName());
            dialog.reject();
        };
        Form = std::make_unique<TVideoForm>(std::move(environment));
        Form->SetConfirm([](const QString&, const QPoint&) { return true; });
    }

    // The menu item id is camera × 10 + position, for example camera 1, position 2 gives 12.
    void ChooseDevice(int camera, int position) { Form->DeviceMenuItemClick(camera * 10 + position); }

    // The first action whose text matches is triggered; if none matches, the test fails.
    void ClickMenuEntry(QMenu* menu, const QString& text) {
        for (QAction* action : menu->actions())
            if (action->text() == text) return action->trigger();
        FAIL() << "no menu entry " << text.toStdString();
    }

    // A button release on the picture: always writes.
    void ClickPicture(int camera) {
        emit Form->Panel(camera).Snapshot->Picture->pointerReleased(5, 5, Qt::LeftButton, Qt::NoModifier);
    }

    // symlink_status does not follow the link, and the error_code overload makes a missing path
    // read as "not a link" instead of throwing.
    static bool IsLink(const std::string& path) {
        std::error_code error;
        return fs::is_symlink(fs::symlink_status(path, error));
    }

    TTempFolder Folder;
    std::vector<std::shared_ptr<TFakeFrameSlot>> Slots;
    std::unique_ptr<TVideoForm> Form;
    std::vector<QString> Messages;
    std::vector<QString> Dialogs;  // object names of the dialogs shown
};

// The stored file name and overlay text are not valid UTF-8, yet they must load, name the file
// written, survive an edit and be saved byte for byte.
TEST_F(StoredFiles, ValuesThatAreNotUtf8KeepTheirBytesAndNameTheFileWritten) {
    const std::string file = Folder.Path("caf\xE9.jpg");  // Latin-1
    // Single bytes such as \xE9, \xFF and \xFE are mixed with a valid UTF-8 é.
    const std::string text = "Caf\xE9 \xFF\xFE du coin \xC3\xA9t\xC3\xA9";
    WriteWholeFile(Folder.Path("fotello.ini"),
                   "[Camera1]\nFile=" + file + "\nText=" + text + "\ncbText=1\n[Camera2]\nText1=ok\n");
    Start();
    EXPECT_EQ(Form->Channel(0).OutputFile, file);
    EXPECT_EQ(Form->Channel(0).OverlayText, text);

    ChooseDevice(0, 0);
    ClickPicture(0);
    EXPECT_TRUE(fs::exists(file));

    // Typing in the box keeps the bytes the user did not touch.
    QLineEdit* box = Form->Panel(0).Configure->edText;
    // Appending "!" must add only that character and leave the earlier bytes as they were.
    box->setText(box->text() + "!");
    EXPECT_EQ(Form->Channel(0).OverlayText, text + "!");

    ASSERT_TRUE(Form->close());
    const std::string saved = ReadWholeFile(Folder.Path("fotello.ini"));
    // Each value is searched with its surrounding newlines, so only a whole line matches.
    EXPECT_NE(saved.find("\nFile=" + file + "\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nText=" + text + "!\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nText1=ok\n"), std::string::npos) << saved;
}

// A Latin-1 value for every text key of the table, the key's name in it so
// that no two are alike.
std::string Latin1Value(const std::string& key, const TTempFolder& folder) {
    // The archive value ends with a separator, and LastArchive points into that same folder.
    if (key == "Archive") return folder.Path("arch\xE9/");
    if (key == "LastArchive") return folder.Path("arch\xE9/26-12-15_120000.jpg");
    // Keys starting with File or LightFile get paths in the temp folder, with the key in the name
    // so that no two collide.
    if (key.starts_with("File") || key.starts_with("LightFile"))
        return folder.Path("caf\xE9 " + key + ".jpg");
    if (key.starts_with("OvText")) return "  hh:mm \xE0 dd mmm yyyy \xAB" + key + "\xBB";
    if (key == "Text") return "Tor \xC4\xD6\xDC caf\xE9";
    return "v\xE9rit\xE9 \xFF " + key;
}

TEST_F(StoredFiles, EveryTextSettingKeepsItsBytesThroughAStartAndAClose) {
    fs::create_directory(Folder.Path("arch\xE9"));
    const std::string path = Folder.Path("fotello.ini");
    // A file that holds every key: what the window writes, and the sections
    // written only once set (publishing, home automation) set.
    std::map<std::string, std::string> onlyWhenSet;
    // The first pass seeds an "x" for the text keys that are written only once set, so the file
    // saved after one start holds every text key.
    ForEachSetting([&](const TSettingRow& row, int camera) {
        if (WrittenOnlyWhenSet(row) && row.Type == TSettingType::Text)
            onlyWhenSet[SettingSection(row, camera)] += SettingKey(row, camera) + "=x\n";
    });
    std::string seed;
    for (const auto& [section, keys] : onlyWhenSet) seed += "[" + section + "]\n" + keys;
    WriteWholeFile(path, seed);
    Start();
    // The secrets question is the only dialog at this start; the fixture rejects it.
    EXPECT_EQ(Dialogs, (std::vector<QString>{"StartSecretsDialog"}));
    ChooseDevice(0, 0);
    ASSERT_TRUE(Form->close());
    Form.reset();
    const std::vector<std::string> lines = SplitLines(ReadWholeFile(path));

    // Every text value Latin-1, line endings mixed, one value ending in CR.
    std::string file;
    std::string section;
    int textKeys = 0;
    // The second pass rewrites each text line of the saved file with its Latin-1 value, following
    // the current section from the [..] headers.
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (line.starts_with("[")) section = line.substr(1, line.find(']') - 1);
        const size_t equals = line.find('=');
        ForEachSetting([&](const TSettingRow& row, int camera) {
            if (row.Type != TSettingType::Text || equals == std::string::npos ||
                SettingSection(row, camera) != section || SettingKey(row, camera) != line.substr(0, equals))
                return;
            line = line.substr(0, equals + 1) + Latin1Value(SettingKey(row, camera), Folder);
            // The LastArchive value ends in a CR of its own; that line then gets CRLF, so it ends
            // "\r\r\n".
            if (SettingKey(row, camera) == "LastArchive") line += "\r";
            ++textKeys;
        });
        // Lines with i % 3 == 1 (i = 1, 4, 7, ...) and any line ending in CR get CRLF; the others
        // get LF.
        file += line + (i % 3 == 1 || line.ends_with("\r") ? "\r\n" : "\n");
    }
    int expectedKeys = 0;
    // Text rows are counted per camera, as ForEachSetting yields them. Matching textKeys proves
    // every text key was found in the saved file and replaced.
    ForEachSetting([&](const TSettingRow& row, int) { expectedKeys += row.Type == TSettingType::Text; });
    EXPECT_EQ(textKeys, expectedKeys);
    WriteWholeFile(path, file);

    Start();
    // Shown as Windows-1252; the folder is found.
    EXPECT_EQ(Form->Panel(0).Configure->edText->text(), QStringLiteral(u"Tor ÄÖÜ café"));
    EXPECT_EQ(Form->ArchiveGroup().ArchiveEdit()->text(), TextFromBytes(Folder.Path("arch\xE9/")));
    EXPECT_TRUE(Form->ArchiveGroup().ViewerButton()->isEnabled());
    // The setting itself keeps the raw bytes, while the box shows their decoded text.
    EXPECT_EQ(Form->General().ArchiveFolder, Folder.Path("arch\xE9/"));
    ChooseDevice(0, 0);
    QCheckBox* stampText = Form->Panel(0).Configure->cbText;
    // The stamp checkbox is restored after the snapshot, so the close writes the same values the
    // file was given.
    const bool stamped = stampText->isChecked();
    stampText->setChecked(true);
    Form->Panel(0).Snapshot->btnSnapNow->click();
    EXPECT_TRUE(Form->Panel(0).StampLabel->text().contains(QStringLiteral(u"Tor ÄÖÜ café")))
        << Form->Panel(0).StampLabel->text().toStdString();
    stampText->setChecked(stamped);
    ASSERT_TRUE(Form->close());
    Form.reset();
    const std::string saved = ReadWholeFile(path);
    // The saved file must equal the rewritten one byte for byte; on a mismatch, the per-line
    // comparison points at the first differing lines.
    EXPECT_EQ(saved, file);
    if (saved != file) {
        const std::vector<std::string> got = SplitLines(saved), want = SplitLines(file);
        for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
            EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
    }
}

TEST_F(StoredFiles, LinkedSettingsAndOutputFilesAreWrittenThroughTheirLinks) {
    fs::create_directory(Folder.Path("shared"));
    fs::create_directory(Folder.Path("www"));
    WriteWholeFile(Folder.Path("shared/settings.ini"),
                   "[Camera1]\nFile=" + Folder.Path("cam.jpg") + "\n[Mine]\nkept=1\n");
    // Relative link targets resolve against the link's own folder, the temp folder.
    fs::create_symlink("shared/settings.ini", Folder.Path("fotello.ini"));
    WriteWholeFile(Folder.Path("www/cam.jpg"), "old");
    fs::create_symlink("www/cam.jpg", Folder.Path("cam.jpg"));

    Start();
    ChooseDevice(0, 0);
    ClickPicture(0);
    EXPECT_TRUE(IsLink(Folder.Path("cam.jpg")));
    const std::string picture = ReadWholeFile(Folder.Path("www/cam.jpg"));
    ASSERT_GE(picture.size(), 2u);
    // The linked target now starts with the JPEG start marker instead of "old", so the write went
    // through the link.
    EXPECT_EQ(picture.substr(0, 2), "\xFF\xD8");

    Form->Panel(0).Configure->spinInterval->setValue(42);
    ASSERT_TRUE(Form->close());
    EXPECT_TRUE(IsLink(Folder.Path("fotello.ini")));
    const std::string saved = ReadWholeFile(Folder.Path("shared/settings.ini"));
    // The [Mine] section, which the window does not use, is kept.
    EXPECT_NE(saved.find("Interval=42"), std::string::npos) << saved;
    EXPECT_NE(saved.find("[Mine]\nkept=1\n"), std::string::npos) << saved;
    EXPECT_TRUE(Messages.empty());
}

// Another name of the output, made with a hard link, keeps the old picture
// after the first replacement: the size line says so, once.
TEST_F(StoredFiles, AHardLinkToTheOutputIsToldOnceOnTheSizeLine) {
    const std::string file = Folder.Path("cam.jpg");
    WriteWholeFile(Folder.Path("fotello.ini"), "[Camera1]\nFile=" + file + "\n");
    WriteWholeFile(file, "old");
    // link() makes gallery.jpg a second hard link to the same file as cam.jpg.
    ASSERT_EQ(link(file.c_str(), Folder.Path("gallery.jpg").c_str()), 0);
    Start();
    ChooseDevice(0, 0);
    ClickPicture(0);
    const QString first = Form->Panel(0).Snapshot->FileSizeLabel->text();
    EXPECT_TRUE(first.endsWith(
        " bytes. Its other hard links keep the old picture: link with a symbolic link instead."))
        << first.toStdString();
    // The second write must not repeat the hard-link warning.
    ClickPicture(0);
    const QString second = Form->Panel(0).Snapshot->FileSizeLabel->text();
    EXPECT_TRUE(second.endsWith(" bytes.")) << second.toStdString();
    // The other link still holds the old contents after both writes.
    EXPECT_EQ(ReadWholeFile(Folder.Path("gallery.jpg")), "old");
    ASSERT_TRUE(Form->close());
}

TEST_F(StoredFiles, DeleteOnStopAndOnExitLeaveAFolderNamedAsTheOutput) {
    WriteWholeFile(Folder.Path("fotello.ini"), "[Camera1]\nFile=" + Folder.Path("cam.jpg") +
                                                   "\n[Camera2]\nFile1=" + Folder.Path("cam1.jpg") + "\n");
    Start();
    ChooseDevice(0, 0);
    // The directories are made after the device is chosen, at the paths of both cameras' outputs.
    fs::create_directory(Folder.Path("cam.jpg"));
    fs::create_directory(Folder.Path("cam1.jpg"));
    Form->Panel(0).Configure->cbDeleteOnCapEnd->setChecked(true);
    Form->Panel(0).Snapshot->btnCapture->click();  // start
    Form->Panel(0).Snapshot->btnCapture->click();  // stop
    EXPECT_TRUE(fs::is_directory(Folder.Path("cam.jpg")));

    Form->Panel(0).Configure->cbDelete->setChecked(true);
    Form->Panel(1).Configure->cbDelete->setChecked(true);
    ASSERT_TRUE(Form->close());
    // Neither delete on capture end nor delete on exit may remove a directory that has the
    // output's name.
    EXPECT_TRUE(fs::is_directory(Folder.Path("cam.jpg")));
    EXPECT_TRUE(fs::is_directory(Folder.Path("cam1.jpg")));
}

TEST_F(StoredFiles, AKeptBitmapIsSavedAgainAfterTheSourceStops) {
    WriteWholeFile(Folder.Path("fotello.ini"),
                   "[Camera1]\nFile=" + Folder.Path("cam.bmp") + "\n[Fotello]\nShowshot=1\n");
    Start();
    ChooseDevice(0, 0);
    ClickPicture(0);
    ASSERT_TRUE(fs::exists(Folder.Path("cam.bmp")));
    fs::remove(Folder.Path("cam.bmp"));

    ClickMenuEntry(Form->DeviceMenu(0), "Stop");
    ASSERT_FALSE(Form->Camera(0).Source().IsActive());
    // Once the source is stopped, a click on the picture must still write the file again.
    ClickPicture(0);
    EXPECT_TRUE(fs::exists(Folder.Path("cam.bmp")));
    EXPECT_TRUE(Messages.empty()) << Messages.front().toStdString();
}

TEST_F(StoredFiles, StartUpRemovesOnlyEachCamerasOwnStaleTemporaries) {
    const std::string output = Folder.Path("cam.jpg");
    WriteWholeFile(Folder.Path("fotello.ini"), "[Camera1]\nFile=" + output + "\n");
    // The template's last six characters are replaced by a six-character tag, for example
    // "stale1".
    const auto temporary = [](const std::string& path, const char* unique) {
        std::string name = TemporaryTemplateFor(path);
        return name.replace(name.size() - 6, 6, unique);
    };
    const std::string stale = temporary(output, "stale1");
    const std::string fresh = temporary(output, "fresh1");
    const std::string foreign = temporary(Folder.Path("other.jpg"), "stale2");
    for (const std::string& path : {stale, fresh, foreign}) WriteWholeFile(path, "partial");
    // Both access and modification times are set an hour back for stale and foreign; fresh keeps
    // the current time.
    const timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    for (const std::string& path : {stale, foreign}) utimensat(AT_FDCWD, path.c_str(), hourAgo, 0);

    Start();
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh));  // perhaps another program's write under way
    // foreign is a temporary for other.jpg, which no camera uses as output, so it stays although
    // it is old.
    EXPECT_TRUE(fs::exists(foreign));
}

}  // namespace
