#include "document/album/album_job.h"

#include <filesystem>
#include <system_error>

#include "document/album/album_processor.h"

namespace velmar::document {

namespace {

// The system temporary folder, where the plan's placeholder outputs are named (never created).
std::string systemTemporaryFolder() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    return error ? std::string("/tmp") : folder.string();
}

}  // namespace

void AlbumJob::rebuildAlbumPlan() {
    AlbumProcessor& queue = album();
    albumplan::AlbumPlanSettings settings;
    settings.processing = queue.processing();
    settings.loudness = queue.loudness();
    settings.targetID = queue.targetID();
    settings.anchorTrackID = queue.anchorTrackID();
    settings.cohesion = queue.cohesion();
    albumplan::AlbumPlan plan =
        albumplan::rebuildAlbumPlan(queue.tracks(), queue.analysisCache(), settings, systemTemporaryFolder(),
                                    albumplan::standardAlbumContextReader(smartGenreGuidance()));
    if (!plan.analysed) {
        queue.setPreflightReady(false);
        queue.plannedRequests().clear();
        return;
    }
    queue.setResolvedAnchorTrackID(plan.resolvedAnchor);
    queue.plannedRequests() = std::move(plan.requests);
    queue.setSourceLoudnessSpread(plan.sourceSpread);
    queue.setPlannedLoudnessSpread(plan.plannedSpread);
    queue.setAlbumProfileLabel(plan.profile.label);
    queue.setCohesionNotes(plan.profile.notes);
    std::vector<AlbumTrack> tracks = queue.tracks();
    for (AlbumTrack& track : tracks) {
        const auto proposed = plan.proposedLUFS.find(track.id);
        if (proposed == plan.proposedLUFS.end()) continue;
        track.proposedLUFS = proposed->second;
        track.warnings = plan.warnings[track.id];
        track.status = AlbumTrack::Status::ready();
    }
    queue.setTracks(tracks);
    queue.setPreflightReady(plan.preflightReady);
}

void AlbumJob::rebuildAlbumProfile(const std::vector<albumplan::AlbumAnalysedTrack>& tracks) {
    const albumplan::AlbumProfile profile =
        albumplan::rebuildAlbumProfile(tracks, albumplan::standardAlbumContextReader(smartGenreGuidance()));
    album().setAlbumProfileLabel(profile.label);
    album().setCohesionNotes(profile.notes);
}

std::vector<std::string> AlbumJob::albumWarnings(const model::Analysis& analysis, double proposedLUFS) const {
    return albumplan::albumWarnings(analysis, proposedLUFS);
}

std::optional<model::Uuid> AlbumJob::representativeAlbumTrack(
    const std::vector<albumplan::AlbumAnalysedTrack>& tracks) const {
    return albumplan::representativeAlbumTrack(tracks);
}

bridge::MasterRenderRequest AlbumJob::albumCohesionTarget(const std::vector<bridge::MasterRenderRequest>& requests,
                                                          const bridge::MasterRenderRequest& anchor,
                                                          bool manualAnchor) const {
    return albumplan::albumCohesionTarget(requests, anchor, manualAnchor);
}

std::string AlbumJob::medianAlbumEQJSON(const std::vector<std::string>& texts) const {
    return albumplan::medianAlbumEQJSON(texts);
}

std::string AlbumJob::blendAlbumEQJSON(const std::string& base, const std::string& toward, double amount) const {
    return albumplan::blendAlbumEQJSON(base, toward, amount);
}

double AlbumJob::albumContextCompatibility(const model::Analysis* a, const model::Analysis* b) const {
    return albumplan::albumContextCompatibility(a, b, albumplan::standardAlbumContextReader(smartGenreGuidance()));
}

bridge::MasterRenderRequest AlbumJob::makeAlbumSmartRequest(const AlbumAnalysisSnapshot& snapshot,
                                                            const std::string& input, const std::string& output,
                                                            const std::string& targetID, double targetLUFS) const {
    return albumplan::makeAlbumSmartRequest(snapshot, input, output, targetID, targetLUFS);
}

bridge::MasterRenderRequest AlbumJob::blendAlbumRequest(const bridge::MasterRenderRequest& request,
                                                        const bridge::MasterRenderRequest& target,
                                                        double cohesion) const {
    return albumplan::blendAlbumRequest(request, target, cohesion);
}

}  // namespace velmar::document
