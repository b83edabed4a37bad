#pragma once
// The repair history list, the repair operation editor and the FIND & REPAIR workbench.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeRepairHistorySheets(const QString& folder);
int repairHistorySheetCount();

}  // namespace velmar::gallery
