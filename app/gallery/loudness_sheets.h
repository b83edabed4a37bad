#pragma once
// The Loudness tab: its two cards side by side with a measured master and the delivery check
// open, and stacked in a compact window before any master; and its console's cards on their own
// (limiter pushed with the lock off, a release check with an issue, the output meter in its
// three bands).
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeLoudnessSheets(const QString& folder);
int loudnessSheetCount();

}  // namespace velmar::gallery
