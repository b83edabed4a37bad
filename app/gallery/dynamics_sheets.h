#pragma once
// The Dynamics tab's card on each of its four sub-tabs (Low-End with the leveler at work and the
// low-band strip set, Transient/Sustain, Compression with both stages, Impact with shaped bands),
// and the bass gain-reduction meter and history plot on fixed readings.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeDynamicsSheets(const QString& folder);
int dynamicsSheetCount();

}  // namespace velmar::gallery
