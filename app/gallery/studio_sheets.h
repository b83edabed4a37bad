#pragma once
// The Studio workspace frame in the main window (navigator, tabs with their summaries, the
// workspace column), on Direction, with Tone switched off, and in Focus; the tab labels; and the
// Tone tab with the mix EQ and Spectrum Match, and the Stem EQ card before and after preparing.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeStudioSheets(const QString& folder);
int studioSheetCount();

}  // namespace velmar::gallery
