#include "live/stages/realtime_air_bank.h"

#include <algorithm>
#include <cmath>

#include "laws/air_law.h"
#include "laws/combined_cut.h"
#include "live/dsp/live_filter_states.h"

namespace velmar::live {

void RealtimeAirBank::applySettings(const DSPParameterBlock& block, double sampleRate, int frames) noexcept {
    const auto clamped = [](float value, float lo, float hi) { return std::isnan(value) ? lo : std::clamp(value, lo, hi); };
    amount = clamped(block.air, 0.0f, 1.0f);
    selectivity = clamped(block.airSelectivity, 0.0f, 1.0f);
    maxReductionDB = clamped(block.airMaxReductionDB, 0.5f, 12.0f);
    combinedCutLimit = laws::combined_cut_limit(maxReductionDB);
    listen = block.airListen != 0;
    const double r = std::max(std::isfinite(sampleRate) ? sampleRate : 44100.0, 8000.0);
    fastCoeff = static_cast<float>(std::exp(-1.0 / (0.002 * r)));
    slowCoeff = static_cast<float>(std::exp(-1.0 / (0.12 * r)));
    relCoeff = static_cast<float>(std::exp(-1.0 / (0.04 * r)));
    onsetCoeff = static_cast<float>(std::exp(-1.0 / (0.04 * r)));
    const float step = static_cast<float>(1.0 - std::exp(-double(std::max(frames, 0)) / (0.035 * r)));
    for (int k = 0; k < BANDS; ++k) {
        const VelmarAirCoefficients& c = block.airBank[k];
        glideCoefficients(coefficients[static_cast<size_t>(k)], {c.b0, c.b1, c.b2, c.a1, c.a2}, step);
    }
}

void RealtimeAirBank::process(float& left, float& right) noexcept {
    currentAmount += (1.0f - relCoeff) * (amount - currentAmount);
    if (currentAmount <= 1e-4f) return;

    const float level = std::max(std::fabs(left), std::fabs(right));
    onset = onsetCoeff * onset + (1.0f - onsetCoeff) * std::max(level - prevBB, 0.0f);
    prevBB = level;
    const float protect = 1.0f - std::min(onset / std::max(0.15f * level + 1e-6f, 1e-6f), 1.0f);
    const float threshold = laws::air_threshold(currentAmount, selectivity);

    std::array<float, BANDS> bandL, bandR, cut;
    for (size_t k = 0; k < BANDS; ++k) {
        const auto& c = coefficients[k];
        State& sl = stateL[k];
        const float yL = sl.z1 + c.b0 * left;
        sl.z1 = sl.z2 + c.b1 * left - c.a1 * yL;
        sl.z2 = c.b2 * left - c.a2 * yL;
        State& sr = stateR[k];
        const float yR = sr.z1 + c.b0 * right;
        sr.z1 = sr.z2 + c.b1 * right - c.a1 * yR;
        sr.z2 = c.b2 * right - c.a2 * yR;

        const float p = std::max(std::fabs(yL), std::fabs(yR));
        fast[k] = fastCoeff * fast[k] + (1.0f - fastCoeff) * p;
        slow[k] = slowCoeff * slow[k] + (1.0f - slowCoeff) * p;
        const float excess = std::fabs(fast[k] - slow[k]) / std::max(slow[k], 1e-6f) - threshold;
        const float reduction =
            std::min(currentAmount * std::max(excess, 0.0f) * (8.0f + 10.0f * currentAmount), maxReductionDB);
        const float target = 1.0f - (1.0f - std::pow(10.0f, -reduction / 20.0f)) * protect;
        // The cut lands at once and the lowered gain itself releases: a one-state per-sample form
        // of the offline law (whose smoothed cut never feeds back); both hold the same maximum.
        if (target < gain[k]) gain[k] = target;
        else gain[k] = relCoeff * gain[k] + (1.0f - relCoeff) * target;
        blockMinGain = std::min(blockMinGain, gain[k]);
        bandL[k] = yL;
        bandR[k] = yR;
        cut[k] = 1.0f - gain[k];
    }
    // The offline de-sizzle holds the bands' summed cut to the maximum; so must what is heard.
    laws::limit_combined_cut(std::span<float>(cut), combinedCutLimit);
    float removedL = 0.0f, removedR = 0.0f;
    for (size_t k = 0; k < BANDS; ++k) {
        removedL += bandL[k] * cut[k];
        removedR += bandR[k] * cut[k];
    }
    if (listen) {
        left = removedL;
        right = removedR;
    } else {
        left -= removedL;
        right -= removedR;
    }
}

void RealtimeAirBank::reset() noexcept {
    stateL.fill(State{});
    stateR.fill(State{});
    fast.fill(0.0f);
    slow.fill(0.0f);
    gain = ones();
    onset = 0.0f;
    // The guard's last level is running state too: left over, a quieter first sample after the
    // reset would not count as a rise.
    prevBB = 0.0f;
    currentAmount = amount;
    blockMinGain = 1.0f;
}

float RealtimeAirBank::consumeReductionDB() noexcept {
    const float value = blockMinGain < 0.9999f ? -20.0f * std::log10(std::max(blockMinGain, 1e-6f)) : 0.0f;
    blockMinGain = 1.0f;
    return value;
}

}  // namespace velmar::live
