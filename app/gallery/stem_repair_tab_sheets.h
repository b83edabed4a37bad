#pragma once
// A stem's Repair tab with three applied passes (newest first, the middle one bypassed), and the
// newest pass's editor sheet open over the tab. The tab with nothing set is in stem_tab_sheets.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeStemRepairTabSheets(const QString& folder);
int stemRepairTabSheetCount();

}  // namespace velmar::gallery
