#pragma once
// The export windows' pages: the codec preview in each of its states (empty, running, results,
// stale, error), the other export windows and the delivery review page, in every appearance.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeExportSheets(const QString& folder);
int exportSheetCount();

}  // namespace velmar::gallery
