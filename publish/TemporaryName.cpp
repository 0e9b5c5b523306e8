/*
 * Makes and recognises suffixes for upload temporaries: a per-run random number and a per-process
 * atomic counter joined by a dash, plus a check for exactly that form.
 */
#include "TemporaryName.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <random>

std::string TemporarySuffix() {
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    // A seed of 1234567 gives "34567-0", then "34567-1".
    return std::to_string(seed % 100000) + "-" + std::to_string(counter++);
}

bool IsTemporaryOf(const std::string& name, const std::string& entry) {
    const std::string prefix = "." + name + ".part";
    if (!entry.starts_with(prefix)) return false;
    const std::string rest = entry.substr(prefix.size());
    const size_t dash = rest.find('-');
    const auto digits = [](const std::string& text) {
        return !text.empty() && std::all_of(text.begin(), text.end(),
                                            [](unsigned char c) { return std::isdigit(c); });
    };
    // For "a.jpg", ".a.jpg.part34567-0" passes, while ".a.jpg.part34567" fails because it has no
    // dash.
    return dash != std::string::npos && digits(rest.substr(0, dash)) &&
           digits(rest.substr(dash + 1));
}
