#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QString>

// Total size in bytes of every regular file under the folder, at every depth.
// Symbolic links are not followed (a link loop ends), and entries that cannot
// be read add nothing. `cancelled` is asked between entries; when it returns
// true the walk stops early and the partial total is returned.
int64_t FolderSize(const std::string& folder, const std::function<bool()>& cancelled = {});

// "Folder size: 1,234,567 bytes." with the user's thousands separator.
QString FolderSizeText(int64_t bytes);

// The line while no size is known.
inline QString FolderSizeLabelEmpty() { return QStringLiteral("Folder size: "); }
