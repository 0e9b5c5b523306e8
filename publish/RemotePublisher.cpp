#include "RemotePublisher.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "SftpSession.h"
#include "SshLoader.h"
#include "TemporaryName.h"

namespace {
struct TCurlGlobal {
    TCurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};
void InitCurlOnce() {
    static TCurlGlobal global;
}

struct TSlist {
    curl_slist* List = nullptr;
    ~TSlist() { curl_slist_free_all(List); }
    void Add(const std::string& line) { List = curl_slist_append(List, line.c_str()); }
};

struct TReadSource {
    const std::vector<char>* Bytes;
    size_t Offset = 0;
};

size_t ReadBytes(char* buffer, size_t size, size_t count, void* user) {
    auto* source = static_cast<TReadSource*>(user);
    const size_t left = source->Bytes->size() - source->Offset;
    const size_t n = std::min(left, size * count);
    std::memcpy(buffer, source->Bytes->data() + source->Offset, n);
    source->Offset += n;
    return n;
}

// A reply body, or the control replies of an FTP server, up to a limit.
struct TKeptText {
    std::string Text;
    size_t Limit = 4096;
};
size_t KeepReply(char* data, size_t size, size_t count, void* user) {
    auto* kept = static_cast<TKeptText*>(user);
    if (kept->Text.size() < kept->Limit)
        kept->Text.append(data, std::min<size_t>(size * count, kept->Limit - kept->Text.size()));
    return size * count;
}

std::string Decoded(CURL* curl, const std::string& text) {
    int length = 0;
    char* plain = curl_easy_unescape(curl, text.c_str(), static_cast<int>(text.size()), &length);
    std::string result = plain ? std::string(plain, static_cast<size_t>(length)) : text;
    curl_free(plain);
    return result;
}

bool HasControlCharacters(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
}

// The path of a URL after its host, percent-decoded.
std::string PathOf(CURL* curl, const std::string& url) {
    const size_t host = url.find("://");
    const size_t slash = url.find('/', host == std::string::npos ? 0 : host + 3);
    return slash == std::string::npos ? "/" : Decoded(curl, url.substr(slash));
}

// A path for curl's SFTP quote commands: double-quoted, with \ and " escaped.
std::string QuotedPath(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string ContentTypeOf(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
    if (extension == "png") return "image/png";
    if (extension == "gif") return "image/gif";
    if (extension == "bmp") return "image/bmp";
    if (extension == "tif" || extension == "tiff") return "image/tiff";
    if (extension == "txt") return "text/plain";
    return "application/octet-stream";
}

// Errors that a dropped kept connection gives; one fresh connection is tried then.
bool MayBeStaleConnection(CURLcode code) {
    return code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING ||
           code == CURLE_SSH || code == CURLE_PARTIAL_FILE || code == CURLE_UPLOAD_FAILED ||
           code == CURLE_FTP_WEIRD_SERVER_REPLY || code == CURLE_COULDNT_CONNECT ||
           code == CURLE_OPERATION_TIMEDOUT;
}
}  // namespace

struct TRemotePublisher::TCurl {
    CURL* Handle = nullptr;
    char Error[CURL_ERROR_SIZE] = {};
    TSlist Noop;  // see OpenDataConnectionPromptly
    TCurl() {
        InitCurlOnce();
        Handle = curl_easy_init();
    }
    ~TCurl() { curl_easy_cleanup(Handle); }
};

namespace {
// An FTP request that opens a data connection starts with a NOOP. libcurl
// 7.88 sends EPSV (or PASV) as the first command of a request on a kept
// connection; when the server's reply is there at once, as it is from an idle
// server, libcurl reads it before it has a data socket to wait on and then
// sleeps a full second in its wait before it connects. With a command before
// it, the passive reply comes in the phase that connects at once.
void OpenDataConnectionPromptly(CURL* curl, TSlist& noop) {
    if (!noop.List) noop.Add("NOOP");
    curl_easy_setopt(curl, CURLOPT_QUOTE, noop.List);
}
}  // namespace

namespace {
// What one perform did.
struct TOutcome {
    CURLcode Code = CURLE_OK;
    long Status = 0;  // HTTP status, or the FTP server's last reply code
    std::string Reply;
    std::string ControlReplies;  // FTP: what the server said, line by line
};

constexpr const char* kDiskFull = "the server's disk is full";

// The last line the server sent before the body (for FTP: its last reply).
std::string LastLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t end = text.find_last_of('\n');
    return end == std::string::npos ? text : text.substr(end + 1);
}

// Whether an FTP server refused the login because it takes logins only over
// TLS: RFC 4217's "534", or a refusal that says so ("550 SSL/TLS required on
// the control channel", "530 Non-anonymous sessions must use encryption").
bool SaysTlsRequired(const TOutcome& outcome) {
    std::string lower = LastLine(outcome.ControlReplies);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.rfind("534", 0) == 0) return true;
    return outcome.Code == CURLE_LOGIN_DENIED &&
           (lower.find("tls") != std::string::npos || lower.find("ssl") != std::string::npos ||
            lower.find("encrypt") != std::string::npos);
}

std::string HttpReason(long status) {
    switch (status) {
        case 401: return "the server refused the user name or password (HTTP 401)";
        case 403: return "the server refused access (HTTP 403)";
        case 404: return "the remote folder does not exist (HTTP 404)";
        case 405: return "the server does not accept uploads there (HTTP 405)";
        case 409: return "the remote folder does not exist (HTTP 409)";
        case 507:
            return kDiskFull + std::string(" (HTTP 507)");
        default: return "the server answered HTTP " + std::to_string(status);
    }
}

// The S3 error code from an XML reply, if any.
std::string S3Code(const std::string& reply) {
    const size_t start = reply.find("<Code>");
    const size_t end = reply.find("</Code>");
    if (start == std::string::npos || end == std::string::npos || end < start) return {};
    return reply.substr(start + 6, end - start - 6);
}
}  // namespace

TRemotePublisher::TRemotePublisher(TPublishTarget target)
    : Target_(std::move(target)),
      Curl_(std::make_unique<TCurl>()),
      Sftp_(std::make_unique<TSftpSession>()) {}

TRemotePublisher::~TRemotePublisher() = default;

TPublishResult TRemotePublisher::PublishFile(const std::string& localPath, const std::string& remoteUri) {
    std::ifstream in(localPath, std::ios::binary);
    if (!in) return {false, "cannot read " + localPath};
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return {false, "cannot read " + localPath};
    return Publish(bytes, remoteUri);
}

TPublishResult TRemotePublisher::Publish(const std::vector<char>& bytes, const std::string& remoteUri) {
    return Run([&] { return PublishOnce(bytes, remoteUri); });
}

TPublishResult TRemotePublisher::Remove(const std::string& remoteUri) {
    return Run([&] { return RemoveOnce(remoteUri); });
}

TPublishResult TRemotePublisher::Try() {
    std::string error;
    const std::optional<TRemoteLocation> location = ParseRemoteLocation(Target_, &error);
    if (!location) return {false, error};
    const std::string probe = RemoteFileUri(Target_.Uri.substr(0, Target_.Uri.find_last_of('/')),
                                            "fotello-test-" + TemporarySuffix() + ".txt");
    const std::string text = "Fotello publishing test\n";
    TPublishResult put = Publish(std::vector<char>(text.begin(), text.end()), probe);
    if (!put.Ok) return put;
    TPublishResult removed = Remove(probe);
    if (!removed.Ok) removed.Error = "uploaded, but could not remove the test file: " + removed.Error;
    return removed;
}

TPublishResult TRemotePublisher::Run(const std::function<TPublishResult()>& attempt) {
    FreshConnection_ = false;
    TPublishResult result = attempt();
    const CURLcode last = static_cast<CURLcode>(LastCode_);
    if (!result.Ok && Connected_ && (MayBeStaleConnection(last) || SftpLost_)) {
        // The kept connection may have died with the server; one fresh try.
        FreshConnection_ = true;
        result = attempt();
    }
    Connected_ = result.Ok;
    return result;
}

namespace {
std::string KnownHostsFile(const TPublishTarget& target) {
    if (!target.KnownHosts.empty()) return target.KnownHosts;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.ssh/known_hosts";
}

// Options every request of a target shares. The handle keeps its connection
// across curl_easy_reset.
void SetCommon(CURL* curl, char* errorBuffer, const TPublishTarget& target, TPublishProtocol protocol,
               bool fresh) {
    curl_easy_reset(curl);
    errorBuffer[0] = '\0';
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
    // A server that stops answering mid-upload ends the request instead of hanging it.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    if (fresh) curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    const char* protocols = protocol == TPublishProtocol::Sftp ? "sftp"
                            : protocol == TPublishProtocol::Ftp || protocol == TPublishProtocol::Ftps
                                ? "ftp"
                                : "http,https";
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    if (!target.User.empty()) curl_easy_setopt(curl, CURLOPT_USERNAME, target.User.c_str());
    if (target.MaxSendBytesPerSecond > 0)
        curl_easy_setopt(curl, CURLOPT_MAX_SEND_SPEED_LARGE, static_cast<curl_off_t>(target.MaxSendBytesPerSecond));

    if (protocol == TPublishProtocol::Sftp) {
        if (!target.KeyFile.empty()) {
            curl_easy_setopt(curl, CURLOPT_SSH_AUTH_TYPES, static_cast<long>(CURLSSH_AUTH_PUBLICKEY));
            curl_easy_setopt(curl, CURLOPT_SSH_PRIVATE_KEYFILE, target.KeyFile.c_str());
            const std::string publicKey = target.KeyFile + ".pub";
            if (std::ifstream(publicKey)) curl_easy_setopt(curl, CURLOPT_SSH_PUBLIC_KEYFILE, publicKey.c_str());
            if (!target.Secret.empty()) curl_easy_setopt(curl, CURLOPT_KEYPASSWD, target.Secret.c_str());
        } else {
            curl_easy_setopt(curl, CURLOPT_SSH_AUTH_TYPES,
                             static_cast<long>(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
            curl_easy_setopt(curl, CURLOPT_PASSWORD, target.Secret.c_str());
        }
        if (target.VerifyServer) {
            // Without a key callback libcurl refuses every key that the file does not hold.
            curl_easy_setopt(curl, CURLOPT_SSH_KNOWNHOSTS, KnownHostsFile(target).c_str());
        }
        return;
    }
    if (protocol != TPublishProtocol::S3 && (!target.User.empty() || !target.Secret.empty()))
        curl_easy_setopt(curl, CURLOPT_PASSWORD, target.Secret.c_str());
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, target.VerifyServer ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, target.VerifyServer ? 2L : 0L);
    if (!target.CaFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, target.CaFile.c_str());
    if (protocol == TPublishProtocol::Ftp || protocol == TPublishProtocol::Ftps) {
        curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_RETRY));
        if (protocol == TPublishProtocol::Ftps) curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    }
    if (protocol == TPublishProtocol::S3) {
        const std::string sign = "aws:amz:" + target.Region + ":s3";
        curl_easy_setopt(curl, CURLOPT_AWS_SIGV4, sign.c_str());
        curl_easy_setopt(curl, CURLOPT_USERNAME, target.User.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, target.Secret.c_str());
    }
}
}  // namespace

namespace {
int ReportProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
    auto* progress = static_cast<TRemotePublisher::TProgress*>(user);
    if (progress->Abort && *progress->Abort) return 1;
    if (progress->Observer && sent > 0) progress->Observer(static_cast<long long>(sent));
    return 0;
}

TOutcome Perform(CURL* curl, TRemotePublisher::TProgress* progress, size_t replyLimit = 4096) {
    TOutcome outcome;
    // Also called while connecting and waiting, so an abort is seen within a second.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &ReportProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, progress);
    TKeptText reply{{}, replyLimit};
    TKeptText control;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &KeepReply);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &KeepReply);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &control);
    outcome.Code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.Status);
    outcome.Reply = std::move(reply.Text);
    outcome.ControlReplies = std::move(control.Text);
    return outcome;
}

bool MentionsFullDisk(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text.find("no space") != std::string::npos ||
           text.find("disk full") != std::string::npos || text.find("quota") != std::string::npos;
}

// An FTP server's refusal in its own words: its last reply, when that is
// the refusal libcurl stopped at ("426 No space left on device; transfer
// aborted."); else empty.
std::string FtpRefusal(const TOutcome& outcome) {
    if (outcome.Status < 400) return {};
    std::string line = LastLine(outcome.ControlReplies);
    if (line.rfind(std::to_string(outcome.Status), 0) != 0) return {};
    // It is shown on the camera's panel: one line of plain text, not too long.
    constexpr size_t kShown = 200;
    if (line.size() > kShown) line = line.substr(0, kShown) + "...";
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return line;
}

// Whether the server said its disk is full: FTP 452 or 552 (or a reply that
// says so, as servers answer 426 or 451 when a write fails), SFTP "no space".
bool DiskFull(const TOutcome& outcome, const std::string& detail, TPublishProtocol protocol) {
    switch (protocol) {
        case TPublishProtocol::Ftp:
        case TPublishProtocol::Ftps:
            return outcome.Status == 452 || outcome.Status == 552 ||
                   MentionsFullDisk(outcome.ControlReplies);
        case TPublishProtocol::Sftp:
            return MentionsFullDisk(detail);
        default:
            return false;
    }
}

bool IsHttp(TPublishProtocol protocol) {
    return protocol == TPublishProtocol::Http || protocol == TPublishProtocol::S3;
}

// The failure of one request in words, or "" when it succeeded.
std::string Failure(const TOutcome& outcome, const char* errorBuffer, const TPublishTarget& target,
                    TPublishProtocol protocol) {
    if (outcome.Code == CURLE_OK) {
        if (!IsHttp(protocol) || (outcome.Status >= 200 && outcome.Status < 300)) return {};
        std::string text = HttpReason(outcome.Status);
        const std::string code = S3Code(outcome.Reply);
        if (!code.empty()) text += ": " + code;
        return text;
    }
    const std::string detail = errorBuffer[0] ? errorBuffer : curl_easy_strerror(outcome.Code);
    if (protocol == TPublishProtocol::Ftp && SaysTlsRequired(outcome))
        return "the server requires TLS: publish to ftps:// instead of ftp://";
    const bool ftp = protocol == TPublishProtocol::Ftp || protocol == TPublishProtocol::Ftps;
    const std::string refusal = ftp ? FtpRefusal(outcome) : std::string();
    if (DiskFull(outcome, detail, protocol))
        return kDiskFull + (" (" + (refusal.empty() ? detail : refusal) + ")");
    // libcurl says only "Failed FTP upload: 553" or "server did not report
    // OK, got 426"; the server's text says why.
    if (!refusal.empty() &&
        (outcome.Code == CURLE_UPLOAD_FAILED || outcome.Code == CURLE_PARTIAL_FILE))
        return "the server refused the upload (" + refusal + ")";
    switch (outcome.Code) {
        case CURLE_COULDNT_CONNECT: return "cannot connect to the server (" + detail + ")";
        case CURLE_COULDNT_RESOLVE_HOST: return "unknown server name (" + detail + ")";
        case CURLE_LOGIN_DENIED: return "the server refused the user name or password";
        case CURLE_REMOTE_ACCESS_DENIED: return "the server refused access to the remote file (" + detail + ")";
        case CURLE_PEER_FAILED_VERIFICATION:
            if (protocol == TPublishProtocol::Sftp)
                return "the server's host key is unknown or has changed (not in " + KnownHostsFile(target) + ")";
            return "the server's certificate is not trusted (" + detail + ")";
        case CURLE_USE_SSL_FAILED: return "the server does not offer TLS";
        case CURLE_OPERATION_TIMEDOUT: return "the server stopped answering (" + detail + ")";
        case CURLE_ABORTED_BY_CALLBACK: return "stopped";
        default: break;
    }
    if (protocol == TPublishProtocol::Sftp && outcome.Code == CURLE_SSH &&
        detail.find("uthentication") != std::string::npos)
        return "the server refused the user name, key or password (" + detail + ")";
    return detail;
}

// The URL libcurl is given: ftps:// means FTP with TLS required (explicit AUTH TLS).
std::string WireUrl(TPublishProtocol protocol, const std::string& url) {
    if (protocol == TPublishProtocol::Ftps && url.rfind("ftps://", 0) == 0) return "ftp://" + url.substr(7);
    return url;
}
}  // namespace

std::optional<TRemoteLocation> TRemotePublisher::Locate(const TPublishTarget& target, std::string& error) {
    LastCode_ = CURLE_OK;
    std::optional<TRemoteLocation> location = ParseRemoteLocation(target, &error);
    if (location && !Curl_->Handle) {
        error = "libcurl (libcurl4) cannot be loaded";
        return std::nullopt;
    }
    return location;
}

TPublishResult TRemotePublisher::PublishOnce(const std::vector<char>& bytes, const std::string& remoteUri) {
    TPublishTarget target = Target_;
    if (!remoteUri.empty()) target.Uri = remoteUri;
    if (UsesSftpSession(target)) return SftpPublishOnce(bytes, target, remoteUri.empty());
    std::string error;
    const std::optional<TRemoteLocation> location = Locate(target, error);
    if (!location) return {false, error};
    CURL* curl = Curl_->Handle;
    const TPublishProtocol protocol = location->Protocol;
    const std::string name = Decoded(curl, location->Name);
    if (HasControlCharacters(name) || name.find('/') != std::string::npos)
        return {false, "the remote file name is not usable"};
    const std::string targetUrl = WireUrl(protocol, location->Folder + location->Name);
    const std::string temporaryName = "." + location->Name + ".part" + TemporarySuffix();
    const std::string temporaryUrl = WireUrl(protocol, location->Folder + temporaryName);

    // A failed or cut-off upload may leave its temporary behind, and so may
    // an earlier run that was killed: after the next upload of that file that
    // succeeds, its temporaries are looked for once.
    const std::string ownFile = location->Folder + location->Name;
    auto fail = [&](const TOutcome& outcome) -> TPublishResult {
        LastCode_ = outcome.Code;
        const std::string why = Failure(outcome, Curl_->Error, target, protocol);
        // On a full disk the failed upload's temporary holds the space the
        // next picture needs: it goes now, not after a success that cannot
        // come. So does the temporary of an upload cut off in the middle (a
        // server whose disk filled may close the connection before it says why).
        const bool cutOff = outcome.Code == CURLE_SEND_ERROR || outcome.Code == CURLE_RECV_ERROR ||
                            outcome.Code == CURLE_UPLOAD_FAILED || outcome.Code == CURLE_PARTIAL_FILE;
        if ((cutOff || why.rfind(kDiskFull, 0) == 0) && RemoveOwnTemporaries(target, *location, name))
            Untidy_.erase(ownFile);
        else
            Untidy_.insert(ownFile);
        return {false, why};
    };
    auto done = [&]() -> TPublishResult {
        const bool firstOfTarget = remoteUri.empty() && !TargetTidied_;
        if (Untidy_.erase(ownFile) > 0 || firstOfTarget) {
            if (RemoveOwnTemporaries(target, *location, name))
                TargetTidied_ = TargetTidied_ || remoteUri.empty();
            else
                Untidy_.insert(ownFile);
        }
        return {true, {}};
    };
    auto upload = [&](const std::string& url, TReadSource& source) {
        SetCommon(curl, Curl_->Error, target, protocol, FreshConnection_);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadBytes);
        curl_easy_setopt(curl, CURLOPT_READDATA, &source);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
    };
    TReadSource source{&bytes};

    switch (protocol) {
        case TPublishProtocol::Sftp: {
            const std::string from = QuotedPath(PathOf(curl, temporaryUrl));
            const std::string to = QuotedPath(PathOf(curl, targetUrl));
            TSlist rename;
            rename.Add("rename " + from + " " + to);
            upload(temporaryUrl, source);
            curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_RETRY));
            curl_easy_setopt(curl, CURLOPT_POSTQUOTE, rename.List);
            TOutcome outcome = Perform(curl, &Progress_);
            if (outcome.Code != CURLE_QUOTE_ERROR)
                return outcome.Code == CURLE_OK ? done() : fail(outcome);
            // The SFTP version OpenSSH speaks cannot rename over an existing file:
            // the old one goes first, then the complete new one takes its name.
            TSlist replace;
            replace.Add("*rm " + to);
            replace.Add("rename " + from + " " + to);
            SetCommon(curl, Curl_->Error, target, protocol, false);
            curl_easy_setopt(curl, CURLOPT_URL, targetUrl.c_str());
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
            curl_easy_setopt(curl, CURLOPT_QUOTE, replace.List);
            outcome = Perform(curl, &Progress_);
            return outcome.Code == CURLE_OK ? done() : fail(outcome);
        }
        case TPublishProtocol::Ftp:
        case TPublishProtocol::Ftps: {
            // After the upload libcurl stands in the file's folder: bare names suffice.
            TSlist rename;
            rename.Add("RNFR " + Decoded(curl, temporaryName));
            rename.Add("RNTO " + name);
            upload(temporaryUrl, source);
            OpenDataConnectionPromptly(curl, Curl_->Noop);
            curl_easy_setopt(curl, CURLOPT_POSTQUOTE, rename.List);
            const TOutcome outcome = Perform(curl, &Progress_);
            return outcome.Code == CURLE_OK ? done() : fail(outcome);
        }
        case TPublishProtocol::Http: {
            TSlist headers;
            headers.Add("Content-Type: " + ContentTypeOf(name));
            upload(temporaryUrl, source);
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.List);
            TOutcome outcome = Perform(curl, &Progress_);
            if (!Failure(outcome, Curl_->Error, target, protocol).empty()) return fail(outcome);
            TSlist move;
            move.Add("Destination: " + targetUrl);
            move.Add("Overwrite: T");
            SetCommon(curl, Curl_->Error, target, protocol, false);
            curl_easy_setopt(curl, CURLOPT_URL, temporaryUrl.c_str());
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "MOVE");
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, move.List);
            outcome = Perform(curl, &Progress_);
            if (!Failure(outcome, Curl_->Error, target, protocol).empty()) return fail(outcome);
            return {true, {}};
        }
        case TPublishProtocol::S3: {
            // The body is passed whole so that libcurl signs its hash.
            TSlist headers;
            headers.Add("Content-Type: " + ContentTypeOf(name));
            SetCommon(curl, Curl_->Error, target, protocol, FreshConnection_);
            curl_easy_setopt(curl, CURLOPT_URL, targetUrl.c_str());
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, bytes.empty() ? "" : bytes.data());
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.List);
            const TOutcome outcome = Perform(curl, &Progress_);
            if (!Failure(outcome, Curl_->Error, target, protocol).empty()) return fail(outcome);
            return {true, {}};
        }
    }
    return {false, "unknown protocol"};
}

bool TRemotePublisher::RemoveOwnTemporaries(const TPublishTarget& target,
                                            const TRemoteLocation& location,
                                            const std::string& name) {
    if (location.Protocol != TPublishProtocol::Sftp && location.Protocol != TPublishProtocol::Ftp &&
        location.Protocol != TPublishProtocol::Ftps)
        return true;  // WebDAV and S3 servers keep no partial upload under a name
    CURL* curl = Curl_->Handle;
    const std::string folderUrl = WireUrl(location.Protocol, location.Folder);
    SetCommon(curl, Curl_->Error, target, location.Protocol, false);
    curl_easy_setopt(curl, CURLOPT_URL, folderUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_DIRLISTONLY, 1L);
    if (location.Protocol != TPublishProtocol::Sftp) OpenDataConnectionPromptly(curl, Curl_->Noop);
    const TOutcome listing = Perform(curl, &Progress_, 64u << 20);
    if (listing.Code != CURLE_OK) return false;

    TSlist commands;
    size_t start = 0;
    while (start < listing.Reply.size()) {
        size_t end = listing.Reply.find('\n', start);
        if (end == std::string::npos) end = listing.Reply.size();
        std::string entry = listing.Reply.substr(start, end - start);
        start = end + 1;
        if (!entry.empty() && entry.back() == '\r') entry.pop_back();
        if (!IsTemporaryOf(name, entry)) continue;
        // '*': one that is gone meanwhile does not stop the others.
        if (location.Protocol == TPublishProtocol::Sftp)
            commands.Add("*rm " + QuotedPath(PathOf(curl, folderUrl) + entry));
        else
            commands.Add("*DELE " + entry);
    }
    if (!commands.List) return true;
    SetCommon(curl, Curl_->Error, target, location.Protocol, false);
    curl_easy_setopt(curl, CURLOPT_URL, folderUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(
        curl, location.Protocol == TPublishProtocol::Sftp ? CURLOPT_QUOTE : CURLOPT_POSTQUOTE,
        commands.List);
    return Perform(curl, &Progress_).Code == CURLE_OK;
}

TPublishResult TRemotePublisher::RemoveOnce(const std::string& remoteUri) {
    TPublishTarget target = Target_;
    target.Uri = remoteUri;
    if (UsesSftpSession(target)) return SftpRemoveOnce(target);
    std::string error;
    const std::optional<TRemoteLocation> location = Locate(target, error);
    if (!location) return {false, error};
    CURL* curl = Curl_->Handle;
    const TPublishProtocol protocol = location->Protocol;
    const std::string url = WireUrl(protocol, location->Folder + location->Name);
    const std::string name = Decoded(curl, location->Name);
    if (HasControlCharacters(name)) return {false, "the remote file name is not usable"};
    SetCommon(curl, Curl_->Error, target, protocol, FreshConnection_);
    TSlist commands;
    switch (protocol) {
        case TPublishProtocol::Sftp:
            commands.Add("rm " + QuotedPath(PathOf(curl, url)));
            curl_easy_setopt(curl, CURLOPT_URL, WireUrl(protocol, location->Folder).c_str());
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
            curl_easy_setopt(curl, CURLOPT_QUOTE, commands.List);
            break;
        case TPublishProtocol::Ftp:
        case TPublishProtocol::Ftps:
            commands.Add("DELE " + name);
            curl_easy_setopt(curl, CURLOPT_URL, WireUrl(protocol, location->Folder).c_str());
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
            curl_easy_setopt(curl, CURLOPT_POSTQUOTE, commands.List);
            break;
        case TPublishProtocol::Http:
        case TPublishProtocol::S3:
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "DELETE");
            break;
    }
    const TOutcome outcome = Perform(curl, &Progress_);
    const std::string failure = Failure(outcome, Curl_->Error, target, protocol);
    if (!failure.empty()) {
        LastCode_ = outcome.Code;
        return {false, failure};
    }
    return {true, {}};
}
