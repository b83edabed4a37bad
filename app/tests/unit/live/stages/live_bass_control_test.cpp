// The bass control and the band cleaners: the knee law by hand, cutoff limits, the shelf's gain,
// a 6 dB swell held at the maximum cut, release back to an exact pass-through, listen mode, the
// prime measurement, and the de-mud and harshness laws.
#include "live/stages/live_bass_control.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace velmar::live {
namespace live_bass_control_test {

constexpr double RATE = 48000.0;

DSPParameterBlock bassBlock(float amount, float maxCutDB = 3.0f) {
    DSPParameterBlock p = defaultDSPParameterBlock();
    p.bassControl = amount;
    p.bassControlFreq = 120.0f;
    p.bassControlMaxReductionDB = maxCutDB;
    p.bassControlAttackSeconds = 0.015f;
    p.bassControlAverageSeconds = 0.8f;
    p.bassControlReleaseSeconds = 0.2f;
    return p;
}

std::vector<float> tone(double hz, float amplitude, size_t frames, size_t phase = 0) {
    std::vector<float> x(frames);
    for (size_t k = 0; k < frames; ++k) {
        x[k] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * double(k + phase) / RATE));
    }
    return x;
}

// Runs a mono signal through both channels in buffers of 512; returns the smallest buffer gain.
float run(LiveBassControl& stage, const DSPParameterBlock& p, std::vector<float>& x, float primeLevel = 0.0f) {
    float smallest = 1.0f;
    const float kC = static_cast<float>(1.0 - std::exp(-1.0 / (0.01 * RATE)));
    for (size_t start = 0; start < x.size(); start += 512) {
        stage.prepare(p, RATE, true);
        for (size_t k = start; k < std::min(x.size(), start + 512); ++k) {
            float l = x[k], r = x[k];
            if (stage.running()) stage.process(l, r, primeLevel, 1.0f, kC);
            x[k] = l;
        }
        smallest = std::min(smallest, stage.bufferGain());
    }
    return smallest;
}

TEST(BassControlLaw, SoftKneeAndCap) {
    const double slope = 1.0 / 5.0 - 1.0;  // amount 1: ratio 5
    EXPECT_DOUBLE_EQ(bassControlTargetDB(5.0, slope, 3.0), -3.0);
    EXPECT_DOUBLE_EQ(bassControlTargetDB(5.0, slope, 8.0), -4.0);
    EXPECT_DOUBLE_EQ(bassControlTargetDB(3.0, slope, 8.0), 3.0 * slope);
    EXPECT_NEAR(bassControlTargetDB(std::nextafter(3.0, 0.0), slope, 8.0), 3.0 * slope, 1e-12);
    EXPECT_DOUBLE_EQ(bassControlTargetDB(0.0, slope, 8.0), slope * 9.0 / 12.0);
    EXPECT_DOUBLE_EQ(bassControlTargetDB(-3.0, slope, 8.0), 0.0);
    EXPECT_NEAR(bassControlTargetDB(std::nextafter(-3.0, 0.0), slope, 8.0), 0.0, 1e-12);
}

TEST(LowEndLeveler, CutoffIsHeldBetweenThirtyAndFiveHundredAndOnlyCutsAreDesigned) {
    using F = LowEndLevelerFilter;
    EXPECT_EQ(F::coefficients(-6.0, 20.0, RATE), F::coefficients(-6.0, 30.0, RATE));
    EXPECT_EQ(F::coefficients(-6.0, 800.0, RATE), F::coefficients(-6.0, 500.0, RATE));
    EXPECT_NE(F::coefficients(-6.0, 400.0, RATE), F::coefficients(-6.0, 500.0, RATE));
    EXPECT_NEAR(DynamicEQShelf::magnitudeDB(F::coefficients(-6.0, 120.0, RATE), 0.0, RATE), -6.0, 1e-9);
    EXPECT_NEAR(DynamicEQShelf::magnitudeDB(F::coefficients(-20.0, 120.0, RATE), 0.0, RATE), -8.0, 1e-9);
    EXPECT_EQ(F::coefficients(2.0, 120.0, RATE), F::Coefficients{});
    EXPECT_EQ(F::coefficients(-6.0, 120.0, 4000.0), F::Coefficients{});

    LowEndLevelerDetector detector;
    detector.configure(20.0, RATE);
    EXPECT_EQ(detector.configuredCutoff, 30.0);
    detector.configure(800.0, RATE);
    EXPECT_EQ(detector.configuredCutoff, 500.0);
}

TEST(LiveBassControl, ASixDecibelSwellIsHeldAtTheMaximumCutThenReleasesToAPassThrough) {
    LiveBassControl stage;
    DSPParameterBlock p = bassBlock(1.0f, 3.0f);
    std::vector<float> steady = tone(50.0, 0.1f, 5 * 48000);
    run(stage, p, steady);
    std::vector<float> swell = tone(50.0, 0.2f, 9600, 5 * 48000);
    EXPECT_FLOAT_EQ(run(stage, p, swell), static_cast<float>(std::pow(10.0, -3.0 / 20.0)));

    // Amount at the switch: no new cut, the shelf releases and then passes the signal exactly.
    p.bassControl = 0.005f;
    std::vector<float> release = tone(50.0, 0.2f, 6 * 48000, 5 * 48000 + 9600);
    run(stage, p, release);
    std::vector<float> after = tone(50.0, 0.2f, 4096, 11 * 48000 + 9600);
    const std::vector<float> input = after;
    EXPECT_EQ(run(stage, p, after), 1.0f);
    EXPECT_EQ(after, input);
}

TEST(LiveBassControl, ListenModeHearsOnlyWhatIsRemoved) {
    DSPParameterBlock p = bassBlock(1.0f);
    LiveBassControl plain, listening;
    std::vector<float> x = tone(50.0, 0.1f, 48000);
    std::vector<float> kept = x, removed = x;
    run(plain, p, kept);
    p.bassControlListen = 1.0f;
    run(listening, p, removed);
    // The first sample is still the normal output; ~10 ms later the listen path hears x - f,
    // so the two outputs add back up to the input.
    EXPECT_NEAR(removed[0], kept[0], 1e-6);
    double cut = 0.0;
    for (size_t k = 2400; k < x.size(); ++k) {
        ASSERT_NEAR(kept[k] + removed[k], x[k], 1e-3) << k;
        cut = std::max(cut, double(std::abs(removed[k])));
    }
    for (size_t k = 9600; k < x.size(); ++k) ASSERT_NEAR(kept[k] + removed[k], x[k], 1e-6) << k;
    EXPECT_GT(cut, 1e-4);  // the knee trims a steady tone a little
}

TEST(LiveBassControl, PrimeMeasurementIsTheMeanLowBandLevel) {
    const std::vector<float> dc(48000, 0.5f);
    const float level = measureBassPrimeLevel(dc.data(), dc.data(), 48000, RATE, 120.0f);
    EXPECT_NEAR(level, 0.5f, 0.005f);  // the low-pass settles within a few milliseconds
    EXPECT_EQ(measureBassPrimeLevel(dc.data(), dc.data(), 0, RATE, 120.0f), 0.0f);
    const std::vector<float> high = tone(5000.0, 0.5f, 48000);
    EXPECT_LT(measureBassPrimeLevel(high.data(), high.data(), 48000, RATE, 120.0f), 1e-3f);
    std::stop_source stop;
    stop.request_stop();
    const std::stop_token token = stop.get_token();
    EXPECT_EQ(measureBassPrimeLevel(dc.data(), dc.data(), 48000, RATE, 120.0f, &token), 0.0f);
}

TEST(BandCleaner, RemovedSharesByHand) {
    EXPECT_EQ(BandCleaner::removedShare(0.029f, 1.0f, BandCleaner::DE_MUD), 0.0f);
    EXPECT_FLOAT_EQ(BandCleaner::removedShare(0.06f, 1.0f, BandCleaner::DE_MUD), 0.5f * 0.48f);
    EXPECT_FLOAT_EQ(BandCleaner::removedShare(1.0f, 1.0f, BandCleaner::DE_MUD), 0.34f);
    EXPECT_EQ(BandCleaner::removedShare(0.026f, 1.0f, BandCleaner::HARSHNESS), 0.0f);
    EXPECT_FLOAT_EQ(BandCleaner::removedShare(0.052f, 0.5f, BandCleaner::HARSHNESS), 0.5f * 0.5f * 0.58f);
    EXPECT_FLOAT_EQ(BandCleaner::removedShare(1.0f, 1.0f, BandCleaner::HARSHNESS), 0.46f);
}

TEST(BandCleaner, ABandBelowTheThresholdIsLeftExactly) {
    BandCleaner cleaner;
    const std::vector<float> x = tone(300.0, 0.02f, 48000);
    const float m = static_cast<float>(std::exp(-1.0 / (RATE * 0.01989)));
    for (float sample : x) {
        float l = sample, r = sample;
        cleaner.process(l, r, 0.02f, 0.08f, m, 1.0f, BandCleaner::DE_MUD);
        ASSERT_EQ(l, sample);
        ASSERT_EQ(r, sample);
    }
    EXPECT_LT(cleaner.env, 0.03f);
    // Louder, the band is thinned.
    const std::vector<float> loud = tone(300.0, 0.8f, 48000);
    double removed = 0.0;
    for (float sample : loud) {
        float l = sample, r = sample;
        cleaner.process(l, r, 0.02f, 0.08f, m, 1.0f, BandCleaner::DE_MUD);
        removed = std::max(removed, double(std::abs(l - sample)));
    }
    EXPECT_GT(removed, 0.01);
}

// The cleaner against its definition written out: per channel a low and a high one-pole, the band
// their difference, one envelope of the louder channel's band, and the band's removed share taken
// from each channel. Distinct channels and distinct low and high steps, so a step or a memory
// taken for another one shows; a loud burst makes the share bite.
TEST(BandCleaner, GivesTheBitsOfItsOnePolesWrittenOut) {
    BandCleaner cleaner;
    const float lowAlpha = 0.013f, highAlpha = 0.21f, envelopeCoeff = 0.995f;
    float lowL = 0.0f, lowR = 0.0f, highL = 0.0f, highR = 0.0f, env = 0.0f;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    int cut = 0;
    for (int n = 0; n < 4000; ++n) {
        const float level = n >= 1000 && n < 2500 ? 0.9f : 0.01f;
        const float inL = level * noise(random), inR = 0.5f * level * noise(random);
        lowL = lowL + (inL - lowL) * lowAlpha;
        lowR = lowR + (inR - lowR) * lowAlpha;
        highL = highL + (inL - highL) * highAlpha;
        highR = highR + (inR - highR) * highAlpha;
        const float bandL = highL - lowL, bandR = highR - lowR;
        env = envelopeCoeff * env + (1.0f - envelopeCoeff) * std::max(std::abs(bandL), std::abs(bandR));
        const float share = BandCleaner::removedShare(env, 0.8f, BandCleaner::HARSHNESS);
        const float wantedL = inL - bandL * share, wantedR = inR - bandR * share;
        float l = inL, r = inR;
        cleaner.process(l, r, lowAlpha, highAlpha, envelopeCoeff, 0.8f, BandCleaner::HARSHNESS);
        ASSERT_EQ(std::bit_cast<uint32_t>(l), std::bit_cast<uint32_t>(wantedL)) << n;
        ASSERT_EQ(std::bit_cast<uint32_t>(r), std::bit_cast<uint32_t>(wantedR)) << n;
        cut += share > 0.0f;
    }
    EXPECT_GT(cut, 500);
}

}  // namespace
}  // namespace velmar::live
