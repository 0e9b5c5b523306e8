#pragma once

#include <map>
#include <optional>
#include <string>

// Secrets (camera and server passwords, keys) live in the desktop's secret
// store (KWallet or the Secret Service, through qtkeychain), never in the
// settings file. Keys are named by the caller ("source/Front door",
// "publish/camera1", ...).
class ISecretStore {
public:
    virtual ~ISecretStore() = default;
    // False where no secret store runs (no session bus, no wallet); callers
    // fall back to asking for the secret.
    virtual bool Available() = 0;
    // The secret stored under `key`; nullopt when none is stored or on an
    // error, which `error` then describes (empty when nothing is stored).
    virtual std::optional<std::string> Read(const std::string& key, std::string* error) = 0;
    virtual bool Write(const std::string& key, const std::string& secret, std::string* error) = 0;
    // Removing a key that holds nothing succeeds.
    virtual bool Remove(const std::string& key, std::string* error) = 0;
};

// The desktop's store, or the one a test set.
ISecretStore& SecretStore();
// nullptr makes SecretStore() the desktop's store again.
void SetSecretStoreForTesting(ISecretStore* store);

// Keeps secrets for this run only: the fallback where no store runs, and
// the store of tests.
class TMemorySecretStore final : public ISecretStore {
public:
    bool Available() override { return true; }
    std::optional<std::string> Read(const std::string& key, std::string* error) override;
    bool Write(const std::string& key, const std::string& secret, std::string* error) override;
    bool Remove(const std::string& key, std::string* error) override;

private:
    std::map<std::string, std::string> Secrets;
};

// The secrets of the window's groups live in SecretStore() where it runs,
// otherwise for this run only.
// The secret kept under `key`, "" when none is; a store that cannot be read
// gives "" and says why in `error`.
std::string ReadKeptSecret(const std::string& key, std::string* error);
// Keeps `secret` under `key`; an empty one removes the key. `lasting` tells
// whether it outlives this run, so the caller can say it must be entered again.
bool KeepSecret(const std::string& key, const std::string& secret, bool* lasting, std::string* error);
