#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "FakeVideoSource.h"
#include "FrameHelpers.h"
#include "SecretStore.h"
#include "DeviceMenuModel.h"
#include "TempFolder.h"
#include "TestServers.h"
#include "VideoForm.h"
#include "StartSecretsDialog.h"
#include "VideoFormFixture.h"

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

QStringList Captions(QMenu* menu) {
    QStringList captions;
    for (QAction* action : menu->actions())
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return captions;
}

// The main window with one device and the settings file's sources; dialogs
// are answered by `Answer`.
class NetworkCameraTest : public testing::Test {
  protected:
    NetworkCameraTest() { SetSecretStoreForTesting(&Secrets); }
    ~NetworkCameraTest() override {
        Form.reset();
        SetSecretStoreForTesting(nullptr);
    }

    void Start(const std::string& settings, int deviceCount = 1) {
        std::ofstream(Folder.Path("fotello.ini"), std::ios::binary) << settings;
        TFormEnvironment environment;
        environment.ProgramFolder = Folder.Path();
        environment.SettingsPath = Folder.Path("fotello.ini");
        environment.ListDevices = [deviceCount](const std::vector<TSourceDefinition>& sources) {
            std::vector<TDeviceEntry> devices;
            for (int i = 0; i < deviceCount; ++i) devices.push_back({i, "Camera device"});
            for (const TSourceDefinition& source : sources)
                devices.push_back({static_cast<int>(devices.size()), source.Name});
            return devices;
        };
        environment.MakeSource = [this](const std::vector<TSourceDefinition>& sources) {
            auto slot = std::make_shared<TFakeFrameSlot>();
            slot->Frame = UniformFrame(640, 480, 90, 120, 200);
            slot->Sources = sources;
            Slots.push_back(slot);
            return std::make_unique<TFakeVideoSource>(slot);
        };
        environment.ShowError = [](const QString&) {};
        environment.RunDialog = [this](QDialog& dialog) {
            dialog.show();
            if (auto* password = qobject_cast<QInputDialog*>(&dialog)) {
                AnswerPassword(*password);
                return;
            }
            if (auto* secrets = dynamic_cast<TStartSecretsDialog*>(&dialog)) {
                AnswerStartSecrets(*secrets);
                return;
            }
            auto* network = qobject_cast<TNetworkCameraDialog*>(&dialog);
            ASSERT_NE(network, nullptr);
            Answer(*network);
            Answered = dialog.result();
        };
        Form = std::make_unique<TVideoForm>(std::move(environment));
    }

    void OpenNetworkCamera(int camera) {
        for (QAction* action : Form->DeviceMenu(camera)->actions())
            if (action->text() == "Network camera...") return action->trigger();
        FAIL() << "no \"Network camera...\" entry";
    }

    static void Type(TNetworkCameraDialog& d, const char* name, const std::string& uri,
                     const char* user, const char* password) {
        d.NameEdit->setText(name);
        d.UriEdit->setText(QString::fromStdString(uri));
        d.UserEdit->setText(user);
        d.PasswordEdit->setText(password);
    }

    TTempFolder Folder;
    TMemorySecretStore Secrets;
    std::vector<std::shared_ptr<TFakeFrameSlot>> Slots;
    std::unique_ptr<TVideoForm> Form;
    std::function<void(TNetworkCameraDialog&)> Answer;
    std::function<void(QInputDialog&)> AnswerPassword = [](QInputDialog& d) {
        ADD_FAILURE() << "asked for a password: " << d.labelText().toStdString();
        d.reject();
    };
    std::function<void(TStartSecretsDialog&)> AnswerStartSecrets = [](TStartSecretsDialog& d) {
        ADD_FAILURE() << "asked for secrets at start";
        d.reject();
    };
    int Answered = -1;
};

TEST_F(NetworkCameraTest, AddTestEditAndRemoveWithoutEditingAFile) {
    Start("; my cameras\n[Sources]\nPattern=testsrc:\n[Extra]\nKeep=me\n");
    EXPECT_EQ(Captions(Form->DeviceMenu(0)),
              (QStringList{"Camera device", "Pattern", "Network camera...", "-", "Stop"}));
    const std::string closed = "http://127.0.0.1:1/video";

    // Add: test a working address, then a dead one, then keep it.
    Answer = [&](TNetworkCameraDialog& d) {
        EXPECT_EQ(d.Entries->currentIndex(), 0);
        EXPECT_FALSE(d.RemoveButton->isEnabled());
        Type(d, "Front door", "testsrc:320x240", "", "");
        d.TestButton->click();
        EXPECT_EQ(d.TestResult->text(), "Works: 320 x 240 pixels.");
        EXPECT_FALSE(d.TestPicture->pixmap().isNull());
        Type(d, "Front door", closed, "admin", "s3cret");
        d.TestButton->click();
        EXPECT_EQ(d.TestResult->text(), "Cannot connect to Front door: connection refused");
        d.Buttons->button(QDialogButtonBox::Ok)->click();
    };
    OpenNetworkCamera(0);
    EXPECT_EQ(Answered, QDialog::Accepted);
    const std::string settings = ReadText(Folder.Path("fotello.ini"));
    EXPECT_NE(settings.find("Front door=http://admin@127.0.0.1:1/video"), std::string::npos)
        << settings;
    EXPECT_NE(settings.find("; my cameras\n"), std::string::npos);
    EXPECT_NE(settings.find("[Extra]\nKeep=me"), std::string::npos);
    EXPECT_EQ(settings.find("s3cret"), std::string::npos) << "password in the settings file";
    std::string error;
    EXPECT_EQ(Secrets.Read("source/Front door", &error), "s3cret");
    for (int camera = 0; camera < 2; ++camera)
        EXPECT_EQ(Captions(Form->DeviceMenu(camera)),
                  (QStringList{"Camera device", "Pattern", "Front door", "Network camera...", "-",
                               "Stop"}));
    EXPECT_TRUE(Form->DeviceMenu(0)->actions()[2]->isChecked());
    EXPECT_FALSE(Form->DeviceMenu(1)->actions()[2]->isEnabled());
    EXPECT_EQ(Slots[0]->LastPosition, 2);
    ASSERT_EQ(Slots[0]->Sources.size(), 2u);
    EXPECT_EQ(Slots[0]->Sources[1].Uri, "http://admin:s3cret@127.0.0.1:1/video");
    EXPECT_EQ(Form->Panel(0).TitleBar->text(), "Front door");

    // A bad entry is refused with a reason and the dialog stays.
    Answer = [&](TNetworkCameraDialog& d) {
        d.Entries->setCurrentIndex(0);
        Type(d, "Pattern", "ftp://camera/", "", "");
        d.Buttons->button(QDialogButtonBox::Ok)->click();
        EXPECT_TRUE(d.ErrorLabel->text().contains("already a source called")) << d.ErrorLabel->text().toStdString();
        d.NameEdit->setText("Garden");
        d.Buttons->button(QDialogButtonBox::Ok)->click();
        EXPECT_TRUE(d.ErrorLabel->text().contains("rtsp://"));
        EXPECT_TRUE(d.isVisible());
        d.Buttons->button(QDialogButtonBox::Cancel)->click();
    };
    OpenNetworkCamera(1);
    EXPECT_EQ(Answered, QDialog::Rejected);
    EXPECT_EQ(ReadText(Folder.Path("fotello.ini")), settings);

    // Edit: the camera's own source comes up with its password; rename it.
    Answer = [&](TNetworkCameraDialog& d) {
        EXPECT_EQ(d.Entries->currentText(), "Front door");
        EXPECT_EQ(d.UriEdit->text(), QString::fromStdString(closed));
        EXPECT_EQ(d.UserEdit->text(), "admin");
        EXPECT_EQ(d.PasswordEdit->text(), "s3cret");
        EXPECT_EQ(d.PasswordEdit->echoMode(), QLineEdit::Password);
        d.NameEdit->setText("Back door");
        d.Buttons->button(QDialogButtonBox::Ok)->click();
    };
    OpenNetworkCamera(0);
    const std::string renamed = ReadText(Folder.Path("fotello.ini"));
    EXPECT_EQ(renamed.find("Front door"), std::string::npos) << renamed;
    EXPECT_NE(renamed.find("Back door=http://admin@127.0.0.1:1/video"), std::string::npos);
    EXPECT_EQ(Secrets.Read("source/Back door", &error), "s3cret");
    EXPECT_FALSE(Secrets.Read("source/Front door", &error));
    EXPECT_EQ(Captions(Form->DeviceMenu(1))[2], "Back door");
    EXPECT_EQ(Form->Panel(0).TitleBar->text(), "Back door");

    // Remove: camera 1 uses it, so it asks; then gone from the file, the
    // store and both menus, and camera 1 stops.
    Answer = [&](TNetworkCameraDialog& d) {
        EXPECT_TRUE(d.RemoveButton->isEnabled());
        TDialogAnswer<QMessageBox> yes([](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); });
        d.RemoveButton->click();
        EXPECT_TRUE(yes.Answered());
    };
    OpenNetworkCamera(0);
    const std::string removed = ReadText(Folder.Path("fotello.ini"));
    EXPECT_EQ(removed.find("Back door"), std::string::npos) << removed;
    EXPECT_NE(removed.find("Pattern=testsrc:"), std::string::npos);
    EXPECT_FALSE(Secrets.Read("source/Back door", &error));
    for (int camera = 0; camera < 2; ++camera)
        EXPECT_EQ(Captions(Form->DeviceMenu(camera)),
                  (QStringList{"Camera device", "Pattern", "Network camera...", "-", "Stop"}));
    EXPECT_FALSE(Form->Camera(0).Source().IsActive());
}

// A source written by a Windows tool keeps its bytes: its name and address
// show as Windows-1252, an OK without an edit stores them unchanged, and an
// edit keeps their encoding.
TEST_F(NetworkCameraTest, NamesAndAddressesThatAreNotUtf8KeepTheirBytes) {
    Start("[Sources]\nTor \xc4\xd6=http://127.0.0.1:1/caf\xe9\n");
    const QString name = QString::fromUtf8("Tor \xc3\x84\xc3\x96");
    EXPECT_EQ(Captions(Form->DeviceMenu(0))[1], name);

    for (const char* typed : {"", " 2"}) {
        Answer = [&](TNetworkCameraDialog& d) {
            d.Entries->setCurrentIndex(1);
            EXPECT_EQ(d.Entries->currentText(), name);
            EXPECT_EQ(d.NameEdit->text(), name);
            EXPECT_EQ(d.UriEdit->text(), QString::fromUtf8("http://127.0.0.1:1/caf\xc3\xa9"));
            d.NameEdit->setText(name + typed);
            d.Buttons->button(QDialogButtonBox::Ok)->click();
        };
        OpenNetworkCamera(0);
        EXPECT_EQ(Answered, QDialog::Accepted) << typed;
        const std::string settings = ReadText(Folder.Path("fotello.ini"));
        EXPECT_NE(settings.find("\nTor \xc4\xd6" + std::string(typed) + "=http://127.0.0.1:1/caf\xe9\n"),
                  std::string::npos)
            << typed << "\n" << settings;
        EXPECT_EQ(settings.find("\xc3"), std::string::npos) << typed << "\n" << settings;
        if (*typed) {
            EXPECT_EQ(Captions(Form->DeviceMenu(0))[1], name + typed);
        }
    }
}

// Camera 1 captures from "Garden" into its output file.
class RunningCameraTest : public NetworkCameraTest {
  protected:
    void StartCapturing() {
        Output = Folder.Path("garden.jpg");
        Start("[Camera1]\nFile=" + Output + "\n[Sources]\nGarden=testsrc:\nPattern=testsrc:\n");
        Form->DeviceMenuItemClick(DeviceMenuTag(0, 1));
        Form->Panel(0).Snapshot->btnCapture->click();
        ASSERT_TRUE(Form->Camera(0).CaptureRunning());
    }
    // The capture still saves: a full interval of ticks writes the file anew.
    bool StillSaves() {
        std::filesystem::remove(Output);
        for (int tick = 0; tick <= Form->Channel(0).Interval; ++tick) Form->Camera(0).CaptureTimedOut();
        return std::filesystem::exists(Output);
    }
    std::string Output;
};

TEST_F(RunningCameraTest, RenamingTheCameraInUseKeepsItCapturing) {
    StartCapturing();
    Answer = [&](TNetworkCameraDialog& d) {
        EXPECT_EQ(d.Entries->currentText(), "Garden");
        d.NameEdit->setText("Garden cam");
        d.Buttons->button(QDialogButtonBox::Ok)->click();
    };
    OpenNetworkCamera(0);
    EXPECT_TRUE(Form->Camera(0).CaptureRunning());
    EXPECT_EQ(Form->Panel(0).Snapshot->btnCapture->text(), "Stop Capture");
    EXPECT_TRUE(Form->windowTitle().endsWith("[Running]")) << Form->windowTitle().toStdString();
    EXPECT_EQ(Form->Panel(0).TitleBar->text(), "Garden cam");
    EXPECT_TRUE(Form->Camera(0).Source().IsActive());
    int checked = 0;
    for (QAction* action : Form->DeviceMenu(0)->actions())
        if (action->isChecked()) {
            ++checked;
            EXPECT_EQ(action->text(), "Garden cam");
        }
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(StillSaves());
}

// A new source is chosen for the camera only when the camera shows nothing.
TEST_F(RunningCameraTest, AddingASourceReplacesOnlyACameraWithoutPictures) {
    StartCapturing();
    struct TCase {
        const char* Name;
        bool Lost;
        const char* Title;
    } const cases[] = {{"Door", false, "Garden"}, {"Porch", true, "Porch"}};
    for (const TCase& c : cases) {
        Slots[0]->Lost = c.Lost;
        Answer = [&](TNetworkCameraDialog& d) {
            d.Entries->setCurrentIndex(0);
            Type(d, c.Name, "http://127.0.0.1:1/video", "", "");
            d.TestButton->click();  // fails: nothing listens there
            d.Buttons->button(QDialogButtonBox::Ok)->click();
        };
        OpenNetworkCamera(0);
        EXPECT_NE(ReadText(Folder.Path("fotello.ini")).find(std::string(c.Name) + "=http://"), std::string::npos);
        EXPECT_EQ(Form->Panel(0).TitleBar->text(), c.Title) << c.Name;
        EXPECT_TRUE(Form->Camera(0).CaptureRunning()) << c.Name;
    }
    Slots[0]->Lost = false;
    EXPECT_TRUE(StillSaves());
}

TEST_F(RunningCameraTest, RemovingTheCameraInUseAsksFirst) {
    StartCapturing();
    struct TCase {
        const char* Source;
        std::optional<QMessageBox::StandardButton> Answer;  // none: nothing asked
        bool Removed;
        bool Running;
    } const cases[] = {
        {"Garden", QMessageBox::No, false, true},
        {"Pattern", std::nullopt, true, true},
        {"Garden", QMessageBox::Yes, true, false},
    };
    for (const TCase& c : cases) {
        bool stayedOpen = false;
        Answer = [&](TNetworkCameraDialog& d) {
            d.Entries->setCurrentText(c.Source);
            TDialogAnswer<QMessageBox> answer([&](QMessageBox& box) {
                EXPECT_TRUE(box.text().contains(c.Source)) << box.text().toStdString();
                box.button(*c.Answer)->click();
            });
            d.RemoveButton->click();
            EXPECT_EQ(answer.Answered(), c.Answer.has_value()) << c.Source;
            stayedOpen = d.isVisible() && !d.Outcome();
            if (stayedOpen) d.Buttons->button(QDialogButtonBox::Cancel)->click();
        };
        OpenNetworkCamera(0);
        EXPECT_EQ(stayedOpen, !c.Removed) << c.Source;
        const std::string settings = ReadText(Folder.Path("fotello.ini"));
        EXPECT_EQ(settings.find(std::string(c.Source) + "=testsrc:") == std::string::npos, c.Removed)
            << settings;
        EXPECT_EQ(Form->Camera(0).CaptureRunning(), c.Running) << c.Source;
        EXPECT_EQ(Form->Camera(0).Source().IsActive(), c.Running) << c.Source;
    }
}

// A desktop without a secret store.
class TNoSecretStore final : public ISecretStore {
  public:
    bool Available() override { return false; }
    std::optional<std::string> Read(const std::string&, std::string* error) override {
        if (error) *error = "no secret store";
        return std::nullopt;
    }
    bool Write(const std::string&, const std::string&, std::string* error) override {
        if (error) *error = "no secret store";
        return false;
    }
    bool Remove(const std::string&, std::string* error) override {
        if (error) *error = "no secret store";
        return false;
    }
};

TEST_F(NetworkCameraTest, WithoutASecretStoreThePasswordIsAskedAtStart) {
    TNoSecretStore none;
    SetSecretStoreForTesting(&none);
    const std::string settings = "[Sources]\nDoor=http://admin@127.0.0.1:1/video\n";
    QString asked;
    AnswerPassword = [&](QInputDialog& d) {
        asked = d.labelText();
        EXPECT_EQ(d.textEchoMode(), QLineEdit::Password);
        d.setTextValue("s3cret");
        d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    };
    Start(settings);
    EXPECT_TRUE(asked.contains("Door")) << asked.toStdString();
    ASSERT_EQ(Slots[0]->Sources.size(), 1u);
    EXPECT_EQ(Slots[0]->Sources[0].Uri, "http://admin:s3cret@127.0.0.1:1/video");
    EXPECT_EQ(ReadText(Folder.Path("fotello.ini")), settings);
    Form.reset();
}

// Without a secret store the publish secret lasts one run: the next start
// asks for it, and where none is given the Publish group says so.
TEST_F(NetworkCameraTest, WithoutASecretStoreThePublishSecretIsAskedAtStart) {
    TNoSecretStore none;
    SetSecretStoreForTesting(&none);
    testservers::TFtpServer server(false);
    server.Start();
    const TPublishTarget target = server.Target("cam1.jpg");
    const std::string settings = "[Camera1]\nFile=" + Folder.Path("live.jpg") + "\n[Publish]\nPublishTo=" +
                                 target.Uri + "\nPublishUser=" + target.User + "\n";
    for (const bool answered : {false, true}) {
        QString asked;
        AnswerStartSecrets = [&](TStartSecretsDialog& d) {
            for (QLabel* label : d.findChildren<QLabel*>())
                if (label->text().contains("camera 1")) asked = label->text();
            auto* secret = d.findChild<QLineEdit*>("edStartPublish1");
            ASSERT_NE(secret, nullptr);
            EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
            if (!answered) return d.reject();
            secret->setText(QString::fromStdString(target.Secret));
            d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        };
        Start(settings);
        EXPECT_TRUE(asked.contains("camera 1") && asked.contains("\"camera\"")) << asked.toStdString();
        TPublishGroup& group = *Form->Panel(0).Extras->Publish;
        EXPECT_TRUE(group.lbPublishTest->text().startsWith("No secret store runs: ")) << answered;
        EXPECT_EQ(group.lbPublishTest->text().contains("enter the secret again"), !answered);
        if (answered) {
            Form->DeviceMenuItemClick(DeviceMenuTag(0, 0));
            Form->Panel(0).Snapshot->btnSnapNow->click();
            emit Form->Panel(0).Snapshot->Picture->pointerReleased(5, 5, Qt::LeftButton, Qt::NoModifier);
            TStatusLine* status = Form->Panel(0).PublishStatus;
            for (int waited = 0; waited < 600 && status->isHidden(); ++waited) QTest::qWait(100);
            EXPECT_TRUE(status->Status().startsWith("Published ")) << status->Status().toStdString();
            EXPECT_EQ(ReadChars(server.RemotePath("cam1.jpg")),
                      ReadChars(Folder.Path("live.jpg")));
        }
        Form->SetConfirm([](const QString&, const QPoint&) { return true; });
        ASSERT_TRUE(Form->close());
        EXPECT_EQ(ReadText(Folder.Path("fotello.ini")).find(target.Secret), std::string::npos);
        Form.reset();
    }
}

TEST_F(NetworkCameraTest, WithoutAnyCameraTheMenusSayWhereToStart) {
    Start("", 0);
    for (int camera = 0; camera < 2; ++camera) {
        const QList<QAction*> actions = Form->DeviceMenu(camera)->actions();
        ASSERT_EQ(actions.size(), 2);
        EXPECT_EQ(actions[0]->text(), "No camera found");
        EXPECT_FALSE(actions[0]->isEnabled());
        EXPECT_EQ(actions[1]->text(), "Network camera...");
        EXPECT_TRUE(actions[1]->isEnabled());
    }
    Answer = [&](TNetworkCameraDialog& d) {
        Type(d, "Garden", "testsrc:", "", "");
        d.Buttons->button(QDialogButtonBox::Ok)->click();
    };
    OpenNetworkCamera(1);
    EXPECT_EQ(Captions(Form->DeviceMenu(1)),
              (QStringList{"Garden", "Network camera...", "-", "Stop"}));
    EXPECT_TRUE(Form->DeviceMenu(1)->actions()[0]->isChecked());
    EXPECT_TRUE(Form->Camera(1).Source().IsActive());
}

}  // namespace
