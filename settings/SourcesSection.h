#pragma once

#include <string>
#include <vector>

#include "VideoSource.h"

// The settings file's section "Sources": one "Name=URI" line per source,
// listed after the system's devices in file order.

// The sources of the file; none when it is missing or cannot be read.
std::vector<TSourceDefinition> ReadSourcesSection(const std::string& path);

// Why `source` cannot be stored (empty when it can): a name that a line of
// the file could not hold or that another source (`others`, compared
// without regard to case, `previousName` excepted) already has, or a URI
// that is not one of the source forms.
std::string SourceEntryError(const TSourceDefinition& source,
                             const std::vector<TSourceDefinition>& others,
                             const std::string& previousName);

// Writes `source`, replacing the one called `previousName` (empty: a new
// source at the end). Everything else in the file stays as it was; the file
// is replaced as a whole. False with the reason in `error` on failure, and
// the file as it was. While `path` does not exist yet, the file it starts
// from is `startFrom` (where an installed copy read its settings).
bool StoreSource(const std::string& path, const std::string& previousName,
                 const TSourceDefinition& source, std::string* error,
                 const std::string& startFrom = {});
// Removes the source called `name`.
bool RemoveSource(const std::string& path, const std::string& name, std::string* error,
                  const std::string& startFrom = {});
