#pragma once
// The Headphone Monitoring window's three pages, the headphone pill's states and the profile
// picker, in every appearance.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeHeadphoneSheets(const QString& folder);
int headphoneSheetCount();

}  // namespace velmar::gallery
