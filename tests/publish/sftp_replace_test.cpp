#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "PresenceWatch.h"
#include "RemotePublisher.h"
#include "SftpSession.h"
#include "TestServers.h"

using namespace testservers;

// How the SFTP publisher replaces the remote file, against OpenSSH's sshd:
// in one step where the server offers posix-rename@openssh.com, by removing
// the old file first where it does not; and that a server that stops
// answering never holds the program up.

namespace {
std::vector<char> Picture(int number, size_t length) {
    std::vector<char> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 13 + number * 5) & 0x7F);
    return bytes;
}

std::string Printable(const TPublishResult& result) {
    return result.Ok ? "ok" : result.Error;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Counts the removals of file `name` in `folder` that the kernel reports:
// each is a moment in which the file was not there.
class TRemovalWatch {
  public:
    TRemovalWatch(const std::string& folder, std::string name)
        : Fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), Name_(std::move(name)) {
        inotify_add_watch(Fd_, folder.c_str(), IN_DELETE);
    }
    ~TRemovalWatch() { close(Fd_); }
    int Removals() {
        alignas(inotify_event) char buffer[64 * 1024];
        ssize_t n;
        while ((n = read(Fd_, buffer, sizeof buffer)) > 0)
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if (event->len > 0 && Name_ == event->name) ++Removals_;
                p += sizeof(inotify_event) + event->len;
            }
        return Removals_;
    }

  private:
    int Fd_;
    std::string Name_;
    int Removals_ = 0;
};
}  // namespace

TEST(SftpReplace, AReaderFindsTheFileThroughEveryReplacementWhereTheServerRenamesInOneStep) {
    struct TCase {
        const char* Server;
        bool PosixRename;
    } const cases[] = {
        {"OpenSSH", true},
        {"OpenSSH without posix-rename", false},
    };
    constexpr int kReplacements = 200;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Server);
        TSftpServer server(c.PosixRename);
        server.Start();
        TRemotePublisher publisher(server.Target("cam1.jpg"));
        ASSERT_TRUE(publisher.Publish(Picture(0, 20000)).Ok);
        TRemovalWatch watch(server.Root(), "cam1.jpg");

        // The reader looks as often as it can, as a busy web server would.
        const std::string remote = server.RemotePath("cam1.jpg");
        TPresenceWatch reader(remote);
        int failures = 0, replacementsWithGap = 0;
        for (int upload = 1; upload <= kReplacements; ++upload) {
            const int before = reader.Missing();
            if (!publisher.Publish(Picture(upload, 20000 + upload)).Ok) ++failures;
            if (reader.Missing() > before) ++replacementsWithGap;
        }
        reader.Stop();
        const int removals = watch.Removals();
        std::cout << "[ figures  ] " << c.Server << ": the reader found no file in "
                  << replacementsWithGap << " of " << kReplacements << " replacements ("
                  << reader.Missing() << " of " << reader.Looks() << " looks); the file was removed "
                  << removals << " times\n";

        EXPECT_EQ(failures, 0);
        EXPECT_GT(reader.Looks(), kReplacements);
        EXPECT_EQ(ReadChars(remote), Picture(kReplacements, 20000 + kReplacements));
        EXPECT_EQ(FolderEntries(server.Root()), std::vector<std::string>{"cam1.jpg"});
        if (c.PosixRename) {
            EXPECT_EQ(removals, 0);
            EXPECT_EQ(reader.Missing(), 0);
        } else {
            // The SFTP rename of version 3 takes only a free name.
            EXPECT_EQ(removals, kReplacements);
        }
        server.Stop();
    }
}

// The session itself, one level down: what the server offers decides the way.
TEST(SftpReplace, TheSessionUsesPosixRenameExactlyWhereTheServerOffersIt) {
    for (const bool offered : {true, false}) {
        SCOPED_TRACE(offered ? "offered" : "not offered");
        TSftpServer server(offered);
        server.Start();
        const TPublishTarget target = server.Target("cam1.jpg");
        TSftpAddress address;
        ASSERT_TRUE(ParseSftpUri(target.Uri, address));
        TSftpSession session;
        ASSERT_TRUE(session.Open(target, address, false).Ok);
        EXPECT_EQ(session.ReplacesAtomically(), offered);

        const std::string folder = address.Path.substr(0, address.Path.find_last_of('/') + 1);
        for (int version = 1; version <= 2; ++version) {
            const TSftpResult put =
                session.Upload(folder + "new.part", Picture(version, 5000), 0, {});
            ASSERT_TRUE(put.Ok) << put.Error;
            const TSftpResult replaced = session.Replace(folder + "new.part", address.Path);
            ASSERT_TRUE(replaced.Ok) << replaced.Error;
            EXPECT_EQ(ReadChars(server.RemotePath("cam1.jpg")), Picture(version, 5000));
        }
        // A rename that cannot be done is reported, and the session stays usable.
        const TSftpResult impossible = session.Replace(folder + "nothing-here", address.Path);
        EXPECT_FALSE(impossible.Ok);
        EXPECT_FALSE(impossible.Error.empty());
        EXPECT_TRUE(std::filesystem::exists(server.RemotePath("cam1.jpg")) || !offered);
        EXPECT_TRUE(session.Upload(folder + "new.part", Picture(3, 100), 0, {}).Ok);
        server.Stop();
    }
}

TEST(SftpAddress, UrisAreSplitAsLibcurlReadsThem) {
    struct TCase {
        const char* Uri;
        bool Ok;
        const char* Host;
        int Port;
        const char* User;
        const char* Path;
    } const cases[] = {
        {"sftp://example.net/www/cam1.jpg", true, "example.net", 22, "", "/www/cam1.jpg"},
        {"sftp://cam@10.0.0.2:2222/www/cam%201.jpg", true, "10.0.0.2", 2222, "cam",
         "/www/cam 1.jpg"},
        {"sftp://[::1]:2022/~/cam1.jpg", true, "::1", 2022, "", "cam1.jpg"},
        {"sftp://host:99999/cam1.jpg", false, "", 0, "", ""},
        {"sftp://host:/cam1.jpg", false, "", 0, "", ""},
        {"sftp:///cam1.jpg", false, "", 0, "", ""},
        {"ftp://host/cam1.jpg", false, "", 0, "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Uri);
        TSftpAddress address;
        ASSERT_EQ(ParseSftpUri(c.Uri, address), c.Ok);
        if (!c.Ok) continue;
        EXPECT_EQ(address.Host, c.Host);
        EXPECT_EQ(address.Port, c.Port);
        EXPECT_EQ(address.User, c.User);
        EXPECT_EQ(address.Path, c.Path);
    }
}

namespace {
// A port that takes connections and never says a word.
class TSilentServer {
  public:
    TSilentServer() : Socket_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(Socket_, reinterpret_cast<sockaddr*>(&address), length);
        listen(Socket_, 8);
        getsockname(Socket_, reinterpret_cast<sockaddr*>(&address), &length);
        Port_ = ntohs(address.sin_port);
    }
    ~TSilentServer() { close(Socket_); }
    int Port() const { return Port_; }

  private:
    int Socket_;
    int Port_ = 0;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sets the flag after `delay`, as a closing program does.
class TLateAbort {
  public:
    explicit TLateAbort(std::chrono::milliseconds delay)
        : Thread_([this, delay] {
              std::this_thread::sleep_for(delay);
              Flag = true;
          }) {}
    ~TLateAbort() { Thread_.join(); }
    std::atomic<bool> Flag{false};

  private:
    std::thread Thread_;
};
}  // namespace

TEST(SftpTimeouts, AServerThatNeverAnswersIsGivenUpAndAnAbortEndsTheWaitAtOnce) {
    TSilentServer silent;
    TPublishTarget target;
    target.Uri = "sftp://127.0.0.1:" + std::to_string(silent.Port()) + "/www/cam1.jpg";
    target.Secret = "pass word";
    {
        TRemotePublisher publisher(target);
        TLateAbort abort(std::chrono::milliseconds(500));
        publisher.SetAbortFlag(&abort.Flag);
        const auto start = std::chrono::steady_clock::now();
        const TPublishResult stopped = publisher.Publish(Picture(1, 1000));
        EXPECT_FALSE(stopped.Ok);
        EXPECT_LT(SecondsSince(start), 3.0) << Printable(stopped);
    }
    const auto start = std::chrono::steady_clock::now();
    const TPublishResult given = TRemotePublisher(target).Publish(Picture(1, 1000));
    ASSERT_FALSE(given.Ok);
    EXPECT_NE(given.Error.find("stopped answering"), std::string::npos) << given.Error;
    EXPECT_EQ(given.Error.find("pass word"), std::string::npos) << given.Error;
    EXPECT_LT(SecondsSince(start), TSftpSession::kStallSeconds * 2 + 10.0);
}

// A server that hangs mid-upload (SIGSTOP keeps its connection open): the
// upload is given up, the remote file stays as it was, and once the server
// is back the next picture arrives and nothing else is left there.
TEST(SftpTimeouts, AServerThatHangsMidUploadIsGivenUpAndLosesNothing) {
    TSftpServer server;
    server.Start();
    const std::vector<char> before = Picture(1, 4000);
    TRemotePublisher publisher(server.Target("cam1.jpg"));
    ASSERT_TRUE(publisher.Publish(before).Ok);
    for (const bool abort : {true, false}) {
        SCOPED_TRACE(abort ? "aborted" : "timed out");
        bool paused = false;
        publisher.SetProgressObserver([&](long long sent) {
            if (!paused && sent > 64 * 1024) {
                paused = true;
                server.Signal(SIGSTOP);
            }
        });
        std::unique_ptr<TLateAbort> late;
        if (abort) {
            late = std::make_unique<TLateAbort>(std::chrono::milliseconds(1500));
            publisher.SetAbortFlag(&late->Flag);
        }
        const auto start = std::chrono::steady_clock::now();
        const TPublishResult hung = publisher.Publish(Picture(2, 4 * 1024 * 1024));
        const double seconds = SecondsSince(start);
        server.Signal(SIGCONT);
        ASSERT_TRUE(paused);
        EXPECT_FALSE(hung.Ok);
        if (abort) {
            EXPECT_LT(seconds, 5.0) << hung.Error;
        } else {
            EXPECT_NE(hung.Error.find("stopped answering"), std::string::npos) << hung.Error;
            EXPECT_LT(seconds, TSftpSession::kStallSeconds * 2 + 10.0) << hung.Error;
        }
        EXPECT_EQ(ReadChars(server.RemotePath("cam1.jpg")), before);
        late.reset();
        publisher.SetAbortFlag(nullptr);
        publisher.SetProgressObserver({});
    }
    const std::vector<char> next = Picture(3, 5000);
    const TPublishResult result = publisher.Publish(next);
    ASSERT_TRUE(result.Ok) << Printable(result);
    EXPECT_EQ(ReadChars(server.RemotePath("cam1.jpg")), next);
    EXPECT_EQ(FolderEntries(server.Root()), std::vector<std::string>{"cam1.jpg"});
    server.Stop();
}

// Every way a login can fail is reported as such, without the secret, and
// leaves the remote file as it was.
TEST(SftpLogin, EachFailedLoginSaysWhyAndNeverShowsTheSecret) {
    TSftpServer server;
    server.Start();
    const std::vector<char> before = Picture(1, 3000);
    ASSERT_TRUE(TRemotePublisher(server.Target("cam1.jpg")).Publish(before).Ok);
    const auto withPassword = [&] {
        TPublishTarget target = server.Target("cam1.jpg");
        target.KeyFile.clear();  // this server takes keys only
        target.Secret = "pass Word7";
        return target;
    };
    const auto withoutKeyFile = [&] {
        TPublishTarget target = server.Target("cam1.jpg");
        target.KeyFile += ".gone";
        return target;
    };
    struct TCase {
        const char* Name;
        TPublishTarget Target;
        const char* Expected;
    } const cases[] = {
        {"wrong passphrase", server.WrongLogin("cam1.jpg"), "refused"},
        {"unknown key", server.StrangerKey("cam1.jpg"), "refused"},
        {"password where keys are required", withPassword(), "refused"},
        {"missing key file", withoutKeyFile(), "cannot read the key file"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TPublishResult result = TRemotePublisher(c.Target).Publish(Picture(2, 3000));
        ASSERT_FALSE(result.Ok);
        EXPECT_NE(result.Error.find(c.Expected), std::string::npos) << result.Error;
        if (!c.Target.Secret.empty()) {
            EXPECT_EQ(result.Error.find(c.Target.Secret), std::string::npos) << result.Error;
        }
    }
    EXPECT_EQ(ReadChars(server.RemotePath("cam1.jpg")), before);
    server.Stop();
}
