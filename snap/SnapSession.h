#pragma once

#include <atomic>
#include <ostream>
#include <string>

#include "SnapOptions.h"

// Exit codes of fotello-snap.
enum TSnapExit : int {
    kSnapOk = 0,
    kSnapWriteFailed = 1,
    kSnapBadUsage = 2,
    kSnapNoSettings = 3,
    kSnapNoSource = 4,
    kSnapNoFrame = 5,
    kSnapPublishFailed = 6,
    kSnapServeFailed = 7,  // the web server was asked for and could not start
};

// Takes the snapshots the options ask for. `stop` ends a repeating run after
// the current write. Needs a QCoreApplication (a live source runs timers).
int RunSnapshots(const TSnapOptions& options, const std::string& executablePath,
                 std::ostream& out, std::ostream& err, const std::atomic<bool>& stop);
