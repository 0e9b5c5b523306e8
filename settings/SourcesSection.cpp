/*
 * Keeps named video sources in the Sources section of an INI settings file. Reading returns each
 * source with a non-blank URI, trimmed, in section order. SourceEntryError checks a candidate
 * before it is stored. StoreSource and RemoveSource each read the whole file through
 * ReadForChange, change one key, then save the file again. While path is missing, they start from
 * startFrom.
 */
#include "SourcesSection.h"

#include <algorithm>
#include <cctype>

#include "AsciiText.h"
#include "IniFile.h"
#include "SourceUri.h"

namespace {

constexpr const char* kSourcesSection = "Sources";

// Compares byte by byte without regard to case, so Porch and PORCH match; the lengths must agree
// first.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Reads the file for a change; a file that exists but cannot be read is
// never overwritten, so that nothing it holds is lost.
bool ReadForChange(const std::string& path, const std::string& startFrom, TIniFile& ini,
                   std::string* error) {
    std::string readError;
    TIniFile::TReadStatus status = ini.Read(path, &readError);
    // Only a missing path falls back to startFrom. If neither file exists, the change starts from
    // an empty file.
    if (status == TIniFile::TReadStatus::NoFile && !startFrom.empty() && startFrom != path)
        status = ini.Read(startFrom, &readError);
    // Only Unreadable stops the change, with the message from whichever read ran last.
    if (status != TIniFile::TReadStatus::Unreadable) return true;
    if (error) *error = readError;
    return false;
}

}  // namespace

std::vector<TSourceDefinition> ReadSourcesSection(const std::string& path) {
    TIniFile ini;
    ini.Read(path);
    std::vector<TSourceDefinition> sources;
    for (const auto& [name, uri] : ini.ReadSection(kSourcesSection)) {
        const std::string_view trimmedUri = TrimBlanks(uri);
        // Names are kept as written; an entry whose URI is only blanks is dropped.
        if (!trimmedUri.empty()) sources.push_back({name, std::string(trimmedUri)});
    }
    return sources;
}

std::string SourceEntryError(const TSourceDefinition& source,
                             const std::vector<TSourceDefinition>& others,
                             const std::string& previousName) {
    const std::string& name = source.Name;
    if (TrimBlanks(name).empty()) return "Give the camera a name.";
    if (TrimBlanks(name).size() != name.size())
        return "The name cannot start or end with a blank.";
    const bool breaksTheLine =
        std::any_of(name.begin(), name.end(),
                    [](char c) { return c == '=' || std::iscntrl(static_cast<unsigned char>(c)); });
    // The name is not empty here, because an empty name already failed the first check.
    if (breaksTheLine || name.front() == '[' || name.front() == ';' || name.front() == '#')
        return "The name cannot hold \"=\" or start with \"[\", \";\" or \"#\".";
    // previousName exempts the entry being edited, so renaming Porch to porch is not a clash.
    for (const TSourceDefinition& other : others)
        if (SameName(other.Name, name) && !SameName(other.Name, previousName))
            return "There is already a source called \"" + other.Name + "\".";
    if (!ParseSourceUri(source.Uri))
        return "The address must start with rtsp://, http://, https://, file:// or testsrc:.";
    return {};
}

bool StoreSource(const std::string& path, const std::string& previousName,
                 const TSourceDefinition& source, std::string* error,
                 const std::string& startFrom) {
    TIniFile ini;
    if (!ReadForChange(path, startFrom, ini, error)) return false;
    // The old key is removed only when the name really changes, ignoring case.
    if (!previousName.empty() && !SameName(previousName, source.Name))
        ini.DeleteKey(kSourcesSection, previousName);
    ini.WriteString(kSourcesSection, source.Name, source.Uri);
    return ini.Save(path, error);
}

bool RemoveSource(const std::string& path, const std::string& name, std::string* error,
                  const std::string& startFrom) {
    TIniFile ini;
    if (!ReadForChange(path, startFrom, ini, error)) return false;
    ini.DeleteKey(kSourcesSection, name);
    return ini.Save(path, error);
}
