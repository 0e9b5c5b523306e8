#pragma once

#include <string>

// The page at "/": each camera's live stream with its name, state, last
// snapshot time and light level, filled in from status.json every second.
// Usable on a phone; never reloads itself.
std::string WebPageHtml(int firstCamera, int lastCamera);
