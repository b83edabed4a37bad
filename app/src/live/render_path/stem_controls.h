#pragma once
// The stem strip's two ends: the stem compressor's constants (settings side) and the render
// side's decoder of the published stem-EQ snapshot into preallocated control blocks.
// `StemRenderControlCache::load` runs on the render thread and never allocates.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "live/dsp/mastering_dsp_math.h"
#include "live/dsp/saturator_math.h"
#include "live/state/realtime_records.h"

namespace velmar::live {

inline constexpr int STEM_MAX = 12;
inline constexpr int STEM_EQ_SLOTS = 7;
inline constexpr int STEM_RESONANCE_BANDS = 9;

// The nine fixed detector centres of the stem resonance stage: 200 Hz x 40^(k/8), k = 0..8.
extern const std::array<double, STEM_RESONANCE_BANDS> STEM_RESONANCE_CENTRES;

namespace StemCompressor {

struct Constants {
    float threshold = 0.0f;  // dB
    float ratio = 1.0f;
    float knee = 0.0f;       // dB
    bool rms = false;
    std::array<float, 3> attack{};   // ms, low / mid / high
    std::array<float, 3> release{};  // ms
};

// Exactly "glue" is the glue compressor; every other word is the punchy one. The threshold is
// clamp(source RMS, -60, 0) + 12 dB (12 dB for a NaN source) less 20 dB x amount (0..1).
Constants constants(double amount, std::string_view mode, double sourceRMSDB);

}  // namespace StemCompressor

// The decoded controls of one stem.
struct StemRenderControls {
    int eqBandCount = 0;
    float resonanceAmount = 0.0f;
    float resonanceAttack = 0.0f;
    float resonanceRelease = 0.0f;
    float resonanceThreshold = 0.0f;
    float resonanceMaximumReduction = 0.0f;
    float resonanceLowHz = 0.0f;
    float resonanceHighHz = 0.0f;
    float compressorAmount = 0.0f;
    float compressorDepth = 0.0f;          // 12 - 20 x amount, dB
    float compressorReferenceSeed = 0.0f;  // threshold - depth, dB
    float compressorMix = 1.0f;
    bool compressorRMS = false;
    bool saturationActive = false;
    bool saturationAutoGain = false;
    float saturationTrim = 1.0f;
    SaturatorMath::BandShaper saturationShaper;
    SaturatorMath::ButterworthCoefficients saturationHP;
    SaturatorMath::ButterworthCoefficients saturationLP;
    MasteringDSPMath::BiquadCoefficients saturationShelf;

    StemRenderControls() = default;
    explicit StemRenderControls(const VelmarStemStrip& strip) noexcept;
};

// Fixed blocks the render thread decodes each buffer's snapshot into. Built once with the engine.
class StemRenderControlCache {
public:
    StemRenderControlCache();

    // Decodes the strips of the first min(max(stemCount, 0), 12) stems; returns the stems whose
    // resonance is listened to (bit i for stem i). Only active resonance stages update their
    // band targets or listen; EQ slots beyond a stem's count keep their last targets.
    uint32_t load(const VelmarStemEQSnapshot& snapshot, int stemCount) noexcept;

    const StemRenderControls& controls(int stem) const noexcept { return blocks_->controls[static_cast<size_t>(stem)]; }
    const MasteringDSPMath::PreciseBiquadCoefficients& eqTarget(int stem, int slot) const noexcept {
        return blocks_->eqTargets[static_cast<size_t>(stem * STEM_EQ_SLOTS + slot)];
    }
    const MasteringDSPMath::BiquadCoefficients& resonanceTarget(int stem, int band) const noexcept {
        return blocks_->resonanceTargets[static_cast<size_t>(stem * STEM_RESONANCE_BANDS + band)];
    }

private:
    struct Blocks {
        std::array<StemRenderControls, STEM_MAX> controls{};
        std::array<MasteringDSPMath::PreciseBiquadCoefficients, STEM_MAX * STEM_EQ_SLOTS> eqTargets{};
        std::array<MasteringDSPMath::BiquadCoefficients, STEM_MAX * STEM_RESONANCE_BANDS> resonanceTargets{};
    };
    std::unique_ptr<Blocks> blocks_;
};

}  // namespace velmar::live
