#pragma once
// The Color tab's parts: the Analog Depth module (new session, set and bypassed), its activity
// meter idle and live, and the single-band saturation spectrum stopped and playing (a fixed recipe).
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeColorSheets(const QString& folder);
int colorSheetCount();

}  // namespace velmar::gallery
