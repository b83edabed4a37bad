#pragma once
// The main window's root view: the import screen, the progress card over the window in each of
// its states, the main screen, and the detached Repair Workbench, in every appearance, at the
// window's minimum size.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeRootSheets(const QString& folder);
int rootSheetCount();

}  // namespace velmar::gallery
