// The audition passages' editing: who may edit them, the editor's opening and closing, and the
// store of the saved passages.
#include <algorithm>

#include "document/app_model.h"
#include "playback/output/playback_coordinator.h"

namespace velmar::document {

bool SessionJob::canEditAuditionRegions() const {
    if (!inputURL_ || !(player_->duration() > 0.0)) return false;
    if (isWorking_ || store_.repairMode() || repairPreviewActive_ || isAnalyzing_ || isInitialProcessing_ ||
        isExporting_ || isRepairing_ || isSummingStems_) {
        return false;
    }
    // Another audition (a repair, codec or album preview, a review, a Smart comparison) holds
    // the output.
    const std::optional<playback::PlaybackCoordinator::Owner> owner = playback::PlaybackCoordinator::shared().owner();
    return !owner || *owner == playback::PlaybackCoordinator::Owner::transport;
}

std::optional<model::AuditionRegion> SessionJob::cleanedAuditionRegion(const model::AuditionRegion& region) const {
    const std::vector<model::AuditionRegion> cleaned = model::AuditionRegion::sanitized({region}, player_->duration());
    if (cleaned.empty()) return std::nullopt;
    return cleaned.front();
}

void SessionJob::audition(const model::AuditionRegion& region, bool loop) {
    if (!canEditAuditionRegions()) return;
    const std::optional<model::AuditionRegion> cleaned = cleanedAuditionRegion(region);
    if (!cleaned) return;
    const double duration = player_->duration();
    // Wholly outside the part of the song that plays.
    if (cleaned->end <= store_.trimStart() || cleaned->start >= duration - store_.trimEnd()) return;
    if (loop) {
        store_.setActiveAuditionRegionID(cleaned->id);
        player_->setAuditionRegion(*cleaned);
    } else {
        store_.setActiveAuditionRegionID(std::nullopt);
        player_->setAuditionRegion(std::nullopt);
    }
    player_->pause();
    // A passage is always heard in the song: the master when the reference was heard.
    player_->switchTo(player_->playingReference() ? true : player_->playingMastered());
    player_->seek(cleaned->start / duration);
    player_->play();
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
    if (!canEditAuditionRegions()) return;
    const std::optional<model::AuditionRegion> cleaned = cleanedAuditionRegion(region);
    if (!cleaned) return;
    std::vector<model::AuditionRegion> regions = store_.auditionRegions();
    const auto same = std::find_if(regions.begin(), regions.end(),
                                   [&](const model::AuditionRegion& r) { return r.id == cleaned->id; });
    if (same != regions.end()) {
        *same = *cleaned;
    } else {
        if (regions.size() >= model::AuditionRegion::MAX_REGIONS) return;
        regions.push_back(*cleaned);
    }
    store_.setAuditionRegions(regions);
    // A loop follows the edit of the passage it repeats.
    if (store_.activeAuditionRegionID() == cleaned->id) player_->setAuditionRegion(*cleaned);
}

}  // namespace velmar::document
