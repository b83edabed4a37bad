#pragma once
// The listening-note markers bound to the application model: the notes from the settings, the
// song length and reference playback from the live engine; a click plays the note's moment and
// opens or raises the notes window (when a tool-window store is given). Main thread only.
#include <QPointer>

#include "ui/main/listening_note_markers.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::tools {
class ToolWindowStore;
}

namespace velmar::ui::main {

class AppModelListeningNoteMarkers final : public ListeningNoteMarkersModel {
    Q_OBJECT
public:
    // The model and the store (may be null) must outlive the binding.
    AppModelListeningNoteMarkers(document::AppModel& model, tools::ToolWindowStore* toolWindows,
                                 QObject* parent = nullptr);

    std::vector<model::ListeningNote> notes() const override;
    double duration() const override;
    bool referencePlaying() const override;
    void activate(const model::ListeningNote& note) override;

private:
    document::AppModel& model_;
    QPointer<tools::ToolWindowStore> toolWindows_;
};

}  // namespace velmar::ui::main
