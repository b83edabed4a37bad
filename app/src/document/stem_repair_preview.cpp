// The stem repair preview: the removed signal and its level, the passage a preview renders and
// loops, swapping the monitored signal into the live stem mix, looping it, and stopping.
#include "document/stem_repair_preview.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "document/app_model.h"
#include "playback/output/playback_coordinator.h"

namespace velmar::document {

namespace {

// Regions this short are a click, not a passage.
constexpr double STEM_PREVIEW_MIN_REGION_SEC = 0.02;
constexpr double STEM_PREVIEW_MAX_SEC = 20.0;
constexpr double STEM_PREVIEW_LEAD_IN_SEC = 1.0;
constexpr double STEM_PREVIEW_MIN_LOOP_SEC = 2.5;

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

StemPreviewRange AppModel::stemPreviewRange(const model::StemRepair& draft) const {
    return StemRepairPreview::previewRange(draft, player_.duration(), player_.progress());
}

namespace {

// The position of the stem with `id` in `stems`, which is its slot in the live stem mix.
std::optional<int> stemPreviewSlot(const std::vector<model::Stem>& stems, const model::Uuid& id) {
    for (size_t i = 0; i < stems.size(); ++i) {
        if (stems[i].id == id) return static_cast<int>(i);
    }
    return std::nullopt;
}

}  // namespace

void AppModel::installPreviewAudio() {
    if (!stemRepairPreview_) return;
    const std::optional<int> slot = stemPreviewSlot(stems_, stemRepairPreview_->stemID);
    const playback::AudioDataPtr& signal = stemRepairPreview_->monitored();
    if (!slot || !signal) return;
    player_.replaceStemAudio(*slot, stemPreviewChannel(signal->l, signal->total),
                             stemPreviewChannel(signal->r, signal->total));
}

void AppModel::startPreviewPlayback(StemPreviewRange range) {
    auto& coordinator = playback::PlaybackCoordinator::shared();
    if (coordinator.owner() != playback::PlaybackCoordinator::Owner::stemRepair) return;
    if (player_.playingReference()) player_.switchTo(true);
    const double duration = player_.duration();
    if (duration > 0.1) {
        const StemPreviewRange loop = StemRepairPreview::loopRegion(range, duration);
        player_.setLoopsPlaybackRegion(true);
        player_.setLoopRegion(loop.start, loop.end);
        const double playhead = duration * player_.progress();
        if (playhead < loop.start || playhead >= loop.end) {
            player_.seek(std::clamp(loop.start / duration, 0.0, 1.0));
        }
        if (player_.isPlaying()) return;
    }
    player_.play();
}

void AppModel::stopStemRepairPreview(bool discardingRender) {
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
    player_.setLoopsPlaybackRegion(false);
    player_.dsp().dsp_loopStart = 0.0;
    player_.dsp().dsp_loopEnd = 0.0;
    player_.publishDSPParameters();
    if (!stemRepairPreview_) return;
    const StemRepairPreview preview = *stemRepairPreview_;
    setStemRepairPreview(std::nullopt);
    const std::optional<int> slot = stemPreviewSlot(stems_, preview.stemID);
    const auto& boxes = player_.stemBoxesRetained();
    if (slot && static_cast<size_t>(*slot) < boxes.size() && boxes[static_cast<size_t>(*slot)]) {
        const playback::AudioData& own = *boxes[static_cast<size_t>(*slot)];
        player_.replaceStemAudio(*slot, stemPreviewChannel(own.l, own.total), stemPreviewChannel(own.r, own.total));
    }
    if (discardingRender) stemPreviewDelete(preview.url);
}

}  // namespace velmar::document
