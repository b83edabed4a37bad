#pragma once
// The contact sheets of the knob and the editors built around it: the knob (with its typed-entry
// popover), the fade envelope overlay, the custom preset name sheet and the compressor stage tiles.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

// Writes each of these sheets into `folder`; returns the file names written.
QStringList writeKnobSheets(const QString& folder);
// How many sheets writeKnobSheets writes when all goes well.
int knobSheetCount();

}  // namespace velmar::gallery
