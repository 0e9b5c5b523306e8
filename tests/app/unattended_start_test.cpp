// A start nobody attends (a machine that boots into Fotello) with a publish
// login but no secret store: capture begins at once, the question for the
// secret waits beside the window, and publishing starts when it is answered.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "OneCameraWindow.h"
#include "ProcessUntil.h"
#include "SecretStore.h"
#include "TestServers.h"

using namespace testservers;

namespace {

// No desktop secret store runs (no session bus, no wallet).
class TNoSecretStore final : public ISecretStore {
  public:
    bool Available() override { return false; }
    std::optional<std::string> Read(const std::string&, std::string*) override {
        return std::nullopt;
    }
    bool Write(const std::string&, const std::string&, std::string*) override { return false; }
    bool Remove(const std::string&, std::string*) override { return true; }
};

class UnattendedStart : public testing::Test {
  protected:
    void SetUp() override {
        SetSecretStoreForTesting(&NoStore);
        Server.Start();
    }
    void TearDown() override {
        Form.reset();
        SetSecretStoreForTesting(nullptr);
        Server.Stop();
    }

    TNoSecretStore NoStore;
    TWebDavServer Server;
    TTempFolder Folder;
    std::unique_ptr<TVideoForm> Form;
};

TEST_F(UnattendedStart, CapturesAtOnceAndPublishesWhenTheSecretIsGiven) {
    const TPublishTarget target = Server.Target("cam1.jpg");
    const std::string output = Folder.Path("live.jpg");
    std::ofstream(Folder.Path("fotello.ini"))
        << "[Camera1]\nInterval=1\nAuto=1\nFile=" << output
        << "\n[Publish]\nPublishTo=" << target.Uri << "\nPublishUser=" << target.User << "\n";
    Form = AgreeingForm(OneCameraEnvironment(Folder));  // the one device opens by itself
    Form->show();

    // The start did not wait for anyone: capture runs, the question waits.
    ASSERT_TRUE(Form->Camera(0).CaptureRunning());
    auto* question = Form->findChild<QInputDialog*>("PublishSecretDialog");
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->isVisible());
    EXPECT_EQ(question->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(question->textEchoMode(), QLineEdit::Password);

    // Snapshots are taken meanwhile, and nothing is sent without the secret.
    for (int tick = 0; tick < 4; ++tick) Form->Camera(0).CaptureTimedOut();
    ASSERT_TRUE(std::filesystem::exists(output));
    QApplication::processEvents();
    EXPECT_TRUE(Form->Panel(0).PublishStatus->isHidden());
    EXPECT_FALSE(std::filesystem::exists(Server.RemotePath("cam1.jpg")));

    // Answered: the newest snapshot goes at once.
    question->setTextValue(QString::fromStdString(target.Secret));
    question->accept();
    TStatusLine* status = Form->Panel(0).PublishStatus;
    ASSERT_TRUE(ProcessUntil([&] { return !status->isHidden(); }));
    EXPECT_TRUE(status->Status().startsWith("Published ")) << status->Status().toStdString();
    EXPECT_EQ(ReadChars(Server.RemotePath("cam1.jpg")), ReadChars(output));
    EXPECT_EQ(Form->Panel(0).Extras->Publish->edPublishSecret->text().toStdString(),
              target.Secret);
}

}  // namespace
