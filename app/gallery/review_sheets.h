#pragma once
// The review workspace's pages and the Translation Check window's perspectives, in every
// appearance.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeReviewSheets(const QString& folder);
int reviewSheetCount();

}  // namespace velmar::gallery
