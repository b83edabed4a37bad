#pragma once
// The Guided workspace's card before and after the first analysis (and with a choice just made,
// its feedback line offering the undo), in every appearance.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeGuidedSheets(const QString& folder);
int guidedSheetCount();

}  // namespace velmar::gallery
