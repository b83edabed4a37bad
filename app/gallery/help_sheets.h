#pragma once
// The guide's seven pages, in every appearance.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeHelpSheets(const QString& folder);
int helpSheetCount();

}  // namespace velmar::gallery
