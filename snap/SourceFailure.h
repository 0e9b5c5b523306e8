#pragma once

#include <functional>
#include <optional>
#include <string>

// Why a source delivers no frame, as far as it knows.
struct TSourceFailure {
    std::string Reason;
    bool Final = false;  // waiting longer cannot help
};

// Asks a source why its last grab failed; nothing when it does not know.
using TFailureFunction = std::function<std::optional<TSourceFailure>()>;
