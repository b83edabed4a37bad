#pragma once
// Showing a file or a folder in the desktop's file manager: the file manager is asked over the
// session bus (org.freedesktop.FileManager1.ShowItems), and when none answers the folder is
// opened instead (a file's own folder, or the folder itself). The one way every window reveals
// what it wrote: the export receipt's "Show in Files" and the album's "Reveal". Main thread only.
#include <string>

namespace velmar::ui {

void revealInFiles(const std::string& path);

// The folder opened when no file manager answers: `path` itself when it is a folder, else the
// folder that holds it.
std::string revealFallbackFolder(const std::string& path);

}  // namespace velmar::ui
