#include "processors/stem_saturation.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <optional>
#include <span>

#include "core/worker_pool.h"
#include "dsp/biquad.h"
#include "dsp/iir_filter.h"
#include "dsp/saturation_curves.h"
#include "dsp/saturation_oversampler.h"

namespace velmar::dsp {

namespace {

constexpr double STEM_BAND_Q = 0.70710678;

void stem_saturation_scale(AudioBuffer& x, double g) {
    for (auto& ch : x.channels) {
        for (double& v : ch) v *= g;
    }
}

}  // namespace

AudioBuffer saturate_stem(AudioBuffer x, double fs, const StemSaturationSettings& settings) {
    const double drive = std::clamp(settings.drive, 0.0, 1.0);
    if (!(drive > 0.0) || x.empty()) return x;
    const SaturateCharacter& character = saturate_character(settings.character);
    const ColorParameters params = color_parameters(drive, settings.mix, character, settings.drive_2x);
    if (!(params.blend > 0.0)) return x;

    const SosSection band_sections[2] = {
        biquad_section(biquad("highpass", fs, std::clamp(character.band_lo_hz, 20.0, 180.0), 0.0, STEM_BAND_Q)),
        biquad_section(
            biquad("lowpass", fs, std::min(0.92 * fs / 2.0, std::max(3000.0, character.band_hi_hz)), 0.0, STEM_BAND_Q))};
    const std::optional<SosSection> shelf = color_rolloff_shelf(fs, character.hf_rolloff_db * params.tapered_drive);

    const double rms_in = settings.auto_gain ? level_match_rms(x) : 0.0;
    const auto channel = [&](std::size_t c) {
        std::vector<double>& y = x[c];
        std::vector<double> band(y.begin(), y.end());
        SosFilter(band_sections).process_inplace(band);
        ColorShaper shaper(params, character.curve);
        std::vector<double> residue =
            oversampled_process(band, 2, [&](std::span<double> block) { shaper.process(block, block); });
        band = {};
        DcBlocker(fs).process(residue, residue);
        for (std::size_t i = 0; i < y.size(); ++i) y[i] = y[i] + residue[i];
        if (shelf) SosFilter(std::span<const SosSection>(&*shelf, 1)).process_inplace(y);
    };
    if (x.channel_count() == 2) {
        const std::function<void()> tasks[2] = {[&] { channel(0); }, [&] { channel(1); }};
        channel_pool().run_all(tasks);
    } else {
        for (std::size_t c = 0; c < x.channel_count(); ++c) channel(c);
    }
    if (settings.auto_gain) stem_saturation_scale(x, std::clamp(rms_in / level_match_rms(x), 0.5, 2.0));
    const double trim_db = std::clamp(settings.trim_db, -12.0, 12.0);
    if (trim_db != 0.0) stem_saturation_scale(x, std::pow(10.0, trim_db / 20.0));
    return x;
}

}  // namespace velmar::dsp
