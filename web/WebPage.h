#pragma once

#include <string>

// The page at "/": each camera's state, last snapshot time and light level
// (filled in from status.json every second) above its live stream, shown at
// its own size or the page's width if less. Usable on a phone; never reloads
// itself; says "connection lost" when the server stops answering and picks
// the streams up again when it is back.
std::string WebPageHtml(int firstCamera, int lastCamera);
