#pragma once
// Contact sheets of the Tone section's EQ plot: the factory curve, a shaped EQ with a selected
// node and per-band scope badges, the 24 dB range, the Dynamic EQ cutting live (glow) under its
// ghost, the live analyzer behind the curve with its legend, and a width drag in progress.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeToneSheets(const QString& folder);
int toneSheetCount();

}  // namespace velmar::gallery
