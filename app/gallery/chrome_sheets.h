#pragma once
// Contact sheets of the window chrome: the header (nothing loaded in Studio, a never-saved song,
// a saved stem session in Guided, unsaved changes while exporting) and the status bar (resting,
// working with the live master, the export check, an error), with the file badge and the detached
// tool notice; the waveform card (nothing loaded, compact, expanded, another source heard, the
// repair tool in its own window) and the listening consoles (Studio with a hot input, Studio with
// the waveform and details, the repair console).
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeChromeSheets(const QString& folder);
int chromeSheetCount();

}  // namespace velmar::gallery
