#pragma once
// Writing the preferences file now and learning whether it was stored. QSettings keeps its first
// write error for the life of the object, so the shared preferences object cannot tell one
// failed write from a later good one; a short-lived second object on the same file writes the
// pending changes (they are shared within the process) and reports that write alone.
#include <optional>
#include <string>

class QSettings;

namespace velmar::model {

// Writes every pending change of `preferences` to its file. Nothing when it is stored; otherwise
// what went wrong in the user's words, without a full stop ("the disk is full"). The changes
// stay pending in memory, so the values read back as set and the next write tries again.
std::optional<std::string> storePreferences(QSettings& preferences);

}  // namespace velmar::model
