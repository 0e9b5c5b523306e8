#pragma once

#include <string>
#include <system_error>

// The file that writing `path` really changes: symbolic links in the last
// component are followed (relative ones from the link's folder), so that a
// link the user set up stays and its target gets the new contents. A name
// that does not exist yet is its own target. Fails with ELOOP after 40 links
// and with the system's error when a link cannot be read.
std::string FinalTarget(const std::string& path, std::error_code& error);

std::string FolderPart(const std::string& path);
std::string NamePart(const std::string& path);
