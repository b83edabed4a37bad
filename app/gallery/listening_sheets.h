#pragma once
// Contact sheets of the listening controls: the transport row (full playhead, compact readout,
// disabled without a song), the input readout (verdicts, disabled), the output device picker
// (system default, a long chosen name, disabled) and the source comparison row (wide, heard
// mastered with versions, wrapped narrow, disabled).
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeListeningSheets(const QString& folder);
int listeningSheetCount();

}  // namespace velmar::gallery
