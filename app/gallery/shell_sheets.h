#pragma once
// The main window as the Velmar program shows it at launch: its menu bar and the placeholder,
// before and after a song is loaded, the content of every tool window, the meters window, and the
// application icon, in every appearance.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeShellSheets(const QString& folder);
int shellSheetCount();

}  // namespace velmar::gallery
