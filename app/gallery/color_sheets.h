#pragma once
// The Color tab's parts: the Analog Depth module (new session, set and bypassed), its activity
// meter idle and live, the single-band saturation spectrum stopped and playing (a fixed recipe), and
// the Harmonics and depth card in Single Band and Multiband with the band map's backdrop playing.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeColorSheets(const QString& folder);
int colorSheetCount();

}  // namespace velmar::gallery
