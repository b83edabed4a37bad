#pragma once
// The Direction tab's card, analysed, in a compact and a wide window; and its two popovers.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeDirectionSheets(const QString& folder);
int directionSheetCount();

}  // namespace velmar::gallery
