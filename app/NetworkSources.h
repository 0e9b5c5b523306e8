#pragma once

#include <string>
#include <vector>

#include "SecretStore.h"
#include "VideoSource.h"

// A source as the "Network camera..." dialog edits it: the password apart
// from the URI, since it never goes into the settings file.
struct TSourceEntry {
    std::string Name;
    std::string Uri;  // without user name and password
    std::string User;
    std::string Password;
};

// The settings file's sources with their passwords: a password lives in the
// secret store under "source/<name>"; the file keeps the user name in the
// URI ("rtsp://admin@camera/live"). A password typed into a URI in the file
// by hand keeps working as it is.
class TNetworkSources {
  public:
    // `startFrom`: the settings file read at start, where it is not `settingsPath`.
    TNetworkSources(std::string settingsPath, ISecretStore& secrets, std::string startFrom = {});

    static std::string SecretKey(const std::string& name) { return "source/" + name; }

    // The stored source as the dialog shows it, with its password.
    TSourceEntry Entry(const TSourceDefinition& stored);
    // Stores `entry` in place of `previousName` (empty: a new one): the
    // [Sources] line and the password. Returns the reason when it fails.
    std::string Store(const std::string& previousName, const TSourceEntry& entry,
                      const std::vector<TSourceDefinition>& others);
    std::string Remove(const std::string& name);
    // The sources as the pipelines open them: passwords back in their URIs.
    std::vector<TSourceDefinition> ForOpening(const std::vector<TSourceDefinition>& stored);
    // A source made of a dialog's fields, for a test run.
    static TSourceDefinition ForOpening(const TSourceEntry& entry);

  private:
    std::string SettingsPath_;
    ISecretStore& Secrets_;
    std::string StartFrom_;
};

// True when a source names a user without a password: its password is in
// the secret store.
bool NeedsStoredPassword(const std::vector<TSourceDefinition>& sources);
