#pragma once
// The Guided workspace's card before and after the first analysis (and with a choice just made,
// its feedback line offering the undo), the finish bar at each step, and the card's fine tune and
// processing details, in every appearance.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeGuidedSheets(const QString& folder);
int guidedSheetCount();

}  // namespace velmar::gallery
