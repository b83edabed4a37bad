#pragma once
// The interface kit's contact sheets: surfaces, panel headers, disclosure rows, chips and buttons,
// pills and the info dot, tooltip bubbles, and the glyphs.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

// Writes every kit sheet into `folder`; returns the file names written (empty entries never).
QStringList writeKitSheets(const QString& folder);
// How many sheets writeKitSheets writes when all goes well.
int kitSheetCount();

}  // namespace velmar::gallery
