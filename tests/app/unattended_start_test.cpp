// A start nobody attends (a machine that boots into Fotello) with logins but
// no secret store: capture begins at once, one question for every secret
// waits beside the window, and what needs a secret starts when it is
// answered, or says in red why not.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "FetchWhileRunning.h"
#include "OneCameraWindow.h"
#include "ProcessUntil.h"
#include "SecretStore.h"
#include "StartSecretsDialog.h"
#include "TestServers.h"
#include "WebGroup.h"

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

// Answers the start's question by clicking one of its buttons.
void Click(QDialog& question, QDialogButtonBox::StandardButton which) {
    question.findChild<QDialogButtonBox*>()->button(which)->click();
}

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
    auto* question = Form->findChild<TStartSecretsDialog*>("StartSecretsDialog");
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->isVisible());
    EXPECT_EQ(question->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    auto* secret = question->findChild<QLineEdit*>("edStartPublish1");
    ASSERT_NE(secret, nullptr);
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
    EXPECT_EQ(question->findChild<QLineEdit*>("edStartWeb"), nullptr);  // no web server set

    // Snapshots are taken meanwhile, and nothing is sent without the secret.
    for (int tick = 0; tick < 4; ++tick) Form->Camera(0).CaptureTimedOut();
    ASSERT_TRUE(std::filesystem::exists(output));
    QApplication::processEvents();
    EXPECT_TRUE(Form->Panel(0).PublishStatus->isHidden());
    EXPECT_FALSE(std::filesystem::exists(Server.RemotePath("cam1.jpg")));

    // Answered: the newest snapshot goes at once.
    secret->setText(QString::fromStdString(target.Secret));
    Click(*question, QDialogButtonBox::Ok);
    TStatusLine* status = Form->Panel(0).PublishStatus;
    ASSERT_TRUE(ProcessUntil([&] { return !status->isHidden(); }));
    EXPECT_TRUE(status->Status().startsWith("Published ")) << status->Status().toStdString();
    EXPECT_EQ(ReadChars(Server.RemotePath("cam1.jpg")), ReadChars(output));
    EXPECT_EQ(Form->Panel(0).Extras->Publish->edPublishSecret->text().toStdString(), target.Secret);
}

// Publishing and a web server with a login: the one question asks for both.
class UnattendedStartWithWeb : public UnattendedStart {
  protected:
    void SetUp() override {
        UnattendedStart::SetUp();
        REQUIRE_TOOL("curl");
    }
    void StartWindow() {
        Port = FreePort();
        std::ofstream(Folder.Path("fotello.ini"))
            << "[Camera1]\nInterval=1\nAuto=1\nFile=" << Output
            << "\n[Publish]\nPublishTo=" << Target.Uri << "\nPublishUser=" << Target.User
            << "\n[Web]\nWebOn=1\nWebPort=" << Port << "\nWebUser=viewer\n";
        Form = AgreeingForm(OneCameraEnvironment(Folder));
        Form->show();
        ASSERT_TRUE(Form->Camera(0).CaptureRunning());
        Question = Form->findChild<TStartSecretsDialog*>("StartSecretsDialog");
        ASSERT_NE(Question, nullptr);
        ASSERT_TRUE(Question->isVisible());
        // Exactly one question, holding both secrets, hidden as typed.
        int shown = 0;
        for (QDialog* dialog : Form->findChildren<QDialog*>()) shown += dialog->isVisible();
        EXPECT_EQ(shown, 1);
        for (const char* box : {"edStartPublish1", "edStartWeb"}) {
            auto* edit = Question->findChild<QLineEdit*>(box);
            ASSERT_NE(edit, nullptr) << box;
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << box;
        }
        EXPECT_EQ(Question->findChild<QLineEdit*>("edStartPublish2"), nullptr);
        EXPECT_EQ(Question->findChild<QLineEdit*>("edStartMqtt"), nullptr);
        for (int tick = 0; tick < 4; ++tick) Form->Camera(0).CaptureTimedOut();
        ASSERT_TRUE(std::filesystem::exists(Output));
    }
    TWebGroup& Web() { return *Form->findChild<TWebGroup*>("gbWeb"); }
    std::string Login(const std::string& login) {
        return FetchWhileRunning("-o /dev/null -w '%{http_code}' " + login +
                                 " http://127.0.0.1:" + std::to_string(Port) + "/status.json");
    }

    const TPublishTarget Target = Server.Target("cam1.jpg");
    const std::string Output = Folder.Path("live.jpg");
    int Port = 0;
    TStartSecretsDialog* Question = nullptr;
};

TEST_F(UnattendedStartWithWeb, AnsweredStartsTheWebServerWithThePasswordAndPublishes) {
    ASSERT_NO_FATAL_FAILURE(StartWindow());
    Question->findChild<QLineEdit*>("edStartPublish1")
        ->setText(QString::fromStdString(Target.Secret));
    Question->findChild<QLineEdit*>("edStartWeb")->setText("pass word");
    Click(*Question, QDialogButtonBox::Ok);

    EXPECT_TRUE(Web().lbWebStatus->text().startsWith("Serving on http://127.0.0.1:"))
        << Web().lbWebStatus->text().toStdString();
    EXPECT_EQ(Web().edWebPassword->text(), "pass word");
    EXPECT_EQ(Login("--digest -u 'viewer:pass word'"), "200");
    EXPECT_EQ(Login(""), "401");
    TStatusLine* status = Form->Panel(0).PublishStatus;
    ASSERT_TRUE(ProcessUntil([&] { return !status->isHidden(); }));
    EXPECT_TRUE(status->Status().startsWith("Published ")) << status->Status().toStdString();
    EXPECT_EQ(ReadChars(Server.RemotePath("cam1.jpg")), ReadChars(Output));
}

TEST_F(UnattendedStartWithWeb, CancelledSaysInRedWhyTheWebServerIsOff) {
    ASSERT_NO_FATAL_FAILURE(StartWindow());
    Click(*Question, QDialogButtonBox::Cancel);

    const QString reason = Web().lbWebStatus->text();
    EXPECT_TRUE(reason.startsWith("Not serving: no password was given for \"viewer\""))
        << reason.toStdString();
    EXPECT_TRUE(Web().lbWebStatus->styleSheet().contains("red"));
    EXPECT_FALSE(Accepts(Port));
    // Capture goes on, and the Publish group asks for its secret again.
    Form->Camera(0).CaptureTimedOut();
    EXPECT_TRUE(Form->Camera(0).CaptureRunning());
}

}  // namespace
