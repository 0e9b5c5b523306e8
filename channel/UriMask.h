#pragma once

#include <string>

// The URI with the password of its user part (scheme://user:password@host)
// replaced by "****", for showing and logging; other text is returned as is.
// A password may hold '@', '#', '?' and even '/' unescaped: the user part
// then ends at the last '@' before the path, not at the first of those.
std::string MaskUriPassword(const std::string& uri);

// Whether the URI holds a password in its user part.
bool UriHoldsPassword(const std::string& uri);
