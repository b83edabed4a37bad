#pragma once
// The Stems tab's card: three stems with a sum report (tiles, band owners and two warnings), one
// soloed with a trimmed row and an open editor, and the recheck-analysis pill.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeStemsSheets(const QString& folder);
int stemsSheetCount();

}  // namespace velmar::gallery
