#pragma once

#include <string>

// An upload goes to "." + name + ".part" + TemporarySuffix() in the remote
// file's folder first: unique in this process and, very likely, among runs.
std::string TemporarySuffix();

// Whether `entry` is the name of an upload's temporary of the file `name`:
// "." + name + ".part" + digits + "-" + digits.
bool IsTemporaryOf(const std::string& name, const std::string& entry);
