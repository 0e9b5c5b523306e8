// The window's archive copies that wait at the close: it says so, and the
// next start sends them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <filesystem>
#include <thread>

#include "ArchiveGroup.h"
#include "OneCameraWindow.h"
#include "ProcessUntil.h"
#include "PublishJournal.h"
#include "SecretStore.h"
#include "TestServers.h"

using namespace testservers;
namespace fs = std::filesystem;

namespace {
// Runs a one-camera window against a local FTP test server, keeping secrets in memory and
// collecting error messages in Messages instead of showing them.
class PublishJournalWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        // Installed before any form exists and removed only after the form is destroyed, so the
        // window only ever sees the memory store.
        SetSecretStoreForTesting(&Secrets);
        fs::create_directories(Folder.Path("archive"));
        Server.Start();  // for its port
        // The remote archive folder is created while the server runs, so uploads later have a
        // place to land.
        fs::create_directories(Server.RemotePath("archive"));
    }
    void TearDown() override {
        // The form goes first, so its teardown still finds the secret store and the server.
        Form.reset();
        SetSecretStoreForTesting(nullptr);
        Server.Stop();
    }

    void Start() {
        TFormEnvironment environment = OneCameraEnvironment(Folder);
        environment.ShowError = [this](const QString& message) {
            Messages.push_back(message.toStdString());
        };
        Form = AgreeingForm(std::move(environment));
    }

    TPublishGroup& Group() { return *Form->Panel(0).Extras->Publish; }
    // Takes the URI for a file named x and swaps its last path part for archive/, so .../x becomes
    // .../archive/.
    std::string RemoteArchive() const {
        const std::string uri = Server.Target("x").Uri;
        return uri.substr(0, uri.rfind('/')) + "/archive/";
    }
    std::vector<std::string> LocalCopies() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Folder.Path("archive")))
            names.push_back(entry.path().filename());
        return names;
    }
    // Counts .queue files; the error_code overload makes a missing state folder count as zero
    // instead of throwing.
    size_t WaitingLists() const {
        size_t lists = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(PublishStateFolder(), error))
            lists += entry.path().extension() == ".queue";
        return lists;
    }

    TMemorySecretStore Secrets;
    TFtpServer Server{false};
    TTempFolder Folder;
    std::unique_ptr<TVideoForm> Form;
    std::vector<std::string> Messages;
};
}  // namespace

TEST_F(PublishJournalWindowTest, CopiesWaitingAtTheCloseAreSaidAndSentAfterTheNextStart) {
    // Stopped before the start, so every upload of this first run fails.
    Server.Stop();  // the outage
    Start();
    const TPublishTarget target = Server.Target("cam1.jpg");
    Group().edPublishTo->setText(QString::fromStdString(target.Uri));
    Group().edPublishUser->setText(QString::fromStdString(target.User));
    Group().edPublishSecret->setText(QString::fromStdString(target.Secret));
    // setText does not emit editingFinished, so it is emitted by hand to hand the secret on as a
    // user's edit would.
    emit Group().edPublishSecret->editingFinished();
    Group().cbPublishArchive->click();
    Group().edPublishArchiveTo->setText(QString::fromStdString(RemoteArchive()));
    Form->ArchiveGroup().ArchiveEdit()->setText(QString::fromStdString(Folder.Path("archive/")));
    Form->DeviceMenuItemClick(0);
    // Two archive copies, a second apart: archive names count seconds.
    for (int copy = 0; copy < 2; ++copy) {
        if (copy > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        Form->Panel(0).Snapshot->btnSnapNow->click();
        Form->Panel(0).Snapshot->btnArchive->click();
    }
    ASSERT_EQ(LocalCopies().size(), 2u);
    TStatusLine* status = Form->Panel(0).PublishStatus;
    // The close is reached only after a failure has been reported.
    ASSERT_TRUE(ProcessUntil([&] { return status->Status().startsWith("Publish failed"); }));

    ASSERT_TRUE(Form->close());
    EXPECT_NE(std::find(Messages.begin(), Messages.end(),
                        "2 archive copies wait to be published; sent at the next start"),
              Messages.end());
    // With the form destroyed, both waiting copies are expected in one queue file.
    Form.reset();
    EXPECT_EQ(WaitingLists(), 1u);

    Server.Start();
    Messages.clear();
    Start();
    // True once every local archive copy exists on the server.
    const auto arrived = [&] {
        for (const std::string& name : LocalCopies())
            if (!fs::exists(Server.RemotePath("archive/" + name))) return false;
        return true;
    };
    ASSERT_TRUE(ProcessUntil(arrived));
    for (const std::string& name : LocalCopies())
        EXPECT_EQ(ReadChars(Server.RemotePath("archive/" + name)),
                  ReadChars(Folder.Path("archive/" + name)))
            << name;
    // The queue file goes once its copies are sent.
    ASSERT_TRUE(ProcessUntil([&] { return WaitingLists() == 0; }));
    ASSERT_TRUE(Form->close());
    // gtest builds the failure message only when the check fails, so front() is read only when
    // Messages is not empty.
    EXPECT_TRUE(Messages.empty()) << Messages.front();
}
