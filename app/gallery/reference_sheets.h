#pragma once
// The Reference & Versions window in its states and the summary strip that opens it.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeReferenceSheets(const QString& folder);
int referenceSheetCount();

}  // namespace velmar::gallery
