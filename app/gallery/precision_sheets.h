#pragma once
// Contact sheets of the precision panels: the Transient / Sustain panel (standard and compact
// width class, switched on and shaped) and the stereo detail panel.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writePrecisionSheets(const QString& folder);
int precisionSheetCount();

}  // namespace velmar::gallery
