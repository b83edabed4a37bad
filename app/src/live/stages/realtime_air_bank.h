#pragma once
// The air bank tames spiky top end: twelve band-passes spaced evenly in log frequency from 6 kHz
// to the top of the audio range; in each, content whose fast envelope jumps away from its slow
// envelope (sibilance, cymbal spits) is pulled down at once and released over 40 ms, while rising
// broadband levels (musical attacks) are protected. The bands overlap, so their summed cut is
// held to the maximum reduction, as in the offline render. Can play only what it removes. Render
// thread only (the band designs arrive in the parameter block); nothing here allocates.
#include <array>
#include <span>

#include "live/dsp/mastering_dsp_math.h"
#include "live/state/realtime_records.h"

namespace velmar::live {

class RealtimeAirBank {
public:
    static constexpr int BANDS = 12;

    struct State {
        float z1 = 0.0f, z2 = 0.0f;
    };

    // Once per buffer of `frames` frames: the settings of the block, the time constants for the
    // rate (at least 8000 Hz) and a 35 ms glide of every band towards its published design.
    void applySettings(const DSPParameterBlock& block, double sampleRate, int frames) noexcept;

    // One sample pair, in place; only while `isAudible()`.
    void process(float& left, float& right) noexcept;

    bool isAudible() const noexcept { return amount > 1e-4f || currentAmount > 1e-4f; }
    // Zeroes filters, envelopes and the guard's last level, releases every gain to 1 and jumps
    // the amount to its target.
    void reset() noexcept;
    // The deepest band reduction since the last call in dB (0 when no gain fell under 0.9999);
    // starts the next period.
    float consumeReductionDB() noexcept;

    std::array<MasteringDSPMath::BiquadCoefficients, BANDS> coefficients{};
    std::array<State, BANDS> stateL{}, stateR{};
    std::array<float, BANDS> fast{};
    std::array<float, BANDS> slow{};
    std::array<float, BANDS> gain = ones();
    float amount = 0.0f;
    float currentAmount = 0.0f;
    float selectivity = 0.5f;
    float maxReductionDB = 6.0f;
    // The largest combined cut of the bands in one sample (from maxReductionDB).
    float combinedCutLimit = 1.0f - 0.5011872f;
    float fastCoeff = 0.0f;
    float slowCoeff = 0.0f;
    float relCoeff = 0.0f;
    float onsetCoeff = 0.0f;
    float onset = 0.0f;
    float prevBB = 0.0f;
    bool listen = false;
    float blockMinGain = 1.0f;

private:
    static constexpr std::array<float, BANDS> ones() {
        std::array<float, BANDS> a{};
        a.fill(1.0f);
        return a;
    }
};

}  // namespace velmar::live
