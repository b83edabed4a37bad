// Listening notes of the open session: adding one at the playhead and playing a note's moment.
#include <algorithm>
#include <cmath>

#include "document/app_model.h"
#include "model/documents/listening_note.h"

namespace velmar::document {

bool SessionJob::canAddListeningNote() const {
    if (!inputURL_) return false;
    if (!(player_->duration() > 0.0)) return false;
    if (isAnalyzing_ || isSummingStems_ || isInitialProcessing_ || repairPreviewActive_) return false;
    if (player_->playingReference()) return false;
    return store_.listeningNotes().size() < model::ListeningNote::MAX_NOTES;
}

void SessionJob::addListeningNote() {
    if (!canAddListeningNote()) return;
    const double duration = player_->duration();
    const double progress = player_->progress();
    double seconds = progress * duration;
    if (!std::isfinite(seconds)) seconds = 0.0;
    seconds = std::max(std::min(seconds, duration), 0.0);
    model::ListeningNote note;
    note.id = model::Uuid::random();
    note.seconds = seconds;
    note.text = "Listen here";
    note.resolved = false;
    std::vector<model::ListeningNote> notes = store_.listeningNotes();
    notes.push_back(note);
    store_.setListeningNotes(model::ListeningNote::sanitized(notes));
    store_.setSelectedListeningNoteID(note.id);
}

void SessionJob::seekToListeningNote(const model::ListeningNote& note) {
    const double duration = player_->duration();
    if (!(duration > 0.0)) return;
    bool resume = false;
    if (player_->playingReference()) {
        resume = player_->isPlaying();
        player_->pause();
        player_->switchTo(true);
    }
    double fraction = note.seconds / duration;
    if (std::isnan(fraction)) fraction = 0.0;
    player_->seek(std::clamp(fraction, 0.0, 1.0));
    if (resume) player_->play();
    store_.setSelectedListeningNoteID(note.id);
}

}  // namespace velmar::document
