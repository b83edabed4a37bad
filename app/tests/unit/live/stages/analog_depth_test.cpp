#include "live/stages/analog_depth.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::live {
namespace analog_depth_test {

constexpr double PI = std::numbers::pi;

// A value's bits: equal bits are the same value, a zero's sign and a NaN's payload included.
uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }
uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

AnalogDepthLiveParameters depthParameters(float amount, int32_t era = 0, bool drive2x = false, bool delta = false) {
    return AnalogDepthLiveParameters::make(amount, 0.5f, 0.5f, 1.0f, era, drive2x, delta, 48000.0f);
}

std::pair<float, float> music(int i) {
    // A tone with a decaying burst every 4800 samples: transients for the motion detector.
    const double burst = std::exp(-(i % 4800) / 200.0) * std::sin(2.0 * PI * 3000.0 * i / 48000.0);
    const double tone = 0.3 * std::sin(2.0 * PI * 220.0 * i / 48000.0);
    return {static_cast<float>(tone + 0.5 * burst), static_cast<float>(0.8 * tone - 0.3 * burst)};
}

TEST(AnalogDepth, EraNamesAreExact) {
    const char* names[] = {"modern", "console", "tape", "vintage"};
    for (int i = 0; i < 4; ++i) {
        const auto era = analogDepthEra(names[i]);
        ASSERT_TRUE(era.has_value());
        EXPECT_EQ(static_cast<int>(*era), i);
        EXPECT_EQ(rawValue(*era), names[i]);
    }
    EXPECT_FALSE(analogDepthEra("Modern").has_value());
    EXPECT_FALSE(analogDepthEra("").has_value());
    EXPECT_FALSE(analogDepthEra("tape ").has_value());
}

TEST(AnalogDepth, ParametersClampAndDeltaListenForcesAmountZero) {
    const AnalogDepthLiveParameters p = AnalogDepthLiveParameters::make(1.5f, -1.0f, 2.0f, 0.5f, 7, true, false, 48000.0f);
    EXPECT_EQ(p.amount, 1.0f);
    EXPECT_EQ(p.weight, 0.0f);
    EXPECT_EQ(p.dimension, 1.0f);
    EXPECT_EQ(p.motion, 0.5f);
    EXPECT_NEAR(p.controlStep, 1.0 - std::exp(-1.0 / 1152.0), 1e-7);
    EXPECT_NEAR(p.dcCoefficient, std::exp(-2.0 * PI * 5.0 / 48000.0), 1e-7);
    EXPECT_EQ(AnalogDepthLiveParameters::make(1.0f, 0, 0, 0, 0, false, true, 48000.0f).amount, 0.0f);
}

TEST(AnalogDepth, AmountZeroAfterTheGlideIsIdentical) {
    AnalogDepthLiveProcessor depth;
    const AnalogDepthLiveParameters on = depthParameters(0.8f);
    for (int i = 0; i < 4800; ++i) depth.process(music(i), on);
    const AnalogDepthLiveParameters off = depthParameters(0.0f);
    int identical = 0;
    for (int i = 0; i < 48000; ++i) {
        const auto in = music(i);
        const auto out = depth.process(in, off);
        if (i >= 24000) {
            ASSERT_EQ(out.first, in.first) << i;
            ASSERT_EQ(out.second, in.second) << i;
            ++identical;
        }
    }
    EXPECT_EQ(identical, 24000);
    // Bypassed: the matcher and motion are back at rest, so switching on starts from unity gain.
    EXPECT_EQ(depth.active.gainMatcher.gain, 1.0);
    EXPECT_EQ(depth.active.gainMatcher.counter, 0);
    EXPECT_EQ(depth.motionReductionDB(), 0.0f);
}

TEST(AnalogDepth, EffectiveAmountIsBoostedAbovePointThreeFive) {
    // With weight 0, dimension 0 and motion 0 the modern circuit's shaping drive is
    // N = 1 + 0.72 x 0.55 x A, so reading N back gives the effective amount A.
    struct Case { float amount; double effective; };
    for (const Case c : {Case{1.0f, 1.55}, Case{0.35f, 0.35}, Case{0.2f, 0.2}}) {
        // Hand-derived: at a = 1, s = 1 and the boost is 1 + 0.55.
        AnalogDepthCircuitProcessor circuit;
        circuit.smoothedAmount = c.amount;
        circuit.smoothedWeight = 0.0f;
        circuit.smoothedDimension = 0.0f;
        circuit.smoothedMotion = 0.0f;
        AnalogDepthLiveParameters p = AnalogDepthLiveParameters::make(c.amount, 0, 0, 0, 0, false, false, 48000.0f);
        // A DC input of 0 leaves the band at 0: the first ADAA input is the offset times N, so
        // the added signal is 0 and only the stored ADAA input carries N.
        circuit.process({0.0f, 0.0f}, p);
        const double A = c.effective;
        const double N = 1.0 + 0.72 * 0.55 * A;
        EXPECT_NEAR(circuit.adaaL.previous, 0.018 * A * N, 1e-6) << c.amount;
    }
}

// A tone whose part above 120 Hz keeps a constant magnitude (the alternating tone at half the
// rate, or a constant level) leaves the fast detector at most equal to the slow one, so once
// the envelopes settle the transient strength is 0 and no motion is reported.
TEST(AnalogDepth, SteadyToneReportsNoMotion) {
    for (bool alternating : {true, false}) {
        AnalogDepthLiveProcessor depth;
        const AnalogDepthLiveParameters p = depthParameters(1.0f, 3, true);
        AnalogDepthMeters meters;
        for (int i = 0; i < 96000; ++i) {
            const float x = alternating ? ((i % 2) ? -0.5f : 0.5f) : 0.5f;
            const auto out = depth.process({x, x}, p);
            if (i >= 72000) meters.add({x, x}, out, depth.motionReductionDB());
        }
        // The single-precision recovery of the dip after the start settles within 1.2e-4 of
        // unity gain (0.001 dB), which reads as 0 dB.
        EXPECT_LT(meters.motionDB(), 0.002f) << alternating;
        EXPECT_LT(meters.density(), 0.5f);
    }
}

// The remembered dip, meter, shaper and control values give the bits of taking them afresh on
// every sample: each era with and without doubling, through bursts (the dip moves), steady
// stretches (it rests), a switch to zero and back (the bypass) and a steady tone at rest.
// The circuit treats both channels alike: the channels swapped in, the outputs come swapped out,
// bit for bit, in every era and doubling. A channel's filter, shaper or memory taking the other
// channel's setting or state breaks the mirror.
TEST(AnalogDepth, SwappedChannelsGiveSwappedOutputs) {
    for (int32_t era = 0; era < 4; ++era) {
        for (const bool drive2x : {false, true}) {
            AnalogDepthCircuitProcessor straight, swapped;
            const AnalogDepthLiveParameters p = AnalogDepthLiveParameters::make(0.9f, 0.7f, 0.6f, 1.0f, era, drive2x,
                                                                                false, 48000.0f);
            int differing = 0;
            for (int i = 0; i < 6000; ++i) {
                const auto [l, r] = music(i);
                const auto a = straight.process({l, r}, p);
                const auto b = swapped.process({r, l}, p);
                ASSERT_EQ(bits(a.first), bits(b.second)) << era << " " << drive2x << " " << i;
                ASSERT_EQ(bits(a.second), bits(b.first)) << era << " " << drive2x << " " << i;
                ASSERT_EQ(bits(straight.motionReductionDB()), bits(swapped.motionReductionDB())) << era << " " << i;
                differing += a.first != a.second;
            }
            EXPECT_GT(differing, 5000);  // the channels differ, so the mirror says something
        }
    }
}

TEST(AnalogDepth, RememberedValuesGiveTheBitsOfFreshOnes) {
    int repeated = 0;
    for (int32_t era = 0; era < 4; ++era) {
        for (const bool drive2x : {false, true}) {
            AnalogDepthCircuitProcessor remembered, fresh;
            for (int i = 0; i < 12000; ++i) {
                const float amount = i >= 4000 && i < 5000 ? 0.0f : (i < 8000 ? 1.0f : 0.6f);
                const AnalogDepthLiveParameters p = AnalogDepthLiveParameters::make(amount, 0.5f, 0.5f, 1.0f, era,
                                                                                    drive2x, false, 48000.0f);
                const std::pair<float, float> x = i < 10000 ? music(i) : std::pair<float, float>{0.25f, 0.25f};
                const float dipBefore = remembered.dipGain.value;
                fresh.shapedOffset = fresh.dipGain = fresh.motionDB = AnalogDepthLastValue{};
                fresh.controls = AnalogDepthControlValues{};
                const auto a = remembered.process(x, p);
                const auto b = fresh.process(x, p);
                ASSERT_EQ(bits(a.first), bits(b.first)) << era << " " << drive2x << " " << i;
                ASSERT_EQ(bits(a.second), bits(b.second)) << era << " " << drive2x << " " << i;
                ASSERT_EQ(bits(remembered.motionReductionDB()), bits(fresh.motionReductionDB())) << era << " " << i;
                ASSERT_EQ(bits(remembered.transientGain), bits(fresh.transientGain)) << era << " " << i;
                repeated += remembered.dipGain.known && bits(remembered.dipGain.value) == bits(dipBefore);
            }
        }
    }
    // The fixture has both: dips that move and values that repeat.
    EXPECT_GT(repeated, 1000);
    EXPECT_LT(repeated, 8 * 12000 - 5000);
}

// With the smoothed controls at rest from the first sample, the remembered control values follow
// every change of era and doubling: each sample keeps the bits of a circuit that takes them afresh.
TEST(AnalogDepth, RememberedControlValuesFollowEraAndDoubling) {
    AnalogDepthCircuitProcessor remembered, fresh;
    for (AnalogDepthCircuitProcessor* c : {&remembered, &fresh}) {
        c->smoothedAmount = 0.8f;
        c->smoothedWeight = 0.5f;
        c->smoothedDimension = 0.5f;
        c->smoothedMotion = 1.0f;
    }
    for (int i = 0; i < 6000; ++i) {
        const int32_t era = (i / 500) % 4;
        const bool drive2x = (i / 700) % 2 == 1;
        const AnalogDepthLiveParameters p =
            AnalogDepthLiveParameters::make(0.8f, 0.5f, 0.5f, 1.0f, era, drive2x, false, 48000.0f);
        fresh.controls = AnalogDepthControlValues{};
        const auto a = remembered.process(music(i), p);
        const auto b = fresh.process(music(i), p);
        ASSERT_EQ(bits(a.first), bits(b.first)) << i;
        ASSERT_EQ(bits(a.second), bits(b.second)) << i;
    }
    EXPECT_EQ(bits(remembered.smoothedAmount), bits(0.8f));  // the controls stayed at rest
}

// The gain matcher's two energies against their one-poles written out: the input's from the
// pairs that come in, the output's from the pairs that go out while the matching gain is still
// exactly 1 (its first target comes on the 64th sample), so a lane taken for the other shows.
TEST(AnalogDepth, TheGainMatchersEnergiesFollowTheirOnePolesWrittenOut) {
    AnalogDepthCircuitProcessor circuit;
    const AnalogDepthLiveParameters p = depthParameters(1.0f, 2, true);
    const double step = p.energyStep;
    double input = 0.0, output = 0.0;
    for (int i = 0; i < 3000; ++i) {
        const std::pair<float, float> x = music(i);
        const std::pair<float, float> y = circuit.process(x, p);
        input = input + step * ((double(x.first) * x.first + double(x.second) * x.second) / 2.0 - input);
        ASSERT_EQ(bits(circuit.gainMatcher.input), bits(input)) << i;
        if (i < 63) {
            ASSERT_EQ(circuit.gainMatcher.gain, 1.0) << i;
            output = output + step * ((double(y.first) * y.first + double(y.second) * y.second) / 2.0 - output);
            ASSERT_EQ(bits(circuit.gainMatcher.output), bits(output)) << i;
        }
    }
    // The circuit added something, so the two energies differ.
    EXPECT_NE(circuit.gainMatcher.input, circuit.gainMatcher.output);
}

// One smoothed control at a time glides while the other three rest at their targets: the values
// remembered for the controls follow each of them alone, sample for sample as a circuit that
// takes them afresh.
TEST(AnalogDepth, RememberedControlValuesFollowEachControlGlidingAlone) {
    for (int gliding = 0; gliding < 4; ++gliding) {
        float targets[4] = {0.8f, 0.5f, 0.5f, 1.0f};  // amount, weight, dimension, motion
        AnalogDepthCircuitProcessor remembered, fresh;
        for (AnalogDepthCircuitProcessor* c : {&remembered, &fresh}) {
            c->smoothedAmount = targets[0];
            c->smoothedWeight = targets[1];
            c->smoothedDimension = targets[2];
            c->smoothedMotion = targets[3];
        }
        targets[gliding] = 0.3f;
        const AnalogDepthLiveParameters p = AnalogDepthLiveParameters::make(targets[0], targets[1], targets[2],
                                                                            targets[3], 1, false, false, 48000.0f);
        for (int i = 0; i < 3000; ++i) {
            fresh.controls = AnalogDepthControlValues{};
            const auto a = remembered.process(music(i), p);
            const auto b = fresh.process(music(i), p);
            ASSERT_EQ(bits(a.first), bits(b.first)) << gliding << " " << i;
            ASSERT_EQ(bits(a.second), bits(b.second)) << gliding << " " << i;
        }
    }
}

TEST(AnalogDepth, TransientsDipAndTheGainMatchStaysInRange) {
    AnalogDepthLiveProcessor depth;
    const AnalogDepthLiveParameters p = depthParameters(1.0f, 1, true);
    float largest = 0.0f;
    for (int i = 0; i < 96000; ++i) {
        depth.process(music(i), p);
        largest = std::max(largest, depth.motionReductionDB());
    }
    EXPECT_GT(largest, 0.1f);
    // At most 0.95 x 1.55 x 0.82 x 1.35 dB.
    EXPECT_LE(largest, 0.95f * 1.55f * 0.82f * 1.35f + 1e-4f);
    EXPECT_GE(depth.active.gainMatcher.target, 0.72);
    EXPECT_LE(depth.active.gainMatcher.target, 1.35);
}

TEST(AnalogDepth, EraChangePrimesThenCrossfades) {
    AnalogDepthLiveProcessor depth;
    const AnalogDepthLiveParameters modern = depthParameters(1.0f, 0);
    for (int i = 0; i < 4800; ++i) depth.process(music(i), modern);
    const AnalogDepthLiveParameters tape = depthParameters(1.0f, 2);
    // 4.8 x controlStep per priming sample: 1 / (4.8 c) = 240.1 samples; then 1 / c = 1152.5.
    int primingSamples = 0, fadeSamples = 0;
    for (int i = 4800; i < 4800 + 3000; ++i) {
        const bool priming = depth.incomingCircuit.has_value() && depth.priming < 1.0f;
        const bool fading = depth.incomingCircuit.has_value() && !priming;
        AnalogDepthLiveProcessor reference = depth;  // the active circuit alone
        reference.incomingCircuit.reset();
        reference.activeCircuit = AnalogDepthCircuit{0, false};
        const auto ref = reference.process(music(i), modern);
        const auto out = depth.process(music(i), tape);
        if (i == 4800) {
            ASSERT_TRUE(depth.incomingCircuit.has_value());
        }
        if (priming || i == 4800) {
            ++primingSamples;
            ASSERT_EQ(out.first, ref.first) << i;
        } else if (fading) {
            ++fadeSamples;
        }
    }
    EXPECT_GE(primingSamples, 240);
    EXPECT_LE(primingSamples, 242);
    EXPECT_GE(fadeSamples, 1150);
    EXPECT_LE(fadeSamples, 1155);
    EXPECT_FALSE(depth.incomingCircuit.has_value());
    EXPECT_EQ(depth.activeCircuit, (AnalogDepthCircuit{2, false}));
}

TEST(AnalogDepth, DeltaListenFadesToBypassWithZeroDensity) {
    AnalogDepthLiveProcessor depth;
    for (int i = 0; i < 4800; ++i) depth.process(music(i), depthParameters(1.0f));
    const AnalogDepthLiveParameters delta = depthParameters(1.0f, 0, false, true);
    for (int i = 0; i < 48000; ++i) depth.process(music(i), delta);
    AnalogDepthMeters meters;
    for (int i = 0; i < 4800; ++i) {
        const auto in = music(i);
        meters.add(in, depth.process(in, delta), depth.motionReductionDB());
    }
    EXPECT_EQ(meters.density(), 0.0f);
    EXPECT_EQ(meters.motionDB(), 0.0f);
    EXPECT_EQ(AnalogDepthMeters{}.density(), 0.0f);
}

TEST(AnalogDepth, ResetRestartsSmoothingFromItsRestValues) {
    AnalogDepthLiveProcessor depth;
    for (int i = 0; i < 4800; ++i) depth.process(music(i), depthParameters(1.0f, 1));
    depth.process(music(1), depthParameters(1.0f, 3));
    depth.reset();
    EXPECT_FALSE(depth.activeCircuit.has_value());
    EXPECT_FALSE(depth.incomingCircuit.has_value());
    EXPECT_EQ(depth.blend, 0.0f);
    EXPECT_EQ(depth.active.smoothedWeight, 0.55f);
    EXPECT_EQ(depth.active.smoothedDimension, 0.35f);
    EXPECT_EQ(depth.active.smoothedMotion, 0.45f);
    EXPECT_EQ(depth.active.smoothedAmount, 0.0f);
    EXPECT_EQ(depth.active.transientGain, 1.0f);
    EXPECT_EQ(depth.active.gainMatcher.target, 1.0);
}

// The buffer's motion reading takes one logarithm, of the smallest gain, for the gains from the
// monotone bound to 1: that holds only if no float of the range reads more than a smaller one.
// Every float of the range is walked (about 8.4 million); each reading is a finite non-negative
// value, so the largest of a buffer does not depend on the order of its samples.
TEST(AnalogDepth, TheMotionReadingNeverRisesWithTheGainFromItsBoundToUnity) {
    const float from = ANALOG_DEPTH_MOTION_MONOTONE_FROM;
    EXPECT_NEAR(analogDepthMotionDB(from), 20.0 * std::log10(1.0 / double(from)), 1e-5);
    EXPECT_EQ(analogDepthMotionDB(1.0f), 0.0f);
    // Counted in a plain loop, the first miss named: an assertion per float was most of the time.
    float previous = analogDepthMotionDB(from);
    uint64_t walked = 1, missed = 0;
    float firstMiss = 0.0f;
    for (uint32_t b = bits(from) + 1; b <= bits(1.0f); ++b, ++walked) {
        const float reading = analogDepthMotionDB(std::bit_cast<float>(b));
        if (!(reading >= 0.0f && reading <= previous) && missed++ == 0) firstMiss = std::bit_cast<float>(b);
        previous = reading;
    }
    EXPECT_EQ(missed, 0u) << "first at " << firstMiss;
    EXPECT_EQ(walked, uint64_t{bits(1.0f) - bits(from) + 1});
}

// The meter's reading of a buffer against the largest of its samples' readings taken one by one,
// through transients (gains in the monotone range), a bypass (the stage rests), an era change
// (the crossfade's blended readings) and back: the same bits at every buffer's end.
TEST(AnalogDepth, TheBuffersMotionReadingIsTheLargestOfItsSamples) {
    AnalogDepthLiveProcessor depth;
    int moving = 0;
    for (int buffer = 0; buffer < 60; ++buffer) {
        const float amount = buffer >= 20 && buffer < 26 ? 0.0f : 1.0f;
        const int32_t era = buffer < 34 ? 1 : 3;
        const AnalogDepthLiveParameters p = depthParameters(amount, era, true);
        AnalogDepthMeters meters;
        float largest = 0.0f;
        for (int n = 0; n < 512; ++n) {
            const auto in = music(buffer * 512 + n);
            const auto out = depth.process(in, p);
            meters.add(in, out, depth);
            largest = std::max(largest, depth.motionReductionDB());
        }
        ASSERT_EQ(bits(meters.motionDB()), bits(largest)) << buffer;
        moving += largest > 0.05f;
    }
    // Most buffers dip: the bursts come every 4800 samples and take several buffers to recover.
    EXPECT_GT(moving, 30);
}

// Gains below the bound are read one by one, those from it to 1 at the end; the reading is the
// largest either way (hand values: 20 log10 of 1 / gain). A gain that is not a number reads as
// no motion.
TEST(AnalogDepth, TheMotionReadingTakesGainsOnBothSidesOfTheBound) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float belowBound = std::nextafter(ANALOG_DEPTH_MOTION_MONOTONE_FROM, 0.0f);
    struct Case {
        std::vector<float> gains;
        double expectedDB;
    };
    const Case cases[] = {
        {{0.9f, 0.3f, 0.6f}, 10.457575},   // below the bound: read by itself
        {{0.9f, 0.5f, 0.6f}, 6.0206000},   // at the bound: read at the end
        {{belowBound, 0.7f}, 6.0206000},   // just below it
        {{0.3f, 0.25f, 0.5f}, 12.041200},  // two below it, the smaller the larger reading
        {{0.6f, 0.3f, 0.98f, 0.55f}, 10.457575},
        {{1.0f, 1.0f}, 0.0},
        {{nan, 0.8f}, 1.9382003},
        {{1.2f}, 0.0},  // above 1: no reduction
    };
    for (const Case& c : cases) {
        AnalogDepthLiveProcessor stage;
        AnalogDepthMeters meters;
        for (const float gain : c.gains) {
            stage.active.motionGain = gain;
            stage.active.motionRests = false;
            meters.add({0.0f, 0.0f}, {0.0f, 0.0f}, stage);
        }
        EXPECT_NEAR(meters.motionDB(), c.expectedDB, 2e-5) << c.gains.front() << " " << c.gains.size();
    }
    EXPECT_EQ(AnalogDepthMeters{}.motionDB(), 0.0f);
}

}  // namespace
}  // namespace velmar::live
