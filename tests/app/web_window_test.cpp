// The "Web server" group of the General page, clicked as a user would: it
// serves the window's pictures and stream, says where and to how many, or
// in red why not; the password goes to the secret store, and [Web] is
// written only once something is set.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "FetchWhileRunning.h"
#include "ProcessUntil.h"
#include "RunTool.h"
#include "SecretStore.h"
#include "TestServers.h"
#include "VideoFormFixture.h"
#include "WebGroup.h"

namespace {

// How long a test waits for the window's server.
constexpr int kPatience = 20000;

std::string Fetch(const std::string& arguments) {
    return FetchWhileRunning(arguments);
}

class WebWindowTest : public VideoFormTest {
  protected:
    void SetUp() override {
        REQUIRE_TOOL("curl");
        SetSecretStoreForTesting(&Secrets);
    }
    void TearDown() override {
        Form.reset();
        SetSecretStoreForTesting(nullptr);
    }
    TWebGroup& Group() { return *Form->findChild<TWebGroup*>("gbWeb"); }
    QString Status() { return Group().lbWebStatus->text(); }
    bool Red() { return Group().lbWebStatus->styleSheet().contains("red"); }
    bool WaitForStatus(const QString& start) {
        return ProcessUntil([&] { return Status().startsWith(start); }, kPatience);
    }
    TMemorySecretStore Secrets;
};

TEST_F(WebWindowTest, ServesThePicturesAndCountsTheViewers) {
    std::ofstream(Folder.Path("fotello.ini"))
        << "[Camera1]\nFile=" << Folder.Path("out.jpg")
        << "\nInterval=1\n[Fotello]\nCameras=1\nFastUpdate=1\nFrames=100\n";
    Start(1);
    Form->show();
    const int port = testservers::FreePort();
    Group().spinWebPort->setValue(port);
    Group().spinWebFps->setValue(5);
    Group().cbWebOn->click();
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    ASSERT_TRUE(WaitForStatus("Serving on " + url + " — 0 viewers")) << Status().toStdString();
    EXPECT_FALSE(Red());

    ChooseDevice(0, 0);
    Form->Panel(0).Snapshot->btnCapture->click();
    ASSERT_TRUE(ProcessUntil([&] { return Written(0); }, kPatience));
    const std::string base = url.toStdString();
    EXPECT_EQ(Fetch(base + "cam1.jpg"), testservers::ReadText(Folder.Path("out.jpg")));
    EXPECT_NE(Fetch(base + "status.json").find("\"state\":\"running\""), std::string::npos);
    EXPECT_NE(Fetch("-o /dev/null -w '%{http_code}' " + base + "cam2.jpg"),
              "200");  // one camera in the view

    // A viewer of the stream is counted while it watches and gets frames.
    std::string stream;
    bool done = false;
    std::thread viewer([&] {
        stream = RunTool("curl -s --max-time 4 " + base + "cam1.mjpg").Output;
        done = true;
    });
    EXPECT_TRUE(ProcessUntil([&] { return Status().endsWith("— 1 viewer"); }, kPatience))
        << Status().toStdString();
    ProcessUntil([&] { return done; }, kPatience);
    viewer.join();
    EXPECT_NE(stream.find("--fotelloframe\r\nContent-Type: image/jpeg"), std::string::npos);
    EXPECT_TRUE(ProcessUntil([&] { return Status().endsWith("— 0 viewers"); }, kPatience))
        << Status().toStdString();

    Group().cbWebOn->click();
    ASSERT_TRUE(WaitForStatus("Not serving"));
    EXPECT_FALSE(testservers::Accepts(port));

    // Serving again: the picture last written is there at once, with its time.
    Group().cbWebOn->click();
    ASSERT_TRUE(WaitForStatus("Serving on " + url)) << Status().toStdString();
    EXPECT_EQ(Fetch(base + "cam1.jpg"), testservers::ReadText(Folder.Path("out.jpg")));
    EXPECT_EQ(Fetch(base + "status.json").find("\"lastSnapshot\":null"), std::string::npos);
}

// The stream runs on frames of its own, however the camera was chosen and
// whatever drives the snapshots: chosen from the Camera menu, without fast
// update and an hour before the next snapshot, a viewer still gets frame
// after frame.
TEST_F(WebWindowTest, TheStreamRunsOnItsOwnFramesBetweenSnapshots) {
    std::ofstream(Folder.Path("fotello.ini"))
        << "[Camera1]\nFile=" << Folder.Path("out.jpg")
        << "\nInterval=3600\n[Fotello]\nCameras=1\nFastUpdate=0\n";
    Start(1);
    Form->show();
    const int port = testservers::FreePort();
    Group().spinWebPort->setValue(port);
    Group().spinWebFps->setValue(10);
    Group().cbWebOn->click();
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    ASSERT_TRUE(WaitForStatus("Serving on " + url)) << Status().toStdString();
    ChooseDevice(0, 0);
    Form->Panel(0).Snapshot->btnCapture->click();

    // Ten frames, each a part of its own; curl ends once it has them.
    std::string counted;
    bool done = false;
    std::thread viewer([&] {
        counted = RunTool("curl -s -N --max-time 60 " + url.toStdString() +
                          "cam1.mjpg | grep -a -m 10 -c 'Content-Type: image/jpeg'")
                      .Output;
        done = true;
    });
    ProcessUntil([&] { return done; }, 70000);
    viewer.join();
    EXPECT_EQ(counted, "10\n");
    EXPECT_FALSE(Written(0));  // no snapshot was taken meanwhile
}

TEST_F(WebWindowTest, SaysInRedWhyItCannotServe) {
    Start(1);
    const int port = testservers::FreePort();
    Group().spinWebPort->setValue(port);
    Group().edWebAddress->setText("0.0.0.0");
    Group().cbWebOn->click();
    ASSERT_TRUE(WaitForStatus("Not serving: listening on 0.0.0.0 lets other machines in"))
        << Status().toStdString();
    EXPECT_TRUE(Red());
    EXPECT_FALSE(testservers::Accepts(port));

    // With a user and password it serves, and asks viewers to log in.
    Group().edWebUser->setText("viewer");
    Group().edWebPassword->setText("pass word");
    emit Group().edWebPassword->editingFinished();
    ASSERT_TRUE(WaitForStatus("Serving on http://0.0.0.0:")) << Status().toStdString();
    EXPECT_FALSE(Red());
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/status.json";
    EXPECT_EQ(Fetch("-o /dev/null -w '%{http_code}' " + base), "401");
    EXPECT_EQ(Fetch("-o /dev/null -w '%{http_code}' --digest -u 'viewer:pass word' " + base),
              "200");
    std::string error;
    EXPECT_EQ(Secrets.Read(TWebGroup::kSecretKey, &error).value_or(""), "pass word");

    // A certificate that cannot be read.
    Group().edWebCert->setText(QString::fromStdString(Folder.Path("missing.pem")));
    Group().edWebKey->setText(QString::fromStdString(Folder.Path("missing.key")));
    ASSERT_TRUE(WaitForStatus("Not serving: certificate \"" +
                              QString::fromStdString(Folder.Path("missing.pem")) +
                              "\" cannot be read"))
        << Status().toStdString();
    EXPECT_TRUE(Red());
    Group().edWebCert->clear();
    Group().edWebKey->clear();

    // A port another program holds.
    TWebServer other;
    TWebServerConfig config;
    config.Port = 0;
    ASSERT_TRUE(other.Start(config, &error)) << error;
    Group().edWebAddress->setText("127.0.0.1");
    Group().spinWebPort->setValue(other.Port());
    ASSERT_TRUE(WaitForStatus(
        QStringLiteral("Not serving: port %1 on 127.0.0.1 is in use").arg(other.Port())))
        << Status().toStdString();
    EXPECT_TRUE(Red());
    EXPECT_FALSE(Status().contains("pass word"));
}

TEST_F(WebWindowTest, WebSectionIsWrittenOnlyOnceSetAndNeverHoldsThePassword) {
    Start(1);
    Form->CloseWithoutQuestion();
    EXPECT_EQ(testservers::ReadText(Folder.Path("fotello.ini")).find("[Web]"), std::string::npos);

    Start(1);
    const int port = testservers::FreePort();
    Group().spinWebPort->setValue(port);
    Group().spinWebMaxClients->setValue(7);
    Group().edWebUser->setText("viewer");
    Group().edWebPassword->setText("pass word");
    emit Group().edWebPassword->editingFinished();
    Group().cbWebOn->click();
    Form->CloseWithoutQuestion();
    const std::string saved = testservers::ReadText(Folder.Path("fotello.ini"));
    EXPECT_NE(saved.find("[Web]\nWebOn=1\nWebPort=" + std::to_string(port) +
                         "\nWebUser=viewer\nWebMaxClients=7\n"),
              std::string::npos)
        << saved;
    EXPECT_EQ(saved.find("pass word"), std::string::npos);

    // Read back at the next start; extreme values are held to their ranges.
    std::ofstream(Folder.Path("fotello.ini"))
        << "[Web]\nWebOn=0\nWebPort=99999\nWebFps=-4\nWebMaxClients=100000\nWebAddress=::1\n";
    Start(1);
    EXPECT_FALSE(Group().cbWebOn->isChecked());
    EXPECT_EQ(Group().spinWebPort->value(), 65535);
    EXPECT_EQ(Group().spinWebFps->value(), 1);
    EXPECT_EQ(Group().spinWebMaxClients->value(), 200);
    EXPECT_EQ(Group().edWebAddress->text(), "::1");
    EXPECT_EQ(Group().edWebPassword->text(), "pass word");  // from the secret store
}

// The certificate's and key's Browse buttons open the PEM dialog where the
// current file lies, put the chosen file into their box, and Cancel keeps
// it; every box of the group ends up in [Web] at closing.
TEST_F(WebWindowTest, BrowseButtonsFillCertificateAndKeyAndEveryBoxIsSaved) {
    Start(1);
    std::filesystem::create_directories(Folder.Path("tls"));
    const std::string cert = Folder.Path("tls/server.pem");
    const std::string key = Folder.Path("tls/server.key");
    std::ofstream(cert) << "certificate\n";
    std::ofstream(key) << "key\n";
    const QString tls = QDir(QString::fromStdString(Folder.Path("tls"))).absolutePath();

    struct TCase {
        QPushButton* Button;
        QLineEdit* Box;
        std::string Choice;  // empty: Cancel
        QString Title;
        QString Folder;  // where the dialog opens
        std::string Expected;
    };
    const TCase cases[] = {
        {Group().btnWebCertBrowse, Group().edWebCert, cert, "Select the certificate file...",
         QDir::currentPath(), cert},
        {Group().btnWebKeyBrowse, Group().edWebKey, key, "Select the certificate's key file...",
         QDir::currentPath(), key},
        // Again, now opening where the chosen file lies; Cancel changes nothing.
        {Group().btnWebCertBrowse, Group().edWebCert, "", "Select the certificate file...", tls,
         cert},
        {Group().btnWebKeyBrowse, Group().edWebKey, "", "Select the certificate's key file...", tls,
         key},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title.toStdString() + (c.Choice.empty() ? " (cancel)" : ""));
        QString title, folder, proposed;
        TDialogAnswer<QFileDialog> answer([&](QFileDialog& dialog) {
            title = dialog.windowTitle();
            folder = dialog.directory().absolutePath();
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            proposed = name->text();
            if (c.Choice.empty()) {
                dialog.reject();
                return;
            }
            name->setText(QString::fromStdString(c.Choice));
            static_cast<QDialog&>(dialog).accept();
        });
        c.Button->click();
        EXPECT_TRUE(answer.Answered());
        EXPECT_EQ(answer.Strays(), 0);
        EXPECT_EQ(title, c.Title);
        EXPECT_EQ(folder, c.Folder);
        if (c.Folder == tls) {
            EXPECT_EQ(proposed, QFileInfo(c.Box->text()).fileName());
        }
        EXPECT_EQ(c.Box->text().toStdString(), c.Expected);
    }

    // The remaining boxes, as a user sets them.
    Group().edWebAddress->clear();
    QTest::keyClicks(Group().edWebAddress, "127.0.0.2");
    Group().spinWebFps->setValue(3);
    Form->CloseWithoutQuestion();
    const std::string saved = testservers::ReadText(Folder.Path("fotello.ini"));
    for (const std::string& line :
         {std::string("WebAddress=127.0.0.2\n"), std::string("WebFps=3\n"),
          "WebCert=" + cert + "\n", "WebKey=" + key + "\n"})
        EXPECT_NE(saved.find(line), std::string::npos) << line << " in\n" << saved;
}

}  // namespace
