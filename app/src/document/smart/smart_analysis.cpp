// One Smart Analysis run: the engine's `analyze` of the loaded song in a child process, the source
// checks beside it from the start, the music context after it, the on-device advisor's refinement,
// and then every control set from the result. The run is identified by its process handle: every step
// that comes back to the main thread after a wait first checks that the model still holds that
// handle under the same session generation, so a cancelled or superseded run changes nothing.
#include "document/smart/smart_analysis.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bridge/engine_error.h"
#include "bridge/engine_runner.h"
#include "document/app_model.h"
#include "smart/advisor.h"
#include "smart/music_context_advisor.h"
#include "smart/music_nn_context_provider.h"
#include "smart/music_nn_feature.h"
#include "smart/personalization_store.h"

namespace velmar::document {

namespace {

constexpr double SMART_ANALYSIS_TICK_SEC = 0.04;
constexpr double SMART_ANALYSIS_TICKS_PER_SEC = 25.0;
constexpr double SMART_ANALYSIS_PROGRESS_HOLD = 0.95;
constexpr double SMART_ANALYSIS_SETTLE_SEC = 0.26;

class StandardSmartAnalysis final : public SmartAnalysisRun {
public:
    void analyzeAudio(AppModel& model, const std::optional<model::CustomPresetSettings>& restoring,
                      const std::optional<std::string>& preservingGuidedStyle,
                      const std::optional<model::MasterTarget>& preservingTarget) override {
        model.runSmartAnalysis(restoring, preservingGuidedStyle, preservingTarget);
    }
};

}  // namespace

std::shared_ptr<SmartAnalysisRun> standardSmartAnalysis() { return std::make_shared<StandardSmartAnalysis>(); }

// What a run captured at its start; shared with its background task, which reads only the
// immutable part and the atomic flag.
struct SmartJob::SmartRun {
    std::shared_ptr<bridge::RenderProcessHandle> handle = std::make_shared<bridge::RenderProcessHandle>();
    // The source checks' children, ended with the run: they run beside the analysis, so a
    // cancelled or failed run would otherwise leave them working for nothing.
    std::shared_ptr<bridge::RenderProcessHandle> checksHandle = std::make_shared<bridge::RenderProcessHandle>();
    scheduling::TaskHandle token = std::make_shared<scheduling::TaskControl>();
    std::atomic<bool> stopped{false};
    uint64_t generation = 0;
    std::string input;
    model::SmartIntent intent = model::SmartIntent::balanced;
    int revision = 3;
    model::SmartGenreGuidance guidance;
    bool suggestRepairs = true;
    bool wasPlaying = false;
    double estimateSec = 1.0;
    int ticks = 0;
    std::optional<model::CustomPresetSettings> restoring;
    std::optional<std::string> guidedStyle;
    std::optional<model::MasterTarget> target;
};

// What the background task hands back on success.
struct SmartJob::SmartRunResult {
    model::Analysis analysis;
    std::string rawText;
    std::optional<model::AlignmentReport> alignment;
    std::optional<model::SourceCheckReport> sourceCheck;
};

void SmartJob::analyzeAudio(const std::optional<model::CustomPresetSettings>& restoring,
                            const std::optional<std::string>& preservingGuidedStyle,
                            const std::optional<model::MasterTarget>& preservingTarget) {
    if (services_.smartAnalysis) services_.smartAnalysis->analyzeAudio(model(), restoring, preservingGuidedStyle, preservingTarget);
}

std::string SmartJob::smartIntentLabel(model::SmartIntent intent) {
    switch (intent) {
    case model::SmartIntent::transparent: return "Gentle";
    case model::SmartIntent::competitive: return "Bold";
    case model::SmartIntent::balanced: break;
    }
    return "Balanced";
}

bool SmartJob::isCurrentSmartRun(const SmartRun& run) {
    return isAnalyzing_ && sessionGeneration_ == run.generation &&
           work_.process(WorkProcess::analysisProcessHandle) == run.handle;
}

void SmartJob::runSmartAnalysis(const std::optional<model::CustomPresetSettings>& restoring,
                                const std::optional<std::string>& preservingGuidedStyle,
                                const std::optional<model::MasterTarget>& preservingTarget) {
    if (!inputURL_ || !engine_ || isAnalyzing_) return;
    cancelReviewAndSmartCheck();
    auto run = std::make_shared<SmartRun>();
    run->wasPlaying = player_->isPlaying();
    if (run->wasPlaying) player_->pause();
    setIsAnalyzing(true);
    setAnalyzeProgress(0.02);
    setErrorMessage(std::nullopt);

    run->input = *inputURL_;
    run->intent = smartIntent_;
    run->revision = store_.processingRevision();
    run->guidance = smartGenreGuidance_;
    run->suggestRepairs = smartAnalysisPermissions_.suggestRepairs;
    run->restoring = restoring;
    run->guidedStyle = preservingGuidedStyle;
    run->target = preservingTarget;
    setStatus("Analyzing " + model().fileName() + "\u2026 (" + smartIntentLabel(run->intent) + ")");
    run->estimateSec = model().analyzePhaseEstimate();
    work_.process(WorkProcess::analysisProcessHandle) = run->handle;
    run->generation = sessionGeneration_;

    if (auto& timer = work_.timer(WorkTimer::progressTimer)) services_.scheduler->cancel(*timer), timer.reset();
    smartAnalysisTick(run);

    work_.task(WorkTask::analysisTask) = run->token;
    smartRun_ = run;
    // Everything the background needs is taken here, on the main thread: the advisor reads the
    // preferences' file by name, never the model's QSettings object.
    const std::shared_ptr<const bridge::EngineRunner> runner = engine_;
    const smart::SmartAIAdvisor advisor(
        nn::ModelLocator::standard(),
        smart::SmartPersonalizationStore(*services_.preferences,
                                         services_.personalizationFile
                                             ? QString::fromStdString(*services_.personalizationFile)
                                             : smart::SmartPersonalizationStore::storageURL()));
    const bool secondModel = smart::MusicNNFeature::isEnabled(*services_.preferences);
    const std::weak_ptr<AppModel*> weak = life_;
    const auto deliver = [weak](std::function<void(AppModel&)> step) {
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [weak, step = std::move(step)] {
                if (const auto life = weak.lock()) step(**life);
            },
            Qt::QueuedConnection);
    };
    QThreadPool::globalInstance()->start([run, runner, advisor, secondModel, deliver] {
        const auto fail = [&](std::string description) {
            deliver([run, description = std::move(description)](AppModel& m) { m.failSmartAnalysis(run, description); });
        };
        using CheckReports = std::pair<std::optional<model::AlignmentReport>, std::optional<model::SourceCheckReport>>;
        std::string resolved;
        std::future<CheckReports> checks;
        // Whatever way the task leaves, the checks have ended (or been ended) before it does:
        // the future of std::async waits in its destructor.
        struct EndChecks {
            const std::shared_ptr<bridge::RenderProcessHandle>& handle;
            bool keep = false;
            ~EndChecks() {
                if (!keep) handle->terminate();
            }
        } endChecks{run->checksHandle};
        model::EngineDocument<model::Analysis> document;
        try {
            resolved = runner->decodeCache().resolvedPath(run->input, bridge::EngineRunner::nativeExtensions());
            // The checks read only the input, so they run beside the analysis instead of after it,
            // as background children: the analysis is what the user waits on and keeps the cores
            // it would have had. They have a handle of their own, ended with a cancelled or failed
            // run; what they bring is stored only with an applied result.
            if (run->suggestRepairs) {
                checks = std::async(std::launch::async, [resolved, background = runner->inBackground(),
                                                         handle = run->checksHandle] {
                    const auto registerProcess = [handle](const std::shared_ptr<bridge::ChildProcess>& process) {
                        handle->set(process);
                    };
                    CheckReports found;
                    try {
                        found.first = background.analyzeAlignment(resolved, registerProcess);
                    } catch (const std::exception&) {
                        // A failed check is no report; the run goes on.
                    }
                    if (handle->cancelled()) return found;
                    try {
                        found.second = background.sourceCheck(resolved, registerProcess);
                    } catch (const std::exception&) {
                    }
                    return found;
                });
            }
            const std::string output =
                runner->run(bridge::EngineRunner::analyzeArguments(resolved, run->intent, run->revision),
                            [handle = run->handle](const std::shared_ptr<bridge::ChildProcess>& process) {
                                handle->set(process);
                            });
            try {
                document = model::EngineDocument<model::Analysis>::fromText(output);
            } catch (const model::DecodeError&) {
                throw bridge::EngineError::badJSON(bridge::outputText(output));
            }
            document.text = bridge::outputText(output);
        } catch (const std::exception& error) {
            fail(error.what());
            return;
        }
        if (run->stopped.load()) return;

        // The music context reads the analysis's sections, so it starts only now.
        const std::optional<std::vector<model::DecisionSection>> sections = document.record.decisionSections;
        auto context = std::async(std::launch::async, [resolved, sections, secondModel] {
            const nn::Model* classifier = smart::MusicContextAdvisor::model();
            if (classifier == nullptr) return std::optional<model::MusicContext>();
            const nn::Model* tagger = secondModel ? smart::MusicNNContextProvider::model() : nullptr;
            return smart::MusicContextAdvisor::analyze(resolved, sections ? &*sections : nullptr, classifier, tagger);
        });
        const std::optional<model::MusicContext> musicContext = context.get();
        endChecks.keep = true;
        auto [alignment, sourceCheck] = checks.valid() ? checks.get() : CheckReports();
        if (run->stopped.load()) return;

        SmartRunResult result;
        result.analysis = advisor.enhance(document.record, musicContext, run->guidance);
        try {
            result.rawText = document.text.empty() ? std::string()
                                                   : smart::SmartAIAdvisor::refinedText(document.text, result.analysis);
        } catch (const std::exception&) {
            result.rawText = document.text;
        }
        result.alignment = std::move(alignment);
        result.sourceCheck = std::move(sourceCheck);
        deliver([run, result = std::move(result)](AppModel& m) mutable { m.applySmartAnalysis(run, std::move(result)); });
    });
}

void SmartJob::smartAnalysisTick(const std::shared_ptr<SmartRun>& run) {
    // Time is counted in the scheduler's ticks, so the bar follows the main thread's clock.
    const double elapsed = run->ticks / SMART_ANALYSIS_TICKS_PER_SEC;
    const double progress = std::min(elapsed / run->estimateSec, SMART_ANALYSIS_PROGRESS_HOLD);
    if (run->ticks > 0) {
        setAnalyzeProgress(progress);
        if (isInitialProcessing_) setInitialProcessingProgress(progress);
    }
    ++run->ticks;
    const std::weak_ptr<AppModel*> weak = life_;
    work_.timer(WorkTimer::progressTimer) = services_.scheduler->schedule(SMART_ANALYSIS_TICK_SEC, [weak, run] {
        const auto life = weak.lock();
        if (!life) return;
        AppModel& m = **life;
        m.work_.timer(WorkTimer::progressTimer).reset();
        if (!m.isCurrentSmartRun(*run)) return;
        m.smartAnalysisTick(run);
    });
}

void SmartJob::applySmartAnalysis(const std::shared_ptr<SmartRun>& run, SmartRunResult result) {
    if (!isCurrentSmartRun(*run) || run->token->cancelled()) return;
    store_.setAnalysis(result.analysis);
    setAnalysisCompletedAt(model::Date::now());
    const std::vector<std::string> signature = model().stemAnalysisSignature();
    if (analyzedStemSignature_ != signature) setAnalyzedStemSignature(signature);
    refreshStaleAnalysisBanner();
    setAnalysisRawJSON(result.rawText);

    if (result.alignment && result.sourceCheck) {
        store_.setAlignmentReport(result.alignment);
        store_.setSourceCheckReport(result.sourceCheck);
        store_.setAlignmentReportSource(run->input);
        store_.setSourceCheckSource(run->input);
    }

    const std::optional<model::Suggestion>& suggested = result.analysis.suggestion;
    if (suggested && suggested->intent) {
        const model::SmartIntent mapped = model::smartIntentFrom(suggested->intent);
        if (mapped != smartIntent_) setSmartIntent(mapped);
    }
    store_.setInputGainDB(suggested ? suggested->inputGainDB.value_or(0.0) : 0.0);
    applySuggestion(true);
    if (run->guidedStyle) {
        // The style the Guided workspace keeps through the run is part of what Smart applied:
        // the baseline holds it, so an untouched result reads as Smart's, not as an edit.
        applyGuidedStyle(*run->guidedStyle, false);
        captureSmartRecommendationState();
    }
    if (run->target) store_.setTarget(*run->target);
    if (run->restoring) {
        applyCustomPresetSettings(*run->restoring);
        setActiveCustomPresetID(std::nullopt);
        setIsCustomPresetModified(false);
    }

    if (auto& timer = work_.timer(WorkTimer::progressTimer)) services_.scheduler->cancel(*timer), timer.reset();
    setAnalyzeProgress(1.0);
    if (isInitialProcessing_) setInitialProcessingProgress(1.0);
    markSessionClean();
    setStatusWhenLiveReady(run->restoring ? std::string("Session restored. Smart settings applied.")
                                          : "Analyzed (" + smartIntentLabel(smartIntent_) +
                                                "). Smart settings applied. Live monitoring ready.");
    if (auto& task = work_.task(WorkTask::masteredWavePreviewTask)) task->cancel(), task.reset();
    model().applyMasteredWavePreview();

    const std::weak_ptr<AppModel*> weak = life_;
    services_.scheduler->schedule(SMART_ANALYSIS_SETTLE_SEC, [weak, run] {
        if (const auto life = weak.lock()) (**life).settleSmartAnalysis(run);
    });
}

void SmartJob::settleSmartAnalysis(const std::shared_ptr<SmartRun>& run) {
    if (!isCurrentSmartRun(*run)) return;
    finishAnalyze();
    if (isInitialProcessing_) model().finishInitialProcessing();
    scheduleAutomaticMaster();
    if (run->suggestRepairs) scanArtifacts();
    if (run->wasPlaying) player_->play();
    if (!run->restoring) startSmartCheck();
}

void SmartJob::failSmartAnalysis(const std::shared_ptr<SmartRun>& run, const std::string& description) {
    if (!isCurrentSmartRun(*run) || run->token->cancelled()) return;
    const bool firstProcessing = isInitialProcessing_;
    finishAnalyze();
    model().finishInitialProcessing();
    if (firstProcessing) {
        // The song just opened was never measured, mastered or saved: a window kept open on it
        // would wait for a master that never comes and offer an export and a save of nothing.
        // The document closes again and the reason stays in view (an alert over the import
        // screen, which has no status line), as for a song the player cannot read.
        model().returnToImportScreen();
        setStatus("Analysis failed.");
        setErrorMessage(description);
        if (services_.prompter) {
            later([description](AppModel& m) {
                if (m.services_.prompter) m.services_.prompter->alert("Analysis failed.", description);
            });
        }
        return;
    }
    setErrorMessage(description);
    setStatus("Analysis failed.");
}

void SmartJob::finishAnalyze() {
    setIsAnalyzing(false);
    if (auto& timer = work_.timer(WorkTimer::progressTimer)) services_.scheduler->cancel(*timer), timer.reset();
    work_.task(WorkTask::analysisTask).reset();
    work_.process(WorkProcess::analysisProcessHandle).reset();
    smartRun_.reset();
}

void SmartJob::cancelAnalyze(bool quiet) {
    if (!isAnalyzing_) return;
    if (smartRun_) {
        smartRun_->stopped.store(true);
        smartRun_->checksHandle->terminate();
    }
    if (auto& task = work_.task(WorkTask::analysisTask)) task->cancel();
    if (auto& handle = work_.process(WorkProcess::analysisProcessHandle)) handle->terminate();
    finishAnalyze();
    setAnalyzeProgress(0.0);
    if (isInitialProcessing_) model().finishInitialProcessing();
    if (!quiet) setStatus("Analysis cancelled.");
}

void SmartJob::cancelInitialProcessing() {
    const bool wasFirst = isInitialProcessing_;
    if (isAnalyzing_) {
        cancelAnalyze(wasFirst);
        if (wasFirst) model().returnToImportScreen();
        return;
    }
    if (auto& task = work_.task(WorkTask::renderTask)) task->cancel(), task.reset();
    if (auto& handle = work_.process(WorkProcess::renderProcessHandle)) handle->terminate(), handle.reset();
    ++renderGen_;
    setIsWorking(false);
    model().finishInitialProcessing();
    if (wasFirst) {
        model().returnToImportScreen();
    } else {
        setStatus("Processing cancelled.");
    }
}

}  // namespace velmar::document
