#pragma once
// The Guided playback bar (embedded in the listening card and pinned) and the Listening Notes
// window, in every appearance.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeGuidedListeningSheets(const QString& folder);
int guidedListeningSheetCount();

}  // namespace velmar::gallery
