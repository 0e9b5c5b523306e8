#pragma once

#include <string>

// A file in a folder, however the folder is spelled: "/srv/cam", "/srv/cam/"
// and "/srv//cam//" all give "/srv/cam/name". Settings are written by hand,
// so a folder may come with or without its last separator. An empty folder
// is the current one (the name alone); the root gives "/name".
std::string PathInFolder(const std::string& folder, const std::string& name);
