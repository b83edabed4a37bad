#pragma once
// The Headphone Monitoring window's three pages and the headphone pill's states, in every
// appearance.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeHeadphoneSheets(const QString& folder);
int headphoneSheetCount();

}  // namespace velmar::gallery
