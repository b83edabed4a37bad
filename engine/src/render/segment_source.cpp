// Segment 1 of the render chain and the checkpointed run of segments 1 and 2.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "processors/click_pop_guard.h"
#include "processors/dc_rumble_cleanup.h"
#include "processors/dynamic_eq_four_band.h"
#include "processors/tonal_eq.h"
#include "render/render_segments.h"
#include "text/decimal_rounding.h"

namespace velmar::master {
namespace {

void scale_in_place(AudioBuffer& x, double gain) {
    for (auto& channel : x.channels) {
        for (double& sample : channel) sample *= gain;
    }
}

template <typename Word>
std::vector<std::string> plan_words(const DynamicEqBands<Word>& words) {
    std::vector<std::string> out;
    for (const Word word : words) out.emplace_back(plan_word(word));
    return out;
}

dsp::DynamicEqSettings dynamic_eq_settings(const MasterPlan& plan) {
    const PlanDynamicEq& dyneq = plan.dyneq;
    dsp::DynamicEqSettings settings;
    settings.amounts.assign(dyneq.amount.begin(), dyneq.amount.end());
    settings.sensitivities.assign(dyneq.sensitivity.begin(), dyneq.sensitivity.end());
    settings.ranges_db.assign(dyneq.range_db.begin(), dyneq.range_db.end());
    settings.responses = plan_words(dyneq.response);
    settings.qs.assign(dyneq.q.begin(), dyneq.q.end());
    settings.types = plan_words(dyneq.shape);
    settings.centers.assign(dyneq.freq_hz.begin(), dyneq.freq_hz.end());
    settings.modes = plan_words(dyneq.mode);
    settings.directions.assign(plan.precision.directions.begin(), plan.precision.directions.end());
    settings.routing.assign(plan.precision.routing.begin(), plan.precision.routing.end());
    settings.processing_revision = plan_revision(plan);
    return settings;
}

}  // namespace

int plan_revision(const MasterPlan& plan) {
    return static_cast<int>(std::clamp<std::int64_t>(plan.processing_revision, -1'000'000, 1'000'000));
}

std::vector<dsp::EqBand> plan_eq_bands(const MasterPlan& plan, bool post) {
    std::vector<dsp::EqBand> bands;
    for (const dsp::EqBand& band : plan.eq) {
        if ((band.placement == "post") == post) bands.push_back(band);
    }
    return bands;
}

AudioBuffer run_segment_1(AudioBuffer x, int rate, const MasterPlan& plan, ChainGains& gains) {
    const double fs = rate;
    const double input_gain_db = plan.input_gain_db.value;
    // A gain of exactly 0 dB multiplies by exactly 1: skipping it changes nothing.
    if (input_gain_db != 0.0) scale_in_place(x, std::pow(10.0, input_gain_db / 20.0));
    if (plan.dc_remove) x = dsp::remove_dc(std::move(x));
    x = dsp::sub_rumble_cleanup(std::move(x), fs, plan.cleanup.sub_rumble);
    const double click_pop = plan.cleanup.click_pop;
    if (click_pop > 0.0) x = dsp::click_pop_guard(std::move(x), fs, click_pop);

    const std::vector<dsp::EqBand> pre_bands = plan_eq_bands(plan, false);
    if (!pre_bands.empty()) x = dsp::apply_eq(std::move(x), fs, pre_bands, "hq", plan_revision(plan));

    dsp::DynamicEqResult dyneq = dsp::dynamic_eq_four_band(std::move(x), fs, dynamic_eq_settings(plan));
    for (std::size_t i = 0; i < DYNEQ_NODE_COUNT; ++i) {
        gains.dyneq_gr_db[i] = text::round_decimals(dyneq.reduction_db[i], 2);
    }
    return std::move(dyneq.audio);
}

AudioBuffer run_segments_1_2(AudioBuffer x, int rate, const MasterPlan& plan, RenderCheckpointStore* store,
                             const std::array<std::string, CHECKPOINT_LEVELS>* fingerprints, int resume,
                             ChainGains& gains) {
    const bool checkpointing = store != nullptr && fingerprints != nullptr;
    if (resume < 1) {
        x = run_segment_1(std::move(x), rate, plan, gains);
        if (checkpointing) store->put(1, (*fingerprints)[0], x, gains);
    }
    if (resume < 2) {
        x = run_segment_2(std::move(x), rate, plan, gains);
        if (checkpointing) store->put(2, (*fingerprints)[1], x, gains);
    }
    return x;
}

}  // namespace velmar::master
