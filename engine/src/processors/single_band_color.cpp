#include "processors/single_band_color.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <span>

#include "core/engine_error.h"
#include "core/worker_pool.h"
#include "dsp/biquad.h"
#include "dsp/butterworth.h"
#include "dsp/causal_circuit.h"
#include "dsp/causal_level_match.h"
#include "dsp/half_band.h"
#include "dsp/iir_filter.h"
#include "dsp/saturation_curves.h"
#include "dsp/saturation_oversampler.h"

namespace velmar::dsp {

namespace {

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

// One channel of the colour circuit, block by block: the band-limited signal oversampled, shaped
// and decimated back as a residue, added to the delayed dry signal, then the roll-off shelf.
class ColorCircuit {
public:
    ColorCircuit(double fs, const CircuitShape& shape, const ColorParameters& params,
                 const SaturateCharacter& character, const std::optional<SosSection>& shelf)
        : four_x_(shape.four_x),
          up1_(shape.table),
          up2_(shape.table),
          down1_(shape.table),
          down2_(shape.table),
          band_(band_sections(fs * (shape.four_x ? 4.0 : 2.0), character, shape.band_q)),
          shaper_(params, character.curve),
          dc_(fs),
          dry_(shape.delay_frames, shape.four_x) {
        if (shelf) shelf_.emplace(std::span<const SosSection>(&*shelf, 1));
    }

    // The first step of a block: the source oversampled, band-limited and shaped into
    // buffer `slot`.
    void shape(std::size_t slot, std::span<const double> source) {
        const std::size_t len = source.size();
        std::vector<double>& up = up_[slot];
        if (up.size() < 4 * len) up.resize(4 * len);
        if (half_.size() < 2 * len) half_.resize(2 * len);
        std::span<double> os(up.data(), 2 * len);
        if (four_x_) {
            const std::span<double> os2(half_.data(), 2 * len);
            up1_.process(source, os2);
            os = std::span<double>(up.data(), 4 * len);
            up2_.process(os2, os);
        } else {
            up1_.process(source, os);
        }
        band_.process_inplace(os);
        shaper_.process(os, os);
    }

    // The second step of the same block: the shaped buffer `slot` decimated as the residue, added
    // to the delayed dry signal, then the roll-off shelf. dry receives the dry path (for the
    // loudness compensation), wet the circuit's output.
    void finish(std::size_t slot, std::span<const double> source, std::span<double> dry, std::span<double> wet) {
        const std::size_t len = source.size();
        const std::span<const double> os(up_[slot].data(), (four_x_ ? 4 : 2) * len);
        if (four_x_) {
            if (mid_.size() < 2 * len) mid_.resize(2 * len);
            const std::span<double> mid(mid_.data(), 2 * len);
            down1_.process(os, mid);
            down2_.process(mid, wet);
        } else {
            down1_.process(os, wet);
        }
        dc_.process(wet, wet);
        dry_.process(source, dry);
        for (std::size_t m = 0; m < len; ++m) wet[m] = dry[m] + wet[m];
        if (shelf_) shelf_->process_inplace(wet);
    }

private:
    static std::vector<SosSection> band_sections(double fs_os, const SaturateCharacter& character, double q) {
        return {biquad_section(biquad("highpass", fs_os, character.band_lo_hz, 0.0, q)),
                biquad_section(biquad("lowpass", fs_os, character.band_hi_hz, 0.0, q))};
    }

    bool four_x_;
    HalfBandUpsampler up1_, up2_;
    HalfBandDownsampler down1_, down2_;
    SosFilter band_;
    ColorShaper shaper_;
    DcBlocker dc_;
    ColorDryPath dry_;
    std::optional<SosFilter> shelf_;
    // The two blocks in flight (see CausalCircuitSteps) and each step's own scratch.
    std::array<std::vector<double>, 2> up_;
    std::vector<double> half_, mid_;
};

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

AudioBuffer single_band_color(AudioBuffer x, double fs, const SingleBandColorSettings& settings) {
    if (!(settings.drive > 0.0) || !(settings.mix > 0.0) || x.empty() || is_digital_silence(x)) return x;
    const SaturateCharacter& character = saturate_character(settings.character);
    const ColorParameters params = color_parameters(settings.drive, settings.mix, character, settings.drive_2x);
    const CircuitShape shape = circuit_shape(settings.oversample, settings.processing_revision);
    const std::optional<SosSection> shelf = color_rolloff_shelf(fs, character.hf_rolloff_db * params.tapered_drive);

    std::vector<ColorCircuit> circuits;
    for (std::size_t c = 0; c < x.channel_count(); ++c) circuits.emplace_back(fs, shape, params, character, shelf);
    CausalCircuitRun run;
    run.fs = fs;
    run.padding_frames = shape.delay_frames + (shape.four_x ? 1 : 0);
    run.delay_frames = settings.compensate_latency ? shape.delay_frames : 0;
    run.level_match = COLOR_LEVEL_MATCH;
    CausalCircuitSteps steps;
    steps.first = [&](std::size_t c, std::size_t slot, std::span<const double> source) {
        circuits[c].shape(slot, source);
    };
    steps.second = [&](std::size_t c, std::size_t slot, std::span<const double> source, std::span<double> dry,
                       std::span<double> wet) { circuits[c].finish(slot, source, dry, wet); };
    run_causal_circuit(x, run, steps);
    return x;
}

AudioBuffer saturate(AudioBuffer x, double fs, const SaturateSettings& settings) {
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
    const double rms_in = level_match_rms(x);

    const auto channel = [&](std::size_t c) {
        SosFilter band(band_sos);
        ColorShaper shaper(params, character.curve);
        std::vector<double>& y = x[c];
        std::vector<double> residue = oversampled_process(y, factor, [&](std::span<double> block) {
            band.process_inplace(block);
            shaper.process(block, block);
        });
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
    const double g = std::clamp(rms_in / level_match_rms(x), 0.5, 2.0);
    for (auto& ch : x.channels) {
        for (double& v : ch) v *= g;
    }
    return x;
}

}  // namespace velmar::dsp
