#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "GeneralSettings.h"

// A settings file in the INI form ("[Section]" lines, then "Key=Value" lines),
// kept as its lines so that a save changes only the keys written to it.
//
// - Section and key names are matched without regard to letter case. A
//   section written more than once counts as one: its keys are looked up in
//   every copy, the first occurrence of a key wins, and a write changes the
//   key where it stands (a new key goes to the first copy).
// - Names are taken without the blanks around them. A value is every
//   character after the first "=" up to the end of the line: blanks and
//   double quotes are part of it, since a date format or stamp text may start
//   with blanks and a quote may be meant literally; numbers with blanks
//   around them are therefore invalid and read as the default.
// - A value is read up to kMaxValueLength characters (UTF-8 code points).
// - Comments (";" or "#"), blank lines, other lines, keys and sections that
//   nobody asks for are written back as they were; so are each line's ending
//   (LF or CR LF: a file edited with several tools has both) and a UTF-8
//   byte order mark. A new line takes the ending of the file's first line.
// - Writing a key that exists replaces its line in place; a new key goes
//   after the last key of its section, a new section at the end of the file.
class TIniFile {
  public:
    static constexpr size_t kMaxValueLength = 2047;

    enum class TReadStatus { Read, NoFile, Unreadable };

    // Replaces the contents with the file at `path`. A missing file leaves
    // the contents empty (NoFile); so does one that cannot be read
    // (Unreadable, with the reason in `error`).
    TReadStatus Read(const std::string& path, std::string* error = nullptr);
    // Replaces the contents with `text`.
    void Parse(std::string_view text);
    // The whole file as it would be saved.
    std::string Text() const;
    // Writes the whole file through a temporary file renamed over `path`,
    // synced to disk. Throws std::system_error naming the file and the
    // reason; on failure the old file is left as it was.
    void Save(const std::string& path) const;
    // The same, telling a failure by false with the reason in `error`.
    bool Save(const std::string& path, std::string* error) const;

    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           const std::string& defaultValue) const;
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    TColour ReadColour(std::string_view section, std::string_view key, TColour defaultValue) const;
    // The section's "Key=Value" lines in file order (names trimmed, values
    // as Value gives them); empty when there is no such section.
    std::vector<std::pair<std::string, std::string>> ReadSection(std::string_view section) const;

    // A line break in `value` is written as a blank, so that a value can
    // never add lines of its own to the file; a CR that ends the value is
    // kept (its line then ends in CR LF, so that reading it gives it back).
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, long long value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    void WriteColour(std::string_view section, std::string_view key, TColour value);
    // Removes the key's line; false when there is no such key.
    bool DeleteKey(std::string_view section, std::string_view key);

  private:
    std::optional<size_t> FindSection(std::string_view section) const;
    size_t SectionEnd(size_t header) const;
    std::optional<size_t> FindKey(std::string_view section, std::string_view key) const;

    struct TFileLine {
        std::string Text;    // without its line ending
        bool CrLf = false;   // ends with CR LF rather than LF
    };
    std::vector<TFileLine> Lines_;
    bool CrLf_ = false;  // the first line ends with CR LF: new lines do too
    bool ByteOrderMark_ = false;
};
