#pragma once
// The repair tools panel, its tool card and the card shown while another source is heard.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeRepairSheets(const QString& folder);
int repairSheetCount();

}  // namespace velmar::gallery
