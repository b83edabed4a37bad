#include "render/render_chain.h"

#include <algorithm>
#include <atomic>

#include "core/memory_policy.h"
#include "io/log.h"
#include "render/loudness_stage.h"
#include "render/render_segments.h"

namespace velmar::master {
namespace {

std::atomic<std::uint64_t> render_chain_segments_run{0};
std::atomic<std::uint64_t> render_chain_loudness_stages_run{0};

// A render's source: handed over (given up as soon as the render knows it does not start from
// it) or kept by the caller (copied only when the render starts from it).
struct ChainSource {
    AudioBuffer* owned = nullptr;
    const AudioBuffer* kept = nullptr;

    AudioBuffer take() const {
        if (owned != nullptr) return std::move(*owned);
        // The copy's pages are mapped by all processors first: copying into fresh memory would
        // fault the whole song in on this thread alone.
        AudioBuffer copy;
        copy.channels.resize(kept->channel_count());
        for (std::size_t c = 0; c < kept->channel_count(); ++c) {
            reserve_mapped(copy[c], (*kept)[c].size());
            copy[c].assign((*kept)[c].begin(), (*kept)[c].end());
        }
        return copy;
    }
    void drop() const {
        if (owned != nullptr) *owned = AudioBuffer();
    }
};

RenderOutcome run_chain(const ChainSource& source, int rate, const MasterPlan& plan, RenderCheckpointStore* store,
                        const std::vector<RenderStem>* stems, const RenderOptions& options);

}  // namespace

RenderWorkCounts render_work_counts() {
    return {render_chain_segments_run.load(std::memory_order_relaxed), render_chain_loudness_stages_run.load(std::memory_order_relaxed)};
}

RenderOutcome process(AudioBuffer audio, int rate, const MasterPlan& plan, RenderCheckpointStore* store,
                      const std::vector<RenderStem>* stems, const RenderOptions& options) {
    return run_chain({&audio, nullptr}, rate, plan, store, stems, options);
}

RenderOutcome process_kept(const AudioBuffer& source, int rate, const MasterPlan& plan, RenderCheckpointStore* store,
                           const std::vector<RenderStem>* stems, const RenderOptions& options) {
    return run_chain({nullptr, &source}, rate, plan, store, stems, options);
}

namespace {

RenderOutcome run_chain(const ChainSource& source, int rate, const MasterPlan& plan, RenderCheckpointStore* store,
                        const std::vector<RenderStem>* stems, const RenderOptions& options) {
    RenderOutcome outcome;
    AudioBuffer audio;
    std::array<std::string, CHECKPOINT_LEVELS> fingerprints;
    int resume = 0;
    ChainGains gains;
    // The loudness stage's own measurement of its input (one filter pass through the song on one
    // thread) goes with checkpoint 3, so a render that changes only the loudness stage or the
    // fades does not measure the same audio again.
    const bool measures = loudness_stage_measures(plan, options);
    const auto kept_input_loudness = [&](const ChainGains& kept) -> std::optional<double> {
        const auto& loudness = kept.stage_input_loudness;
        if (!measures || !loudness || loudness->start_frame != options.measure_start_frame) return std::nullopt;
        return loudness->lufs;
    };
    // A render resumed after segment 3 takes the stage's first gain as the checkpoint is copied
    // out, when the gain is known from what the checkpoint keeps.
    std::optional<double> made_up;
    const auto stage_gain = [&](const ChainGains& kept) {
        made_up = loudness_stage_first_gain(plan, options, kept_input_loudness(kept));
        return made_up;
    };
    if (store != nullptr) {
        fingerprints = cumulative_fingerprints(plan);
        for (int level = CHECKPOINT_LEVELS; level >= 1; --level) {
            std::optional<RenderCheckpoint> checkpoint =
                level == CHECKPOINT_LEVELS ? store->get_scaled(level, fingerprints[level - 1], stage_gain)
                                           : store->get(level, fingerprints[level - 1]);
            if (!checkpoint) continue;
            source.drop();
            resume = level;
            audio = std::move(checkpoint->audio);
            gains = checkpoint->gains;
            io::log("Render resumed after segment " + std::to_string(level));
            break;
        }
    }

    const bool any_scaled = stems != nullptr && std::any_of(stems->begin(), stems->end(), [](const RenderStem& stem) {
                                return stem.scaled.has_value();
                            });
    // A render from the beginning takes the stem path's sum as its source, so the summed source
    // is given up (here: never taken) before the stems are processed and summed again: the stems
    // and two sums of them are never held together.
    if (resume == 0 && !any_scaled) {
        audio = source.take();
    } else {
        source.drop();
    }
    if (stems != nullptr && !stems->empty()) {
        std::optional<AudioBuffer> sum = render_stem_path(*stems, rate, plan, outcome.notes);
        // A resumed render already holds the audio after the stems; the sum only replaces the
        // source of a render that starts from the beginning.
        if (sum && resume == 0) audio = std::move(*sum);
    }

    audio = run_segments_1_2(std::move(audio), rate, plan, store, store ? &fingerprints : nullptr, resume, gains);
    if (resume < 3) {
        audio = run_segment_3(std::move(audio), rate, plan);
        if (store != nullptr) {
            gains.stage_input_loudness.reset();
            if (measures) {
                gains.stage_input_loudness = ChainGains::StageInputLoudness{
                    options.measure_start_frame, measured_loudness_lufs(audio, rate, options.measure_start_frame)};
            }
            store->put(3, fingerprints[2], audio, gains);
        }
    }

    render_chain_segments_run.fetch_add(static_cast<std::uint64_t>(CHECKPOINT_LEVELS - resume), std::memory_order_relaxed);
    render_chain_loudness_stages_run.fetch_add(1, std::memory_order_relaxed);
    const LoudnessOutcome loudness = run_loudness_stage(audio, rate, plan, outcome.notes, options,
                                                        kept_input_loudness(gains), resume == 3 ? made_up : std::nullopt);
    if (!fades_change(audio.frames(), rate, plan)) {
        outcome.output_peaks = loudness.output_peaks;
        outcome.output_lufs = loudness.output_lufs;
    }
    outcome.audio = run_fades(std::move(audio), rate, plan);
    outcome.dyneq_gr_db = gains.dyneq_gr_db;
    outcome.bass_control_gr_db = gains.bass_control_gr_db;
    outcome.makeup_db = loudness.makeup_db;
    outcome.limiter_gr_db = loudness.limiter_gr_db;
    outcome.pending_limiter_reduction = loudness.pending_limiter_reduction;
    outcome.measured_lufs = loudness.measured_lufs;
    outcome.resumed_after_segment = resume;
    return outcome;
}

}  // namespace

}  // namespace velmar::master
