// How the program ends: log-out through the session manager, a close while
// it sits in the notification area, and SIGTERM during start-up.
#include <QMessageBox>
#include <QSessionManager>
#include <QSignalSpy>
#include <csignal>
#include <fstream>
#include <sys/stat.h>

#include "ProgramStart.h"
#include "SettingsTestFiles.h"
#include "VideoFormFixture.h"

namespace {

class ShutdownTest : public VideoFormTest {
protected:
    bool SettingsSaved() const { return std::filesystem::exists(Folder.Path("fotello.ini")); }
};

// Log-out as the session manager asks for it: the application's save
// request, with the application's own session manager.
TEST_F(ShutdownTest, LogOutThroughTheSessionManagersSignalSavesAndEnds) {
    Start();
    ChooseDevice(0, 0);
    Form->Panel(0).Snapshot->btnCapture->click();
    Form->show();
    QSignalSpy ended(Form.get(), &TVideoForm::programEnded);
    auto* manager = qApp->findChild<QSessionManager*>();
    ASSERT_NE(manager, nullptr);
    const bool mayAsk = manager->allowsInteraction();
    emit qApp->commitDataRequest(*manager);
    // Asked only where the session lets the program ask.
    EXPECT_EQ(Questions.size(), mayAsk ? 1u : 0u);
    EXPECT_TRUE(Form->IsShutDown());
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(SettingsSaved());
    EXPECT_FALSE(std::filesystem::exists(Folder.Path("fotello.html")));
}

TEST_F(ShutdownTest, LogOutAsksAndARefusalCancelsItAndRunsOn) {
    Start();
    ChooseDevice(0, 0);
    Form->Panel(0).Snapshot->btnCapture->click();
    Form->show();
    int cancels = 0;
    int releases = 0;
    const TSessionEndRequest request{[] { return true; }, [&] { ++releases; }, [&] { ++cancels; }};

    CloseAnswer = false;
    Form->SessionEnding(request);
    ASSERT_EQ(Questions, std::vector<QString>{"Close Fotello.  Confirm?"});
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(Form->IsShutDown());
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(Form->Camera(0).CaptureRunning());
    EXPECT_TRUE(Form->Camera(0).Source().IsActive());
    EXPECT_FALSE(SettingsSaved());
    EXPECT_TRUE(std::filesystem::exists(Folder.Path("fotello.html")));
    // Still running as before: a click still writes the output file.
    std::filesystem::remove(Form->Channel(0).OutputFile);
    Release(0);
    EXPECT_TRUE(Written(0));

    CloseAnswer = true;
    Form->SessionEnding(request);
    EXPECT_EQ(Questions.size(), 2u);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(releases, 2);
    EXPECT_TRUE(Form->IsShutDown());
    EXPECT_TRUE(SettingsSaved());
}

TEST_F(ShutdownTest, LogOutWithoutLeaveToAskSavesWithoutAQuestion) {
    Start();
    Form->show();
    Form->SessionEnding({[] { return false; }, {}, {}});
    EXPECT_TRUE(Questions.empty());
    EXPECT_TRUE(Form->IsShutDown());
    EXPECT_TRUE(SettingsSaved());
}

TEST_F(ShutdownTest, CloseFromTheNotificationAreaEndsTheProgram) {
    Start();
    Form->GeneralPage().cbMinimize->setChecked(true);
    Form->show();
    // In the notification area: the window hidden, the icon shown.
    Form->NotificationIcon()->show();
    Form->hide();
    QSignalSpy ended(Form.get(), &TVideoForm::programEnded);
    EXPECT_TRUE(Form->close());
    ASSERT_EQ(Questions, std::vector<QString>{"Fotello is being closed by another application. Confirm?"});
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(Form->NotificationIcon()->isVisible());
    EXPECT_TRUE(SettingsSaved());
}

TEST_F(ShutdownTest, SigtermWhileAStartUpBoxIsOpenEndsThroughTheSavePath) {
    TTerminationSignals termination;
    bool boxWasOpen = false;
    // The help file cannot be written: start-up shows a box, and the signal
    // comes while it is open.
    Adjust = [this](TFormEnvironment& environment) {
        environment.ShowError = nullptr;
        environment.HelpPath = Folder.Path("missing/fotello.html");
    };
    // The signal comes once the box is open: start-up may run other short
    // event loops before it (the secret store answers through one).
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) return;
        boxWasOpen = true;
        poll.stop();
        std::raise(SIGTERM);
    });
    Make = [&](TFormEnvironment environment) {
        poll.start(5);
        return StartMainWindow(termination, std::move(environment));
    };
    Start();
    poll.stop();
    EXPECT_TRUE(boxWasOpen);
    EXPECT_TRUE(termination.Requested());
    EXPECT_TRUE(Form->IsShutDown());
    EXPECT_TRUE(SettingsSaved());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ShutdownTest, SigtermAfterStartUpClosesWithoutAQuestion) {
    TTerminationSignals termination;
    Make = [&](TFormEnvironment environment) {
        return StartMainWindow(termination, std::move(environment));
    };
    Start();
    Form->show();
    QSignalSpy ended(Form.get(), &TVideoForm::programEnded);
    std::raise(SIGTERM);
    ASSERT_TRUE(ended.wait(20000));
    EXPECT_TRUE(Questions.empty());
    EXPECT_TRUE(SettingsSaved());
    EXPECT_FALSE(Form->isVisible());
}

// A settings file its owner made read-only pins the settings: the close
// leaves it as it is and says once why nothing was saved.
TEST_F(ShutdownTest, AReadOnlySettingsFileIsNotWrittenAndTheCloseSaysWhy) {
    const std::string path = Folder.Path("fotello.ini");
    const std::string pinned = "[Camera1]\nInterval=42\n";
    WriteWholeFile(path, pinned);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    Start();
    Form->Panel(0).Configure->spinInterval->setValue(7);
    ASSERT_TRUE(Form->close());
    EXPECT_EQ(ReadWholeFile(path), pinned);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_TRUE(Messages[0].startsWith("Settings not saved: " + QString::fromStdString(path) +
                                       " is read-only"))
        << Messages[0].toStdString();
    Form.reset();

    // Writable again: saved, and nothing said.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    Messages.clear();
    Start();
    Form->Panel(0).Configure->spinInterval->setValue(7);
    ASSERT_TRUE(Form->close());
    EXPECT_NE(ReadWholeFile(path).find("Interval=7"), std::string::npos);
    EXPECT_TRUE(Messages.empty());
}

// The help file's name is a likely one for a page of the user's own: the close
// removes the guide only while it is the one the program wrote.
TEST_F(ShutdownTest, TheCloseRemovesOnlyTheGuideItWroteItself) {
    const std::string help = Folder.Path("fotello.html");
    for (const bool own : {true, false}) {
        const std::string page = "<html><body>My webcam</body></html>\n";
        if (own) WriteWholeFile(help, page);
        Start();
        ASSERT_TRUE(std::filesystem::exists(help));
        ASSERT_TRUE(Form->close());
        Form.reset();
        EXPECT_EQ(std::filesystem::exists(help), own) << own;
        if (own) {
            EXPECT_EQ(ReadWholeFile(help), page);
        }
        std::filesystem::remove(help);
    }
    // The guide changed by the user is theirs now.
    Start();
    std::ofstream(help, std::ios::app) << "<!-- my notes -->\n";
    ASSERT_TRUE(Form->close());
    EXPECT_TRUE(std::filesystem::exists(help));
}

}  // namespace
