#pragma once
// The Character tab's parts: the Cleanup and detail card on each kind of module, the Fixed Cuts
// panel before a scan, with proposals and applied cuts, and with everything applied, and the two
// frequency strips (the cuts strip and the Smoothness activity strip with its live plot).
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeCharacterSheets(const QString& folder);
int characterSheetCount();

}  // namespace velmar::gallery
