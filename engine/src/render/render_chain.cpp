#include "render/render_chain.h"

#include "analysis/record_fields.h"
#include "io/log.h"
#include "render/loudness_stage.h"
#include "render/plan_values.h"
#include "render/render_segments.h"

namespace velmar::master {

AudioBuffer process(AudioBuffer audio, int rate, text::Json& plan, RenderCheckpointStore* store,
                    const std::vector<RenderStem>* stems) {
    for (const char* key : {"eq", "comp_amount", "width", "notes"}) require_key(plan, key);
    if (plan_flag(plan, "loudness_enabled", true)) {
        require_key(plan, "target_lufs");
        require_key(plan, "ceiling_db");
    }

    std::array<std::string, CHECKPOINT_LEVELS> fingerprints;
    int resume = 0;
    ChainGains gains;
    if (store != nullptr) {
        fingerprints = cumulative_fingerprints(plan);
        for (int level = CHECKPOINT_LEVELS; level >= 1; --level) {
            std::optional<RenderCheckpoint> checkpoint = store->get(level, fingerprints[level - 1]);
            if (!checkpoint) continue;
            resume = level;
            audio = std::move(checkpoint->audio);
            gains = checkpoint->gains;
            io::log("Render resumed after segment " + std::to_string(level));
            break;
        }
    }

    if (stems != nullptr && !stems->empty()) {
        std::optional<AudioBuffer> sum = render_stem_path(*stems, rate, plan);
        // A resumed render already holds the audio after the stems; the sum only replaces the
        // source of a render that starts from the beginning.
        if (sum && resume == 0) audio = std::move(*sum);
    }

    audio = run_segments_1_2(std::move(audio), rate, plan, store, store ? &fingerprints : nullptr, resume, gains);
    if (resume < 3) {
        audio = run_segment_3(std::move(audio), rate, plan);
        if (store != nullptr) store->put(3, fingerprints[2], audio, gains);
    }

    const LoudnessOutcome loudness = run_loudness_stage(audio, rate, plan);
    audio = run_fades(std::move(audio), rate, plan);
    plan["_limiter_gr_db"] = loudness.limiter_gr_db;
    plan["_makeup_db"] = loudness.makeup_db;
    return audio;
}

}  // namespace velmar::master
