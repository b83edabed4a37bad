#pragma once
// Contact sheets of the live meters: the loudness meter in its three layouts (nothing playing,
// measuring, over the ceiling with a held peak), its bars on their own, and the spectrum analyzer
// (before and after the tonal EQ, both, no signal).
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeMeterSheets(const QString& folder);
int meterSheetCount();

}  // namespace velmar::gallery
