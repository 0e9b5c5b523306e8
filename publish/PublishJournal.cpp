#include "PublishJournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "AtomicFile.h"
#include "UriMask.h"

namespace {
// More publishers of one destination than anyone runs at once.
constexpr int kSlots = 64;
constexpr const char* kHeader =
    "# Fotello: archive copies still to publish (remote URI, tab, local file)";

std::string SlotPath(const std::string& folder, const std::string& key, int slot,
                     const char* ending) {
    return folder + "/publish-" + key + "-" + std::to_string(slot) + ending;
}

// Locks the slot's lock file without waiting; the open descriptor, or -1
// when another publisher holds it (or it cannot be opened).
int LockSlot(const std::string& lockPath) {
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Fields are kept on one line each: '%', tab and line ends are escaped.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            static const char* hex = "0123456789ABCDEF";
            out += '%';
            out += hex[(static_cast<unsigned char>(c) >> 4) & 15];
            out += hex[static_cast<unsigned char>(c) & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string Unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The copies of one list; a damaged line (a cut-off write, an edit) is skipped.
std::vector<TQueuedCopy> ReadList(const std::string& path) {
    std::vector<TQueuedCopy> copies;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || tab + 1 == line.size()) continue;
        copies.push_back({Unescaped(line.substr(tab + 1)), Unescaped(line.substr(0, tab))});
    }
    return copies;
}

void AddNew(std::vector<TQueuedCopy>& into, const std::vector<TQueuedCopy>& copies) {
    for (const TQueuedCopy& copy : copies)
        if (std::find(into.begin(), into.end(), copy) == into.end()) into.push_back(copy);
}
}  // namespace

std::unique_ptr<TPublishJournal> TPublishJournal::Open(const std::string& folder,
                                                       const std::string& key, std::string* error) {
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made || !std::filesystem::is_directory(folder)) {
        *error = "cannot keep the publish queue in \"" + folder +
                 "\": " + (made ? made.message() : std::string("not a folder"));
        return nullptr;
    }
    chmod(folder.c_str(), 0700);  // file names and paths of the user's pictures
    int own = -1;
    int slot = 0;
    for (; slot < kSlots && own < 0; ++slot) own = LockSlot(SlotPath(folder, key, slot, ".lock"));
    if (own < 0) {
        *error = "cannot keep the publish queue in \"" + folder + "\": no slot free or writable";
        return nullptr;
    }
    --slot;
    std::unique_ptr<TPublishJournal> journal(
        new TPublishJournal(SlotPath(folder, key, slot, ".queue"), own));

    // This slot's own list is a predecessor's; others count when nobody holds them.
    AddNew(journal->Adopted_, ReadList(journal->Path_));
    std::vector<std::pair<std::string, int>> taken;
    for (int other = 0; other < kSlots; ++other) {
        const std::string list = SlotPath(folder, key, other, ".queue");
        if (other == slot || !std::filesystem::exists(list)) continue;
        const int fd = LockSlot(SlotPath(folder, key, other, ".lock"));
        if (fd < 0) continue;  // its publisher runs
        AddNew(journal->Adopted_, ReadList(list));
        taken.emplace_back(list, fd);
    }
    // The taken lists go only once this one holds their copies.
    const std::string written = journal->Write(journal->Adopted_);
    for (const auto& [list, fd] : taken) {
        if (written.empty()) std::filesystem::remove(list, made);
        close(fd);
    }
    if (!written.empty()) *error = written;
    return journal;
}

TPublishJournal::~TPublishJournal() {
    close(LockFd_);
}

std::string TPublishJournal::Write(const std::vector<TQueuedCopy>& copies) {
    // A destination that holds a password is refused before any upload; its
    // copies cannot go, and the password must not land on disk.
    std::vector<TQueuedCopy> kept;
    for (const TQueuedCopy& copy : copies)
        if (MaskUriPassword(copy.RemoteUri) == copy.RemoteUri) kept.push_back(copy);
    if (kept.empty()) {
        std::error_code error;
        std::filesystem::remove(Path_, error);
        return error ? "cannot update the publish queue \"" + Path_ + "\": " + error.message() : "";
    }
    std::string text = std::string(kHeader) + "\n";
    for (const TQueuedCopy& copy : kept)
        text += Escaped(copy.RemoteUri) + "\t" + Escaped(copy.LocalPath) + "\n";
    try {
        ReplaceFileAtomically(Path_, text.data(), text.size());
    } catch (const std::system_error& failure) {
        return failure.what();
    }
    return {};
}

std::string PublishStateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // The base directory rules: only an absolute path counts.
    if (state && state[0] == '/') return std::string(state) + "/fotello";
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] ? home : ".") + "/.local/state/fotello";
}

std::string PublishJournalKey(const std::string& archiveFolderUri, const std::string& user) {
    // FNV-1a: stable between builds and machines, unlike std::hash.
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : MaskUriPassword(archiveFolderUri) + "\n" + user) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}
