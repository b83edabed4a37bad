// Segment 3 of the render chain: bus colour and stereo.
#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "processors/analog_depth.h"
#include "processors/dynamic_band_reduction.h"
#include "processors/multiband_saturator.h"
#include "processors/single_band_color.h"
#include "processors/stereo_detail.h"
#include "processors/stereo_width.h"
#include "processors/tonal_eq.h"
#include "render/render_segments.h"

namespace velmar::master {
namespace {

// The width stage leaves the image alone when every factor is this close to 1.
constexpr double WIDTH_IDENTITY_TOLERANCE = 0.002;
constexpr double WIDTH_FACTOR_MAX = 1.5;

AudioBuffer colour_step(AudioBuffer x, double fs, const MasterPlan& plan, int revision) {
    const PlanSaturator& saturator = plan.saturator;
    const int oversample = static_cast<int>(saturator.oversample.value);
    if (saturator.multiband && !saturator.bands.empty()) {
        dsp::MultibandSaturatorSettings settings;
        settings.xover1_hz = saturator.xover1_hz;
        settings.xover2_hz = saturator.xover2_hz;
        settings.linear_phase = saturator.linear_phase;
        settings.oversample = oversample;
        settings.auto_gain = saturator.auto_gain;
        settings.processing_revision = revision;
        return dsp::saturate_multiband(std::move(x), fs, saturator.bands, settings);
    }
    const double drive = plan.drive;
    if (!(drive > 0.0)) return x;
    dsp::SingleBandColorSettings settings;
    settings.drive = drive;
    settings.character = plan.drive_character;
    settings.mix = plan.color_mix;
    settings.drive_2x = plan.color_drive_2x;
    settings.oversample = std::max(2, oversample);
    settings.processing_revision = revision;
    return dsp::single_band_color(std::move(x), fs, settings);
}

AudioBuffer analog_depth_step(AudioBuffer x, double fs, const PlanAnalogDepth& analog) {
    if (!(analog.depth > 0.0)) return x;
    dsp::AnalogDepthSettings settings;
    settings.amount = analog.depth;
    settings.weight = analog.weight;
    settings.dimension = analog.dimension;
    settings.motion = analog.motion;
    settings.era = analog.era;
    settings.drive_2x = analog.drive_2x;
    return dsp::analog_depth(std::move(x), fs, settings);
}

bool near_unity(double factor) {
    return std::abs(std::clamp(factor, 0.0, WIDTH_FACTOR_MAX) - 1.0) <= WIDTH_IDENTITY_TOLERANCE;
}

// Multiband width followed by stereo detail (which reads the image before the width stage).
// Both work in the song's own memory a block at a time; the block's image before the width
// stage is kept aside only when the width stage changes it and the detail stage reads it.
AudioBuffer stereo_step(AudioBuffer x, double fs, const MasterPlan& plan, int revision) {
    const dsp::StereoWidths widths = {plan.width, plan.band_widths.low, plan.band_widths.low_mid,
                                      plan.band_widths.high_mid, plan.band_widths.high};
    const dsp::StereoDetailSettings& detail = plan.precision.stereo;
    const bool detail_active = (detail.stereoize_enabled && detail.stereoize > 0.0) ||
                               (detail.recover_enabled && detail.recover > 0.0);
    if (x.channel_count() != 2) return x;
    const bool widen_active = !std::all_of(widths.begin(), widths.end(), [](double w) { return near_unity(w); });
    if (!widen_active && !detail_active) return x;

    const dsp::BandWidths bands = {widths[1], widths[2], widths[3], widths[4]};
    std::optional<dsp::MultibandWidener> widener;
    if (widen_active) {
        widener.emplace(widths[0], fs, bands, revision);
        if (widener->identity()) widener.reset();
    }
    dsp::StereoDetail detailer(fs, widths, detail);
    if (!detailer.active()) {
        if (widener) widener->process(x[0], x[1]);
        return x;
    }
    const std::size_t n = x.frames();
    const bool keep_before = widener && detailer.reads_original();
    std::vector<double> before_left, before_right;
    for (std::size_t start = 0; start < n; start += dsp::STEREO_DETAIL_BLOCK_FRAMES) {
        const std::size_t len = std::min(dsp::STEREO_DETAIL_BLOCK_FRAMES, n - start);
        const std::span<double> left = std::span(x[0]).subspan(start, len);
        const std::span<double> right = std::span(x[1]).subspan(start, len);
        if (keep_before) {
            before_left.assign(left.begin(), left.end());
            before_right.assign(right.begin(), right.end());
        }
        if (widener) widener->process(left, right);
        // Otherwise the detail stage reads no image from before the width stage, or there is no
        // width stage and the block itself is that image (read before it is written).
        detailer.process(left, right, keep_before ? std::span<const double>(before_left) : left,
                         keep_before ? std::span<const double>(before_right) : right);
    }
    return x;
}

}  // namespace

AudioBuffer run_segment_3(AudioBuffer x, int rate, const MasterPlan& plan) {
    const double fs = rate;
    const int revision = plan_revision(plan);
    const std::vector<dsp::EqBand> post_bands = plan_eq_bands(plan, true);
    if (!post_bands.empty()) x = dsp::apply_eq(std::move(x), fs, post_bands, "hq", revision);
    x = colour_step(std::move(x), fs, plan, revision);
    x = analog_depth_step(std::move(x), fs, plan.analog);
    if (plan.cleanup.de_ess > 0.0) x = dsp::de_ess(std::move(x), fs, plan.cleanup.de_ess);
    x = stereo_step(std::move(x), fs, plan, revision);
    const double bass_mono = plan.bass_mono_hz.value;
    if (bass_mono > 0.0) x = dsp::mono_below(std::move(x), fs, bass_mono);
    return x;
}

}  // namespace velmar::master
