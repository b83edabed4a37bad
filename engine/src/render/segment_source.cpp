// Segment 1 of the render chain and the checkpointed run of segments 1 and 2.
#include <cmath>

#include "processors/click_pop_guard.h"
#include "processors/dc_rumble_cleanup.h"
#include "processors/dynamic_eq_four_band.h"
#include "processors/tonal_eq.h"
#include "render/plan_values.h"
#include "render/render_segments.h"
#include "text/decimal_rounding.h"
#include "text/json_fields.h"

namespace velmar::master {
namespace {

constexpr std::array<const char*, DYNEQ_NODE_COUNT> DYNEQ_AMOUNT_KEYS = {
    "dyneq_low", "dyneq_low_mid", "dyneq_mid", "dyneq_presence", "dyneq_high_mid", "dyneq_high"};

void scale_in_place(AudioBuffer& x, double gain) {
    for (auto& channel : x.channels) {
        for (double& sample : channel) sample *= gain;
    }
}

dsp::DynamicEqSettings dynamic_eq_settings(const text::Json& plan) {
    dsp::DynamicEqSettings settings;
    for (const char* key : DYNEQ_AMOUNT_KEYS) settings.amounts.push_back(text::number_field(plan, key, 0.0));
    settings.sensitivities = text::number_list_field(plan, "dyneq_sensitivity");
    settings.ranges_db = text::number_list_field(plan, "dyneq_range_db");
    settings.responses = text::text_list_field(plan, "dyneq_response");
    settings.qs = text::number_list_field(plan, "dyneq_q");
    settings.types = text::text_list_field(plan, "dyneq_type");
    settings.centers = text::number_list_field(plan, "dyneq_freq");
    settings.modes = text::text_list_field(plan, "dyneq_mode");
    const dsp::PrecisionSettings precision = plan_precision(plan);
    settings.directions.assign(precision.directions.begin(), precision.directions.end());
    settings.routing.assign(precision.routing.begin(), precision.routing.end());
    settings.processing_revision = plan_revision(plan);
    return settings;
}

}  // namespace

AudioBuffer run_segment_1(AudioBuffer x, int rate, const text::Json& plan, ChainGains& gains) {
    const double fs = rate;
    const double input_gain_db = text::number_field(plan, "input_gain_db", 0.0);
    // A gain of exactly 0 dB multiplies by exactly 1: skipping it changes nothing.
    if (input_gain_db != 0.0) scale_in_place(x, std::pow(10.0, input_gain_db / 20.0));
    if (text::flag_field(plan, "dc_remove", true)) x = dsp::remove_dc(std::move(x));
    x = dsp::sub_rumble_cleanup(std::move(x), fs, text::number_field(plan, "sub_rumble", 0.0));
    const double click_pop = text::number_field(plan, "click_pop", 0.0);
    if (click_pop > 0.0) x = dsp::click_pop_guard(std::move(x), fs, click_pop);

    const std::vector<dsp::EqBand> pre_bands = plan_eq_bands(plan, "eq", EqPlacement::pre);
    if (!pre_bands.empty()) x = dsp::apply_eq(std::move(x), fs, pre_bands, "hq", plan_revision(plan));

    dsp::DynamicEqResult dyneq = dsp::dynamic_eq_four_band(std::move(x), fs, dynamic_eq_settings(plan));
    for (std::size_t i = 0; i < DYNEQ_NODE_COUNT; ++i) {
        gains.dyneq_gr_db[i] = text::round_decimals(dyneq.reduction_db[i], 2);
    }
    return std::move(dyneq.audio);
}

AudioBuffer run_segments_1_2(AudioBuffer x, int rate, const text::Json& plan, RenderCheckpointStore* store,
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
