#include "ui/main/listening_note_markers_binding.h"

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "ui/tools/tool_window_store.h"

namespace velmar::ui::main {

AppModelListeningNoteMarkers::AppModelListeningNoteMarkers(document::AppModel& model,
                                                           tools::ToolWindowStore* toolWindows, QObject* parent)
    : ListeningNoteMarkersModel(parent), model_(model), toolWindows_(toolWindows) {
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        if (prop == settings::Prop::listeningNotes) Q_EMIT changed();
    });
    playback::RealtimeEngine& engine = model_.realtimePlayer();
    connect(&engine, &playback::RealtimeEngine::durationChanged, this, [this] { Q_EMIT changed(); });
    connect(&engine, &playback::RealtimeEngine::playingReferenceChanged, this, [this] { Q_EMIT changed(); });
}

std::vector<model::ListeningNote> AppModelListeningNoteMarkers::notes() const {
    return model_.settings().listeningNotes();
}
double AppModelListeningNoteMarkers::duration() const { return model_.realtimePlayer().duration(); }
bool AppModelListeningNoteMarkers::referencePlaying() const { return model_.realtimePlayer().playingReference(); }

void AppModelListeningNoteMarkers::activate(const model::ListeningNote& note) {
    model_.seekToListeningNote(note);
    if (toolWindows_) toolWindows_->show(tools::ToolWindow::notes);
}

}  // namespace velmar::ui::main
