#pragma once
// The live de-esser: a one-pole split at about 5.2 kHz; while the top band's envelope stands
// above 0.02 (-34 dBFS) up to 42 % of it is removed. Render thread only.
// It differs from the offline de-esser on purpose: that one looks ahead through a centred
// average, which a per-sample monitor path cannot do without adding latency.
namespace velmar::live {

struct DeEsser {
    float deEssLpL = 0.0f, deEssLpR = 0.0f;
    float deEssEnv = 0.0f;
    float amount = 0.0f;       // 0..1 of this buffer
    float alpha = 0.0f;        // one-pole coefficient of the split
    float envelopeCoeff = 0.0f;
    bool active = false;

    // Per buffer: active with the chain and an amount above 0.005; the envelope follows with a
    // 7.23 ms time constant.
    void prepare(float deEssAmount, float splitAlpha, double sampleRate, bool chainActive) noexcept;
    // One pair in place; nothing while inactive.
    void process(float& left, float& right) noexcept;
    void reset() noexcept { deEssLpL = deEssLpR = deEssEnv = 0.0f; }
};

}  // namespace velmar::live
