#pragma once
// Analog depth: the stereo "analog bus" stage after colour. Per channel a low-mid band (two-pole
// low-pass at about 0.9..1.5 kHz minus a two-pole low-pass at 35 Hz) drives an era's waveshaper
// with an asymmetry offset; a small, level-limited share of what the shaper adds returns with a
// small share of the band itself. The signal then dips briefly on transients (motion), takes a
// little of the opposite channel's low-passed signal (dimension) and is RMS-matched to its input.
// An era or doubling change crossfades to a freshly primed circuit, so it never clicks.
//
// Render-thread value types: nothing allocates; reset runs on the thread that resets the chain.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "live/dsp/live_filter_states.h"
#include "live/dsp/saturator_math.h"

namespace velmar::live {

enum class AnalogDepthEra : int32_t { modern = 0, console = 1, tape = 2, vintage = 3 };

// "modern", "console", "tape", "vintage"; nothing for any other text.
std::optional<AnalogDepthEra> analogDepthEra(std::string_view rawValue);
std::string_view rawValue(AnalogDepthEra era);

// The settings and coefficients of one render buffer.
struct AnalogDepthLiveParameters {
    float amount = 0.0f;  // 0..1, 0 while colour delta listen is on
    float weight = 0.0f, dimension = 0.0f, motion = 0.0f;  // 0..1
    int32_t era = 0;      // 1 console, 2 tape, 3 vintage, anything else modern
    bool drive2x = false;
    float controlStep = 0.0f, subStep = 0.0f, lowStep = 0.0f, crossStep = 0.0f, attackStep = 0.0f,
          releaseStep = 0.0f, slowStep = 0.0f, gainStep = 0.0f, energyStep = 0.0f, dcCoefficient = 0.0f,
          motionStep = 0.0f;

    // From the published values; steps computed in single precision from the song's rate.
    static AnalogDepthLiveParameters make(float depth, float weight, float dimension, float motion, int32_t era,
                                          bool drive2x, bool colorDeltaListen, float sampleRate) noexcept;
};

struct AnalogDepthGainMatcher {
    double input = 0.0, output = 0.0, target = 1.0, gain = 1.0;
    int counter = 0;
};

struct AnalogMotionDetector {
    float lowL = 0.0f, lowR = 0.0f, fast = 0.0f, slow = 0.0f;
};

// The motion meter's decibels of a dip's gain: max(-20 log10 gain, 0).
float analogDepthMotionDB(float gain) noexcept;
// From this gain up to 1 the meter's decibels never rise as the gain rises (the stage's tests walk
// every float of the range), so the largest reading of a run of such gains is the reading of its
// smallest. A full dip's gain is about 0.77.
inline constexpr float ANALOG_DEPTH_MOTION_MONOTONE_FROM = 0.5f;

// A float function of one argument (and a small tag, such as a curve) remembered for the last
// argument it was asked for: such a function gives the same bits for the same argument's bits, so
// an argument that repeats needs no call. The circuit's levels and smoothed controls come to rest,
// and then its dip, meter and shaper offset ask the same again on every sample.
struct AnalogDepthLastValue {
    bool known = false;
    int32_t tag = 0;
    uint32_t argumentBits = 0;
    float value = 0.0f;

    template <typename Function>
    float of(int32_t forTag, float argument, Function&& function) noexcept {
        uint32_t bits;
        std::memcpy(&bits, &argument, sizeof bits);
        if (!(known && tag == forTag && argumentBits == bits)) {
            value = function(argument);
            known = true;
            tag = forTag;
            argumentBits = bits;
        }
        return value;
    }
};

// The circuit's values that follow from its smoothed controls, era and doubling alone, with the
// arguments they were taken for: once the controls come to rest they repeat on every sample.
struct AnalogDepthControlValues {
    bool known = false;
    uint32_t amountBits = 0, weightBits = 0, dimensionBits = 0, motionBits = 0;
    int32_t era = 0;
    bool drive2x = false;

    int32_t curve = 0;             // MasteringDSPMath::ColorCurve
    float offset = 0.0f, drive = 1.0f;  // the era's shaper offset and gain into the curve
    float motionShare = 0.0f;      // how far the shaper's share rises with the fast envelope
    float bandReturn = 0.0f;       // the share of the band itself that returns
    float shaperShare = 0.0f;      // the level-limited share of what the shaper adds
    float crossShare = 0.0f;       // the opposite channel's low-passed share
    float dipScale = 0.0f;         // decibels of dip at full transient
};

// One circuit with all its memories.
struct AnalogDepthCircuitProcessor {
    // The band's two-pole low-passes as two one-pole stages, lanes (low L, low R, sub L, sub R):
    // the four filters step side by side, each lane with its own channel's steps.
    std::array<float, 4> bandFirst{}, bandSecond{};
    float crossL = 0.0f, crossR = 0.0f;
    CorrectionDCBlock dcL, dcR;
    SaturatorMath::ADAAState adaaL, adaaR;
    float fastEnvelope = 0.0f;
    AnalogMotionDetector motionDetector;
    float transientGain = 1.0f;
    AnalogDepthGainMatcher gainMatcher;
    float smoothedAmount = 0.0f, smoothedWeight = 0.55f, smoothedDimension = 0.35f, smoothedMotion = 0.45f;
    // The last sample's gain for the motion meter (the dip's gain, at least 1e-6), or none while
    // the circuit rests bypassed (and before its first sample): the meter reads 0 then. The
    // decibels are taken only when they are asked for: the meter shows a buffer's largest.
    float motionGain = 1.0f;
    bool motionRests = true;
    // The shaper's value at its offset, the dip's gain and the meter's decibels, each for its last
    // argument.
    AnalogDepthLastValue shapedOffset, dipGain, motionDB;
    AnalogDepthControlValues controls;

    void reset() noexcept { *this = AnalogDepthCircuitProcessor{}; }
    // One sample with the era and doubling of `p`.
    std::pair<float, float> process(std::pair<float, float> x, const AnalogDepthLiveParameters& p) noexcept;
    // The last sample's motion reduction in dB (0 while it rests).
    float motionReductionDB() noexcept {
        return motionRests ? 0.0f : motionDB.of(0, motionGain, [](float v) { return analogDepthMotionDB(v); });
    }
};

struct AnalogDepthCircuit {
    int32_t era = 0;
    bool drive2x = false;
    bool operator==(const AnalogDepthCircuit&) const = default;
};

// The stage: the active circuit and, during an era or doubling change, the incoming one.
struct AnalogDepthLiveProcessor {
    AnalogDepthCircuitProcessor active, incoming;
    std::optional<AnalogDepthCircuit> activeCircuit, incomingCircuit;
    float priming = 0.0f, blend = 0.0f;
    // The last sample's motion reduction is the active circuit's, or during a crossfade this blend
    // of both circuits' readings.
    bool motionOfActive = true;
    float blendedMotionDB = 0.0f;

    // Inline while no change is under way and the active circuit is the one asked for, the case of
    // nearly every sample: `p` is then the active circuit's own parameters.
    std::pair<float, float> process(std::pair<float, float> x, const AnalogDepthLiveParameters& p) noexcept {
        if (!incomingCircuit && activeCircuit && activeCircuit->era == p.era && activeCircuit->drive2x == p.drive2x) {
            motionOfActive = true;
            return active.process(x, p);
        }
        return processChanging(x, p);
    }
    // The last sample's motion reduction in dB.
    float motionReductionDB() noexcept { return motionOfActive ? active.motionReductionDB() : blendedMotionDB; }
    void reset() noexcept { *this = AnalogDepthLiveProcessor{}; }

private:
    // The first sample, a change of era or doubling and the crossfade it starts.
    std::pair<float, float> processChanging(std::pair<float, float> x, const AnalogDepthLiveParameters& p) noexcept;
};

// The per-buffer meter sums of the stage.
struct AnalogDepthMeters {
    double difference = 0.0, input = 0.0;
    int count = 0;
    // The largest motion reduction taken so far, and the smallest gain of the samples whose
    // reading waits (none above 1): from ANALOG_DEPTH_MOTION_MONOTONE_FROM to 1 the smallest gain
    // has the largest reading, so one logarithm a buffer stands for one a sample.
    float largestMotionDB = 0.0f;
    float smallestMotionGain = 2.0f;

    // Inline: the render callback adds every sample, and a call costs as much as the sums.
    void add(std::pair<float, float> in, std::pair<float, float> out, float motionReductionDB) noexcept {
        addSums(in, out);
        largestMotionDB = std::max(largestMotionDB, motionReductionDB);
    }
    // The stage's last sample, its reading taken from `stage`.
    void add(std::pair<float, float> in, std::pair<float, float> out, AnalogDepthLiveProcessor& stage) noexcept {
        addSums(in, out);
        const AnalogDepthCircuitProcessor& active = stage.active;
        if (stage.motionOfActive) {
            // A resting circuit reads 0, never above the largest so far.
            if (active.motionRests) return;
            const float gain = active.motionGain;
            if (gain >= ANALOG_DEPTH_MOTION_MONOTONE_FROM && gain <= 1.0f) {
                smallestMotionGain = std::min(smallestMotionGain, gain);
                return;
            }
        }
        largestMotionDB = std::max(largestMotionDB, stage.motionReductionDB());
    }
    // The largest motion reduction of the samples added, in dB (0 before any).
    float motionDB() const noexcept {
        return smallestMotionGain <= 1.0f ? std::max(largestMotionDB, analogDepthMotionDB(smallestMotionGain))
                                          : largestMotionDB;
    }
    // The RMS of what the stage changed relative to its input; 0 before any sample.
    float density() const noexcept;

private:
    void addSums(std::pair<float, float> in, std::pair<float, float> out) noexcept {
        const double dl = double(out.first) - in.first, dr = double(out.second) - in.second;
        difference += dl * dl + dr * dr;
        input += double(in.first) * in.first + double(in.second) * in.second;
        count += 2;
    }
};

}  // namespace velmar::live
