#pragma once

#include <string>
#include <thread>

#include "ProcessUntil.h"
#include "RunTool.h"

// curl on a thread of its own, while the window's events go on.
inline std::string FetchWhileRunning(const std::string& arguments) {
    std::string output;
    bool done = false;
    std::thread curl([&] {
        output = RunTool("curl -s --max-time 10 " + arguments).Output;
        done = true;
    });
    ProcessUntil([&] { return done; }, 15000);
    curl.join();
    return output;
}
