#pragma once
// The audio open panel as the Stems card asks for it: the shell shows its own and hands back the
// chosen files (a fake in tests).
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace velmar::ui::studio::stems {

// An open panel for audio files: its message, its accept button and whether several files may be
// chosen; the chosen files in panel order, empty when cancelled.
struct StemFilePanel {
    QString message;
    QString prompt;
    bool multiple = false;
};
using StemFilePicker = std::function<std::vector<std::string>(const StemFilePanel&)>;

}  // namespace velmar::ui::studio::stems
