#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "RemotePublisher.h"
#include "TestServers.h"

using namespace testservers;

namespace {
// Picture-like bytes: JPEG start and end markers around a numbered body, so
// that a cut or a mix of two versions never equals any whole version.
std::vector<char> Picture(int number, size_t length) {
    std::vector<char> bytes(length);
    bytes[0] = static_cast<char>(0xFF);
    bytes[1] = static_cast<char>(0xD8);
    for (size_t i = 2; i + 2 < length; ++i) bytes[i] = static_cast<char>((i * 31 + number * 7) & 0x7F);
    bytes[length - 2] = static_cast<char>(0xFF);
    bytes[length - 1] = static_cast<char>(0xD9);
    return bytes;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

void PrintTo(const struct TServerKind& kind, std::ostream* out);

using TServerFactory = std::function<std::unique_ptr<TTestServer>()>;

struct TServerKind {
    const char* Name;
    TServerFactory Make;
};

const TServerKind kServerKinds[] = {
    {"Sftp", [] { return std::unique_ptr<TTestServer>(new TSftpServer); }},
    {"Ftp", [] { return std::unique_ptr<TTestServer>(new TFtpServer(false)); }},
    {"Ftps", [] { return std::unique_ptr<TTestServer>(new TFtpServer(true)); }},
    {"WebDav", [] { return std::unique_ptr<TTestServer>(new TWebDavServer); }},
    {"S3", [] { return std::unique_ptr<TTestServer>(new TS3Server); }},
};

void PrintTo(const TServerKind& kind, std::ostream* out) { *out << kind.Name; }

class RemotePublisherTest : public testing::TestWithParam<TServerKind> {
protected:
    void SetUp() override {
        Server = GetParam().Make();
        Server->Start();
    }
    void TearDown() override { Server->Stop(); }

    std::unique_ptr<TTestServer> Server;
    TTempFolder Local;
};

std::string Printable(const TPublishResult& result) { return result.Ok ? "ok" : result.Error; }
}  // namespace

TEST_P(RemotePublisherTest, RemoteFileHoldsTheLocalBytesAndNoTemporaryIsLeft) {
    TRemotePublisher publisher(Server->Target("cam1.jpg"));
    for (int version = 0; version < 3; ++version) {
        const std::vector<char> picture = Picture(version, 3000 + 1000 * version);
        WriteBytes(Local.Path("cam1.jpg"), picture);
        const TPublishResult result = publisher.PublishFile(Local.Path("cam1.jpg"));
        ASSERT_TRUE(result.Ok) << Printable(result);
        EXPECT_EQ(ReadChars(Server->RemotePath("cam1.jpg")), picture);
        EXPECT_EQ(ReadChars(Local.Path("cam1.jpg")), picture);
    }
    EXPECT_EQ(FolderEntries(Server->Root()), std::vector<std::string>{"cam1.jpg"});
}

TEST_P(RemotePublisherTest, CopiesGoIntoRemoteFoldersThatDoNotExistYet) {
    TRemotePublisher publisher(Server->Target("cam1.jpg"));
    const std::vector<char> picture = Picture(7, 2500);
    const std::string folder = Server->Target("archive/2026-12/x").Uri;
    const std::string uri = RemoteFileUri(folder.substr(0, folder.size() - 1), "Cam1-151226-140205.jpg");
    const TPublishResult result = publisher.Publish(picture, uri);
    ASSERT_TRUE(result.Ok) << Printable(result);
    EXPECT_EQ(ReadChars(Server->RemotePath("archive/2026-12/Cam1-151226-140205.jpg")), picture);
}

TEST_P(RemotePublisherTest, AReaderPollingTheRemoteFileNeverSeesAPartialPicture) {
    // Versions of different lengths: a reader that met a half-written file
    // would read a cut or a mix that equals none of them.
    std::vector<std::vector<char>> versions;
    for (int v = 0; v < 4; ++v) versions.push_back(Picture(v, 6000 + 2500 * v));
    TRemotePublisher publisher(Server->Target("cam1.jpg"));
    ASSERT_TRUE(publisher.Publish(versions[0]).Ok);

    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, partial{0}, missing{0};
    std::thread reader([&] {
        while (!done) {
            std::ifstream in(Server->RemotePath("cam1.jpg"), std::ios::binary);
            if (!in) {
                ++missing;
                continue;
            }
            const std::vector<char> seen{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            ++reads;
            if (std::find(versions.begin(), versions.end(), seen) == versions.end()) ++partial;
            // Leaves the servers, which share two cores with it, room to work.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    int failures = 0;
    for (int upload = 1; upload <= 200; ++upload)
        if (!publisher.Publish(versions[upload % versions.size()]).Ok) ++failures;
    done = true;
    reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(partial.load(), 0);
    EXPECT_EQ(missing.load(), 0);
    EXPECT_EQ(ReadChars(Server->RemotePath("cam1.jpg")), versions[200 % versions.size()]);
}

TEST_P(RemotePublisherTest, AWrongLoginIsReportedAndTheRemoteFileStays) {
    const std::vector<char> before = Picture(1, 4000);
    ASSERT_TRUE(TRemotePublisher(Server->Target("cam1.jpg")).Publish(before).Ok);
    const std::vector<char> picture = Picture(2, 5000);
    WriteBytes(Local.Path("cam1.jpg"), picture);
    const TPublishResult result = TRemotePublisher(Server->WrongLogin("cam1.jpg")).PublishFile(Local.Path("cam1.jpg"));
    ASSERT_FALSE(result.Ok);
    EXPECT_NE(result.Error.find("refused"), std::string::npos) << result.Error;
    EXPECT_EQ(result.Error.find(Server->WrongLogin("x").Secret), std::string::npos) << result.Error;
    EXPECT_EQ(ReadChars(Server->RemotePath("cam1.jpg")), before);
    EXPECT_EQ(ReadChars(Local.Path("cam1.jpg")), picture);
}

TEST_P(RemotePublisherTest, ARefusedConnectionIsReported) {
    const TPublishTarget target = Server->Target("cam1.jpg");
    Server->Stop();
    WriteBytes(Local.Path("cam1.jpg"), Picture(3, 3000));
    const TPublishResult result = TRemotePublisher(target).PublishFile(Local.Path("cam1.jpg"));
    ASSERT_FALSE(result.Ok);
    EXPECT_NE(result.Error.find("cannot connect"), std::string::npos) << result.Error;
    EXPECT_EQ(ReadChars(Local.Path("cam1.jpg")), Picture(3, 3000));
}

TEST_P(RemotePublisherTest, AServerKilledMidUploadLosesNothingAndTheNextSnapshotArrives) {
    const std::vector<char> before = Picture(1, 4000);
    TPublishTarget target = Server->Target("cam1.jpg");
    ASSERT_TRUE(TRemotePublisher(target).Publish(before).Ok);
    // A slow upload of a large picture, so that it is surely under way when the server goes.
    target.MaxSendBytesPerSecond = 200 * 1024;
    TRemotePublisher publisher(target);
    ASSERT_TRUE(publisher.Publish(before).Ok);  // the kept connection, which the kill breaks
    const std::vector<char> large = Picture(2, 1200 * 1024);
    WriteBytes(Local.Path("cam1.jpg"), large);
    bool killed = false;
    publisher.SetProgressObserver([&](long long sent) {
        if (!killed && sent > 64 * 1024) {
            killed = true;
            Server->Kill();
        }
    });
    const TPublishResult broken = publisher.PublishFile(Local.Path("cam1.jpg"));
    ASSERT_TRUE(killed);
    ASSERT_FALSE(broken.Ok);
    EXPECT_FALSE(broken.Error.empty());
    EXPECT_EQ(ReadChars(Local.Path("cam1.jpg")), large);
    EXPECT_EQ(ReadChars(Server->RemotePath("cam1.jpg")), before);

    publisher.SetProgressObserver({});
    Server->Start();
    const std::vector<char> next = Picture(3, 5000);
    const TPublishResult result = publisher.Publish(next);
    ASSERT_TRUE(result.Ok) << Printable(result);
    EXPECT_EQ(ReadChars(Server->RemotePath("cam1.jpg")), next);
    // What the cut-off upload left is gone with it.
    if (std::string(GetParam().Name) != "S3") {
        EXPECT_EQ(FolderEntries(Server->Root()), std::vector<std::string>{"cam1.jpg"});
    }
}

TEST_P(RemotePublisherTest, TryPutsASmallFileAndRemovesIt) {
    const TPublishResult result = TRemotePublisher(Server->Target("cam1.jpg")).Try();
    ASSERT_TRUE(result.Ok) << Printable(result);
    EXPECT_TRUE(FolderEntries(Server->Root()).empty());
    const TPublishResult refused = TRemotePublisher(Server->WrongLogin("cam1.jpg")).Try();
    EXPECT_FALSE(refused.Ok);
}

// Temporaries that killed or failed uploads left (this program's name
// pattern, for this file only) go after the next upload that succeeds.
TEST_P(RemotePublisherTest, TemporariesLeftByEarlierUploadsAreRemoved) {
    const std::string kind = GetParam().Name;
    if (kind == "WebDav" || kind == "S3")
        GTEST_SKIP() << "these servers keep no partial upload under a name";
    const std::vector<std::string> stale = {".cam1.jpg.part123-4", ".cam1.jpg.part9-0"};
    const std::vector<std::string> others = {".cam1.jpg.partial", ".cam2.jpg.part1-1",
                                             "cam1.jpg.part1-1", "notes.txt"};
    for (const auto& names : {stale, others})
        for (const std::string& name : names) WriteBytes(Server->RemotePath(name), Picture(1, 100));
    TRemotePublisher publisher(Server->Target("cam1.jpg"));
    const TPublishResult result = publisher.Publish(Picture(2, 3000));
    ASSERT_TRUE(result.Ok) << Printable(result);
    std::vector<std::string> expected = others;
    expected.push_back("cam1.jpg");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderEntries(Server->Root()), expected);

    // Once looked for, not on every upload: a new one stays until a failure.
    WriteBytes(Server->RemotePath(stale[0]), Picture(1, 100));
    ASSERT_TRUE(publisher.Publish(Picture(3, 3000)).Ok);
    EXPECT_TRUE(std::filesystem::exists(Server->RemotePath(stale[0])));
}

// A full disk is named as such, in the server's words where it gives
// some, and the failed upload's temporary does not keep it full: the next
// picture that fits arrives.
TEST(RemotePublisherDiskFull, AFullDiskIsReportedAndDoesNotStayFull) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
    struct TCase {
        const char* Name;
        TServerFactory Make;
        const char* ServerText;  // the server's own reason, when it gives one
    } const cases[] = {
        {"FTP", [] { return std::unique_ptr<TTestServer>(new TFtpServer(false)); },
         "426 No space left on device"},
        // OpenSSH names every write error "Failure": the server's free space tells.
        {"SFTP", [] { return std::unique_ptr<TTestServer>(new TSftpServer); }, nullptr},
    };
    // The disk is filled but for a little room before the upload, and the
    // picture is a little larger than that room: it leaves the client in
    // one piece before the server has written any of it, so the client
    // always waits for the server's answer instead of now and then still
    // sending when the server gives up.
    constexpr size_t kRoom = 16 * 1024;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::unique_ptr<TTestServer> server = c.Make();
        struct TSmallDisk {
            std::string Folder;
            bool Mounted;
            explicit TSmallDisk(std::string folder)
                : Folder(std::move(folder)),
                  Mounted(std::system(("mount -t tmpfs -o size=1m fotello-test " + Folder).c_str()) ==
                          0) {}
            ~TSmallDisk() {
                if (Mounted) std::system(("umount -l " + Folder).c_str());
            }
        } disk(server->Root());
        if (!disk.Mounted) GTEST_SKIP() << "cannot mount a file system here";
        WriteBytes(server->RemotePath("other.bin"), std::vector<char>(1024 * 1024 - kRoom, 'x'));
        server->Start();
        TRemotePublisher publisher(server->Target("cam1.jpg"));
        const TPublishResult full = publisher.Publish(Picture(1, kRoom + 8 * 1024));
        EXPECT_FALSE(full.Ok);
        EXPECT_EQ(full.Error.rfind("the server's disk is full", 0), 0u) << full.Error;
        if (c.ServerText) EXPECT_NE(full.Error.find(c.ServerText), std::string::npos) << full.Error;
        const TPublishResult next = publisher.Publish(Picture(2, kRoom * 3 / 4));
        EXPECT_TRUE(next.Ok) << Printable(next);
        EXPECT_EQ(FolderEntries(server->Root()),
                  (std::vector<std::string>{"cam1.jpg", "other.bin"}));
        server->Stop();
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, RemotePublisherTest, testing::ValuesIn(kServerKinds),
                         [](const testing::TestParamInfo<TServerKind>& kind) { return kind.param.Name; });

TEST(RemotePublisherVerification, AnUnknownSshHostKeyIsRefusedUnlessCheckingIsOff) {
    TSftpServer server;
    server.Start();
    const std::vector<char> picture = Picture(1, 3000);
    const TPublishResult refused = TRemotePublisher(server.UnknownHostKey("cam1.jpg")).Publish(picture);
    ASSERT_FALSE(refused.Ok);
    EXPECT_NE(refused.Error.find("host key"), std::string::npos) << refused.Error;
    EXPECT_FALSE(std::filesystem::exists(server.RemotePath("cam1.jpg")));

    TPublishTarget unchecked = server.UnknownHostKey("cam1.jpg");
    unchecked.VerifyServer = false;
    const TPublishResult result = TRemotePublisher(unchecked).Publish(picture);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(ReadChars(server.RemotePath("cam1.jpg")), picture);
    server.Stop();
}

TEST(RemotePublisherVerification, AKeyTheServerDoesNotKnowIsRefused) {
    TSftpServer server;
    server.Start();
    const TPublishResult refused = TRemotePublisher(server.StrangerKey("cam1.jpg")).Publish(Picture(1, 3000));
    ASSERT_FALSE(refused.Ok);
    EXPECT_NE(refused.Error.find("refused"), std::string::npos) << refused.Error;
    server.Stop();
}

TEST(RemotePublisherVerification, AnUntrustedCertificateIsRefusedUnlessCheckingIsOff) {
    TFtpServer server(true);
    server.Start();
    TPublishTarget target = server.Target("cam1.jpg");
    target.CaFile.clear();  // the system's authorities do not know the test's certificate
    const TPublishResult refused = TRemotePublisher(target).Publish(Picture(1, 3000));
    ASSERT_FALSE(refused.Ok);
    EXPECT_NE(refused.Error.find("certificate"), std::string::npos) << refused.Error;
    target.VerifyServer = false;
    const TPublishResult result = TRemotePublisher(target).Publish(Picture(1, 3000));
    EXPECT_TRUE(result.Ok) << result.Error;
    server.Stop();
}

TEST(RemotePublisherVerification, FtpsRefusesAServerWithoutTls) {
    TFtpServer server(false);
    server.Start();
    TPublishTarget target = server.Target("cam1.jpg");
    target.Uri = "ftps" + target.Uri.substr(3);
    const TPublishResult refused = TRemotePublisher(target).Publish(Picture(1, 3000));
    ASSERT_FALSE(refused.Ok);
    EXPECT_NE(refused.Error.find("TLS"), std::string::npos) << refused.Error;
    EXPECT_FALSE(std::filesystem::exists(server.RemotePath("cam1.jpg")));
    server.Stop();
}

// A server that takes logins only over TLS is no wrong password: the
// reason names the cure.
TEST(RemotePublisherVerification, PlainFtpToAServerThatRequiresTlsSaysSo) {
    TFtpServer server(true);
    server.Start();
    TPublishTarget target = server.Target("cam1.jpg");
    target.Uri = "ftp" + target.Uri.substr(4);
    for (const TPublishResult& refused :
         {TRemotePublisher(target).Publish(Picture(1, 3000)), TRemotePublisher(target).Try()}) {
        ASSERT_FALSE(refused.Ok);
        EXPECT_EQ(refused.Error, "the server requires TLS: publish to ftps:// instead of ftp://");
    }
    EXPECT_FALSE(std::filesystem::exists(server.RemotePath("cam1.jpg")));
    // A wrong password over TLS is still a wrong password.
    const TPublishResult wrong = TRemotePublisher(server.WrongLogin("cam1.jpg")).Publish(Picture(1, 3000));
    ASSERT_FALSE(wrong.Ok);
    EXPECT_EQ(wrong.Error, "the server refused the user name or password");
    server.Stop();
}

// An FTP server that will not take the file says why, and the reason is
// its own words, not a bare reply code.
TEST(RemotePublisherVerification, AnFtpUploadTheServerRefusesIsReportedInItsWords) {
    TFtpServer server(false);
    server.Start();
    const TPublishResult refused =
        TRemotePublisher(server.ReadOnly("cam1.jpg")).Publish(Picture(1, 3000));
    ASSERT_FALSE(refused.Ok);
    EXPECT_EQ(refused.Error, "the server refused the upload (550 Not enough privileges.)");
    EXPECT_TRUE(FolderEntries(server.Root()).empty());
    server.Stop();
}

TEST(RemotePublisherInput, BadDestinationsAndAMissingLocalFileAreErrors) {
    struct TCase {
        const char* Uri;
        const char* Endpoint;
        const char* Expected;
    } const cases[] = {
        {"", "", "no destination"},
        {"gopher://host/cam.jpg", "", "unsupported protocol"},
        {"cam.jpg", "", "not a URI"},
        {"sftp://host/folder/", "", "names a folder"},
        {"sftp://user:secret@host/cam.jpg", "", "password"},
        {"s3://bucket/cam.jpg", "", "endpoint"},
        {"ftp://host/cam%0d%0aDELE x.jpg", "", "not usable"},
        {"ftp://host/cam\r\n.jpg", "", "control characters"},
    };
    for (const TCase& c : cases) {
        TPublishTarget target;
        target.Uri = c.Uri;
        target.Endpoint = c.Endpoint;
        const TPublishResult result = TRemotePublisher(target).Publish(Picture(1, 100));
        EXPECT_FALSE(result.Ok) << c.Uri;
        EXPECT_NE(result.Error.find(c.Expected), std::string::npos) << c.Uri << ": " << result.Error;
    }
    TPublishTarget target;
    target.Uri = "ftp://127.0.0.1:1/cam.jpg";
    const TPublishResult missing = TRemotePublisher(target).PublishFile("/nonexistent/cam1.jpg");
    EXPECT_FALSE(missing.Ok);
    EXPECT_NE(missing.Error.find("cannot read"), std::string::npos) << missing.Error;
}
