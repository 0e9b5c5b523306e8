// Publishing a 352 x 288 JPEG snapshot to local servers: 100 in a row through
// one kept connection, beside one `curl` command per snapshot doing the same
// upload and rename.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../tests/publish/TestServers.h"
#include "../tests/support/NaturalFrame.h"
#include "ImageFiles.h"
#include "RemotePublisher.h"

// Passed to posix_spawn so each curl inherits this process's environment.
extern char** environ;

namespace {
using namespace testservers;

// Publishes per timed iteration through the kept connection.
constexpr int kSnapshots = 100;

// The first call writes the JPEG; later calls return the same path, and the static folder keeps
// the file until exit.
const std::string& SnapshotFile() {
    static TTempFolder folder;
    static const std::string path = [] {
        const std::string file = folder.Path("cam1.jpg");
        WriteImageFile(file, NaturalFrame(352, 288), TImageFormat::Jpeg, TImageWriteSettings{});
        return file;
    }();
    return path;
}

// The numeric order is what DenseRange(0, 4) passes in and the benchmarks cast back, so it must
// match the argument comment below.
enum class TKind { Sftp, Ftp, Ftps, WebDav, S3 };

// One server of each kind for the whole run, stopped at exit.
TTestServer& Server(TKind kind) {
    // Filled lazily: a kind's server is created and started on its first request only.
    static std::map<TKind, std::unique_ptr<TTestServer>> servers;
    auto& server = servers[kind];
    if (!server) {
        switch (kind) {
            case TKind::Sftp: server = std::make_unique<TSftpServer>(); break;
            case TKind::Ftp: server = std::make_unique<TFtpServer>(false); break;
            case TKind::Ftps: server = std::make_unique<TFtpServer>(true); break;
            case TKind::WebDav: server = std::make_unique<TWebDavServer>(); break;
            case TKind::S3: server = std::make_unique<TS3Server>(); break;
        }
        server->Start();
    }
    return *server;
}

// The one curl command that uploads under a temporary name and renames it over the target.
std::vector<std::string> CurlCommand(TKind kind) {
    TTestServer& server = Server(kind);
    const TPublishTarget target = server.Target("cam1.jpg");
    const std::string file = SnapshotFile();
    const std::string folder = target.Uri.substr(0, target.Uri.find_last_of('/') + 1);
    std::vector<std::string> args{"/usr/bin/curl", "-sS", "-o", "/dev/null"};
    switch (kind) {
        case TKind::Sftp: {
            const std::string path = server.Root();
            // A leading "-" runs the quote command after the upload, and "*" lets the rm fail when
            // no earlier cam1.jpg exists; the rename then moves the uploaded part file over the
            // target.
            args.insert(args.end(), {"--hostpubsha256", static_cast<TSftpServer&>(server).HostKeySha256(), "--key",
                                     target.KeyFile, "--pass", target.Secret, "-u", target.User + ":", "-T", file,
                                     "-Q", "-*rm " + path + "cam1.jpg", "-Q",
                                     "-rename " + path + ".cam1.jpg.part " + path + "cam1.jpg",
                                     folder + ".cam1.jpg.part"});
            break;
        }
        case TKind::Ftp:
        case TKind::Ftps: {
            // Swaps the scheme for "ftp", keeping everything from "://" onward, so FTPS also uses
            // an ftp URL and gets TLS from --ssl-reqd.
            const std::string url = "ftp" + folder.substr(folder.find("://")) + ".cam1.jpg.part";
            // RNFR and RNTO run after the upload and rename the part file over cam1.jpg.
            args.insert(args.end(), {"-u", target.User + ":" + target.Secret, "-T", file, "-Q", "-RNFR .cam1.jpg.part",
                                     "-Q", "-RNTO cam1.jpg", url});
            if (kind == TKind::Ftps) args.insert(args.end(), {"--ssl-reqd", "--cacert", target.CaFile});
            break;
        }
        case TKind::WebDav:
            // --next starts a second request in the same curl process, a WebDAV MOVE of the
            // uploaded part file onto the target, overwriting it.
            args.insert(args.end(), {"-u", target.User + ":" + target.Secret, "-T", file, folder + ".cam1.jpg.part",
                                     "--next", "-sS", "-o", "/dev/null", "-u", target.User + ":" + target.Secret,
                                     "-X", "MOVE", "-H", "Destination: " + target.Uri, "-H", "Overwrite: T",
                                     folder + ".cam1.jpg.part"});
            break;
        case TKind::S3:
            // S3 is signed with SigV4 and PUT straight to the object key, with no temporary name.
            args.insert(args.end(), {"--aws-sigv4", "aws:amz:" + target.Region + ":s3", "-u",
                                     target.User + ":" + target.Secret, "-X", "PUT", "-H", "Content-Type: image/jpeg",
                                     "--data-binary", "@" + file, target.Endpoint + "/cameras/cam1.jpg"});
            break;
    }
    return args;
}

// Returns curl's exit status, or -1 when spawning fails or the child did not exit normally.
int RunCommand(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    // argv[0] must be a full path because posix_spawn does not search PATH.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void SetPerSnapshot(benchmark::State& state, int perIteration) {
    // With these flags the counter reads as seconds per snapshot: 100 snapshots taking 2 s give
    // 0.02 s.
    state.counters["per_snapshot"] = benchmark::Counter(
        perIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PublishKeptConnection(benchmark::State& state) {
    const TKind kind = static_cast<TKind>(state.range(0));
    // One publisher serves every snapshot, which is what keeps the connection open between them.
    TRemotePublisher publisher(Server(kind).Target("cam1.jpg"));
    for (auto _ : state) {
        for (int i = 0; i < kSnapshots; ++i) {
            const TPublishResult result = publisher.PublishFile(SnapshotFile());
            if (!result.Ok) {
                state.SkipWithError(result.Error.c_str());
                // Returning here skips the per-snapshot counter, which would be meaningless for a
                // failed run.
                return;
            }
        }
    }
    SetPerSnapshot(state, kSnapshots);
}

void BM_CurlCommandPerSnapshot(benchmark::State& state) {
    const TKind kind = static_cast<TKind>(state.range(0));
    // Built once, outside timing, so only running the commands is measured.
    const std::vector<std::string> command = CurlCommand(kind);
    constexpr int kCommands = 20;
    for (auto _ : state) {
        for (int i = 0; i < kCommands; ++i) {
            if (RunCommand(command) != 0) {
                state.SkipWithError("curl failed");
                return;
            }
        }
    }
    SetPerSnapshot(state, kCommands);
}

// 0 SFTP, 1 FTP, 2 FTPS, 3 WebDAV, 4 S3.
BENCHMARK(BM_PublishKeptConnection)->DenseRange(0, 4)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
// One iteration per run, timed in real time because the work happens in servers and child
// processes.
BENCHMARK(BM_CurlCommandPerSnapshot)->DenseRange(0, 4)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
}  // namespace
