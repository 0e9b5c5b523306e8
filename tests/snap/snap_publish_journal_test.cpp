// fotello-snap publishing through outages and stops: archive copies that
// wait at the end are sent after the next start, and a fast run loses no
// snapshot on the way to an FTP server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "RunTool.h"
#include "TempFolder.h"
#include "TestServers.h"

namespace fs = std::filesystem;

namespace {

std::string Text(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

int CountOf(const std::string& text, const std::string& part) {
    int found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

bool WaitFor(const std::function<bool()>& done) {
    for (int waited = 0; waited < 2400; ++waited) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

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

// fotello-snap as a service: both streams into one file, SIGTERM to end it.
class TSnapProcess {
  public:
    TSnapProcess(const std::string& log, const std::string& stateFolder,
                 std::vector<std::string> arguments)
        : Log_(log) {
        Child_ = fork();
        if (Child_ != 0) return;
        if (!freopen(log.c_str(), "w", stdout) || dup2(STDOUT_FILENO, STDERR_FILENO) < 0)
            _exit(127);
        setenv("XDG_STATE_HOME", stateFolder.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>("fotello-snap")};
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(FOTELLO_SNAP_PATH, argv.data());
        _exit(127);
    }
    ~TSnapProcess() { Stop(); }
    std::string Output() const { return Text(Log_); }
    int Stop() {
        if (Child_ <= 0) return Status_;
        kill(Child_, SIGTERM);
        int status = 0;
        waitpid(Child_, &status, 0);
        Child_ = 0;
        Status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return Status_;
    }

  private:
    std::string Log_;
    pid_t Child_ = 0;
    int Status_ = -1;
};

class SnapPublishJournalTest : public testing::Test {
  protected:
    SnapPublishJournalTest() {
        QImage picture(64, 48, QImage::Format_RGB888);
        picture.fill(QColor(150, 90, 30));
        picture.save(QString::fromStdString(Folder.Path("scene.png")));
        fs::create_directories(Archive());
        fs::create_directories(State());
        std::ofstream(Folder.Path("secret")) << Server.Target("x").Secret << "\n";
        fs::permissions(Folder.Path("secret"), fs::perms::owner_read | fs::perms::owner_write);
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
    TToolRun RunSnap(const std::string& arguments) {
        return RunTool("env XDG_STATE_HOME=" + State() + " " + FOTELLO_SNAP_PATH + " " + arguments);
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
            Folder.Path("outage.log"), State(),
            {"--settings", settings, "--source", "Scene", "--every", "0.3", "--archive"});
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
        TSnapProcess first(Folder.Path("first.log"), State(),
                           {"--settings", settings, "--camera", "1", "--source", "Scene", "--every",
                            "0.3", "--archive"});
        TSnapProcess second(Folder.Path("second.log"), State(),
                            {"--settings", settings, "--camera", "2", "--source", "Scene",
                             "--every", "0.3", "--archive"});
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
