// The audition passages' editing: who may edit them, the editor's opening and closing, and the
// store of the saved passages.
#include <QString>

#include <algorithm>

#include "document/app_model.h"
#include "model/documents/listening_note.h"

namespace velmar::document {

bool SessionJob::canEditAuditionRegions() const {
    if (!inputURL_ || !(player_->duration() > 0.0)) return false;
    return !isWorking_ && !isAnalyzing_ && !isInitialProcessing_ && !store_.repairMode() && !repairPreviewActive_;
}

void SessionJob::beginAuditionEditing(std::optional<model::AuditionRegion> region) {
    if (!canEditAuditionRegions() || player_->playingReference()) return;
    if (!region && store_.auditionRegions().size() >= model::AuditionRegion::MAX_REGIONS) return;
    store_.setAuditionDraft(std::move(region));
    store_.setAuditionEditorActive(true);
}

void SessionJob::commitAuditionEditing() {
    const std::optional<model::AuditionRegion> draft = store_.auditionDraft();
    if (!draft || !canEditAuditionRegions()) return;
    saveAuditionRegion(*draft);
    store_.setAuditionEditorActive(false);
    store_.setAuditionDraft(std::nullopt);
}

void SessionJob::cancelAuditionEditing() {
    store_.setAuditionEditorActive(false);
    store_.setAuditionDraft(std::nullopt);
}

void SessionJob::saveAuditionRegion(const model::AuditionRegion& region) {
    model::AuditionRegion cleaned = region;
    cleaned.name = model::ListeningNote::cutText(QString::fromStdString(region.name).trimmed().toStdString(),
                                                 AUDITION_NAME_LIMIT);
    std::vector<model::AuditionRegion> regions = store_.auditionRegions();
    const auto same = std::find_if(regions.begin(), regions.end(),
                                   [&](const model::AuditionRegion& r) { return r.id == cleaned.id; });
    if (same != regions.end()) {
        *same = cleaned;
    } else {
        if (regions.size() >= model::AuditionRegion::MAX_REGIONS) return;
        regions.push_back(cleaned);
    }
    const double duration = player_->duration();
    store_.setAuditionRegions(
        model::AuditionRegion::sanitized(regions, duration > 0.0 ? std::optional<double>(duration) : std::nullopt));
}

}  // namespace velmar::document
