#pragma once
// The bass control (low-end leveler) of the live chain and the two band cleaners that follow it
// (de-mud and harshness). The leveler watches the level below a cutoff through a fourth-order
// detector and lowers a gliding low shelf while the bass stands above its own running average;
// it can be primed from a measurement of the whole song. Render thread only, except
// `measureBassPrimeLevel`, which any thread may run on immutable audio.
#include <cstdint>
#include <stop_token>
#include <utility>

#include "live/stages/input_stages.h"
#include "live/stages/live_dynamic_eq.h"
#include "live/state/realtime_records.h"

namespace velmar::live {

// The gliding two-channel low shelf that only cuts (transposed direct form II, double).
struct LowEndLevelerFilter {
    using Coefficients = DynamicEQShelf::Coefficients;

    Coefficients current, target;
    double left1 = 0.0, left2 = 0.0, right1 = 0.0, right2 = 0.0;
    int counter = 0;
    double configuredRate = 0.0;
    double glideStep = 1.0;

    // Identity unless gainDB is finite and below 0 at a finite rate of 8000 Hz or more; the
    // gain is held to -8 dB and the cutoff to 30..500 Hz (120 when not finite).
    static Coefficients coefficients(double gainDB, double cutoffHz, double sampleRate) noexcept;
    std::pair<float, float> process(float l, float r, double gainDB, double cutoffHz, double sampleRate) noexcept;
    bool isAtIdentity() const noexcept;
    void reset() noexcept { *this = LowEndLevelerFilter{}; }
};

// The level detector: a Butterworth low-pass run twice per channel (24 dB per octave).
struct LowEndLevelerDetector {
    using Coefficients = MasteringDSPMath::PreciseBiquadCoefficients;

    PreciseEQState firstL, secondL, firstR, secondR;
    Coefficients current, target;
    double configuredRate = 0.0;
    double configuredCutoff = 0.0;
    double step = 1.0;

    void configure(double cutoffHz, double sampleRate) noexcept;
    std::pair<double, double> process(float l, float r) noexcept;
    void reset() noexcept { *this = LowEndLevelerDetector{}; }
};

// The mean over all frames of max(|low-passed left|, |low-passed right|); 0 for no frames or
// when `stop` was requested (checked now and then).
float measureBassPrimeLevel(const float* left, const float* right, int64_t frames, double sampleRate, float cutoffHz,
                            const std::stop_token* stop = nullptr);

// The leveler's target in dB for a level `overDB` above its reference: a 6 dB soft knee around
// 0 dB over the knee start, slope 1/ratio - 1 above, never deeper than -maxCut.
double bassControlTargetDB(double overDB, double slope, double maxCut);

class LiveBassControl {
public:
    // Per buffer. `primeLevel` is the measured song level (0 when none).
    void prepare(const DSPParameterBlock& p, double sampleRate, bool chainActive) noexcept;
    bool running() const noexcept { return running_; }
    // One sample (only while running); `inputGain` is the smoothed input gain, kC the control
    // smoothing coefficient.
    void process(float& l, float& r, float primeLevel, float inputGain, float kC) noexcept;
    void reset() noexcept;
    // The smallest gain of this buffer (1 when nothing was cut).
    float bufferGain() const noexcept { return minGain_; }
    double reductionDB() const noexcept { return reductionDB_; }

private:
    LowEndLevelerDetector detector_;
    LowEndLevelerFilter leveler_;
    float coeffFreq_ = -1.0f;
    double coeffRate_ = 0.0;
    double env_ = 0.0, avg_ = 0.0, reductionDB_ = 0.0;
    double cutoffHz_ = 120.0;
    float listenMix_ = 0.0f;
    bool primed_ = false;

    // This buffer.
    bool running_ = false;
    bool cutting_ = false;  // on with an amount above 0.005
    double rate_ = 48000.0;
    double frequency_ = 120.0;
    double attack_ = 0.0, average_ = 0.0, release_ = 0.0, glide_ = 0.0;
    double maxCut_ = 0.0, slope_ = 0.0;
    float listenTarget_ = 0.0f;
    float minGain_ = 1.0f;
};

// One band cleaner: the band between two one-pole low-passes, followed by an envelope, loses
// part of itself when loud.
struct BandCleaner {
    float lowLpL = 0.0f, lowLpR = 0.0f, highLpL = 0.0f, highLpR = 0.0f, env = 0.0f;

    struct Law {
        float threshold, factor, cap;
    };
    static constexpr Law DE_MUD{0.03f, 0.48f, 0.34f};
    static constexpr Law HARSHNESS{0.026f, 0.58f, 0.46f};

    // The share of the band removed at an envelope: min(cap, amount x max(0, (env - T)/env) x factor).
    static float removedShare(float envelope, float amount, const Law& law) noexcept;
    void process(float& l, float& r, float lowAlpha, float highAlpha, float envelopeCoeff, float amount,
                 const Law& law) noexcept;
    void reset() noexcept { *this = BandCleaner{}; }
};

}  // namespace velmar::live
