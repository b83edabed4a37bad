#include "processors/single_band_color.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <span>

#include "core/engine_error.h"
#include "core/worker_pool.h"
#include "dsp/biquad.h"
#include "dsp/butterworth.h"
#include "dsp/causal_level_match.h"
#include "dsp/half_band.h"
#include "dsp/iir_filter.h"
#include "dsp/saturation_curves.h"
#include "dsp/saturation_oversampler.h"

namespace velmar::dsp {

namespace {

// Base-rate frames per block of the streaming circuit.
constexpr std::size_t BLOCK = 2048;

struct CircuitShape {
    std::span<const double> table;
    bool four_x;
    std::size_t delay_frames;
    double band_q;
};

CircuitShape circuit_shape(int oversample, int processing_revision) {
    CircuitShape shape;
    const bool precision = processing_revision >= 3;
    if (precision) {
        shape.table = COLOR_PRECISION_HALF_BAND;
    } else {
        shape.table = COLOR_HALF_BAND;
    }
    shape.four_x = oversample == 4;
    const std::size_t c = shape.table.size() / 2;
    // Each 2x stage delays by c samples of its faster rate: c frames at 2x, 1.5 c at 4x, whose
    // half frame the dry path's all-pass matches.
    shape.delay_frames = shape.four_x ? (3 * c) / 2 : c;
    shape.band_q = precision ? 1.0 / std::sqrt(2.0) : 0.707;
    return shape;
}

// One channel of the circuit: `total` frames of wet signal (x followed by zeros), not yet
// level-matched.
std::vector<double> color_channel(std::span<const double> x, std::size_t total, double fs, const CircuitShape& shape,
                                  const ColorParameters& params, const SaturateCharacter& character,
                                  const std::optional<SosSection>& shelf) {
    const std::size_t n = x.size();
    const double fs_os = fs * (shape.four_x ? 4.0 : 2.0);
    HalfBandUpsampler up1(shape.table), up2(shape.table);
    HalfBandDownsampler down1(shape.table), down2(shape.table);
    const SosSection band_sections[2] = {
        biquad_section(biquad("highpass", fs_os, character.band_lo_hz, 0.0, shape.band_q)),
        biquad_section(biquad("lowpass", fs_os, character.band_hi_hz, 0.0, shape.band_q))};
    SosFilter band(band_sections);
    ColorShaper shaper(params, character.curve);
    DcBlocker dc(fs);
    ColorDryPath dry(shape.delay_frames, shape.four_x);
    std::optional<SosFilter> shelf_filter;
    if (shelf) shelf_filter.emplace(std::span<const SosSection>(&*shelf, 1));

    std::vector<double> wet(total);
    std::vector<double> src(BLOCK), up(2 * BLOCK), up4(4 * BLOCK), half(2 * BLOCK), residue(BLOCK);
    for (std::size_t start = 0; start < total; start += BLOCK) {
        const std::size_t len = std::min(BLOCK, total - start);
        for (std::size_t m = 0; m < len; ++m) src[m] = start + m < n ? x[start + m] : 0.0;
        const std::span<double> res(residue.data(), len);
        std::span<double> os(up.data(), 2 * len);
        up1.process(std::span<const double>(src.data(), len), os);
        if (shape.four_x) {
            const std::span<double> os4(up4.data(), 4 * len);
            up2.process(os, os4);
            os = os4;
        }
        band.process_inplace(os);
        shaper.process(os, os);
        if (shape.four_x) {
            const std::span<double> mid(half.data(), 2 * len);
            down1.process(os, mid);
            down2.process(mid, res);
        } else {
            down1.process(os, res);
        }
        dc.process(res, res);
        const std::span<double> out(wet.data() + start, len);
        for (std::size_t m = 0; m < len; ++m) out[m] = dry(src[m]) + res[m];
        if (shelf_filter) shelf_filter->process_inplace(out);
    }
    return wet;
}

double rms(const AudioBuffer& x) {
    double sum = 0.0;
    for (const auto& ch : x.channels) {
        for (double v : ch) sum += v * v;
    }
    const double count = static_cast<double>(x.frames() * x.channel_count());
    return std::sqrt(sum / count + 1e-12);
}

}  // namespace

std::vector<double> color_causal_gain(const AudioBuffer& dry, const AudioBuffer& wet, double fs) {
    if (dry.channel_count() != wet.channel_count() || dry.frames() != wet.frames()) {
        throw value_error("Loudness compensation needs dry and wet signals of the same shape");
    }
    CausalLevelMatch match(fs, COLOR_LEVEL_MATCH);
    const std::size_t channels = dry.channel_count();
    std::vector<double> gain(dry.frames());
    for (std::size_t i = 0; i < gain.size(); ++i) {
        double vd = 0.0, vw = 0.0;
        for (std::size_t c = 0; c < channels; ++c) {
            vd += dry[c][i] * dry[c][i];
            vw += wet[c][i] * wet[c][i];
        }
        gain[i] = match(vd / static_cast<double>(channels), vw / static_cast<double>(channels));
    }
    return gain;
}

AudioBuffer single_band_color(const AudioBuffer& x, double fs, const SingleBandColorSettings& settings) {
    if (!(settings.drive > 0.0) || !(settings.mix > 0.0) || x.empty() || is_digital_silence(x)) return x;
    const SaturateCharacter& character = saturate_character(settings.character);
    const ColorParameters params = color_parameters(settings.drive, settings.mix, character, settings.drive_2x);
    const CircuitShape shape = circuit_shape(settings.oversample, settings.processing_revision);
    const std::optional<SosSection> shelf = color_rolloff_shelf(fs, character.hf_rolloff_db * params.tapered_drive);

    const std::size_t n = x.frames();
    const std::size_t delay = shape.delay_frames;
    const std::size_t total = n + delay + (shape.four_x ? 1 : 0);
    const auto channel = [&](std::size_t c) {
        return color_channel(x[c], total, fs, shape, params, character, shelf);
    };
    AudioBuffer y;
    if (x.channel_count() == 2) {
        y.channels = channel_pool().map(2, channel);
    } else {
        for (std::size_t c = 0; c < x.channel_count(); ++c) y.channels.push_back(channel(c));
    }

    // Loudness compensation against the dry path (rebuilt here rather than stored), then the
    // aligned (or unaligned) n frames, shifted down in place.
    const std::size_t channels = x.channel_count();
    std::vector<ColorDryPath> dry(channels, ColorDryPath(delay, shape.four_x));
    CausalLevelMatch match(fs, COLOR_LEVEL_MATCH);
    const std::size_t skip = settings.compensate_latency ? delay : 0;
    for (std::size_t i = 0; i < total; ++i) {
        double vd = 0.0, vw = 0.0;
        for (std::size_t c = 0; c < channels; ++c) {
            const double d = dry[c](i < n ? x[c][i] : 0.0);
            const double w = y[c][i];
            vd += d * d;
            vw += w * w;
        }
        const double g = match(vd / static_cast<double>(channels), vw / static_cast<double>(channels));
        if (i >= skip && i - skip < n) {
            for (std::size_t c = 0; c < channels; ++c) y[c][i - skip] = y[c][i] * g;
        }
    }
    for (auto& ch : y.channels) ch.resize(n);
    return y;
}

AudioBuffer saturate(const AudioBuffer& x, double fs, const SaturateSettings& settings) {
    if (!(settings.drive > 0.0) || !(settings.mix > 0.0) || x.empty() || is_digital_silence(x)) return x;
    const SaturateCharacter& character = saturate_character(settings.character);
    const ColorParameters params = color_parameters(settings.drive, settings.mix, character, settings.drive_2x);
    const long factor = std::max(1, settings.oversample);
    const double fs_os = fs * static_cast<double>(factor);
    const double nyquist = fs_os / 2.0;
    const double lo_hz = std::clamp(character.band_lo_hz, 20.0, 180.0);
    const double hi_hz = std::min(std::clamp(character.band_hi_hz, 3000.0, 12000.0), 0.49 * fs_os);
    const std::vector<SosSection> band_sos = butter_sos(2, ButterType::bandpass, lo_hz / nyquist, hi_hz / nyquist);
    const std::optional<SosSection> shelf = color_rolloff_shelf(fs, character.hf_rolloff_db * params.tapered_drive);

    const auto channel = [&](std::size_t c) {
        SosFilter band(band_sos);
        ColorShaper shaper(params, character.curve);
        std::vector<double> y = oversampled_process(x[c], factor, [&](std::span<double> block) {
            band.process_inplace(block);
            shaper.process(block, block);
        });
        DcBlocker(fs).process(y, y);
        const auto& in = x[c];
        for (std::size_t i = 0; i < y.size(); ++i) y[i] = in[i] + y[i];
        if (shelf) SosFilter(std::span<const SosSection>(&*shelf, 1)).process_inplace(y);
        return y;
    };
    AudioBuffer y;
    if (x.channel_count() == 2) {
        y.channels = channel_pool().map(2, channel);
    } else {
        for (std::size_t c = 0; c < x.channel_count(); ++c) y.channels.push_back(channel(c));
    }
    const double g = std::clamp(rms(x) / rms(y), 0.5, 2.0);
    for (auto& ch : y.channels) {
        for (double& v : ch) v *= g;
    }
    return y;
}

}  // namespace velmar::dsp
