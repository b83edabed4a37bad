#include "live/render_path/stem_controls.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmar::live {

const std::array<double, STEM_RESONANCE_BANDS> STEM_RESONANCE_CENTRES = [] {
    std::array<double, STEM_RESONANCE_BANDS> centres{};
    for (int k = 0; k < STEM_RESONANCE_BANDS; ++k) centres[static_cast<size_t>(k)] = 200.0 * std::pow(40.0, k / 8.0);
    return centres;
}();

namespace StemCompressor {

Constants constants(double amount, std::string_view mode, double sourceRMSDB) {
    const double a = std::isnan(amount) ? 0.0 : std::clamp(amount, 0.0, 1.0);
    const double base = std::isnan(sourceRMSDB) ? 12.0 : std::clamp(sourceRMSDB, -60.0, 0.0) + 12.0;
    Constants c;
    c.threshold = static_cast<float>(base - 20.0 * a);
    if (mode == "glue") {
        c.ratio = static_cast<float>(1.0 + 0.75 * a);
        c.knee = 9.0f;
        c.rms = true;
        c.attack = {34.0f, 30.0f, 24.0f};
        c.release = {420.0f, 380.0f, 320.0f};
    } else {
        c.ratio = static_cast<float>(1.0 + 1.05 * a);
        c.knee = 3.0f;
        c.rms = false;
        c.attack = {12.0f, 9.0f, 6.0f};
        c.release = {115.0f, 105.0f, 90.0f};
    }
    return c;
}

}  // namespace StemCompressor

namespace {

SaturatorMath::ButterworthCoefficients butterworthOf(const VelmarBiquadCoefficients& c) {
    return {c.b0, c.b1, c.b2, c.a1, c.a2};
}

}  // namespace

StemRenderControls::StemRenderControls(const VelmarStemStrip& strip) noexcept {
    eqBandCount = std::clamp(strip.eqBandCount, 0, STEM_EQ_SLOTS);
    resonanceAmount = strip.resonanceAmount;
    resonanceAttack = strip.resonanceAttack;
    resonanceRelease = strip.resonanceRelease;
    resonanceThreshold = strip.resonanceThreshold;
    resonanceMaximumReduction = strip.resonanceMaximumReduction;
    resonanceLowHz = strip.resonanceLowHz;
    resonanceHighHz = strip.resonanceHighHz;
    compressorAmount = strip.compressorAmount;
    compressorDepth = 12.0f - 20.0f * strip.compressorAmount;
    compressorReferenceSeed = strip.compressorThreshold - compressorDepth;
    // Negative (and NaN) mixes count as dry.
    compressorMix = strip.compressorMix > 0.0f ? std::min(strip.compressorMix, 1.0f) : 0.0f;
    compressorRMS = strip.compressorRMS != 0;
    saturationActive = strip.saturationActive > 0.5f;
    saturationAutoGain = strip.saturationAutoGain > 0.5f;
    saturationTrim = strip.saturationTrim;
    saturationShaper.drive = strip.saturationDrive;
    saturationShaper.bias = strip.saturationBias;
    saturationShaper.biasShaped = strip.saturationBiasShaped;
    saturationShaper.blend = strip.saturationBlend;
    saturationShaper.trimGain = 1.0f;
    saturationShaper.active = true;
    saturationShaper.curve =
        MasteringDSPMath::colorCurve(strip.saturationCurve).value_or(MasteringDSPMath::ColorCurve::firm);
    saturationHP = butterworthOf(strip.saturationHP);
    saturationLP = butterworthOf(strip.saturationLP);
    const VelmarBiquadCoefficients& shelf = strip.saturationShelf;
    saturationShelf = {shelf.b0, shelf.b1, shelf.b2, shelf.a1, shelf.a2};
}

StemRenderControlCache::StemRenderControlCache() : blocks_(std::make_unique<Blocks>()) {
    // Identity filters, full compressor mix, unit trim and a firm, unit-trim shaper.
    for (StemRenderControls& c : blocks_->controls) {
        c = StemRenderControls{};
        c.compressorMix = 1.0f;
        c.saturationTrim = 1.0f;
        c.saturationShaper.trimGain = 1.0f;
        c.saturationShaper.curve = MasteringDSPMath::ColorCurve::firm;
    }
}

uint32_t StemRenderControlCache::load(const VelmarStemEQSnapshot& snapshot, int stemCount) noexcept {
    uint32_t mask = 0;
    const int count = std::min(std::max(stemCount, 0), STEM_MAX);
    for (int i = 0; i < count; ++i) {
        const VelmarStemStrip& strip = snapshot.strips[i];
        StemRenderControls& c = blocks_->controls[static_cast<size_t>(i)];
        c = StemRenderControls(strip);
        for (int j = 0; j < c.eqBandCount; ++j) {
            const VelmarStemBiquad& b = strip.eqBands[j];
            blocks_->eqTargets[static_cast<size_t>(i * STEM_EQ_SLOTS + j)] = {b.b0, b.b1, b.b2, b.a1, b.a2};
        }
        if (c.resonanceAmount > 0.005f) {
            for (int k = 0; k < STEM_RESONANCE_BANDS; ++k) {
                const VelmarStemBiquad& b = strip.resonanceBands[k];
                blocks_->resonanceTargets[static_cast<size_t>(i * STEM_RESONANCE_BANDS + k)] = {
                    static_cast<float>(b.b0), static_cast<float>(b.b1), static_cast<float>(b.b2),
                    static_cast<float>(b.a1), static_cast<float>(b.a2)};
            }
            if (strip.resonanceListen != 0 && i < 32) mask |= uint32_t{1} << i;
        }
    }
    return mask;
}

}  // namespace velmar::live
