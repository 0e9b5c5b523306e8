/*
 * Runs the snap tool against a test SFTP server: one run publishes the picture, then four more
 * runs replace it while a presence watcher polls the remote path. The settings file ties a local
 * file source, the local output and the publish target together. The key's passphrase sits in a
 * separate secret file, and no run's output may contain it. Afterwards the remote bytes must equal
 * the last local output, and the server root must hold only the published name, so no upload
 * temporary file remains.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <fstream>

#include "OneColourPicture.h"
#include "PresenceWatch.h"
#include "RunTool.h"
#include "TempFolder.h"
#include "TestSecretFile.h"
#include "TestServers.h"

// fotello-snap publishing over SFTP with a key whose passphrase is in the
// secret file: the picture arrives whole, and a web server reading the
// remote file never finds it missing while runs replace it.
TEST(SnapSftp, EachRunReplacesTheRemotePictureAndAReaderNeverMissesIt) {
    TTempFolder folder;
    SaveOneColourPicture(folder.Path("scene.png"), QColor(20, 120, 200));

    testservers::TSftpServer server;
    server.Start();
    const TPublishTarget target = server.Target("cam1.jpg");
    const std::string secretFile = WriteSecretFile(folder, "publish.secret", target.Secret);
    const std::string settings = folder.Path("fotello.ini");
    std::ofstream(settings) << "[Camera1]\nFile=" << folder.Path("out.jpg")
                            << "\n[Sources]\nScene=file://" << folder.Path("scene.png")
                            << "\n[Publish]\nPublishTo=" << target.Uri
                            << "\nPublishUser=" << target.User << "\nPublishKey=" << target.KeyFile
                            << "\nPublishKnownHosts=" << target.KnownHosts
                            << "\nPublishSecretFile=" << secretFile << "\n";
    const std::string command =
        std::string(FOTELLO_SNAP_PATH) + " --settings " + settings + " --source Scene";
    const TToolRun first = RunTool(command);
    ASSERT_EQ(first.ExitCode, 0) << first.Output;
    EXPECT_NE(first.Output.find("Published "), std::string::npos) << first.Output;

    const std::string remote = server.RemotePath("cam1.jpg");
    // The watcher starts only after the first publish has created the remote file, so from here
    // any look that finds it missing counts against the replacing runs.
    TPresenceWatch reader(remote);
    for (int run = 0; run < 4; ++run) {
        const TToolRun next = RunTool(command);
        EXPECT_EQ(next.ExitCode, 0) << next.Output;
        EXPECT_EQ(next.Output.find(target.Secret), std::string::npos) << next.Output;
    }
    reader.Stop();
    EXPECT_GT(reader.Looks(), 0);
    EXPECT_EQ(reader.Missing(), 0);
    EXPECT_EQ(ReadBytes(remote), ReadBytes(folder.Path("out.jpg")));
    std::vector<std::string> entries;
    // Every entry in the server root is listed, so a leftover upload file of any name would make
    // the comparison below fail.
    for (const auto& entry : std::filesystem::directory_iterator(server.Root()))
        entries.push_back(entry.path().filename());
    EXPECT_EQ(entries, std::vector<std::string>{"cam1.jpg"});
    server.Stop();
}
