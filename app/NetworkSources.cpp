/*
 * Keeps passwords out of the settings file's source lines. Store splits the credentials out of the
 * URI, writes the line with only the user name, and keeps the password in the secret store under
 * SecretKey(name). Entry and ForOpening reverse this by reading the password back. A password
 * already written in a URI in the file is used as it is and never looked up.
 */
#include "NetworkSources.h"

#include "SourceUri.h"
#include "SourcesSection.h"

TNetworkSources::TNetworkSources(std::string settingsPath, ISecretStore& secrets,
                                 std::string startFrom)
    : SettingsPath_(std::move(settingsPath)), Secrets_(secrets), StartFrom_(std::move(startFrom)) {}

TSourceEntry TNetworkSources::Entry(const TSourceDefinition& stored) {
    const TUriCredentials parts = SplitUriCredentials(stored.Uri);
    TSourceEntry entry{stored.Name, parts.Uri, parts.User, parts.Password};
    // The secret store is asked only when the URI held no password; a failed or missing lookup
    // gives an empty password, and the error is dropped.
    if (entry.Password.empty()) {
        std::string error;
        entry.Password = Secrets_.Read(SecretKey(stored.Name), &error).value_or("");
    }
    return entry;
}

TSourceDefinition TNetworkSources::ForOpening(const TSourceEntry& entry) {
    return {entry.Name, JoinUriCredentials(entry.Uri, entry.User, entry.Password)};
}

std::string TNetworkSources::Store(const std::string& previousName, const TSourceEntry& entry,
                                   const std::vector<TSourceDefinition>& others) {
    // The file gets the user name only; a password typed into the URI moves
    // to the secret store too.
    TUriCredentials typed = SplitUriCredentials(entry.Uri);
    const std::string user = entry.User.empty() ? typed.User : entry.User;
    const std::string password = entry.Password.empty() ? typed.Password : entry.Password;
    const TSourceDefinition line{entry.Name, JoinUriCredentials(typed.Uri, user, "")};
    // The line is checked against the other sources before the secret store or the file is
    // touched.
    std::string error = SourceEntryError(line, others, previousName);
    if (!error.empty()) return error;
    if (!password.empty()) {
        if (!Secrets_.Write(SecretKey(entry.Name), password, &error))
            return "The password cannot be kept: " + error;
    } else {
        // With no password, any secret under this name is removed, so Entry cannot return an
        // outdated one.
        Secrets_.Remove(SecretKey(entry.Name), &error);
    }
    if (!StoreSource(SettingsPath_, previousName, line, &error, StartFrom_)) return error;
    // On a rename, the old name's secret is removed only after the file has been written; an error
    // from that removal is not reported.
    if (!previousName.empty() && previousName != entry.Name)
        Secrets_.Remove(SecretKey(previousName), &error);
    return {};
}

std::string TNetworkSources::Remove(const std::string& name) {
    std::string error;
    if (!RemoveSource(SettingsPath_, name, &error, StartFrom_)) return error;
    // The file change has already succeeded, so an error from removing the secret is not reported.
    Secrets_.Remove(SecretKey(name), &error);
    return {};
}

std::vector<TSourceDefinition> TNetworkSources::ForOpening(
    const std::vector<TSourceDefinition>& stored) {
    std::vector<TSourceDefinition> result;
    for (const TSourceDefinition& source : stored) {
        const TUriCredentials parts = SplitUriCredentials(source.Uri);
        // A source with no user name, or with a password already in its URI, is passed on
        // unchanged; so is one whose secret cannot be read.
        if (parts.User.empty() || !parts.Password.empty()) {
            result.push_back(source);
            continue;
        }
        std::string error;
        const auto password = Secrets_.Read(SecretKey(source.Name), &error);
        result.push_back(password ? TSourceDefinition{source.Name, JoinUriCredentials(
                                                                       parts.Uri, parts.User, *password)}
                                  : source);
    }
    return result;
}

bool NeedsStoredPassword(const std::vector<TSourceDefinition>& sources) {
    for (const TSourceDefinition& source : sources) {
        const TUriCredentials parts = SplitUriCredentials(source.Uri);
        // This is the same test ForOpening uses to decide that a source's password must be read
        // from the secret store.
        if (!parts.User.empty() && parts.Password.empty()) return true;
    }
    return false;
}
