#pragma once

#include <optional>
#include <string>

// Reads a secret (password, passphrase, key) from a file that only its owner
// may read or write: mode 0600 or stricter, owned by this user, a regular
// file. One trailing line break is not part of the secret. Nothing and
// `error` set otherwise; the error never holds the secret.
std::optional<std::string> ReadSecretFile(const std::string& path, std::string* error);
