#pragma once
// The album plan: the model's members that plan the album queue from its cached analyses (the
// delivery loudness, warnings, anchor, per-song Smart requests, cohesion and genre profile). One
// part of the façade `AppModel` (document/app_model.h), which inherits it. Each member hands the
// queue's values and the user's Sound Context to the pure rules of album_plan.h, and the plan
// writes its results back through the queue's setters, so the album window hears every change.
// Main thread only.
#include <optional>
#include <string>
#include <vector>

#include "document/album/album_plan.h"
#include "document/core/model_core.h"

namespace velmar::document {

class AlbumJob : public virtual ModelCore {
public:
    // Replans the queue from its cached analyses and its plan settings, without the engine and
    // without writing a file: the anchor, every analysed song's loudness, request, warnings and
    // `ready` status, both spreads, the profile and whether the batch may start. With no analysed
    // song it only drops the planned requests and clears `preflightReady`.
    void rebuildAlbumPlan();
    // Sets the album's profile label and cohesion notes from these songs.
    void rebuildAlbumProfile(const std::vector<albumplan::AlbumAnalysedTrack>& tracks);

    // The pure rules of album_plan.h, with the user's Sound Context where they read genres.
    std::vector<std::string> albumWarnings(const model::Analysis& analysis, double proposedLUFS) const;
    std::optional<model::Uuid> representativeAlbumTrack(const std::vector<albumplan::AlbumAnalysedTrack>& tracks) const;
    bridge::MasterRenderRequest albumCohesionTarget(const std::vector<bridge::MasterRenderRequest>& requests,
                                                    const bridge::MasterRenderRequest& anchor,
                                                    bool manualAnchor) const;
    std::string medianAlbumEQJSON(const std::vector<std::string>& texts) const;
    std::string blendAlbumEQJSON(const std::string& base, const std::string& toward, double amount) const;
    double albumContextCompatibility(const model::Analysis* a, const model::Analysis* b) const;
    bridge::MasterRenderRequest makeAlbumSmartRequest(const AlbumAnalysisSnapshot& snapshot, const std::string& input,
                                                      const std::string& output, const std::string& targetID,
                                                      double targetLUFS) const;
    bridge::MasterRenderRequest blendAlbumRequest(const bridge::MasterRenderRequest& request,
                                                  const bridge::MasterRenderRequest& target, double cohesion) const;
};

}  // namespace velmar::document
