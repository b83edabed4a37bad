#pragma once
// Home, Quick Find, the introduction and the change history: the import question for a track, for
// stems and for a long name; the Home list before and after its summaries and with no match; the
// palette with every destination, a query and no match; the first and last introduction pages; the
// history at its start, after undos and while an export runs. In every appearance.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeHomeSheets(const QString& folder);
int homeSheetCount();

}  // namespace velmar::gallery
