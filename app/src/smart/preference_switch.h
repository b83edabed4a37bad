#pragma once
// On/off switches kept in the user's preferences.
#include <optional>

class QSettings;
class QString;

namespace velmar::smart {

// The Boolean stored under `key`: a stored Bool, or the text "true" or "false" exactly (an INI file
// keeps every value as text). Anything else, "0" and "1" included, reads as absent, so the caller's
// default applies.
std::optional<bool> storedSwitch(const QSettings& settings, const QString& key);

}  // namespace velmar::smart
