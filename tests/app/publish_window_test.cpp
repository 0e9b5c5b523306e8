/*
 * Drives the publish panel against WebDAV and FTP test servers: each snapshot must upload, a
 * refused login must show in red and leave the local file, the Test button must report and clean
 * up, and no password may reach the settings file or any text on screen. The fixture installs a
 * test secret store before building the form, clears it after destroying the form, and gathers
 * every error message the form would show. Tests fill the publish boxes, take a snapshot, then
 * pump events with ProcessUntil until the asynchronous result shows; settings are checked by
 * closing the form and reading fotello.ini.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "ByteText.h"
#include "OneCameraWindow.h"
#include "ProcessUntil.h"
#include "SecretStore.h"
#include "TestServers.h"

using namespace testservers;

namespace {
class PublishWindowTest : public testing::Test {
protected:
    void SetUp() override {
        SetSecretStoreForTesting(&Secrets);
        Server.Start();
        TFormEnvironment environment = OneCameraEnvironment(Folder);
        // Every message the form would show is kept, so the password test can search all of them
        // for a leaked secret.
        environment.ShowError = [this](const QString& message) { Messages.push_back(message); };
        Form = AgreeingForm(std::move(environment));
        Form->DeviceMenuItemClick(0);
    }
    void TearDown() override {
        // The form is destroyed here, while Secrets is still the installed store and the server
        // still runs; only then is the store pointer cleared.
        Form.reset();
        SetSecretStoreForTesting(nullptr);
        Server.Stop();
    }

    TPublishGroup& Group() { return *Form->Panel(0).Extras->Publish; }

    // Types the destination and login as a user would.
    void Configure(const TPublishTarget& target) {
        Group().edPublishTo->setText(QString::fromStdString(target.Uri));
        Group().edPublishUser->setText(QString::fromStdString(target.User));
        Group().edPublishSecret->setText(QString::fromStdString(target.Secret));
        // setText does not emit editingFinished, so it is emitted here to make the form take the
        // values as it would when the user leaves the secret box.
        emit Group().edPublishSecret->editingFinished();
    }

    // Snapshot now, then a click on the picture writes the output file.
    void TakeSnapshot() {
        Form->Panel(0).Snapshot->btnSnapNow->click();
        // The release is sent straight to the picture's signal, so no real mouse event or shown
        // window is needed.
        emit Form->Panel(0).Snapshot->Picture->pointerReleased(5, 5, Qt::LeftButton, Qt::NoModifier);
    }

    TMemorySecretStore Secrets;
    TWebDavServer Server;
    TTempFolder Folder;
    std::unique_ptr<TVideoForm> Form;
    std::vector<QString> Messages;
};
}  // namespace

TEST_F(PublishWindowTest, EachSnapshotIsPublishedAndThePanelSaysWhen) {
    Configure(Server.Target("cam1.jpg"));
    TStatusLine* status = Form->Panel(0).PublishStatus;
    EXPECT_TRUE(status->isHidden());
    TakeSnapshot();
    ASSERT_TRUE(std::filesystem::exists(Form->Channel(0).OutputFile));
    // The upload runs asynchronously, so events are pumped until the status line appears; the
    // assert stops the test if it never does.
    ASSERT_TRUE(ProcessUntil([&] { return !status->isHidden(); }));
    EXPECT_TRUE(status->Status().startsWith("Published ")) << status->Status().toStdString();
    EXPECT_EQ(ReadChars(Server.RemotePath("cam1.jpg")), ReadChars(Form->Channel(0).OutputFile));

    // The secret went to the secret store, never into the settings file.
    EXPECT_EQ(Secrets.Read("publish/camera1", nullptr), Server.Target("x").Secret);
    // Closing must succeed because it is what writes fotello.ini, which is read next.
    ASSERT_TRUE(Form->close());
    const std::string settings = testservers::ReadText(Folder.Path("fotello.ini"));
    EXPECT_NE(settings.find("PublishTo=" + Server.Target("cam1.jpg").Uri), std::string::npos) << settings;
    EXPECT_NE(settings.find("PublishUser=camera"), std::string::npos);
    // Target("x") is used only for its Secret, the same value expected in the secret store above;
    // the settings file must not contain it anywhere.
    EXPECT_EQ(settings.find(Server.Target("x").Secret), std::string::npos) << settings;
}

TEST_F(PublishWindowTest, AWrongPasswordShowsTheFaultInRedAndKeepsTheLocalFile) {
    Configure(Server.WrongLogin("cam1.jpg"));
    TakeSnapshot();
    // The local file is read before the publish result arrives, so the later comparison shows the
    // failed upload left it unchanged.
    const std::vector<char> local = ReadChars(Form->Channel(0).OutputFile);
    ASSERT_FALSE(local.empty());
    TStatusLine* status = Form->Panel(0).PublishStatus;
    ASSERT_TRUE(ProcessUntil([&] { return !status->isHidden(); }));
    EXPECT_TRUE(status->Status().startsWith("Publish failed: the server refused")) << status->Status().toStdString();
    EXPECT_TRUE(status->styleSheet().contains("red"));
    EXPECT_EQ(status->Status().indexOf("wrong"), -1);  // the secret is not shown
    EXPECT_EQ(ReadChars(Form->Channel(0).OutputFile), local);
    EXPECT_FALSE(std::filesystem::exists(Server.RemotePath("cam1.jpg")));
}

TEST_F(PublishWindowTest, TestButtonReportsSuccessAndFailure) {
    struct TCase {
        bool RightLogin;
        const char* Expected;
    } const cases[] = {{true, "Test passed"}, {false, "Test failed: the server refused"}};
    for (const TCase& c : cases) {
        Configure(c.RightLogin ? Server.Target("cam1.jpg") : Server.WrongLogin("cam1.jpg"));
        std::vector<bool> finished;
        // The lambda holds a reference to this pass's finished vector, so the connection is
        // dropped at the end of each pass; a later signal would otherwise write into a destroyed
        // vector.
        const QMetaObject::Connection connection = QObject::connect(
            &Group(), &TPublishGroup::testFinished, [&](bool ok) { finished.push_back(ok); });
        Group().btnPublishTest->click();
        // The button stays disabled while a test runs and must be enabled again once testFinished
        // arrives.
        EXPECT_FALSE(Group().btnPublishTest->isEnabled());
        ASSERT_TRUE(ProcessUntil([&] { return finished.size() == 1; }));
        QObject::disconnect(connection);
        EXPECT_EQ(finished[0], c.RightLogin);
        EXPECT_TRUE(Group().lbPublishTest->text().startsWith(c.Expected)) << Group().lbPublishTest->text().toStdString();
        EXPECT_EQ(Group().lbPublishTest->styleSheet().contains("red"), !c.RightLogin);
        EXPECT_TRUE(Group().btnPublishTest->isEnabled());
        // The test file is gone again.
        EXPECT_TRUE(std::filesystem::is_empty(Server.Root()));
    }
}

TEST_F(PublishWindowTest, TheVerificationSwitchAndArchiveFolderAreStoredSettings) {
    Group().cbPublishNoVerify->click();
    Group().cbPublishArchive->click();
    // Unlike Configure, no editingFinished is emitted; the text is still expected in the saved
    // file after close.
    Group().edPublishArchiveTo->setText("sftp://host/www/archive/");
    EXPECT_TRUE(Form->Channel(0).Publish.SkipVerification);
    EXPECT_TRUE(Form->Channel(0).Publish.Archive);
    ASSERT_TRUE(Form->close());
    const std::string settings = testservers::ReadText(Folder.Path("fotello.ini"));
    EXPECT_NE(settings.find("PublishNoVerify=1"), std::string::npos);
    EXPECT_NE(settings.find("PublishArchiveTo=sftp://host/www/archive/"), std::string::npos);
}

// The user's own sequence against an FTP server: Destination, Tab, user,
// Tab, secret, and Test while the secret box still has the focus. What Test
// passed with is what every snapshot then uploads with.
TEST_F(PublishWindowTest, TestAndUploadsUseTheSecretAsTypedBeforeTheBoxLosesFocus) {
    TFtpServer ftp(false);
    ftp.Start();
    const TPublishTarget target = ftp.Target("cam1.jpg");
    Form->show();
    Form->activateWindow();
    // Key clicks and Tab moves need an active window; this waits up to 10000 ms for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get(), 10000));
    // The publish boxes sit on the Extras page, which must be current for them to take focus.
    Form->Panel(0).Pages->setCurrentWidget(Form->Panel(0).Extras);
    Group().edPublishTo->setFocus();
    QTest::keyClicks(Group().edPublishTo, QString::fromStdString(target.Uri));
    QTest::keyClick(Group().edPublishTo, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), Group().edPublishUser);
    QTest::keyClicks(Group().edPublishUser, QString::fromStdString(target.User));
    QTest::keyClick(Group().edPublishUser, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), Group().edPublishSecret);
    // No Tab or editingFinished follows, so the secret box keeps the focus and has not reported
    // the end of editing.
    QTest::keyClicks(Group().edPublishSecret, QString::fromStdString(target.Secret));

    std::vector<bool> finished;
    QObject::connect(&Group(), &TPublishGroup::testFinished, [&](bool ok) { finished.push_back(ok); });
    Group().btnPublishTest->click();
    ASSERT_TRUE(ProcessUntil([&] { return finished.size() == 1; }));
    EXPECT_TRUE(finished[0]) << Group().lbPublishTest->text().toStdString();
    // Clicking Test must not take the focus, so the pass above used the secret as typed, not a
    // value committed on focus loss.
    EXPECT_EQ(QApplication::focusWidget(), Group().edPublishSecret);

    TStatusLine* status = Form->Panel(0).PublishStatus;
    TakeSnapshot();
    ASSERT_TRUE(ProcessUntil([&] { return !status->Status().isEmpty(); }));
    EXPECT_TRUE(status->Status().startsWith("Published ")) << status->Status().toStdString();
    EXPECT_EQ(ReadChars(ftp.RemotePath("cam1.jpg")), ReadChars(Form->Channel(0).OutputFile));
    // Typing pauses: the secret reaches the store.
    ASSERT_TRUE(ProcessUntil([&] { return Secrets.Read("publish/camera1", nullptr).has_value(); }));
    EXPECT_EQ(Secrets.Read("publish/camera1", nullptr), target.Secret);
}

namespace {
// Starts the window from a settings file that holds passwords in its addresses.
class PublishWindowPasswordTest : public PublishWindowTest {
  protected:
    // The settings file is written before the base SetUp builds the form, so the form loads these
    // addresses at start.
    void SetUp() override {
        std::ofstream(Folder.Path("fotello.ini"))
            << "[Publish]\nPublishTo=" << AddressWith("pass%20word", "cam1.jpg")
            << "\nPublishArchive=1"
            << "\nPublishArchiveTo=" << AddressWith(kOther, "archive/") << "\n";
        PublishWindowTest::SetUp();
    }
    std::string AddressWith(const std::string& password, const std::string& path) const {
        const std::string plain = Server.Target(path).Uri;
        return "http://camera:" + password + "@" + plain.substr(plain.find("://") + 3);
    }
    // The archive's password, with '#', '?' and '@' in it; only its tail "ret9" is searched for in
    // the shown text.
    static constexpr const char* kOther = "S#e?c@ret9";
};
}  // namespace

// A password written into an address moves to the secret store: the panel,
// the settings file and every message show the address without it.
TEST_F(PublishWindowPasswordTest, APasswordInAnAddressMovesToTheSecret) {
    EXPECT_EQ(Group().edPublishTo->text().toStdString(), Server.Target("cam1.jpg").Uri);
    EXPECT_EQ(Group().edPublishUser->text(), "camera");
    // The stored secret is the server's own and the upload below succeeds with it, so the
    // percent-encoded password from the address ends up decoded in the store.
    EXPECT_EQ(Secrets.Read("publish/camera1", nullptr), Server.Target("x").Secret);
    // The archive's address held another password: it is dropped, with a note.
    EXPECT_EQ(Group().edPublishArchiveTo->text().toStdString(), Server.Target("archive/").Uri);
    EXPECT_TRUE(Group().lbPublishTest->text().contains("removed"))
        << Group().lbPublishTest->text().toStdString();

    // Typed in later, the same.
    Group().edPublishArchiveTo->setText(
        QString::fromStdString(AddressWith("pass%20word", "archive/")));
    emit Group().edPublishArchiveTo->editingFinished();
    EXPECT_EQ(Group().edPublishArchiveTo->text().toStdString(), Server.Target("archive/").Uri);

    TakeSnapshot();
    TStatusLine* status = Form->Panel(0).PublishStatus;
    ASSERT_TRUE(ProcessUntil([&] { return !status->Status().isEmpty(); }));
    EXPECT_TRUE(status->Status().startsWith("Published ")) << status->Status().toStdString();
    ASSERT_TRUE(Form->close());
    const std::string settings = testservers::ReadText(Folder.Path("fotello.ini"));
    // Settings file, status line, Test label and, below, every shown message are joined into one
    // text to search.
    std::string shown =
        settings + status->Status().toStdString() + Group().lbPublishTest->text().toStdString();
    for (const QString& message : Messages) shown += message.toStdString();
    // Each form a password took must be absent: encoded, decoded and the archive password's tail.
    for (const char* secret : {"pass%20word", "pass word", "ret9"})
        EXPECT_EQ(shown.find(secret), std::string::npos) << secret << " in:\n" << shown;
}

// An address whose folder name is not UTF-8 keeps its bytes when its
// password moves to the secret.
TEST_F(PublishWindowTest, AnAddressKeepsItsBytesWhenItsPasswordMoves) {
    SetBoxBytes(Group().edPublishArchiveTo, "sftp://camera:pw@127.0.0.1/arch\xE9/");
    emit Group().edPublishArchiveTo->editingFinished();
    // Only the login part is removed; the byte after "arch" and the rest of the address come back
    // unchanged.
    EXPECT_EQ(BoxBytes(Group().edPublishArchiveTo), "sftp://127.0.0.1/arch\xE9/");
    // The user named in the archive address goes into the publish user box.
    EXPECT_EQ(BoxBytes(Group().edPublishUser), "camera");
}
