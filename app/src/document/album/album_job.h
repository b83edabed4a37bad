#pragma once
// The album plan: the model's members that plan the album queue from its cached analyses (the
// delivery loudness, warnings, anchor, per-song Smart requests, cohesion and genre profile). One
// part of the façade `AppModel` (document/app_model.h), which inherits it. Each member hands the
// queue's values and the user's Sound Context to the pure rules of album_plan.h, and the plan
// writes its results back through the queue's setters, so the album window hears every change.
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/album/album_plan.h"
#include "document/core/model_core.h"

namespace velmar::document {

class AlbumRenderPool;

class AlbumJob : public virtual ModelCore {
public:
    // The analysis pass: measures every queued song without a cached analysis (every song when
    // `forceFreshAnalysis`, after emptying the cache), one engine run at a time, then replans the
    // album. Returns at once; does nothing without an engine or while `canAnalyze` is false.
    void prepareAlbumMaster(bool forceFreshAnalysis);
    // Stops the pass: the running engine process ends (its song fails with "analysis error") and
    // the pass ends at the next song without replanning.
    void cancelAlbumAnalysis();
    // Copies the cached analysis of `trackID` into that song's measurements and, when the
    // analysis recognised a musical context, its context label, confidence and tags.
    void populateAlbumPreflight(const model::Uuid& trackID);

    // The batch: masters the queue (or, with `retryFailedOnly`, its failed songs) into the album's
    // folder inside `destination`, up to W songs at once, each rendered, encoded and checked on one
    // pool thread and recorded on the main thread. Returns at once; does nothing without an engine
    // or while `canRun` is false.
    void runAlbumMaster(const std::string& destination, bool retryFailedOnly);
    // Ends every running render and check (those songs fail) and starts no further song.
    void cancelAlbumMaster();
    // The batch's closing step: the job flags, the progress and the closing stage.
    void finishAlbum(bool cancelled);
    // The songs the current batch renders at once (0 before the first batch).
    size_t albumWorkerCount() const;

    ~AlbumJob() override;

    // What one pool thread brings back for a song of the batch.
    struct AlbumTrackOutcome;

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

private:
    struct AlbumBatchRun;
    // Starts songs of the batch while fewer than W run and the batch goes on.
    void startAlbumTracks(const std::shared_ptr<AlbumBatchRun>& run);
    void finishAlbumTrack(const std::shared_ptr<AlbumBatchRun>& run, size_t index, AlbumTrackOutcome outcome);
    // Ends the engine processes of a batch and waits for its threads.
    void stopAlbumBatch();

    std::shared_ptr<AlbumBatchRun> albumBatch_;
    std::shared_ptr<AlbumRenderPool> albumPool_;

    struct AlbumAnalysisRun;
    // Works through the pass's songs from `run.next` until one needs the engine (which answers
    // through finishAlbumTrackAnalysis) or the pass ends.
    void continueAlbumAnalysis(const std::shared_ptr<AlbumAnalysisRun>& run);
    void finishAlbumTrackAnalysis(const std::shared_ptr<AlbumAnalysisRun>& run,
                                  std::optional<AlbumAnalysisSnapshot> snapshot);
};

}  // namespace velmar::document
