// The stem repair preview: the removed signal and its level, the passage a preview renders and
// loops, swapping the monitored signal into the live stem mix, looping it, and stopping.
#include "document/core/stem_repair_preview.h"

#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "bridge/engine_runner.h"
#include "bridge/render_process_handle.h"
#include "document/app_model.h"
#include "playback/loading/sample_rate_converter.h"
#include "playback/loading/stem_memory_estimate.h"
#include "playback/loading/waveform_peaks.h"
#include "playback/output/playback_coordinator.h"

namespace velmar::document {

namespace {

// Regions this short are a click, not a passage.
constexpr double STEM_PREVIEW_MIN_REGION_SEC = 0.02;
constexpr double STEM_PREVIEW_MAX_SEC = 20.0;
constexpr double STEM_PREVIEW_LEAD_IN_SEC = 1.0;
constexpr double STEM_PREVIEW_MIN_LOOP_SEC = 2.5;
constexpr double STEM_PREVIEW_REFRESH_SEC = 0.28;
constexpr int STEM_WAVE_BINS = 900;
constexpr double STEM_PREVIEW_ENGAGED = 0.005;
constexpr const char* STEM_PREVIEW_PASSAGE_MESSAGE = "Choose a valid passage. Spectral Repair needs a selection.";

// Whether any tool of the draft does something.
bool stemPreviewEngages(const model::StemRepair& draft) {
    for (const model::StemRepairTool tool : model::allCases<model::StemRepairTool>()) {
        if (draft.amount(tool) > STEM_PREVIEW_ENGAGED) return true;
    }
    return false;
}

// The frame `seconds` falls in, 0 for a time that is not a number or before the start.
int64_t stemPreviewFrame(double seconds, double rate, int64_t frames) {
    const double at = seconds * rate;
    if (!(at > 0.0)) return 0;
    if (at >= static_cast<double>(frames)) return frames;
    return static_cast<int64_t>(at);
}

std::vector<float> stemPreviewChannel(const float* samples, int64_t frames) {
    return std::vector<float>(samples, samples + frames);
}

// The position of the stem with `id` in `stems`, which is its slot in the live stem mix.
std::optional<int> stemPreviewSlot(const std::vector<model::Stem>& stems, const model::Uuid& id) {
    for (size_t i = 0; i < stems.size(); ++i) {
        if (stems[i].id == id) return static_cast<int>(i);
    }
    return std::nullopt;
}

void stemPreviewDelete(const std::string& path) {
    if (path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace

const playback::AudioDataPtr& StemRepairPreview::monitored() const {
    switch (monitoring) {
    case model::StemPreviewMonitor::original: return original;
    case model::StemPreviewMonitor::removed: return removed;
    case model::StemPreviewMonitor::repaired: break;
    }
    return repaired;
}

playback::AudioDataPtr StemRepairPreview::difference(const playback::AudioData& a, const playback::AudioData& b) {
    // `total` is the shorter channel of each, so both right channels hold every frame read.
    const int64_t n = std::max<int64_t>(0, std::min(a.total, b.total));
    std::vector<float> left(static_cast<size_t>(n));
    std::vector<float> right(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        left[static_cast<size_t>(i)] = a.l[i] - b.l[i];
        right[static_cast<size_t>(i)] = a.r[i] - b.r[i];
    }
    return playback::AudioData::make(std::move(left), std::move(right), a.sr);
}

double StemRepairPreview::rmsDB(const playback::AudioData& audio, std::optional<StemPreviewRange> range) {
    const int64_t n = std::max<int64_t>(0, audio.total);
    const int64_t first = range ? stemPreviewFrame(range->start, audio.sr, n) : 0;
    int64_t last = n;
    if (range && range->end > 0.0) last = stemPreviewFrame(range->end, audio.sr, n);
    last = std::min(last, n);
    if (last <= first) return -120.0;
    double sum = 0.0;
    for (int64_t i = first; i < last; ++i) {
        const double l = audio.l[i];
        const double r = audio.r[i];
        sum += (l * l + r * r) / 2.0;
    }
    const double rms = std::sqrt(sum / static_cast<double>(last - first));
    return 20.0 * std::log10(std::max(rms, 1e-7));
}

bool StemRepairPreview::hasValidRegion(const model::StemRepair& draft) {
    if (!draft.regionStart || !draft.regionEnd) return false;
    const double start = *draft.regionStart;
    const double end = *draft.regionEnd;
    return std::abs(end - start) > STEM_PREVIEW_MIN_REGION_SEC && std::max(start, end) > 0.0;
}

StemPreviewRange StemRepairPreview::previewRange(const model::StemRepair& draft, double duration, double progress) {
    const double playhead = duration * progress;
    if (hasValidRegion(draft)) {
        const double lo = std::min(*draft.regionStart, *draft.regionEnd);
        const double hi = std::max(*draft.regionStart, *draft.regionEnd);
        if (hi - lo <= STEM_PREVIEW_MAX_SEC) return {lo, hi};
        const double start = lo < playhead && playhead < hi ? playhead : lo;
        return {start, std::min(start + STEM_PREVIEW_MAX_SEC, hi)};
    }
    if (duration <= STEM_PREVIEW_MAX_SEC) return {0.0, 0.0};
    const double start = std::max(0.0, playhead - STEM_PREVIEW_LEAD_IN_SEC);
    return {start, std::min(start + STEM_PREVIEW_MAX_SEC, duration)};
}

StemPreviewRange StemRepairPreview::loopRegion(StemPreviewRange range, double duration) {
    double end = range.end > 0.0 ? range.end : duration;
    double start = range.start;
    if (end - start < STEM_PREVIEW_MIN_LOOP_SEC) {
        end = std::min(start + STEM_PREVIEW_MIN_LOOP_SEC, duration);
        start = std::max(0.0, std::min(end - STEM_PREVIEW_MIN_LOOP_SEC, start));
    }
    return {start, end};
}

StemPreviewRange StemsJob::stemPreviewRange(const model::StemRepair& draft) const {
    return StemRepairPreview::previewRange(draft, player_->duration(), player_->progress());
}

void StemsJob::installPreviewAudio() {
    if (!stemRepairPreview_) return;
    const std::optional<int> slot = stemPreviewSlot(stems_, stemRepairPreview_->stemID);
    const playback::AudioDataPtr& signal = stemRepairPreview_->monitored();
    if (!slot || !signal) return;
    player_->replaceStemAudio(*slot, stemPreviewChannel(signal->l, signal->total),
                             stemPreviewChannel(signal->r, signal->total));
}

void StemsJob::startPreviewPlayback(StemPreviewRange range, std::optional<double> seekingTo) {
    auto& coordinator = playback::PlaybackCoordinator::shared();
    if (coordinator.owner() != playback::PlaybackCoordinator::Owner::stemRepair) return;
    if (player_->playingReference()) player_->switchTo(true);
    const double duration = player_->duration();
    if (duration > 0.1) {
        const StemPreviewRange loop = StemRepairPreview::loopRegion(range, duration);
        player_->setLoopsPlaybackRegion(true);
        player_->setLoopRegion(loop.start, loop.end);
        const double playhead = duration * seekingTo.value_or(player_->progress());
        if (playhead < loop.start || playhead >= loop.end) {
            player_->seek(std::clamp(loop.start / duration, 0.0, 1.0));
        }
        if (player_->isPlaying()) return;
    }
    player_->play();
}

void StemsJob::stopStemRepairPreview(bool discardingRender) {
    auto& coordinator = playback::PlaybackCoordinator::shared();
    // Given back directly: no stop handler runs for the preview's own stop.
    if (coordinator.owner() == playback::PlaybackCoordinator::Owner::stemRepair) coordinator.setOwner(std::nullopt);
    for (const WorkTask task : {WorkTask::stemPreviewDebounce, WorkTask::stemPreviewTask}) {
        if (const scheduling::TaskHandle& handle = work_.task(task)) handle->cancel();
    }
    if (auto& process = work_.process(WorkProcess::stemPreviewProcess)) {
        process->terminate();
        process.reset();
    }
    if (stemPreviewStemID_) {
        const model::Uuid id = *stemPreviewStemID_;
        if (stemRepairBusy_.count(id) != 0) modifyStemRepairBusy([&id](StemSet& busy) { busy.erase(id); });
        stemPreviewStemID_.reset();
    }
    // The loop ends whether or not a preview was installed.
    player_->setLoopsPlaybackRegion(false);
    player_->dsp().dsp_loopStart = 0.0;
    player_->dsp().dsp_loopEnd = 0.0;
    player_->publishDSPParameters();
    if (!stemRepairPreview_) return;
    const StemRepairPreview preview = *stemRepairPreview_;
    setStemRepairPreview(std::nullopt);
    restoreStemOwnAudio(preview.stemID);
    if (discardingRender) stemPreviewDelete(preview.url);
}

void StemsJob::restoreStemOwnAudio(const model::Uuid& stemID) {
    const std::optional<int> slot = stemPreviewSlot(stems_, stemID);
    const auto& boxes = player_->stemBoxesRetained();
    if (!slot || static_cast<size_t>(*slot) >= boxes.size() || !boxes[static_cast<size_t>(*slot)]) return;
    const playback::AudioData& own = *boxes[static_cast<size_t>(*slot)];
    player_->replaceStemAudio(*slot, stemPreviewChannel(own.l, own.total), stemPreviewChannel(own.r, own.total));
}

StemPreviewRender StemsJob::stemPreviewRender() const {
    return [](const bridge::EngineRunner& engine, const std::string& source, const std::string& output,
              const model::StemRepair& draft, const std::shared_ptr<bridge::RenderProcessHandle>& handle,
              double rate) {
        renderStemRepair(engine, source, output, draft, handle);
        StemPreviewAudio audio;
        audio.original = playback::resample(playback::RealtimeEngine::decode(source), rate);
        audio.repaired = playback::resample(playback::RealtimeEngine::decode(output), rate);
        return audio;
    };
}

void StemsJob::previewStemRepair(int index) {
    if (index < 0 || static_cast<size_t>(index) >= stems_.size()) return;
    const model::Stem stem = stems_[static_cast<size_t>(index)];
    if (stemRepairBusy_.count(stem.id) != 0) return;
    const model::StemRepair draft = stemRepair(stem);
    const auto measured = stemDurations_.find(stem.id);
    const double duration = measured != stemDurations_.end() ? measured->second : player_->duration();
    const std::optional<model::StemRepair> validated = draft.validated(duration);
    // Without an engine nothing can render; the message is the one a draft that cannot run gets.
    if (!validated || !stemPreviewEngages(*validated) || !engine_) {
        if (stemPreviewEngages(draft)) {
            modifyStemRepairError([&stem](StemTable<std::string>& errors) { errors[stem.id] = STEM_PREVIEW_PASSAGE_MESSAGE; });
        }
        return;
    }
    playback::PlaybackCoordinator::shared().claim(playback::PlaybackCoordinator::Owner::stemRepair);
    for (const WorkTask task : {WorkTask::stemPreviewDebounce, WorkTask::stemPreviewTask}) {
        if (const scheduling::TaskHandle& handle = work_.task(task)) handle->cancel();
    }
    auto& process = work_.process(WorkProcess::stemPreviewProcess);
    if (process) process->terminate();
    const auto handle = std::make_shared<bridge::RenderProcessHandle>();
    process = handle;
    stemPreviewStemID_ = stem.id;
    const StemPreviewRange range = stemPreviewRange(*validated);
    modifyStemRepairBusy([&stem](StemSet& busy) { busy.insert(stem.id); });
    if (stemRepairError_.count(stem.id) != 0) {
        modifyStemRepairError([&stem](StemTable<std::string>& errors) { errors.erase(stem.id); });
    }

    const auto token = std::make_shared<scheduling::TaskControl>();
    work_.task(WorkTask::stemPreviewTask) = token;
    const std::string source = stem.url.toLocalFile().toStdString();
    std::string output;
    try {
        output = (std::filesystem::path(stemRepairFolder()) /
                  ("preview_" + stem.id.text() + "_" + model::Uuid::random().text() + ".wav"))
                     .string();
    } catch (const std::exception& error) {
        stemPreviewJobDone(token, handle, stem.id, source, *validated, range, output, std::nullopt,
                           friendlyEngineMessage(error));
        return;
    }
    stemRepairWorkingURLs_.insert(output);
    const double outputRate = player_->outputSampleRate();
    const double rate = outputRate > 8000.0 ? outputRate : 48000.0;
    QPointer<AppModel> guard(&model());
    std::shared_ptr<const bridge::EngineRunner> runner = engine_;
    StemPreviewRender render = stemPreviewRender();
    const model::StemRepair rendered = *validated;
    const model::Uuid stemID = stem.id;
    // Not tied to the job's cancellation: terminating the handle ends the engine process.
    QThreadPool::globalInstance()->start([=] {
        std::optional<StemPreviewAudio> audio;
        std::string failure;
        try {
            audio = render(*runner, source, output, rendered, handle, rate);
            if (!audio->original || !audio->repaired) throw std::runtime_error("");
        } catch (const std::exception& error) {
            audio.reset();
            failure = friendlyEngineMessage(error);
        }
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, token, handle, stemID, source, rendered, range, output, audio = std::move(audio), failure] {
                if (guard) guard->stemPreviewJobDone(token, handle, stemID, source, rendered, range, output, audio, failure);
            },
            Qt::QueuedConnection);
    });
}

void StemsJob::stemPreviewJobDone(const scheduling::TaskHandle& token,
                                  const std::shared_ptr<bridge::RenderProcessHandle>& handle, const model::Uuid& stemID,
                                  const std::string& source, const model::StemRepair& validated,
                                  StemPreviewRange range, const std::string& output,
                                  const std::optional<StemPreviewAudio>& audio, const std::string& failure) {
    const bool current = !token->cancelled() && stemJobHandleOwns(work_.process(WorkProcess::stemPreviewProcess), handle);
    if (audio) {
        const bool stemUnchanged =
            stemJobStem({stemID, handle, QUrl::fromLocalFile(QString::fromStdString(source)), std::nullopt}).has_value();
        if (current && stemUnchanged) {
            StemRepairPreview preview;
            preview.stemID = stemID;
            preview.url = output;
            preview.repair = validated;
            preview.original = audio->original;
            preview.repaired = audio->repaired;
            preview.removed = StemRepairPreview::difference(*audio->original, *audio->repaired);
            preview.removedDB = StemRepairPreview::rmsDB(*preview.removed, range);
            preview.removedBelowStemDB = StemRepairPreview::rmsDB(*preview.original, range) - preview.removedDB;
            preview.renderedRange = range;
            if (validated.regionStart && validated.regionEnd &&
                std::abs(*validated.regionEnd - *validated.regionStart) > STEM_PREVIEW_MIN_REGION_SEC) {
                preview.processedRange = {std::min(*validated.regionStart, *validated.regionEnd),
                                          std::max(*validated.regionStart, *validated.regionEnd)};
            }
            const std::optional<StemRepairPreview> previous = stemRepairPreview_;
            if (previous) preview.monitoring = previous->monitoring;
            if (previous && previous->stemID != stemID) restoreStemOwnAudio(previous->stemID);
            setStemRepairPreview(preview);
            installPreviewAudio();
            if (previous && previous->url != output) stemPreviewDelete(previous->url);
            startPreviewPlayback(range);
        } else {
            stemPreviewDelete(output);
        }
    } else {
        stemPreviewDelete(output);
        // A stop or a newer start cancelled this job: it ends silently.
        if (!token->cancelled()) {
            modifyStemRepairError([&](StemTable<std::string>& errors) { errors[stemID] = failure; });
        }
    }
    stemRepairWorkingURLs_.erase(output);
    if (stemJobHandleOwns(work_.process(WorkProcess::stemPreviewProcess), handle) && stemRepairBusy_.count(stemID) != 0) {
        modifyStemRepairBusy([&stemID](StemSet& busy) { busy.erase(stemID); });
    }
}

void StemsJob::scheduleStemPreviewRefresh(const model::Stem& stem) {
    if (!stemRepairPreview_ || stemRepairPreview_->stemID != stem.id) return;
    if (const scheduling::TaskHandle& pending = work_.task(WorkTask::stemPreviewDebounce)) pending->cancel();
    const auto token = std::make_shared<scheduling::TaskControl>();
    work_.task(WorkTask::stemPreviewDebounce) = token;
    const std::weak_ptr<AppModel*> weak = life_;
    const model::Uuid id = stem.id;
    services_.scheduler->schedule(STEM_PREVIEW_REFRESH_SEC, [weak, token, id] {
        if (token->cancelled()) return;
        const auto life = weak.lock();
        if (!life) return;
        AppModel& model = **life;
        const std::optional<int> slot = stemPreviewSlot(model.stems_, id);
        if (!slot) return;
        if (!model.stemRepairPreview_ || model.stemRepairPreview_->stemID != id) return;
        const model::Stem& current = model.stems_[static_cast<size_t>(*slot)];
        if (stemPreviewEngages(model.stemRepair(current))) {
            model.previewStemRepair(*slot);
        } else {
            model.stopStemRepairPreview(true);
        }
    });
}

void StemsJob::seekFromStemWaveform(double seconds) {
    const double duration = player_->duration();
    if (!(duration > 0.0)) return;
    const double fraction = std::clamp(seconds / duration, 0.0, 1.0);
    if (stemRepairPreview_) {
        const std::optional<int> slot = stemPreviewSlot(stems_, stemRepairPreview_->stemID);
        if (slot) {
            const model::Stem stem = stems_[static_cast<size_t>(*slot)];
            const model::StemRepair draft = stemRepair(stem);
            if (!StemRepairPreview::hasValidRegion(draft)) {
                // A whole-stem preview follows the click: its passage starts one second before it.
                // A seek while playing lands after its fade, so the passage is taken from the click
                // and the loop is set before the seek (setting it first jumps to its start).
                player_->dsp().dsp_loopStart = 0.0;
                player_->dsp().dsp_loopEnd = 0.0;
                player_->publishDSPParameters();
                startPreviewPlayback(StemRepairPreview::previewRange(draft, duration, fraction), fraction);
                player_->seek(fraction);
                scheduleStemPreviewRefresh(stem);
                return;
            }
        }
    }
    player_->seek(fraction);
}

void StemsJob::ensureStemWave(const model::Stem& stem) {
    const std::string url = stem.url.toLocalFile().toStdString();
    const auto known = stemWaveSource_.find(stem.id);
    if (known != stemWaveSource_.end() && known->second == url) return;
    stemWaveSource_[stem.id] = url;
    std::function<playback::WaveformPeaks(const std::string&, int)> read = services_.readWaveformPeaks;
    if (!read) read = [](const std::string& file, int bins) { return playback::WaveformExtractor::peaks(file, bins); };
    QPointer<AppModel> guard(&model());
    const model::Uuid id = stem.id;
    QThreadPool::globalInstance()->start([guard, read, url, id] {
        playback::WaveformPeaks peaks = read(url, STEM_WAVE_BINS);
        const playback::AudioFileFacts facts = playback::audioFileFacts(url);
        const double duration =
            facts.sampleRate > 0 ? static_cast<double>(facts.frames) / static_cast<double>(facts.sampleRate) : 0.0;
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, url, id, duration, peaks = std::move(peaks)] {
                if (!guard) return;
                AppModel& model = *guard;
                const auto source = model.stemWaveSource_.find(id);
                if (source == model.stemWaveSource_.end() || source->second != url) return;
                model.modifyStemWaves([&](StemTable<playback::WaveformPeaks>& waves) { waves[id] = peaks; });
                model.modifyStemDurations([&](StemTable<double>& durations) { durations[id] = duration; });
            },
            Qt::QueuedConnection);
    });
}

StemRegionBinding StemsJob::stemRegionBinding(const model::Stem& stem, bool isStart) {
    const std::weak_ptr<AppModel*> weak = life_;
    StemRegionBinding binding;
    binding.get = [weak, stem, isStart]() -> std::optional<double> {
        const auto life = weak.lock();
        if (!life) return std::nullopt;
        const model::StemRepair draft = (*life)->stemRepair(stem);
        return isStart ? draft.regionStart : draft.regionEnd;
    };
    binding.set = [weak, stem, isStart](std::optional<double> value) {
        const auto life = weak.lock();
        if (!life) return;
        AppModel& model = **life;
        model::StemRepair draft = model.stemRepair(stem);
        (isStart ? draft.regionStart : draft.regionEnd) = value;
        model.storeStemDraft(stem, draft, true);
        model.scheduleStemPreviewRefresh(stem);
    };
    return binding;
}

void StemsJob::setStemHumBase(double hz, const model::Stem& stem) {
    model::StemRepair draft = stemRepair(stem);
    draft.humBaseHz = hz;
    storeStemDraft(stem, draft, true);
    scheduleStemPreviewRefresh(stem);
}

void StemsJob::clearStemRegion(const model::Stem& stem) {
    model::StemRepair draft = stemRepair(stem);
    draft.regionStart.reset();
    draft.regionEnd.reset();
    storeStemDraft(stem, draft, false);
    scheduleStemPreviewRefresh(stem);
}

void StemsJob::resetStemRepairControls(const model::Stem& stem) {
    if (stemPreviewStemID_ == stem.id) stopStemRepairPreview(true);
    storeStemDraft(stem, freshStemRepair(), true);
}

void StemsJob::storeStemDraft(const model::Stem& stem, const model::StemRepair& draft, bool clearingError) {
    modifyStemRepairDraft([&](StemTable<model::StemRepair>& drafts) { drafts[stem.id] = draft; });
    if (clearingError && stemRepairError_.count(stem.id) != 0) {
        modifyStemRepairError([&stem](StemTable<std::string>& errors) { errors.erase(stem.id); });
    }
}

}  // namespace velmar::document
