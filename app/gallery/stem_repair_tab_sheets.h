#pragma once
// A stem's Repair tab before any repair and with three applied passes (newest first, the middle one
// bypassed), and the newest pass's editor sheet open over the tab.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeStemRepairTabSheets(const QString& folder);
int stemRepairTabSheetCount();

}  // namespace velmar::gallery
