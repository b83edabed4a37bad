#pragma once
// A stem's Resonance tab (suppression off; active with a narrowed range, live cuts and listening;
// detection running with an unknown stored mode) and its Repair tab (nothing set; De-hum over a
// selected passage with the mains row; repaired with two passes, previewing).
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeStemTabSheets(const QString& folder);
int stemTabSheetCount();

}  // namespace velmar::gallery
