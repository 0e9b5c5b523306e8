// fotello-snap publishing through outages and stops: archive copies that
// wait at the end are sent after the next start, and a fast run loses no
// snapshot on the way to an FTP server.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "OneColourPicture.h"
#include "RunTool.h"
#include "SnapProcess.h"
#include "TempFolder.h"
#include "TestSecretFile.h"
#include "TestServers.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> FilesIn(const std::string& folder, const std::string& ending = {}) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename();
        if (entry.is_regular_file() && name.ends_with(ending)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class SnapPublishJournalTest : public testing::Test {
  protected:
    SnapPublishJournalTest() {
        SaveOneColourPicture(Folder.Path("scene.png"), QColor(150, 90, 30));
        fs::create_directories(Archive());
        fs::create_directories(State());
        WriteSecretFile(Folder, "secret", Server.Target("x").Secret);
    }
    ~SnapPublishJournalTest() override { Server.Stop(); }

    std::string Archive() const { return Folder.Path("archive/"); }
    std::string State() const { return Folder.Path("state"); }
    std::string Lists() const { return State() + "/fotello"; }
    std::string Port() const { return std::to_string(Server.Port()); }

    // One settings file for both cameras: camera 1 writes JPEG, camera 2 PNG,
    // both archive into one folder and publish to one remote archive folder.
    std::string WriteSettings() {
        const TPublishTarget target = Server.Target("cam1.jpg");
        const std::string host = "ftp://127.0.0.1:" + Port();
        const std::string path = Folder.Path("fotello.ini");
        std::ofstream ini(path);
        ini << "[Camera1]\nFile=" << Folder.Path("cam1.jpg")
            << "\n[Camera2]\nFile1=" << Folder.Path("cam2.png")
            << "\n[Fotello]\nArchive=" << Archive() << "\n[Publish]\n";
        for (const char* suffix : {"", "1"})
            ini << "PublishTo" << suffix << "=" << host << "/cam" << (*suffix ? "2.png" : "1.jpg")
                << "\nPublishUser" << suffix << "=" << target.User << "\nPublishSecretFile"
                << suffix << "=" << Folder.Path("secret") << "\nPublishArchive" << suffix
                << "=1\nPublishArchiveTo" << suffix << "=" << host << "/archive/\n";
        ini << "[Sources]\nScene=file://" << Folder.Path("scene.png") << "\n";
        return path;
    }
    // Each run keeps its waiting copies' lists in the test's own state folder.
    std::vector<std::string> StateEnvironment() const { return {"XDG_STATE_HOME=" + State()}; }
    TToolRun RunSnap(const std::string& arguments) const {
        return ::RunSnap(arguments, "XDG_STATE_HOME=" + State());
    }
    // The number in "N archive copies wait to be published", or 0.
    static int WaitingSaid(const std::string& output) {
        std::smatch m;
        if (std::regex_search(output, m,
                              std::regex(R"((\d+) archive cop(y waits|ies wait) to be published)")))
            return std::stoi(m[1]);
        return 0;
    }
    // Every local archive copy is on the server, byte for byte.
    void ExpectEveryCopyArrived() {
        const std::vector<std::string> copies = FilesIn(Archive());
        ASSERT_FALSE(copies.empty());
        for (const std::string& name : copies)
            EXPECT_EQ(ReadBytes(Server.RemotePath("archive/" + name)), ReadBytes(Archive() + name))
                << name;
    }

    TTempFolder Folder;
    testservers::TFtpServer Server{false};
};

}  // namespace

// A SIGTERM during an outage keeps the waiting copies; the next start with
// the server back sends them, and one deleted meanwhile is dropped aloud.
TEST_F(SnapPublishJournalTest, CopiesWaitingAtSigtermArriveAfterTheRestart) {
    Server.Start();  // for its port, then away
    fs::create_directories(Server.RemotePath("archive"));
    Server.Stop();
    const std::string settings = WriteSettings();
    {
        TSnapProcess snap(
            Folder.Path("outage.log"),
            {"--settings", settings, "--source", "Scene", "--every", "0.3", "--archive"},
            StateEnvironment());
        ASSERT_TRUE(WaitFor([&] { return FilesIn(Archive()).size() >= 4; })) << snap.Output();
        snap.Stop();
        const std::string output = snap.Output();
        EXPECT_EQ(WaitingSaid(output), static_cast<int>(FilesIn(Archive()).size())) << output;
        EXPECT_NE(output.find("kept in " + Lists() + "/publish-"), std::string::npos) << output;
    }
    ASSERT_EQ(FilesIn(Lists(), ".queue").size(), 1u);
    const std::string gone = Archive() + FilesIn(Archive()).front();
    fs::remove(gone);

    Server.Start();
    const TToolRun restart = RunSnap("--settings " + settings + " --source Scene --archive");
    EXPECT_EQ(restart.ExitCode, 0) << restart.Output;
    ExpectEveryCopyArrived();
    EXPECT_NE(restart.Output.find("Dropped from the publish queue: " + gone + " no longer exists"),
              std::string::npos)
        << restart.Output;
    EXPECT_EQ(WaitingSaid(restart.Output), 0) << restart.Output;
    EXPECT_TRUE(FilesIn(Lists(), ".queue").empty());
}

// Two cameras publishing to one remote archive at once, each its own
// fotello-snap: each keeps its own waiting copies, and a later start sends
// the copies of both.
TEST_F(SnapPublishJournalTest, TwoCamerasRunningTogetherKeepTheirOwnWaitingCopies) {
    Server.Start();
    fs::create_directories(Server.RemotePath("archive"));
    Server.Stop();
    const std::string settings = WriteSettings();
    std::string outputs[2];
    {
        TSnapProcess first(Folder.Path("first.log"),
                           {"--settings", settings, "--camera", "1", "--source", "Scene", "--every",
                            "0.3", "--archive"},
                           StateEnvironment());
        TSnapProcess second(Folder.Path("second.log"),
                            {"--settings", settings, "--camera", "2", "--source", "Scene",
                             "--every", "0.3", "--archive"},
                            StateEnvironment());
        ASSERT_TRUE(WaitFor([&] {
            return FilesIn(Archive(), ".jpg").size() >= 3 && FilesIn(Archive(), ".png").size() >= 3;
        })) << first.Output()
            << second.Output();
        first.Stop();
        second.Stop();
        outputs[0] = first.Output();
        outputs[1] = second.Output();
    }
    EXPECT_EQ(WaitingSaid(outputs[0]), static_cast<int>(FilesIn(Archive(), ".jpg").size()))
        << outputs[0];
    EXPECT_EQ(WaitingSaid(outputs[1]), static_cast<int>(FilesIn(Archive(), ".png").size()))
        << outputs[1];
    EXPECT_EQ(FilesIn(Lists(), ".queue").size(), 2u);

    Server.Start();
    const TToolRun restart = RunSnap("--settings " + settings + " --camera 1 --source Scene");
    EXPECT_EQ(restart.ExitCode, 0) << restart.Output;
    ExpectEveryCopyArrived();
    EXPECT_TRUE(FilesIn(Lists(), ".queue").empty());
}

// Five snapshots a second, each published over FTP through the kept
// connection. An upload that stalls for a second before its data connection
// lets about four newer snapshots replace one another unsent, so nearly all
// of them arriving shows that none stalled; the count allows one late
// snapshot on a busy machine, which no stall would leave.
TEST_F(SnapPublishJournalTest, EverySnapshotAtFiveASecondReachesTheFtpServer) {
    Server.Start();
    const std::string settings = WriteSettings();
    constexpr int kSnapshots = 30;
    const TToolRun run = RunSnap("--settings " + settings + " --source Scene --every 0.2 --count " +
                                 std::to_string(kSnapshots));
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_GE(CountOf(run.Output, "Published "), kSnapshots - 1) << run.Output;
    EXPECT_EQ(ReadBytes(Server.RemotePath("cam1.jpg")), ReadBytes(Folder.Path("cam1.jpg")));
}
