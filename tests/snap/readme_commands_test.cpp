// The README's fotello-snap commands, run as they stand there, in a home and
// a program folder of their own: the README cannot drift from the program.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <QImage>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>
#include <sstream>
#include <vector>

#include "ArchiveNames.h"
#include "ImageFiles.h"
#include "MosquittoBroker.h"
#include "MqttSubscriber.h"
#include "OneColourPicture.h"
#include "RunTool.h"
#include "TempFolder.h"
#include "TestCameraServer.h"

namespace fs = std::filesystem;

namespace {

// The lines of the README's ```sh blocks that start with `program`.
std::vector<std::string> ReadmeCommands(const std::string& program) {
    std::ifstream readme(std::string(FOTELLO_TEST_SOURCE) + "/../README.md");
    std::vector<std::string> commands;
    bool inShell = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("```", 0) == 0) {
            inShell = line == "```sh";
            continue;
        }
        if (inShell && line.rfind(program + " ", 0) == 0) commands.push_back(line);
    }
    return commands;
}

// The README's ```ini block that starts with `firstLine`, whole.
std::string ReadmeIniBlock(const std::string& firstLine) {
    std::ifstream readme(std::string(FOTELLO_TEST_SOURCE) + "/../README.md");
    std::string block;
    bool inIni = false, wanted = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("```", 0) == 0) {
            if (wanted) return block;
            inIni = line == "```ini";
            continue;
        }
        if (inIni && block.empty() && line == firstLine) wanted = true;
        if (wanted) block += line + "\n";
    }
    return block;
}

// `text` with each `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// A copy of fotello-snap in a folder of its own with the window's settings
// file beside it, as the build tree and a portable copy have them.
class ReadmeCommandsTest : public testing::Test {
protected:
    ReadmeCommandsTest() {
        for (const char* folder : {"bin", "home", "work", "archive"}) fs::create_directory(Folder.Root() / folder);
        fs::copy_file(FOTELLO_SNAP_PATH, Folder.Root() / "bin/fotello-snap");
    }
    void WriteWindowSettings(const std::string& text) {
        std::ofstream(Folder.Path("bin/fotello.ini")) << text;
    }
    TToolRun Run(const std::string& command) {
        return RunTool("cd " + Quoted(Folder.Path("work")) + " && HOME=" + Quoted(Folder.Path("home")) +
                       " PATH=" + Quoted(Folder.Path("bin")) + ":\"$PATH\" " + command);
    }
    TTempFolder Folder;
};

}  // namespace

TEST_F(ReadmeCommandsTest, TheTimeLapseCommandReadsTheWindowsSettingsFile) {
    const std::vector<std::string> commands = ReadmeCommands("fotello-snap timelapse");
    ASSERT_FALSE(commands.empty()) << "the README shows no time-lapse command";
    WriteWindowSettings("[Fotello]\nArchive=" + Folder.Path("archive/") + "\n");
    // Camera 1's pictures of 15 December 2026, one a minute from noon.
    TLocalTime noon;
    noon.Year = 2026;
    noon.Month = 12;
    noon.Day = 15;
    noon.Hour = 12;
    for (int minute = 0; minute < 5; ++minute) {
        QImage picture(64, 48, QImage::Format_RGB888);
        picture.fill(QColor(40 * minute, 120, 200));
        const std::string name = ArchiveNameBefore(noon, -60 * minute, "Cam1-");
        ASSERT_TRUE(picture.save(QString::fromStdString(Folder.Path("archive/" + name)), "JPG"));
    }
    for (const std::string& command : commands) {
        const TToolRun run = Run(command);
        EXPECT_EQ(run.ExitCode, 0) << command << "\n" << run.Output;
    }
    EXPECT_GT(fs::file_size(Folder.Root() / "work/day.mp4"), 0u);
    EXPECT_FALSE(fs::exists(Folder.Root() / "bin/fotello-snap.ini"));
}

// Not run here: scripts/run.sh starts the window and scripts/test.sh runs
// this very suite; the package scripts and systemctl need root. CI runs the
// scripts itself, the README's other ones through scripts/readme-commands.sh.

// The snapshot command as written, with the README's [Sources] section. The
// README's settings path (/srv/cam/) and camera (a documentation address)
// cannot exist here: a settings file in the test's folder and a local RTSP
// camera stand in for them, nothing else changes.
TEST_F(ReadmeCommandsTest, TheSnapshotCommandTakesPicturesFromTheFrontDoorUntilStopped) {
    const std::vector<std::string> commands = ReadmeCommands("fotello-snap --settings");
    ASSERT_EQ(commands.size(), 1u) << "the README shows one snapshot command";
    const std::string sources = ReadmeIniBlock("[Sources]");
    ASSERT_NE(sources.find("Front door=rtsp://admin@192.0.2.10/stream1\n"), std::string::npos) << sources;
    TTestRtspServer camera;
    ASSERT_GT(camera.Port(), 0);
    const std::string settings = Folder.Path("srv-cam/fotello.ini");
    fs::create_directory(Folder.Root() / "srv-cam");
    std::ofstream(settings) << "[Camera1]\nFile=" << Folder.Path("work/front.jpg") << "\n"
                            << Replaced(sources, "rtsp://admin@192.0.2.10/stream1", camera.Uri("/mjpeg"));
    const std::string command = Replaced(commands[0], "/srv/cam/fotello.ini", settings);
    // "--every 5" runs until stopped: SIGTERM after a few snapshots' time, as a
    // service manager stops it; it ends cleanly with its own exit code.
    const TToolRun run = Run("timeout --preserve-status -s TERM 20 " + command);
    EXPECT_EQ(run.ExitCode, 0) << command << "\n" << run.Output;
    EXPECT_TRUE(run.Output.empty()) << "--quiet prints nothing but errors:\n" << run.Output;
    const TPictureLoadResult picture = LoadPictureAnyCase(Folder.Path("work/front.jpg"));
    EXPECT_TRUE(picture.Ok) << picture.Error;
}

// "man snap/fotello-snap.1" from the source folder, as the README says.
TEST_F(ReadmeCommandsTest, TheManualPageOpensFromTheSourceFolder) {
    REQUIRE_TOOL("man");
    const std::string readme = [] {
        std::ifstream file(std::string(FOTELLO_TEST_SOURCE) + "/../README.md");
        return std::string(std::istreambuf_iterator<char>(file), {});
    }();
    ASSERT_NE(readme.find("`man snap/fotello-snap.1`"), std::string::npos);
    const TToolRun run = RunTool("cd " + Quoted(std::string(FOTELLO_TEST_SOURCE) + "/..") +
                                 " && LC_ALL=C MANPAGER=cat MANWIDTH=80 man snap/fotello-snap.1");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    for (const char* option : {"--settings", "--every", "--archive", "--settle", "--timeout"})
        EXPECT_NE(run.Output.find(option), std::string::npos) << option;
}

namespace {
// A file only its owner may read, as fotello-snap wants its secrets.
void WriteSecret(const std::string& path, const std::string& secret) {
    std::ofstream(path) << secret << "\n";
    chmod(path.c_str(), 0600);
}

// The newest payload of a topic that matches `pattern`, waiting for one.
std::string WaitForTopic(TMqttSubscriber& subscriber, const std::regex& pattern, std::string* topic) {
    for (int tries = 0; tries < 600; ++tries) {
        const std::vector<TMqttSubscriber::TMessage> messages = subscriber.Messages();
        for (auto m = messages.rbegin(); m != messages.rend(); ++m)
            if (std::regex_match(m->Topic, pattern) && !m->Payload.empty()) {
                *topic = m->Topic;
                return m->Payload;
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

// The device's discovery names camera 1's entities.
bool AnnouncesCameraOne(const std::string& config) {
    const QJsonObject components = QJsonDocument::fromJson(QByteArray::fromStdString(config)).object()["cmps"].toObject();
    for (const char* object : {"cam1_picture", "cam1_light", "cam1_lost", "cam1_last", "cam1_snapshot", "cam1_capture"})
        if (components[object].toObject().size() < 2) return false;
    return true;
}
}  // namespace

// The README's [MQTT] block as it stands. Its broker (a TLS broker with its
// own authority) is a local mosquitto with a test-made authority, and the
// /etc/fotello/ files are files in the test's folder; the user, device id
// and discovery prefix are the README's. A still picture stands in for the
// camera.
TEST_F(ReadmeCommandsTest, TheMqttSettingsAnnounceTheCameraAndSendItsPicture) {
    if (!fs::exists("/usr/sbin/mosquitto")) REQUIRE_TOOL("mosquitto");
    std::string block = ReadmeIniBlock("[MQTT]");
    ASSERT_NE(block.find("MqttBroker=mqtts://broker.example.net\n"), std::string::npos) << block;
    ASSERT_NE(block.find("MqttUser=cameras\n"), std::string::npos) << block;
    TMosquittoBroker broker;
    broker.AddUser("cameras", "garden secret");
    broker.Start();
    TMqttSubscriber subscriber(broker.Port(), "#");
    WriteSecret(Folder.Path("mqtt-password"), "garden secret");
    block = Replaced(block, "mqtts://broker.example.net", broker.TlsUrl());
    block = Replaced(block, "/etc/fotello/mqtt-password", Folder.Path("mqtt-password"));
    block = Replaced(block, "/etc/fotello/broker-ca.pem", broker.CaFile());
    ASSERT_TRUE(SaveOneColourPicture(Folder.Path("scene.png"), QColor(60, 140, 90)));
    const std::string settings = Folder.Path("work/fotello.ini");
    std::ofstream(settings) << "[Camera1]\nFile=" << Folder.Path("work/garden.jpg") << "\n"
                            << block << "[Sources]\nGarden=file://" << Folder.Path("scene.png") << "\n";
    const TToolRun run = Run("fotello-snap --settings " + Quoted(settings));
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_TRUE(subscriber.WaitForPayload("fotello/garden/cam1/picture",
                                          testservers::ReadText(Folder.Path("work/garden.jpg")),
                                          std::chrono::seconds(30)))
        << "the broker's picture is not the output file\n"
        << run.Output;
    EXPECT_TRUE(subscriber.WaitFor("homeassistant/device/garden/config", AnnouncesCameraOne));
    EXPECT_TRUE(subscriber.WaitFor("fotello/garden/cam1/light", [](const std::string& p) { return !p.empty(); }));
    // A run that ends by design leaves its entities available: no
    // availability, and its last state, not "stopped".
    EXPECT_TRUE(subscriber.WaitForPayload("fotello/garden/cam1/state", "running"));
    EXPECT_TRUE(subscriber.On("fotello/garden/availability").empty());
    EXPECT_FALSE(QJsonDocument::fromJson(QByteArray::fromStdString(subscriber.Latest("homeassistant/device/garden/config")))
                     .object()
                     .contains("availability_topic"));
}

// The README's fleet block, as the service runs it (`--every interval`) for
// /etc/fotello/front.ini. Stand-ins: the settings, secrets and output under
// the test's folder for /etc/fotello/ and /var/www/; a local mosquitto for
// broker.lan; the tests' S3 server (with the README's bucket, region and
// access key) for Amazon's endpoint; a [Sources] still picture for the
// machine's webcam, which the block leaves to the default.
TEST_F(ReadmeCommandsTest, TheFleetSettingsPublishThePictureAndTheDevice) {
    if (!fs::exists("/usr/sbin/mosquitto")) REQUIRE_TOOL("mosquitto");
    std::string block = ReadmeIniBlock("[Camera1]");
    for (const char* line : {"File=/var/www/html/cam/front.jpg\n", "PublishTo=s3://cameras/front.jpg\n",
                             "PublishEndpoint=https://s3.eu-central-1.amazonaws.com\n",
                             "PublishRegion=eu-central-1\n", "PublishUser=AKIAEXAMPLE\n",
                             "MqttBroker=mqtt://broker.lan\n", "MqttUser=cameras\n"})
        ASSERT_NE(block.find(line), std::string::npos) << line << block;
    TMosquittoBroker broker;
    broker.AddUser("cameras", "fleet secret");
    broker.Start();
    TMqttSubscriber subscriber(broker.Port(), "#");
    testservers::TChildProcess s3;
    fs::create_directories(Folder.Root() / "s3");
    s3.Start({testservers::kPython, testservers::ServerScript("s3_server.py"), "--root", Folder.Path("s3"),
              "--bucket", "cameras", "--access-key", "AKIAEXAMPLE", "--secret-key", "example/secret+key",
              "--region", "eu-central-1"},
             Folder.Path("s3.log"), true);
    ASSERT_GT(s3.Port(), 0);

    fs::create_directories(Folder.Root() / "etc-fotello");
    fs::create_directories(Folder.Root() / "var-www/html/cam");
    WriteSecret(Folder.Path("etc-fotello/mqtt-password"), "fleet secret");
    WriteSecret(Folder.Path("etc-fotello/s3-secret"), "example/secret+key");
    block = Replaced(block, "/etc/fotello/", Folder.Path("etc-fotello/"));
    block = Replaced(block, "/var/www/", Folder.Path("var-www/"));
    block = Replaced(block, "mqtt://broker.lan", broker.Url());
    block = Replaced(block, "https://s3.eu-central-1.amazonaws.com", "http://127.0.0.1:" + std::to_string(s3.Port()));
    ASSERT_TRUE(SaveOneColourPicture(Folder.Path("scene.png"), QColor(200, 120, 40)));
    const std::string settings = Folder.Path("etc-fotello/front.ini");
    std::ofstream(settings) << block << "[Sources]\nWebcam=file://" << Folder.Path("scene.png") << "\n";

    // The service's command; it runs until stopped, as systemd stops it.
    const std::string output = Folder.Path("var-www/html/cam/front.jpg");
    TToolRun run;
    std::thread service([&] {
        run = Run("timeout --preserve-status -s TERM 15 fotello-snap --settings " + Quoted(settings) +
                  " --every interval");
    });
    std::string topic;
    const std::string picture = WaitForTopic(subscriber, std::regex("fotello/[^/]+-front/cam1/picture"), &topic);
    service.join();
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    ASSERT_FALSE(picture.empty()) << run.Output;
    // The last picture written is the one on the broker and in the bucket.
    const std::string written = testservers::ReadText(output);
    ASSERT_FALSE(written.empty());
    EXPECT_TRUE(subscriber.WaitForPayload(topic, written)) << "the broker's picture is not the output file";
    EXPECT_TRUE(testservers::ReadText(Folder.Path("s3/cameras/front.jpg")) == written)
        << "the bucket's picture is not the output file\n"
        << testservers::ReadText(Folder.Path("s3.log")) << run.Output;
    // Its own device: discovery under `<host>-front`.
    const std::string id = topic.substr(8, topic.find('/', 8) - 8);
    EXPECT_TRUE(AnnouncesCameraOne(subscriber.Latest("homeassistant/device/" + id + "/config")));
    EXPECT_EQ(subscriber.Latest("fotello/" + id + "/availability"), "offline");
}
