#pragma once
// The stem repair views that the stem editor's Repair tab places: the tool grid over a draft with
// two tools engaged, the history editor on an applied De-Noise pass, and the workbench with its
// spectrum, a selected patch and two candidates.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeStemRepairSheets(const QString& folder);
int stemRepairSheetCount();

}  // namespace velmar::gallery
