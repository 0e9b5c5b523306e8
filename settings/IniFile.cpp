/*
 * Keeps an INI file as its raw lines, with their endings and byte order mark, and classifies lines
 * afresh with Classify on every lookup, so Lines_ is the only state to keep in step. Read and
 * Parse fill Lines_; Text and Save write it back unchanged except for lines replaced, inserted or
 * removed by the Write functions and DeleteKey. FindKey walks each copy of a section from its
 * header to SectionEnd. Reads go through Value, which cuts the text with CutValue, and then parse
 * it into the requested type.
 */
#include "IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <limits>

#include "AsciiText.h"
#include "AtomicFile.h"
#include "ColourNames.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Name and Value are views into the classified line's text, so a TLine is valid only while that
// string is unchanged.
struct TLine {
    enum class TKind {
        Other,          // blank, comment, or a line that is neither of the rest
        Section,        // "[Name]"
        BrokenSection,  // "[Name" without "]": ends the section above, names none
        Key,            // "Name=Value"
    };
    TKind Kind = TKind::Other;
    std::string_view Name;
    std::string_view Value;
};

TLine Classify(std::string_view line) {
    const std::string_view trimmed = TrimBlanks(line);
    // Only a ";" or "#" as the first non-blank character makes a comment; a ";" later in a key
    // line belongs to its value.
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') return {};
    if (trimmed.front() == '[') {
        const size_t close = trimmed.find(']');
        if (close == std::string_view::npos) return {TLine::TKind::BrokenSection, {}, {}};
        // Text after "]" is ignored: "[ Main ] x" names the section "Main".
        return {TLine::TKind::Section, TrimBlanks(trimmed.substr(1, close - 1)), {}};
    }
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return {};
    const std::string_view name = TrimBlanks(line.substr(0, equals));
    if (name.empty()) return {};
    // The value comes from the untrimmed line: " key = v" gives the name "key" and the value " v".
    // A line starting with "=" has no name and counts as Other.
    return {TLine::TKind::Key, name, line.substr(equals + 1)};
}

bool StartsSection(const TLine& line) {
    return line.Kind == TLine::TKind::Section || line.Kind == TLine::TKind::BrokenSection;
}

// The first `kMaxValueLength` characters; a UTF-8 sequence is never split.
std::string CutValue(std::string_view value) {
    size_t characters = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        // A byte of the form 10xxxxxx continues a UTF-8 sequence, so counting only the other bytes
        // counts code points. Take 2047 ASCII characters followed by "é": the cut at byte 2047
        // drops both bytes of "é".
        const bool continuation = (static_cast<unsigned char>(value[i]) & 0xC0) == 0x80;
        if (!continuation && ++characters > TIniFile::kMaxValueLength) {
            return std::string(value.substr(0, i));
        }
    }
    return std::string(value);
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) about operator+ here.
std::string Joined(std::string_view a, std::string_view b, std::string_view c) {
    std::string text;
    text.reserve(a.size() + b.size() + c.size());
    text.append(a).append(b).append(c);
    return text;
}

std::string ErrorText(const std::string& path, int error) {
    return Joined(path, ": ", std::strerror(error));
}

}  // namespace

TIniFile::TReadStatus TIniFile::Read(const std::string& path, std::string* error) {
    // Emptied first, so every failure below leaves no contents.
    Parse({});
    const auto fail = [&](int code) {
        if (error) *error = ErrorText(path, code);
        return TReadStatus::Unreadable;
    };
    // Non-blocking, so that a named pipe in the file's place cannot hang us.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return TReadStatus::NoFile;
        return fail(errno);
    }
    struct stat info {};
    int statError = 0;
    if (::fstat(fd, &info) != 0) {
        statError = errno;
    } else if (!S_ISREG(info.st_mode)) {
        // A directory, FIFO or device is refused before reading; only a directory gets its own
        // error code.
        statError = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    }
    if (statError != 0) {
        ::close(fd);
        return fail(statError);
    }
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            // A read interrupted by a signal is retried. Any other error's errno is saved before
            // close, which may change it.
            if (errno == EINTR) continue;
            const int code = errno;
            ::close(fd);
            return fail(code);
        }
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    Parse(text);
    return TReadStatus::Read;
}

void TIniFile::Parse(std::string_view text) {
    Lines_.clear();
    CrLf_ = false;
    ByteOrderMark_ = text.starts_with(kByteOrderMark);
    if (ByteOrderMark_) text.remove_prefix(kByteOrderMark.size());
    const size_t firstBreak = text.find('\n');
    // Only the first line decides the ending that new lines get; each line also keeps its own.
    if (firstBreak != std::string_view::npos && firstBreak > 0 && text[firstBreak - 1] == '\r') {
        CrLf_ = true;
    }
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Only one CR is taken off: "v\r\r\n" stores the line "v\r" with CrLf set, which is how a
        // value's trailing CR survives.
        const bool crLf = line.ends_with('\r');
        if (crLf) line.remove_suffix(1);
        Lines_.push_back({std::string(line), crLf});
        // A last line without a break is kept and gets one on save: "a" and "a\n" both give the
        // line "a", and Text gives "a\n" for both.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
}

std::string TIniFile::Text() const {
    std::string text;
    if (ByteOrderMark_) text += kByteOrderMark;
    for (const TFileLine& line : Lines_) {
        text += line.Text;
        text += line.CrLf ? "\r\n" : "\n";
    }
    return text;
}

bool TIniFile::Save(const std::string& path, std::string* error) const {
    try {
        Save(path);
    } catch (const std::system_error& failure) {
        // Only std::system_error becomes false; any other exception passes through.
        if (error) *error = failure.what();
        return false;
    }
    return true;
}

void TIniFile::Save(const std::string& path) const {
    const std::string text = Text();
    ReplaceFileAtomically(path, text.data(), text.size(), /*syncToDisk=*/true);
}

std::optional<size_t> TIniFile::FindSection(std::string_view section) const {
    for (size_t i = 0; i < Lines_.size(); ++i) {
        const TLine line = Classify(Lines_[i].Text);
        // Returns only the first matching header and never a broken one; WriteString uses it to
        // put new keys into the first copy.
        if (line.Kind == TLine::TKind::Section && EqualIgnoringCase(line.Name, section)) return i;
    }
    return std::nullopt;
}

size_t TIniFile::SectionEnd(size_t header) const {
    size_t i = header + 1;
    while (i < Lines_.size() && !StartsSection(Classify(Lines_[i].Text))) ++i;
    return i;
}

std::optional<size_t> TIniFile::FindKey(std::string_view section, std::string_view key) const {
    // A section written twice (a file edited by hand) counts as one: its
    // copies are searched in file order.
    for (size_t header = 0; header < Lines_.size(); ++header) {
        const TLine head = Classify(Lines_[header].Text);
        if (head.Kind != TLine::TKind::Section || !EqualIgnoringCase(head.Name, section)) continue;
        const size_t end = SectionEnd(header);
        for (size_t i = header + 1; i < end; ++i) {
            const TLine line = Classify(Lines_[i].Text);
            if (line.Kind == TLine::TKind::Key && EqualIgnoringCase(line.Name, key)) return i;
        }
        // Resumes the outer loop at the next header (the loop adds one), skipping body lines,
        // which cannot be headers.
        header = end - 1;
    }
    return std::nullopt;
}

std::optional<std::string> TIniFile::Value(std::string_view section, std::string_view key) const {
    const std::optional<size_t> at = FindKey(section, key);
    if (!at) return std::nullopt;
    return CutValue(Classify(Lines_[*at].Text).Value);
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 const std::string& defaultValue) const {
    return Value(section, key).value_or(defaultValue);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
    const std::optional<std::string> text = Value(section, key);
    if (!text) return defaultValue;
    const std::optional<long long> value = ParseDecimal(*text);
    // A value with blanks, such as " 5", or one outside int's range, such as "3000000000", gives
    // the default.
    if (!value || *value < std::numeric_limits<int>::min() ||
        *value > std::numeric_limits<int>::max()) {
        return defaultValue;
    }
    return static_cast<int>(*value);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    const std::optional<std::string> text = Value(section, key);
    if (!text) return defaultValue;
    const std::optional<long long> value = ParseDecimal(*text);
    // Any nonzero integer reads as true, including "-1"; text such as "true" gives the default.
    return value ? *value != 0 : defaultValue;
}

TColour TIniFile::ReadColour(std::string_view section, std::string_view key,
                             TColour defaultValue) const {
    const std::optional<std::string> text = Value(section, key);
    if (!text) return defaultValue;
    return ColourFromText(*text).value_or(defaultValue);
}

std::vector<std::pair<std::string, std::string>> TIniFile::ReadSection(
    std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> keys;
    bool inSection = false;
    for (const TFileLine& text : Lines_) {
        const TLine line = Classify(text.Text);
        if (StartsSection(line))
            inSection = line.Kind == TLine::TKind::Section && EqualIgnoringCase(line.Name, section);
        else if (inSection && line.Kind == TLine::TKind::Key)
            keys.emplace_back(line.Name, CutValue(line.Value));
    }
    return keys;
}

bool TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    const std::optional<size_t> at = FindKey(section, key);
    if (!at) return false;
    // Only the first occurrence is removed; a same-named key in a later copy of the section is
    // then what Value finds.
    Lines_.erase(Lines_.begin() + static_cast<std::ptrdiff_t>(*at));
    return true;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    std::string safeValue(value);
    // A CR that ends the value is part of it, and the line's CR LF keeps it so.
    const bool endsInCr = safeValue.ends_with('\r');
    // The last character is left alone when it is a CR: "a\nb\r" becomes "a b\r".
    for (size_t i = 0; i + (endsInCr ? 1 : 0) < safeValue.size(); ++i) {
        if (safeValue[i] == '\r' || safeValue[i] == '\n') safeValue[i] = ' ';
    }
    if (const std::optional<size_t> at = FindKey(section, key)) {
        // The name keeps the spelling the file gave it, the line its ending.
        TFileLine& line = Lines_[*at];
        // The name view points into line.Text, so the new text is built in full before it replaces
        // it. Blanks around the name and "=" are not kept.
        line.Text = Joined(Classify(line.Text).Name, "=", safeValue);
        // A trailing CR needs the CR LF ending; otherwise Parse would take the CR as the line's
        // own ending and drop it.
        line.CrLf = line.CrLf || endsInCr;
        return;
    }
    const bool crLf = CrLf_ || endsInCr;
    const std::optional<size_t> header = FindSection(section);
    if (!header) {
        // A blank line goes between the last text and the new section, unless the file is empty or
        // already ends with a blank line.
        if (!Lines_.empty() && !TrimBlanks(Lines_.back().Text).empty())
            Lines_.push_back({std::string(), CrLf_});
        Lines_.push_back({Joined("[", section, "]"), CrLf_});
        Lines_.push_back({Joined(key, "=", safeValue), crLf});
        return;
    }
    // After the first copy's last key; in a section without keys, after its last
    // non-blank line, so that a blank line before the next section stays last.
    const size_t end = SectionEnd(*header);
    size_t insertAt = *header + 1;
    bool keySeen = false;
    for (size_t i = *header + 1; i < end; ++i) {
        const TLine line = Classify(Lines_[i].Text);
        if (line.Kind == TLine::TKind::Key) {
            insertAt = i + 1;
            keySeen = true;
        } else if (!keySeen && !TrimBlanks(Lines_[i].Text).empty()) {
            // Before any key, non-blank lines such as comments move the insertion point; after a
            // key, only later keys do. With "[A]", "; c", "", "[B]", the new key goes after "; c".
            insertAt = i + 1;
        }
    }
    Lines_.insert(Lines_.begin() + static_cast<std::ptrdiff_t>(insertAt),
                  TFileLine{Joined(key, "=", safeValue), crLf});
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, long long value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::WriteColour(std::string_view section, std::string_view key, TColour value) {
    // ColourToText's names and "$" hex are both forms that ColourFromText accepts, so ReadColour
    // returns the same value.
    WriteString(section, key, ColourToText(value));
}
