#pragma once
// The interface kit's contact sheets: surfaces, panel headers, disclosure rows and the glyphs.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

// Writes every kit sheet into `folder`; returns the file names written (empty entries never).
QStringList writeKitSheets(const QString& folder);

}  // namespace velmar::gallery
