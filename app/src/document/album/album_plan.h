#pragma once
// The album plan as pure functions over values: the delivery loudness of every analysed song,
// its release warnings, the automatic anchor, each song's Smart render request built from its
// own analysis (never from the main window's controls), the cohesion target those requests are
// pulled toward and the pull itself, and the album's genre profile. Nothing here runs the engine,
// writes a file or touches the queue; the album job of the model (album_job.h) feeds them the
// queue's values and writes the results back through the queue's setters.
//
// EQ band list texts are the engine's JSON band lists (exportEQJSON). The median and the blend
// read only "id" and "gain", carry every other key through in its place and write the list anew
// with the app's one JSON writer (compact, shortest numbers).
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bridge/master_render_request.h"
#include "document/album/album_processor.h"
#include "model/reports/analysis.h"
#include "model/reports/smart_genre_guidance.h"
#include "smart/genre_probabilities.h"

namespace velmar::document::albumplan {

// Integrated loudness (LUFS) of each delivery target id; an id not listed plans at -14.
extern const std::map<std::string, double> kAlbumTargetLUFS;
double albumTargetLUFS(const std::string& targetID);

// One queued song with its cached analysis, in album order. Both point into the caller's
// values and must outlive the call.
struct AlbumAnalysedTrack {
    const AlbumTrack* track = nullptr;
    const AlbumAnalysisSnapshot* snapshot = nullptr;
};

// The queued songs that have a cached analysis, in album order.
std::vector<AlbumAnalysedTrack> analysedTracks(const std::vector<AlbumTrack>& tracks,
                                               const std::map<model::Uuid, AlbumAnalysisSnapshot>& cache);

// What the album reads of a song's musical context: the trust in it (0..1), the probability of
// each genre family under the user's Sound Context (a family absent counts 0) and the production
// traits of its genre intent.
struct AlbumTrackContext {
    double confidence = 0.0;
    smart::GenreProbabilities probabilities;
    std::vector<std::string> tags;
};
// Asked only for an analysis that carries a music context.
using AlbumContextReader = std::function<AlbumTrackContext(const model::Analysis&)>;
// The reader of Smart Analysis: the context's confidence, its genre probabilities over the
// analysis focus under `guidance`, and the traits of the genre intent.
AlbumContextReader standardAlbumContextReader(const model::SmartGenreGuidance& guidance);

// Release notes for one song at its planned loudness, in fixed order: "Source reaches full
// scale" (true peak above -0.1 dBTP), "Already heavily limited" (crest below 5 dB), "Negative
// stereo correlation" (below 0), "Loud target may stress the limiter" (planned above -8 LUFS
// with crest below 7 dB), "Very short track" (below 20 s).
std::vector<std::string> albumWarnings(const model::Analysis& analysis, double proposedLUFS);

// The song closest to the album's medians of correlation, loudness and crest (loudness and crest
// weigh a quarter each); the earlier song on equal distances; none for no songs.
std::optional<model::Uuid> representativeAlbumTrack(const std::vector<AlbumAnalysedTrack>& tracks);

// The median of the gains of each band of the first readable list (the template), matched by id
// across every readable list. With no readable list: the first text, or "" for none.
std::string medianAlbumEQJSON(const std::vector<std::string>& texts);
// Every band of `base` that `toward` also has (by id; a repeated id counts by its first band)
// moved `amount` of the way to the toward gain. `base` unchanged when either text is no band list.
std::string blendAlbumEQJSON(const std::string& base, const std::string& toward, double amount);

// The album's common sound: the median of the songs' requests in the numbers that shape the
// sound, moved toward the anchor's (0.48 of the way for an anchor the user chose, else 0.18),
// the median tone EQ (moved 0.48 toward the anchor's for a chosen anchor); everything else is the
// anchor's.
bridge::MasterRenderRequest albumCohesionTarget(const std::vector<bridge::MasterRenderRequest>& requests,
                                                const bridge::MasterRenderRequest& anchor, bool manualAnchor);

// How alike two songs are in musical context, 0..1 (the cosine of their genre probabilities);
// 0.65 when either analysis or its music context is missing.
double albumContextCompatibility(const model::Analysis* a, const model::Analysis* b,
                                 const AlbumContextReader& reader);

// The album's genre summary: the label of the best-scoring family (every family but `unknown`
// takes part, equal scores go to the earlier family) and the notes the album window shows.
struct AlbumProfile {
    std::optional<std::string> label;
    std::vector<std::string> notes;

    friend bool operator==(const AlbumProfile&, const AlbumProfile&) = default;
};
AlbumProfile rebuildAlbumProfile(const std::vector<AlbumAnalysedTrack>& tracks, const AlbumContextReader& reader);

// A complete render request from one song's analysis (its suggestion, focus, tonal plan and tone
// target), with the engine's analysis text handed back and `targetLUFS` as the loudness.
bridge::MasterRenderRequest makeAlbumSmartRequest(const AlbumAnalysisSnapshot& snapshot, const std::string& input,
                                                  const std::string& output, const std::string& targetID,
                                                  double targetLUFS);
// `request` pulled `cohesion` (held to 0..1, not a number: 0) of the way toward `target`, each
// sound-shaping number by its own share and the tone EQ by 0.32 of it; every other field kept.
bridge::MasterRenderRequest blendAlbumRequest(const bridge::MasterRenderRequest& request,
                                              const bridge::MasterRenderRequest& target, double cohesion);

// The plan settings of the queue.
struct AlbumPlanSettings {
    model::AlbumProcessingMode processing = model::AlbumProcessingMode::smartPerTrack;
    model::AlbumLoudnessMode loudness = model::AlbumLoudnessMode::albumRelative;
    std::string targetID = "cd";
    std::optional<model::Uuid> anchorTrackID;
    double cohesion = 0.6;
};

// A whole plan. With no analysed song only `analysed` (false) counts: the caller then empties
// the planned requests, clears `preflightReady` and keeps everything else.
struct AlbumPlan {
    bool analysed = false;
    std::optional<model::Uuid> resolvedAnchor;
    std::map<model::Uuid, double> proposedLUFS;  // every analysed song
    std::map<model::Uuid, std::vector<std::string>> warnings;
    std::map<model::Uuid, bridge::MasterRenderRequest> requests;  // none with currentSettings
    double sourceSpread = 0.0;   // LU
    double plannedSpread = 0.0;  // LU
    AlbumProfile profile;
    bool preflightReady = false;
};

// The plan of the queue `tracks` over its cached analyses. Each request renders into the
// placeholder "velmar_album_plan_<TRACK ID>.wav" in `tempFolder`, which planning never creates.
AlbumPlan rebuildAlbumPlan(const std::vector<AlbumTrack>& tracks,
                           const std::map<model::Uuid, AlbumAnalysisSnapshot>& cache, const AlbumPlanSettings& settings,
                           const std::string& tempFolder, const AlbumContextReader& reader);

}  // namespace velmar::document::albumplan
