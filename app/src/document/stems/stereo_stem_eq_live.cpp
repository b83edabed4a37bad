// The stem EQ of a stereo song on the model: every change of its stored state, whoever made it
// (the card, undo and redo, a version, an open or a save, the preparation), reaches the live stem
// mix, the session's dirty state and the render; the four target files are loaded into the live
// mix and re-loaded when a session's copies replace them. Nothing here needs the
// separation runtime: a session that carries a state restores, edits, plays and renders without it.
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <memory>

#include "bridge/engine_runner.h"
#include "bridge/input_file_check.h"
#include "document/app_model.h"
#include "model/source/stereo_stem_eq.h"
#include "playback/loading/stem_memory_estimate.h"

namespace velmar::document {

namespace {

constexpr double STEREO_STEM_EQ_SONG_WAIT_SEC = 0.05;
constexpr int STEREO_STEM_EQ_SONG_WAITS = 200;
constexpr double STEREO_STEM_EQ_MAX_GAIN_DB = 12.0;
constexpr const char* STEREO_STEM_EQ_LOAD_FAILED =
    "Could not load the prepared targets. Prepare Stem EQ again. The original song is unchanged.";

std::vector<QUrl> stereoStemEQSourceURLs(const std::optional<model::StereoStemEQState>& state) {
    std::vector<QUrl> urls;
    if (!state) return urls;
    for (const model::Stem& source : state->sources) urls.push_back(source.url);
    return urls;
}

// What a check of the files found: nothing (they fit), or the text the card shows.
struct StereoStemEQFileCheck {
    std::optional<std::string> failure;
};

}  // namespace

std::vector<model::Stem> StemsJob::renderSources() const {
    if (!stems_.empty()) return stems_;
    if (const auto state = store_.stereoStemEQ()) return state->processingSources();
    return {};
}

void StemsJob::stereoStemEQAssigned() {
    const std::optional<model::StereoStemEQState> now = store_.stereoStemEQ();
    if (now == stereoStemEQSeen_) return;
    const std::optional<model::StereoStemEQState> old = std::move(stereoStemEQSeen_);
    stereoStemEQSeen_ = now;
    stereoStemEQChanged(old);
}

void StemsJob::stereoStemEQChanged(const std::optional<model::StereoStemEQState>& old) {
    updateSessionDirtyState();
    setStereoStemEQError(std::nullopt);
    if (const auto state = store_.stereoStemEQ()) {
        // Only curves, the switch or bypasses changed: the loaded targets stay.
        if (old && stereoStemEQSourceURLs(old) == stereoStemEQSourceURLs(state)) {
            publishStereoStemEQControls();
        } else {
            installStereoStemEQAudio();
        }
    } else {
        if (auto& install = work_.task(WorkTask::stereoStemEQInstallTask)) install->cancel(), install.reset();
        setStereoStemEQSolo(std::nullopt);
        setStereoStemEQDelta(false);
        if (stems_.empty()) player_->clearStemMix();
    }
    scheduleAutomaticMaster();
}

void StemsJob::cancelStereoStemEQPreparation() {
    if (auto& task = work_.task(WorkTask::stereoStemEQTask)) task->cancel(), task.reset();
    if (auto& process = work_.process(WorkProcess::stereoStemEQProcess)) process->terminate(), process.reset();
    setIsPreparingStereoStemEQ(false);
}

void StemsJob::clearStereoStemEQ() {
    cancelStereoStemEQPreparation();
    if (auto& install = work_.task(WorkTask::stereoStemEQInstallTask)) install->cancel(), install.reset();
    store_.setStereoStemEQ(std::nullopt);
    setStereoStemEQSolo(std::nullopt);
    setStereoStemEQDelta(false);
}

StereoStemBandsBinding StemsJob::stereoStemBands(model::StereoStemTarget target) {
    const std::size_t index = model::stereoStemTargetIndex(target);
    QPointer<AppModel> guard(&model());
    StereoStemBandsBinding binding;
    binding.get = [guard, index]() -> std::vector<model::EQBandParam> {
        if (!guard) return {};
        const auto state = guard->settings().stereoStemEQ();
        if (!state || index >= state->sources.size()) return {};
        return state->sources[index].eq;
    };
    binding.set = [guard, index](const std::vector<model::EQBandParam>& bands) {
        if (!guard) return;
        auto state = guard->settings().stereoStemEQ();
        if (!state || index >= state->sources.size()) return;
        std::vector<model::EQBandParam> stored = bands;
        for (model::EQBandParam& band : stored) {
            band.gain = std::clamp(band.gain, -STEREO_STEM_EQ_MAX_GAIN_DB, STEREO_STEM_EQ_MAX_GAIN_DB);
        }
        state->sources[index].eq = std::move(stored);
        guard->settings().setStereoStemEQ(state);
    };
    return binding;
}

void StemsJob::loadStereoStemEQTargets(const std::vector<std::string>& paths, std::function<void(bool)> done) {
    player_->loadStemsIntoEngine(paths, std::vector<float>(paths.size(), 0.0f), 0.0, player_->audioLoadGeneration(),
                                 true, std::move(done));
}

void StemsJob::installStereoStemEQAudio() {
    const auto state = store_.stereoStemEQ();
    if (!state || !stems_.empty()) return;
    auto& slot = work_.task(WorkTask::stereoStemEQInstallTask);
    if (slot) slot->cancel();
    auto task = std::make_shared<scheduling::TaskControl>();
    slot = task;
    stereoStemEQWaitForSong(task, sessionGeneration_, stereoStemEQSourceURLs(state), 0);
}

bool StemsJob::stereoStemEQInstallOwns(const scheduling::TaskHandle& task, uint64_t generation,
                                       const std::vector<QUrl>& urls) const {
    const auto state = store_.stereoStemEQ();
    return !task->cancelled() && generation == sessionGeneration_ && state && stereoStemEQSourceURLs(state) == urls;
}

void StemsJob::stereoStemEQWaitForSong(const scheduling::TaskHandle& task, uint64_t generation,
                                       const std::vector<QUrl>& urls, int waits) {
    if (task->cancelled() || generation != sessionGeneration_) return;
    if (!player_->hasData()) {
        // The song is still loading: the targets are checked against it once it plays.
        if (waits >= STEREO_STEM_EQ_SONG_WAITS) return;
        QPointer<AppModel> guard(&model());
        services_.scheduler->schedule(STEREO_STEM_EQ_SONG_WAIT_SEC, [guard, task, generation, urls, waits] {
            if (guard) guard->stereoStemEQWaitForSong(task, generation, urls, waits + 1);
        });
        return;
    }
    const std::optional<std::string> song = effectiveInputURL();
    if (!song) return stereoStemEQInstallFailed(task, generation, urls, model::StereoStemEQError().what());
    std::vector<std::string> paths;
    for (const QUrl& url : urls) paths.push_back(model::localFilePath(url));
    const double device = player_->outputSampleRate();
    const double rate = device > 8000.0 ? device : 48000.0;
    const auto memory = services_.playerOptions.systemMemory;
    const std::shared_ptr<const bridge::EngineRunner> engine = engine_;
    const std::string source = *song;
    QPointer<AppModel> guard(&model());
    // Reading the files' headers (and decoding a compressed song for the engine) stays off the
    // main thread.
    QThreadPool::globalInstance()->start([guard, task, generation, urls, paths, rate, memory, engine, source] {
        StereoStemEQFileCheck check;
        // The song as the engine reads it: compressed formats through the engine's decoded copy,
        // whose frame count is the one the render holds the targets to.
        std::string songFile = source;
        try {
            if (engine && !bridge::inputFileProblem(source)) {
                songFile = engine->decodeCache().resolvedPath(source, bridge::EngineRunner::nativeExtensions());
            }
        } catch (const std::exception& error) {
            check.failure = error.what();
        }
        if (!check.failure) {
            const playback::AudioFileFacts songFacts = playback::audioFileFacts(songFile);
            if (!songFacts.readable) {
                check.failure = "The song \u201c" + songFacts.name + "\u201d could not be read.";
            }
            std::vector<playback::AudioFileFacts> targets;
            for (std::size_t i = 0; !check.failure && i < paths.size(); ++i) {
                const playback::AudioFileFacts facts = playback::audioFileFacts(paths[i]);
                if (!facts.readable) {
                    check.failure = "The file \u201c" + facts.name + "\u201d could not be read.";
                } else if (facts.frames != songFacts.frames || facts.sampleRate != songFacts.sampleRate ||
                           facts.channels != 2) {
                    check.failure = model::StereoStemEQError().what();
                }
                targets.push_back(facts);
            }
            if (!check.failure) {
                const playback::SystemMemory system = memory ? memory() : playback::SystemMemory::read();
                const auto estimate = playback::StemMemoryEstimate::estimate(targets, rate, system);
                if (!(static_cast<double>(estimate.availableBytes) * 0.85 > static_cast<double>(estimate.peakBytes))) {
                    check.failure = model::StereoStemEQError::failed("Not enough memory to load the prepared targets.").what();
                }
            }
        }
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, task, generation, urls, paths, check] {
                if (!guard) return;
                AppModel& m = *guard;
                if (check.failure) return m.stereoStemEQInstallFailed(task, generation, urls, *check.failure);
                if (!m.stereoStemEQInstallOwns(task, generation, urls)) return;
                m.loadStereoStemEQTargets(paths, [guard, task, generation, urls](bool loaded) {
                    if (!guard || !guard->stereoStemEQInstallOwns(task, generation, urls)) return;
                    AppModel& owner = *guard;
                    if (owner.work_.task(WorkTask::stereoStemEQInstallTask) == task) {
                        owner.work_.task(WorkTask::stereoStemEQInstallTask).reset();
                    }
                    if (loaded) {
                        owner.publishStereoStemEQControls();
                    } else {
                        owner.store_.setStereoStemEQ(std::nullopt);
                        owner.setStereoStemEQError(std::string(STEREO_STEM_EQ_LOAD_FAILED));
                    }
                });
            },
            Qt::QueuedConnection);
    });
}

void StemsJob::stereoStemEQInstallFailed(const scheduling::TaskHandle& task, uint64_t generation,
                                         const std::vector<QUrl>& urls, const std::string& failure) {
    if (!stereoStemEQInstallOwns(task, generation, urls)) return;
    if (work_.task(WorkTask::stereoStemEQInstallTask) == task) work_.task(WorkTask::stereoStemEQInstallTask).reset();
    store_.setStereoStemEQ(std::nullopt);
    setStereoStemEQError(failure);
}

}  // namespace velmar::document
