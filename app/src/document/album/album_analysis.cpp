// The album's analysis pass: every queued song measured once by the engine, one run at a time, the
// result cached per song and copied into its visible measurements, then the plan rebuilt. The
// pass lives on the main thread; only each song's engine run and Smart refinement run on a pool
// thread, and their result comes back to the main thread before anything changes.
#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/engine_error.h"
#include "bridge/engine_runner.h"
#include "document/album/album_processor.h"
#include "document/app_model.h"
#include "smart/advisor.h"
#include "smart/music_context_advisor.h"
#include "smart/music_nn_context_provider.h"
#include "smart/music_nn_feature.h"
#include "smart/personalization_store.h"
#include "smart/recommendation_profile.h"
#include "text/decimal_rounding.h"

namespace velmar::document {

// One pass: the queue as it was when the pass started (its order, ids, titles, files and trims),
// the Smart choices of that moment and the song it is at.
struct AlbumJob::AlbumAnalysisRun {
    scheduling::TaskHandle token;
    std::vector<AlbumTrack> tracks;
    model::SmartIntent intent = model::SmartIntent::balanced;
    model::SmartGenreGuidance guidance;
    std::optional<smart::SmartAIAdvisor> advisor;
    bool secondModel = false;
    size_t next = 0;
};

namespace {

// The engine's `analyze` of one song, refined by Smart; nothing when the input cannot be read,
// the run fails or ends early, or the output is no analysis.
std::optional<AlbumAnalysisSnapshot> analyzeAlbumTrack(const bridge::EngineRunner& runner, const AlbumTrack& track,
                                                       model::SmartIntent intent,
                                                       const model::SmartGenreGuidance& guidance,
                                                       const smart::SmartAIAdvisor& advisor, bool secondModel,
                                                       const std::shared_ptr<bridge::RenderProcessHandle>& handle) {
    try {
        const std::string resolved = runner.decodeCache().resolvedPath(track.url, bridge::EngineRunner::nativeExtensions());
        // The album's analyses always use the third processing revision, whatever the song window
        // uses, and measure the trimmed song; a negative trim cuts nothing.
        std::vector<std::string> args = bridge::EngineRunner::analyzeArguments(resolved, intent, 3);
        args.at(7) = text::fixed_text(std::max(0.0, track.trimStart), 3);
        args.at(9) = text::fixed_text(std::max(0.0, track.trimEnd), 3);
        const std::string output = runner.run(
            args, [handle](const std::shared_ptr<bridge::ChildProcess>& process) { handle->set(process); });
        const model::EngineDocument<model::Analysis> document = model::EngineDocument<model::Analysis>::fromText(output);
        const auto& sections = document.record.decisionSections;
        std::optional<model::MusicContext> context;
        if (const nn::Model* classifier = smart::MusicContextAdvisor::model()) {
            const nn::Model* tagger = secondModel ? smart::MusicNNContextProvider::model() : nullptr;
            context = smart::MusicContextAdvisor::analyze(track.url, sections ? &*sections : nullptr, classifier, tagger);
        }
        return AlbumAnalysisSnapshot{advisor.enhance(document.record, context, guidance), bridge::outputText(output)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

void AlbumJob::prepareAlbumMaster(bool forceFreshAnalysis) {
    if (!engine_) return;
    AlbumProcessor& queue = album();
    if (!queue.canAnalyze()) return;
    if (forceFreshAnalysis) {
        queue.analysisCache().clear();
        queue.plannedRequests().clear();
        queue.setResolvedAnchorTrackID(std::nullopt);
        std::vector<AlbumTrack> tracks = queue.tracks();
        for (AlbumTrack& track : tracks) {
            track.status = AlbumTrack::Status::queued();
            track.warnings.clear();
        }
        queue.setTracks(tracks);
    }
    auto run = std::make_shared<AlbumAnalysisRun>();
    run->tracks = queue.tracks();
    run->intent = smartIntent_;
    run->guidance = smartGenreGuidance_;
    // Taken here, on the main thread: the advisor reads the preferences' file by name.
    run->advisor.emplace(nn::ModelLocator::standard(),
                         smart::SmartPersonalizationStore(
                             *services_.preferences, services_.personalizationFile
                                                         ? QString::fromStdString(*services_.personalizationFile)
                                                         : smart::SmartPersonalizationStore::storageURL()));
    run->secondModel = smart::MusicNNFeature::isEnabled(*services_.preferences);

    queue.setIsAnalyzing(true);
    queue.setCompleted(false);
    queue.setPreflightReady(false);
    queue.setProgress(0.0);
    queue.setStage(forceFreshAnalysis ? "Reanalyzing album\u2026" : "Analyzing album\u2026");

    scheduling::TaskHandle& task = work_.task(WorkTask::albumTask);
    if (task) task->cancel();
    run->token = std::make_shared<scheduling::TaskControl>();
    task = run->token;
    // The pass begins on a later turn, so the caller sees the starting stage first.
    later([run](AppModel& m) { m.continueAlbumAnalysis(run); });
}

void AlbumJob::cancelAlbumAnalysis() {
    if (scheduling::TaskHandle& task = work_.task(WorkTask::albumTask)) task->cancel();
    if (const auto& handle = work_.process(WorkProcess::albumProcessHandle)) handle->terminate();
    album().setIsAnalyzing(false);
    album().setStage("Analysis cancelled.");
}

void AlbumJob::continueAlbumAnalysis(const std::shared_ptr<AlbumAnalysisRun>& run) {
    // A pass that a newer job replaced changes nothing any more.
    if (work_.task(WorkTask::albumTask) != run->token) return;
    AlbumProcessor& queue = album();
    const size_t count = run->tracks.size();
    for (; run->next < count; ++run->next) {
        if (run->token->cancelled()) {
            queue.setIsAnalyzing(false);
            queue.setStage("Analysis cancelled.");
            work_.process(WorkProcess::albumProcessHandle).reset();
            return;
        }
        const AlbumTrack& track = run->tracks[run->next];
        const size_t position = run->next + 1;
        if (queue.analysisCache().count(track.id) == 0) {
            queue.modifyTracks([&](std::vector<AlbumTrack>& tracks) {
                for (AlbumTrack& live : tracks)
                    if (live.id == track.id) live.status = AlbumTrack::Status::analyzing();
            });
            queue.setStage("Analyzing " + track.title + " (" + std::to_string(position) + "/" +
                           std::to_string(count) + ")");
            auto handle = std::make_shared<bridge::RenderProcessHandle>();
            work_.process(WorkProcess::albumProcessHandle) = handle;
            const std::shared_ptr<const bridge::EngineRunner> runner = engine_;
            const std::weak_ptr<AppModel*> weak = life_;
            QThreadPool::globalInstance()->start([run, runner, handle, weak, track] {
                std::optional<AlbumAnalysisSnapshot> snapshot =
                    analyzeAlbumTrack(*runner, track, run->intent, run->guidance, *run->advisor, run->secondModel, handle);
                QMetaObject::invokeMethod(
                    QThreadPool::globalInstance(),
                    [weak, run, snapshot = std::move(snapshot)]() mutable {
                        if (const auto life = weak.lock()) (**life).finishAlbumTrackAnalysis(run, std::move(snapshot));
                    },
                    Qt::QueuedConnection);
            });
            return;
        }
        populateAlbumPreflight(track.id);
        queue.setProgress(static_cast<double>(position) / static_cast<double>(count));
    }
    rebuildAlbumPlan();
    queue.setIsAnalyzing(false);
    work_.process(WorkProcess::albumProcessHandle).reset();
    if (queue.preflightReady()) {
        queue.setProgress(1.0);
        queue.setStage("Album analyzed. Review the plan, then master.");
    } else {
        queue.setStage("Analysis finished with errors.");
    }
}

void AlbumJob::finishAlbumTrackAnalysis(const std::shared_ptr<AlbumAnalysisRun>& run,
                                        std::optional<AlbumAnalysisSnapshot> snapshot) {
    if (work_.task(WorkTask::albumTask) != run->token || run->next >= run->tracks.size()) return;
    AlbumProcessor& queue = album();
    const AlbumTrack& track = run->tracks[run->next];
    const size_t position = run->next + 1;
    // The result belongs to the song only while it is queued with the trims that were analysed:
    // a song removed or re-trimmed meanwhile would otherwise keep an analysis of other audio.
    const auto live = std::find_if(queue.tracks().begin(), queue.tracks().end(),
                                   [&](const AlbumTrack& t) { return t.id == track.id; });
    const bool current = live != queue.tracks().end() && live->trimStart == track.trimStart &&
                         live->trimEnd == track.trimEnd;
    if (!snapshot) {
        queue.modifyTracks([&](std::vector<AlbumTrack>& tracks) {
            for (AlbumTrack& t : tracks)
                if (t.id == track.id) t.status = AlbumTrack::Status::failed("analysis error");
        });
    } else if (current) {
        queue.analysisCache().emplace(track.id, std::move(*snapshot));
        populateAlbumPreflight(track.id);
        queue.setProgress(static_cast<double>(position) / static_cast<double>(run->tracks.size()));
    }
    ++run->next;
    continueAlbumAnalysis(run);
}

void AlbumJob::populateAlbumPreflight(const model::Uuid& trackID) {
    AlbumProcessor& queue = album();
    const auto cached = queue.analysisCache().find(trackID);
    if (cached == queue.analysisCache().end()) return;
    std::vector<AlbumTrack> tracks = queue.tracks();
    const auto track = std::find_if(tracks.begin(), tracks.end(), [&](const AlbumTrack& t) { return t.id == trackID; });
    if (track == tracks.end()) return;
    const model::Analysis& analysis = cached->second.analysis;
    track->measuredLUFS = analysis.lufs;
    track->sourceTruePeakDB = analysis.truePeakDB;
    track->sourceCrestDB = analysis.crestFactorDB;
    track->sourceCorrelation = analysis.correlation;
    if (analysis.musicContext) {
        // The profile is read with a neutral Sound Context: the label says what the song is, not
        // what the user leans towards.
        if (const auto profile = smart::SmartRecommendationProfiler::genreIntent(analysis, model::SmartGenreGuidance{})) {
            track->contextLabel = profile->headline();
            track->contextConfidence = profile->confidence;
            track->intentTags = profile->traits;
        }
    }
    queue.setTracks(tracks);
}

}  // namespace velmar::document
