#include "playback/engine/stem_eq_snapshot.h"

#include <algorithm>
#include <cmath>

#include "live/dsp/mastering_dsp_math.h"
#include "live/dsp/saturator_math.h"
#include "live/render_path/stem_controls.h"

namespace velmar::playback {

namespace {

namespace M = live::MasteringDSPMath;

double clampedOrOne(double value, double lo, double hi) { return std::isnan(value) ? 1.0 : std::clamp(value, lo, hi); }

VelmarStemBiquad stemBiquad(const M::PreciseBiquadCoefficients& c) {
    VelmarStemBiquad b{};
    b.b0 = c.b0;
    b.b1 = c.b1;
    b.b2 = c.b2;
    b.a1 = c.a1;
    b.a2 = c.a2;
    return b;
}

VelmarBiquadCoefficients singleBiquad(const M::BiquadCoefficients& c) { return {c.b0, c.b1, c.b2, c.a1, c.a2}; }

live::EQBandType liveType(model::EQBandType type) {
    switch (type) {
        case model::EQBandType::highpass: return live::EQBandType::highpass;
        case model::EQBandType::lowShelf: return live::EQBandType::lowShelf;
        case model::EQBandType::bell: return live::EQBandType::bell;
        case model::EQBandType::highShelf: return live::EQBandType::highShelf;
        case model::EQBandType::lowpass: return live::EQBandType::lowpass;
    }
    return live::EQBandType::bell;
}

double resonanceThresholdOf(const std::string& mode) {
    if (mode == "gentle") return 9.0;
    if (mode == "balanced") return 6.0;
    if (mode == "deep") return 3.5;
    return 6.0;
}

float coefficientOfSamples(double samples) { return static_cast<float>(std::exp(-1.0 / samples)); }

void fillStrip(VelmarStemStrip& strip, const model::Stem& stem, double fs, double referenceDB, bool listened,
               bool stableSlots) {
    // Compressor gate: a (nearly) dry mix or a tiny amount switches it off.
    const double mix = clampedOrOne(stem.compressionMix, 0.0, 1.0);
    const double amount = (mix > 0.001 && stem.compression > 0.01) ? stem.compression : 0.0;
    strip.compressorAmount = static_cast<float>(amount);
    strip.compressorMix = static_cast<float>(mix);

    // Resonance.
    strip.resonanceAmount = static_cast<float>(clampedOrOne(stem.resonance, 0.0, 1.0));
    strip.resonanceThreshold = static_cast<float>(resonanceThresholdOf(stem.resonanceMode));
    strip.resonanceMaximumReduction = static_cast<float>(std::clamp(stem.resonanceMaxReductionDB, 0.0, 9.0));
    double attackSeconds = 0.005, releaseSeconds = 0.08;
    if (stem.resonanceResponse == "fast") {
        attackSeconds = 0.002;
        releaseSeconds = 0.045;
    } else if (stem.resonanceResponse == "smooth") {
        attackSeconds = 0.012;
        releaseSeconds = 0.18;
    }
    strip.resonanceAttack = coefficientOfSamples(std::max(attackSeconds * fs, 1.0));
    strip.resonanceRelease = coefficientOfSamples(std::max(fs * releaseSeconds, 1.0));
    strip.resonanceLowHz = static_cast<float>(stem.resonanceLowHz);
    strip.resonanceHighHz = static_cast<float>(stem.resonanceHighHz);
    strip.resonanceListen = listened ? 1 : 0;

    // Saturation shaper, trim and auto gain.
    const double drive = std::clamp(stem.saturation, 0.0, 1.0);
    const double saturationMix = std::clamp(stem.saturationMix, 0.0, 1.0);
    const live::SaturatorMath::BandShaper shaper(static_cast<float>(drive), static_cast<float>(saturationMix),
                                                 stem.saturationCharacter, 0.0f, stem.saturationDrive2x);
    strip.saturationDrive = shaper.drive;
    strip.saturationBias = shaper.bias;
    strip.saturationBiasShaped = shaper.biasShaped;
    strip.saturationBlend = shaper.blend;
    strip.saturationActive = shaper.active ? 1.0f : 0.0f;
    strip.saturationCurve = static_cast<int32_t>(shaper.curve);
    strip.saturationTrim = static_cast<float>(std::pow(10.0, std::clamp(stem.saturationTrimDB, -12.0, 12.0) / 20.0));
    strip.saturationAutoGain = stem.saturationAutoGain ? 1.0f : 0.0f;

    // Tone shelf and band limits of the character's circuit.
    const double shaped = 1.0 - std::pow(1.0 - drive, 2.7);
    strip.saturationShelf =
        singleBiquad(M::colorShelfCoefficients(stem.saturationCharacter, static_cast<float>(shaped), fs));
    const M::ColorCircuit circuit = M::colorCircuit(stem.saturationCharacter);
    const double highpassHz = std::clamp(static_cast<double>(circuit.bandLo), 20.0, 180.0);
    const double lowpassHz = std::min(std::max(static_cast<double>(circuit.bandHi), 3000.0), 0.46 * fs);
    strip.saturationHP =
        singleBiquad(M::eqCoefficientsPrecise(live::EQBandType::highpass, highpassHz, 0.0, std::nullopt, fs).rounded());
    strip.saturationLP =
        singleBiquad(M::eqCoefficientsPrecise(live::EQBandType::lowpass, lowpassHz, 0.0, std::nullopt, fs).rounded());

    // Resonance detector bands: the fixed centres, rounded to single precision.
    const double focus = std::isnan(stem.resonanceFocus) ? 0.0 : std::clamp(stem.resonanceFocus, 0.0, 1.0);
    const double q = std::clamp(focus * 3.75 + 1.25, 0.3, 100.0);
    for (int k = 0; k < live::STEM_RESONANCE_BANDS; ++k) {
        const M::PreciseBiquadCoefficients band =
            M::bandpassCoefficientsPrecise(live::STEM_RESONANCE_CENTRES[static_cast<size_t>(k)], q, fs);
        const M::BiquadCoefficients single = band.rounded();
        strip.resonanceBands[k] = stemBiquad({single.b0, single.b1, single.b2, single.a1, single.a2});
    }

    // Compressor constants on the gated amount.
    const live::StemCompressor::Constants constants =
        live::StemCompressor::constants(amount, stem.compressionMode, referenceDB);
    strip.compressorThreshold = constants.threshold;
    strip.compressorRatio = constants.ratio;
    strip.compressorKnee = constants.knee;
    for (int b = 0; b < 3; ++b) {
        strip.compressorAttack[b] = static_cast<float>(std::exp(-1.0 / (constants.attack[static_cast<size_t>(b)] * fs / 1000.0)));
        strip.compressorRelease[b] = static_cast<float>(std::exp(-1.0 / (constants.release[static_cast<size_t>(b)] * fs / 1000.0)));
    }
    strip.compressorRMS = constants.rms ? 1 : 0;

    // EQ slots.
    const std::vector<model::EQBandParam> bands = stableSlots ? stem.eq : stem.activeEQ();
    const int count = std::min<int>(static_cast<int>(bands.size()), live::STEM_EQ_SLOTS);
    strip.eqBandCount = count;
    for (int j = 0; j < count; ++j) {
        const model::EQBandParam& band = bands[static_cast<size_t>(j)];
        const bool silent = !band.enabled || (!band.isFilter() && std::abs(band.gain) <= 0.01);
        if (stableSlots && silent) {
            strip.eqBands[j] = stemBiquad(M::PreciseBiquadCoefficients{});
            continue;
        }
        strip.eqBands[j] = stemBiquad(M::eqCoefficientsPrecise(liveType(band.type), band.freq, band.gain, band.q, fs));
    }
}

}  // namespace

VelmarStemEQSnapshot buildStemEQSnapshot(const std::vector<model::Stem>& stems, double sampleRate,
                                         const std::vector<double>& referenceDB,
                                         const std::set<model::Uuid>& listening, bool stableSlots) {
    VelmarStemEQSnapshot snapshot{};
    const int count = std::min<int>(static_cast<int>(stems.size()), live::STEM_MAX);
    snapshot.stemCount = count;
    for (int i = 0; i < count; ++i) {
        const model::Stem& stem = stems[static_cast<size_t>(i)];
        const double reference = static_cast<size_t>(i) < referenceDB.size() ? referenceDB[static_cast<size_t>(i)] : -20.0;
        fillStrip(snapshot.strips[i], stem, sampleRate, reference, listening.count(stem.id) > 0, stableSlots);
    }
    return snapshot;
}

}  // namespace velmar::playback
