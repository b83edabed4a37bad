#pragma once
// The live chain's adaptive resonance suppressor: 24 narrow band-passes from 120 Hz to 18 kHz
// (about three a octave); a band that stands out above its spectral neighbourhood by more than
// its threshold has just enough of itself subtracted to tame it, less on broadband transients.
// Works on both channels linked, on the mid or on the side signal; can play only what it removes
// and solo one band. Render thread only (the band designs arrive in the parameter block);
// nothing here allocates.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "live/dsp/mastering_dsp_math.h"

namespace velmar::live {

class RealtimeSmoothnessBank {
public:
    static constexpr int BANDS = 24;

    enum class Stereo { linked = 0, mid = 1, side = 2 };
    // Trimmed and lower-cased: "mid" and "side" name their modes, anything else is linked.
    static Stereo parseStereo(std::string_view text);
    static std::string_view rawValue(Stereo stereo);
    // The parameter-block code (above 1.5 side, above 0.5 mid, otherwise linked).
    static Stereo stereoFromCode(float code);

    struct Output {
        float left;
        float right;
        float smallestGain;  // smallest band gain of this sample, 1 when nothing is reduced
    };

    // Centre frequency of band k: 120 x 1.2434051^k Hz.
    static float centreHz(int band);
    // The band nearest a frequency (0 up to 120 Hz, 23 from 18 kHz); a view picks the band to
    // solo with it.
    static int nearestBand(float hz);
    // The constant-peak band-pass of one band at a rate (the designs the main thread publishes).
    static MasteringDSPMath::BiquadCoefficients designBand(int band, float selectivity, double sampleRate);

    // Per-buffer settings; designs the bands itself only when none were supplied. A change of
    // stereo mode resets the bank first.
    void prepare(float sampleRate, float amount, float thresholdDB, float maximumReductionDB, float lowHz,
                 float highHz, float selectivity, float attackSeconds, float releaseSeconds, Stereo stereo,
                 bool listen, int soloBand) noexcept;
    Output process(float left, float right) noexcept;
    // Whether the processor runs eight bands a step (AVX2); asked once.
    static bool wideLanesAvailable() noexcept;
    // Clears filters, band values, envelopes, weights and the transient detector; the per-band
    // reductions waiting for the meter survive.
    void reset() noexcept;
    // Hands every band reduced since the last drain to `report(band, dB)` and clears it.
    template <typename Reporter>
    void drainBandReductions(Reporter&& report) noexcept {
        for (int k = 0; k < BANDS; ++k) {
            if (bandReductionDB[static_cast<size_t>(k)] > 0.0f) {
                report(k, bandReductionDB[static_cast<size_t>(k)]);
                bandReductionDB[static_cast<size_t>(k)] = 0.0f;
            }
        }
    }

    std::array<MasteringDSPMath::BiquadCoefficients, BANDS> coefficients{};
    bool hasCoefficients = false;
    // The bands' filter states, band by band in each array: the bands run four (or eight) at a
    // time in vector lanes, each lane with the same steps as one band alone.
    std::array<float, BANDS> z1L{}, z2L{}, z1R{}, z2R{};
    std::array<float, BANDS> bandL{}, bandR{};
    std::array<float, BANDS> rise{};
    std::array<float, BANDS> bandReductionDB{};
    std::array<float, BANDS> fall{};
    std::array<float, BANDS> envelope{};
    std::array<float, BANDS> weights{};
    // Bit k: weights[k] was set by the last sample (every other weight is 0).
    uint32_t weightsSet = 0;
    std::array<float, BANDS> bandThresholdDB = filled(6.0f);
    std::array<float, BANDS> bandThresholdRatio = filled(2.0f);
    // Per band, a level ratio below which the excess cannot reach the knee's foot of the
    // threshold `kneeFootFor` (0.05 dB below it, far more than the rounding of the ratio's
    // decibels): such a band needs no logarithm. Computed again when the threshold changes.
    std::array<float, BANDS> kneeFootFor = filled(std::numeric_limits<float>::quiet_NaN());
    std::array<float, BANDS> belowKneeFoot{};
    // Running sums of the envelopes: prefix[PREFIX_PAD + k] is the sum of bands 0..k-1, held at 0
    // below band 0 and at the whole sum past band 23, so a neighbourhood's clamped ends read as
    // plain offsets for four bands at once.
    static constexpr size_t PREFIX_PAD = 6;
    std::array<float, BANDS + 1 + 2 * PREFIX_PAD> prefix{};
    // This sample's level ratio per band.
    std::array<float, BANDS> ratios{};
    int soloBand = -1;
    Stereo stereo = Stereo::linked;
    float amount = 0.0f;
    float onsetBaseline = 0.0f;
    float smoothBB = 0.0f;
    float onsetCoeff = 0.0f;
    float detectCoeff = 0.0f;
    std::array<float, BANDS> attackCoeff{}, releaseCoeff{};
    // `coefficients` band by band per term, copied by prepare for the vector lanes.
    std::array<float, BANDS> b0{}, b1{}, b2{}, a1{}, a2{};
    float thresholdDB = 6.0f;
    float thresholdRatio = 2.0f;
    float maximumReductionDB = 0.0f;
    float largestCutGain = 1.0f;  // 10^(-maximumReductionDB / 20), set with it
    float lowHz = 200.0f, highHz = 12000.0f;
    bool listen = false;
    // The band filters and envelopes eight bands a step instead of four: the same lane steps in
    // the same order (no fused multiply-add), so the same bits. On where the processor has it.
    bool wideLanes = wideLanesAvailable();

private:
    // Four bands a step, the form any x86-64 runs.
    void filterBands(float a, float b, bool linked) noexcept;
    static constexpr std::array<float, BANDS> filled(float value) {
        std::array<float, BANDS> a{};
        a.fill(value);
        return a;
    }
};

}  // namespace velmar::live
