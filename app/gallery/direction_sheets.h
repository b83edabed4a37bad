#pragma once
// The Direction tab's card, analysed, in a compact and a wide window; its two popovers; and the
// settings check panel in its states.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeDirectionSheets(const QString& folder);
int directionSheetCount();

}  // namespace velmar::gallery
