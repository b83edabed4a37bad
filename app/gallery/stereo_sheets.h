#pragma once
// The Stereo tab's card stopped and playing (its band scope fed a fixed recipe), and the small
// controls of the stereo and dynamics cards: the Mono Bass control in its states, the low-end
// focus scale and the Impact band meter.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeStereoSheets(const QString& folder);
int stereoSheetCount();

}  // namespace velmar::gallery
