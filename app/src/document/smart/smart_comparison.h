#pragma once
// Compare strengths: the song rendered once per Smart intent (Gentle, Balanced, Bold), the three
// masters heard at matched loudness with a shared song position, and the chosen direction
// adopted as one undo step.
//
// The controller is owned by the view that shows it; nothing of it is saved. Every rendered file
// is "velmar_smart_compare_<UUID>.wav" in the engine's private temp folder and belongs to the
// holder of the candidate list: cancel() deletes the files of the list it holds, a failed,
// superseded or cancelled run deletes its own. The intents render strictly one after another
// (each engine run uses several cores).
//
// Main thread only. Engine steps run on worker threads and come back through queued calls; every
// step captures `generation` (renewed by every cancel, and so by every render) and acts only
// while it still matches, so a superseded run never publishes a result or a message.
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/master_render_request.h"
#include "bridge/render_process_handle.h"
#include "model/processing/live_settings.h"
#include "model/records/value_types.h"
#include "model/reports/analysis.h"
#include "model/reports/master_report.h"
#include "model/reports/suggestion.h"
#include "playback/engine/monitored_audio_player.h"
#include "scheduling/scheduler.h"

namespace velmar::playback {
class RealtimeEngine;
}

namespace velmar::document {

class AppModel;

// One finished render of one intent.
struct SmartComparisonCandidate {
    model::SmartIntent intent = model::SmartIntent::balanced;
    // The analysis after the on-device refinement; its suggestion is what was rendered.
    model::Analysis analysis;
    // The engine's `analyze` output for this intent, as printed.
    std::string rawAnalysis;
    model::MasterReport report;
    // The rendered 24-bit WAV.
    std::string file;

    // "transparent", "balanced" or "competitive".
    std::string id() const;
};

// The intents in the order they render and show.
inline constexpr model::SmartIntent SMART_COMPARISON_INTENTS[3] = {
    model::SmartIntent::transparent, model::SmartIntent::balanced, model::SmartIntent::competitive};

// "Gentle", "Balanced", "Bold".
std::string smartComparisonName(model::SmartIntent intent);
// A card's one-line description.
std::string smartComparisonDescription(model::SmartIntent intent);

// The listening gain of a master measured at `lufs` among masters at `all` (linear, never above
// 1): the quietest plays unchanged, every louder one is turned down to it.
float smartComparisonAuditionGain(double lufs, const std::vector<double>& all);
// Where a switched-to master starts: the carried position `p` in a file of `d` seconds; at or
// within 10 ms of the end it starts again at 0.
double smartComparisonStartPosition(double p, double d);
// "m:ss" of whole seconds, rounded down; anything not a finite positive number is "0:00".
std::string smartComparisonTimeLabel(double seconds);
// One decimal ("%.1f"), for the measurement cells: -9.04 reads "-9.0".
std::string smartComparisonValue(double value);

// Two neighbouring directions count as apart in dynamics when the gentler keeps at least this
// much more crest, or the bolder limits at least this much more.
inline constexpr double SMART_COMPARISON_APART_DB = 0.3;
// When the three renders do not step from Gentle to Bold in dynamics (each neighbour apart, and
// none the other way round by as much), the sentence that says so with their figures: "The three
// directions came out alike in dynamics on this song: crest Gentle 12.8, Balanced 12.8, Bold
// 13.3 dB; limiting 0.0, 0.0, 0.0 dB. Choose by listening." None while the three are not all there.
std::optional<std::string> smartComparisonAlikeNote(const std::vector<SmartComparisonCandidate>& candidates);

// Everything one run captures of the model at its start.
struct SmartComparisonCapture {
    std::string targetID;
    double targetLUFS = -14.0;
    bridge::MasterRenderRequest base;
    model::SmartAnalysisPermissions permissions;
    model::LiveSettings switches;  // only the module switches are read
};

// The render request of one intent: the Smart request from its analysis, with the user's own
// values laid over it where the direction must not change them (always the trims, fades, stems,
// stage switches and saturator layout; a section's values when Smart may not touch that section)
// and every switched-off module silenced.
bridge::MasterRenderRequest smartComparisonRequest(const bridge::MasterRenderRequest& smart,
                                                   const SmartComparisonCapture& capture);

// What the render needs of the model's Smart Analysis, given so tests can replace it: the
// refined analysis of one intent (its music context and the advisor under the captured Sound
// Context). Runs on a worker thread.
using SmartComparisonRefiner = std::function<model::Analysis(const model::Analysis& analysis, const std::string& song)>;

// The observable fields, for the change signal.
enum class SmartComparisonProp : uint8_t {
    candidates,
    working,
    stage,
    error,
    preparingIntent,
    preparedIntents,
    preparedFingerprint,
    selected,
    preparingMonitoring,
    playing,
};

class SmartComparisonController : public QObject {
    Q_OBJECT

public:
    static constexpr const char* FILE_PREFIX = "velmar_smart_compare_";
    static constexpr const char* FAILED_PREFIX = "Could not complete the comparison: ";
    static constexpr const char* NO_DIRECTION = "Smart Analysis did not return a usable direction.";
    static constexpr const char* STALE = "Settings changed. Render comparisons again.";
    static constexpr const char* PLAY_FAILED_PREFIX = "Could not play the comparison render. ";
    static constexpr const char* PLAY_START_FAILED = "Unable to start comparison playback.";
    static constexpr float GLIDE_SEC = 0.12f;
    static constexpr double OUTGOING_STOP_SEC = 0.15;

    // Opens a render for listening through the live engine's monitoring (nothing plays yet).
    // Throws when the file cannot be played.
    using OpenPlayer = std::function<std::unique_ptr<playback::MonitoredAudioPlayer>(
        const std::string& file, playback::RealtimeEngine& monitor)>;

    // Players through the live engine's monitoring and output devices of `model`.
    static OpenPlayer standardOpener(AppModel& model);
    // The standard opener, refiner and clock of `model`.
    explicit SmartComparisonController(AppModel& model, QObject* parent = nullptr);
    SmartComparisonController(AppModel& model, OpenPlayer openPlayer, SmartComparisonRefiner refiner,
                              scheduling::Scheduler& scheduler, QObject* parent = nullptr);
    // Cancels: a running run finds the controller gone and deletes its own files.
    ~SmartComparisonController() override;

    const std::vector<SmartComparisonCandidate>& candidates() const { return candidates_; }
    bool working() const { return working_; }
    const std::string& stage() const { return stage_; }
    const std::optional<std::string>& error() const { return error_; }
    const std::optional<model::SmartIntent>& preparingIntent() const { return preparingIntent_; }
    const std::set<std::string>& preparedIntents() const { return preparedIntents_; }
    const std::optional<std::string>& preparedFingerprint() const { return preparedFingerprint_; }
    const std::optional<model::SmartIntent>& selected() const { return selected_; }
    bool preparingMonitoring() const { return preparingMonitoring_; }
    playback::MonitoredAudioPlayer* playing() const { return playing_.get(); }
    playback::MonitoredAudioPlayer* outgoing() const { return outgoing_.get(); }
    const SmartComparisonCandidate* candidate(model::SmartIntent intent) const;

    // Cancels, then renders the three intents one after another. Nothing without a song or an engine.
    void render();
    // Ends the run and the listening, deletes the files of the candidates and empties the comparison.
    void cancel();
    // Whether the candidates still belong to the song and settings as they are now.
    bool comparisonsCurrent() const;
    // Listen/pause toggle of one direction.
    void play(const SmartComparisonCandidate& candidate);
    // Silences all comparison listening and makes every pending start stale.
    void stopPlayback();
    // Adopts the candidate's direction as one undo step; false (nothing changed) while rendering,
    // preparing a player or stale.
    bool choose(const SmartComparisonCandidate& candidate);

    // The hand-over to a window of its own: the candidates and their fingerprint leave this
    // controller (which then deletes nothing), and a fresh controller takes them.
    std::pair<std::vector<SmartComparisonCandidate>, std::optional<std::string>> park();
    void adopt(std::vector<SmartComparisonCandidate> candidates, std::optional<std::string> fingerprint);

Q_SIGNALS:
    void changed(velmar::document::SmartComparisonProp prop);

private:
    struct Run;
    struct Listen;

    template <class T>
    void assign(T& field, const T& value, SmartComparisonProp prop);
    bool lapsed(const Run& run) const;
    void next(std::shared_ptr<Run> run);
    void analysed(std::shared_ptr<Run> run, model::Analysis analysis, std::string raw);
    void rendered(std::shared_ptr<Run> run, model::MasterReport report);
    void fail(const std::shared_ptr<Run>& run, const std::optional<std::string>& description);

    void playerPrepared(std::shared_ptr<Listen> request, std::optional<std::string> failure);
    void listenFailed(const Listen& request, const std::string& description);
    void releaseCoordinator();

    AppModel& model_;
    OpenPlayer openPlayer_;
    SmartComparisonRefiner refiner_;
    scheduling::Scheduler& scheduler_;

    std::vector<SmartComparisonCandidate> candidates_;
    scheduling::TaskHandle task_;
    std::shared_ptr<bridge::RenderProcessHandle> handle_;
    std::unique_ptr<playback::MonitoredAudioPlayer> playing_;
    std::unique_ptr<playback::MonitoredAudioPlayer> outgoing_;
    std::unique_ptr<playback::MonitoredAudioPlayer> preparing_;
    scheduling::TaskHandle playbackTask_;
    model::Uuid playbackGeneration_ = model::Uuid::random();
    bool preparingMonitoring_ = false;
    std::optional<model::SmartIntent> selected_;
    bool working_ = false;
    std::string stage_;
    std::optional<std::string> error_;
    model::Uuid generation_ = model::Uuid::random();
    std::optional<model::SmartIntent> preparingIntent_;
    std::set<std::string> preparedIntents_;
    std::optional<std::string> preparedFingerprint_;
};

}  // namespace velmar::document
