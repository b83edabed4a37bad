#pragma once
// Contact sheets of the pictures and the main window's fade block: the waveform view (no peaks
// yet, mono, stereo with a muted channel, a zoomed window in detail, half played, the lit
// playhead with its hover readout) and the fade controls.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeWaveformSheets(const QString& folder);
int waveformSheetCount();

}  // namespace velmar::gallery
