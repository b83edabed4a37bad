#pragma once
// The one text of a playback time: whole minutes (no hour field) and two-digit seconds, "%d:%02d",
// rounded down to the second; a value that is not a finite number in the signed 64-bit range, or
// is negative, reads "0:00".
#include <QString>

namespace velmar::ui::kit {

QString minutesSecondsText(double seconds);

}  // namespace velmar::ui::kit
