// The readout laws of the meter tick: loudness against libebur128 (a steady 997 Hz sine and a
// minute of pink noise measured through the render taps), the loudness range, the ballistics of
// every meter over ticks, the histories and the resets.
#include <gtest/gtest.h>

#include <ebur128.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "live/render_path/meter_taps.h"
#include "playback/monitoring/meter_state.h"

namespace velmar::playback {
namespace meter_state_test {

constexpr double RATE = 48000.0;
constexpr uint32_t TICK_FRAMES = 1600;  // 1/30 s at 48 kHz

// Mean K-weighted power (sum of both channels) of a loudness in LUFS.
float powerOf(double lufs) { return static_cast<float>(std::pow(10.0, (lufs + 0.691) / 10.0)); }

// A tick of `frames` frames whose K-weighted loudness is `lufs` (both channels together).
MeterTickInput loudTick(double lufs, uint32_t frames = TICK_FRAMES) {
    MeterTickInput in;
    in.sampleRate = RATE;
    in.totals.frameCount = frames;
    in.totals.loudnessSum = powerOf(lufs) * static_cast<float>(frames);
    return in;
}

MeterTickInput silentTick() {
    MeterTickInput in;
    in.sampleRate = RATE;
    return in;
}

// Plays interleaved stereo through the render taps in 512-frame buffers, ticking the meter state
// every 1600 frames, and through libebur128 beside it.
class LoudnessRig {
public:
    LoudnessRig() : state_(velmar_realtime_state_create()), ebu_(ebur128_init(2, 48000, EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I)) {}
    ~LoudnessRig() {
        ebur128_destroy(&ebu_);
        velmar_realtime_state_destroy(state_);
    }

    void play(const std::vector<float>& interleaved) {
        ASSERT_EQ(ebur128_add_frames_float(ebu_, interleaved.data(), interleaved.size() / 2), EBUR128_SUCCESS);
        const size_t frames = interleaved.size() / 2;
        size_t k = 0;
        while (k < frames) {
            const size_t n = std::min<size_t>({512, frames - k, TICK_FRAMES - sinceTick_});
            taps_.beginBuffer(state_, RATE);
            for (size_t i = 0; i < n; ++i) {
                const float l = interleaved[2 * (k + i)], r = interleaved[2 * (k + i) + 1];
                taps_.tapOutput(l, r, static_cast<uint32_t>(i));
                taps_.tapHeard(l, r);
            }
            taps_.endBuffer(n, live::StageGainAccumulators{}, live::StageMeterReports{});
            k += n;
            sinceTick_ += n;
            if (sinceTick_ == TICK_FRAMES) {
                MeterTickInput in;
                in.sampleRate = RATE;
                in.totals = velmar_realtime_drain_meters(state_);
                meters.tick(in);
                sinceTick_ = 0;
            }
        }
    }

    double momentary() {
        double v = 0.0;
        ebur128_loudness_momentary(ebu_, &v);
        return v;
    }
    double shortTerm() {
        double v = 0.0;
        ebur128_loudness_shortterm(ebu_, &v);
        return v;
    }
    double global() {
        double v = 0.0;
        ebur128_loudness_global(ebu_, &v);
        return v;
    }

    MeterState meters;

private:
    RealtimeState* state_;
    ebur128_state* ebu_;
    live::LiveMeterTaps taps_;
    size_t sinceTick_ = 0;
};

TEST(MeterStateLoudness, A997HzSineAgreesWithLibebur128) {
    LoudnessRig rig;
    std::vector<float> x(static_cast<size_t>(10 * RATE) * 2);
    for (size_t k = 0; k < x.size() / 2; ++k) {
        const float v = 0.25f * float(std::sin(2.0 * std::numbers::pi * 997.0 * double(k) / RATE));
        x[2 * k] = v;
        x[2 * k + 1] = v;
    }
    rig.play(x);
    const MeterReadouts& r = rig.meters.readouts();
    EXPECT_NEAR(r.liveMomentaryLUFS, rig.momentary(), 0.1);
    EXPECT_NEAR(r.liveShortTermLUFS, rig.shortTerm(), 0.1);
    EXPECT_NEAR(r.liveIntegratedLUFS, rig.global(), 0.1);
    // Mean square 0.03125 per channel, two channels: 10 log10(0.0625) = -12.04; the K-weighting
    // gain at 997 Hz (+0.69 dB) cancels the -0.691 offset.
    EXPECT_NEAR(r.liveIntegratedLUFS, -12.04, 0.05);
    EXPECT_NEAR(r.liveTruePeakDB, 20.0 * std::log10(0.25), 0.05);
    EXPECT_NEAR(r.liveCrestFactorDB, 3.01, 0.05);  // a sine's peak-to-RMS ratio
}

TEST(MeterStateLoudness, AMinuteOfPinkNoiseAgreesWithLibebur128) {
    // Pink noise from white noise through Paul Kellett's economy filter, with a fixed seed.
    LoudnessRig rig;
    uint32_t seed = 12345u;
    const auto white = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    };
    std::array<float, 3> bl{}, br{};
    const auto pink = [&white](std::array<float, 3>& b) {
        const float w = white();
        b[0] = 0.99765f * b[0] + w * 0.0990460f;
        b[1] = 0.96300f * b[1] + w * 0.2965164f;
        b[2] = 0.57000f * b[2] + w * 1.0526913f;
        return 0.05f * (b[0] + b[1] + b[2] + w * 0.1848f);
    };
    std::vector<float> x(static_cast<size_t>(60 * RATE) * 2);
    for (size_t k = 0; k < x.size() / 2; ++k) {
        x[2 * k] = pink(bl);
        x[2 * k + 1] = pink(br);
    }
    rig.play(x);
    const double expected = rig.global();
    EXPECT_LT(expected, -10.0);
    EXPECT_GT(expected, -40.0);
    EXPECT_NEAR(rig.meters.readouts().liveIntegratedLUFS, expected, 0.1);
    EXPECT_NEAR(rig.meters.readouts().liveShortTermLUFS, rig.shortTerm(), 0.1);
}

TEST(MeterStateLoudness, ConstantProgrammeGivesEqualMomentaryAndShortTermAfterThreeSeconds) {
    MeterState m;
    m.tick(loudTick(-23.0, 2));  // far less than 0.05 s of audio
    EXPECT_EQ(m.readouts().liveMomentaryLUFS, -96.0f);
    EXPECT_EQ(m.readouts().liveShortTermLUFS, -96.0f);
    for (int t = 0; t < 95; ++t) m.tick(loudTick(-23.0));
    EXPECT_NEAR(m.readouts().liveMomentaryLUFS, -23.0f, 0.01f);
    EXPECT_NEAR(m.readouts().liveShortTermLUFS, -23.0f, 0.01f);
}

TEST(MeterStateLoudness, TheLoudnessRangeSpansTheTenthToTheNinetyFifthPercentile) {
    MeterState m;
    // Five seconds at -30 LUFS, five at -20: the short-term values collected once a second run
    // from -30 to -20, so the range is 10 LU once four or more values exist.
    for (int t = 0; t < 150; ++t) m.tick(loudTick(-30.0));
    EXPECT_GE(m.shortTermLoudnessHistory().size(), 4u);
    EXPECT_NEAR(m.readouts().liveLoudnessRange, 0.0f, 0.01f);
    for (int t = 0; t < 150; ++t) m.tick(loudTick(-20.0));
    EXPECT_NEAR(m.readouts().liveLoudnessRange, 10.0f, 0.02f);

    // Fewer than four values leave the range where it was, whatever they are.
    MeterState few;
    for (int t = 0; t < 45; ++t) few.tick(loudTick(-40.0));
    for (int t = 0; t < 50; ++t) few.tick(loudTick(-10.0));
    EXPECT_LE(few.shortTermLoudnessHistory().size(), 3u);
    EXPECT_EQ(few.readouts().liveLoudnessRange, 0.0f);
    // Quiet stretches add nothing.
    MeterState quiet;
    for (int t = 0; t < 300; ++t) quiet.tick(loudTick(-75.0));
    EXPECT_TRUE(quiet.shortTermLoudnessHistory().empty());
}

TEST(MeterStateLoudness, TheLoudnessRangeStillMovesAfterTenMinutes) {
    MeterState m;
    // 700 s at one level fill the range's 600 values with equal values: range 0.
    for (int t = 0; t < 30 * 700; ++t) m.tick(loudTick(-20.0));
    EXPECT_EQ(m.shortTermLoudnessHistory().size(), 600u);
    EXPECT_NEAR(m.readouts().liveLoudnessRange, 0.0f, 0.01f);
    // 100 s more, 10 dB quieter: the newest 600 values hold about 100 at -30 LUFS, so the tenth
    // percentile (index 59 of 600) reads -30 and the ninety-fifth (index 569) -20.
    for (int t = 0; t < 30 * 100; ++t) m.tick(loudTick(-30.0));
    EXPECT_EQ(m.shortTermLoudnessHistory().size(), 600u);
    EXPECT_NEAR(m.shortTermLoudnessHistory().back(), -30.0f, 0.01f);
    EXPECT_NEAR(m.readouts().liveLoudnessRange, 10.0f, 0.02f);
}

TEST(MeterStateLoudness, BlocksOlderThanTenMinutesFallOutAndTheIntegratedValueFollows) {
    MeterState m;
    for (int t = 0; t < 30 * 60; ++t) m.tick(loudTick(-14.0));  // one minute loud
    EXPECT_NEAR(m.readouts().liveIntegratedLUFS, -14.0f, 0.01f);
    for (int t = 0; t < 30 * 600; ++t) m.tick(loudTick(-30.0));  // ten minutes quieter
    EXPECT_LE(m.loudnessAccumulatedDuration(), 600.0);
    EXPECT_NEAR(m.readouts().liveIntegratedLUFS, -30.0f, 0.01f);
    EXPECT_EQ(m.readouts().loudnessHistory.size(), 600u);
    EXPECT_NEAR(m.readouts().loudnessHistory.back(), -30.0f, 0.01f);
}

TEST(MeterStateLoudness, TheIntegratedValueIsRefreshedEveryFifteenthTickWithAudio) {
    MeterState m;
    for (int t = 0; t < 14; ++t) m.tick(loudTick(-20.0));
    EXPECT_EQ(m.readouts().liveIntegratedLUFS, -96.0f);
    m.tick(silentTick());  // no frames: not counted
    EXPECT_EQ(m.readouts().liveIntegratedLUFS, -96.0f);
    m.tick(loudTick(-20.0));
    EXPECT_NEAR(m.readouts().liveIntegratedLUFS, -20.0f, 0.01f);
}

TEST(MeterStateLoudness, TheRelativeGateDropsBlocksTenLUBelowTheLevel) {
    MeterState m;
    for (int t = 0; t < 30; ++t) m.tick(loudTick(-20.0));
    for (int t = 0; t < 30; ++t) m.tick(loudTick(-45.0));  // 25 LU down: gated out
    for (int t = 0; t < 30; ++t) m.tick(loudTick(-90.0));  // below -70: gated out
    EXPECT_NEAR(m.gatedIntegratedLoudness(), -20.0f, 0.01f);
}

TEST(MeterStateLoudness, ANonFiniteEnergySumIsDropped) {
    MeterState m;
    for (int t = 0; t < 30; ++t) m.tick(loudTick(-18.0));
    MeterTickInput bad = loudTick(-18.0);
    bad.totals.loudnessSum = std::numeric_limits<float>::infinity();
    bad.totals.sumSquares = std::numeric_limits<float>::quiet_NaN();
    const size_t before = m.loudnessBlocks().size();
    for (int t = 0; t < 15; ++t) m.tick(bad);
    EXPECT_EQ(m.loudnessBlocks().size(), before);
    EXPECT_NEAR(m.readouts().liveShortTermLUFS, -18.0f, 0.01f);
    EXPECT_TRUE(std::isfinite(m.readouts().liveIntegratedLUFS));
    EXPECT_TRUE(std::isfinite(m.readouts().liveCrestFactorDB));
}

TEST(MeterStateBallistics, TruePeakFallsPointTwoDecibelsATickToTheFloor) {
    MeterState m;
    MeterTickInput in = loudTick(-20.0);
    in.totals.truePeak = 1.0f;
    m.tick(in);
    EXPECT_EQ(m.readouts().liveTruePeakDB, 0.0f);
    const struct {
        int ticks;
        float db;
    } table[] = {{1, -0.2f}, {4, -1.0f}, {5, -2.0f}, {490, -96.0f}};
    in.totals.truePeak = 0.0f;  // silence with audio rendered
    for (const auto& row : table) {
        for (int t = 0; t < row.ticks; ++t) m.tick(in);
        EXPECT_NEAR(m.readouts().liveTruePeakDB, row.db, 1e-3f);
    }
    // A peak below the falling value does not stop the fall.
    in.totals.truePeak = 0.5f;  // -6.02 dB
    m.tick(in);
    EXPECT_NEAR(m.readouts().liveTruePeakDB, -6.0206f, 1e-3f);
    in.totals.truePeak = 0.25f;  // -12.04 dB, below -6.22
    m.tick(in);
    EXPECT_NEAR(m.readouts().liveTruePeakDB, -6.2206f, 1e-3f);
}

TEST(MeterStateBallistics, OutputPeakFallsOneDecibelATickAndTheHoldWaitsThirtyTicks) {
    MeterState m;
    MeterTickInput in = silentTick();
    in.totals.outputPeak = 1.0f;
    m.tick(in);
    in.totals.outputPeak = 0.0f;
    // ticks after the peak: outputPeakDB, outputPeakHoldDB
    const struct {
        int tick;
        float peak, hold;
    } table[] = {{1, -1.0f, 0.0f}, {30, -30.0f, 0.0f}, {31, -31.0f, -0.5f}, {32, -32.0f, -1.0f}};
    int done = 0;
    for (const auto& row : table) {
        while (done < row.tick) {
            m.tick(in);
            ++done;
        }
        EXPECT_NEAR(m.readouts().outputPeakDB, row.peak, 1e-4f) << row.tick;
        EXPECT_NEAR(m.readouts().outputPeakHoldDB, row.hold, 1e-4f) << row.tick;
    }
    for (int t = 0; t < 200; ++t) m.tick(in);
    EXPECT_EQ(m.readouts().outputPeakDB, -96.0f);
    EXPECT_EQ(m.readouts().outputPeakHoldDB, -96.0f);  // never below the falling peak
    in.totals.outputPeak = 1e-7f;  // counts as -96
    m.tick(in);
    EXPECT_EQ(m.readouts().outputPeakDB, -96.0f);
}

TEST(MeterStateBallistics, TheRiseAndFallOfEachMeterKind) {
    struct Row {
        float current, next, step, floor, expected;
    };
    // Gain reductions: 0.15 dB a tick to 0; equal values also fall.
    for (const Row& r : {Row{3.0f, 0.0f, 0.15f, 0.0f, 2.85f}, Row{3.0f, 3.0f, 0.15f, 0.0f, 2.85f},
                         Row{1.0f, 4.0f, 0.15f, 0.0f, 4.0f}, Row{0.1f, 0.0f, 0.15f, 0.0f, 0.0f},
                         Row{-95.5f, -120.0f, 1.0f, -96.0f, -96.0f}, Row{0.02f, 0.0f, 0.04f, 0.0f, 0.0f}}) {
        EXPECT_NEAR(MeterState::fallBy(r.current, r.next, r.step, r.floor), r.expected, 1e-6f);
    }
    EXPECT_NEAR(MeterState::shrinkBy(0.5f, 0.1f, 0.86f), 0.43f, 1e-6f);
    EXPECT_EQ(MeterState::shrinkBy(0.5f, 0.6f, 0.86f), 0.6f);
    EXPECT_EQ(MeterState::signedShrink(2.0f, -3.0f), -3.0f);
    EXPECT_NEAR(MeterState::signedShrink(-3.0f, 1.0f), -2.58f, 1e-6f);
    EXPECT_EQ(MeterState::signedShrink(0.034f, 0.0f), 0.0f);  // 0.0292 snaps to 0

    // Through the tick: the compressor meter over ticks.
    MeterState m;
    MeterTickInput in = silentTick();
    in.totals.compressionGR = 3.0f;
    m.tick(in);
    in.totals.compressionGR = 0.0f;
    for (int t = 0; t < 10; ++t) m.tick(in);
    EXPECT_NEAR(m.readouts().grMeterDB, 1.5f, 1e-4f);
    for (int t = 0; t < 11; ++t) m.tick(in);
    EXPECT_EQ(m.readouts().grMeterDB, 0.0f);
}

TEST(MeterStateBallistics, AnEmptyTickKeepsLoudnessButTheMetersFall) {
    MeterState m;
    MeterTickInput in = loudTick(-16.0);
    in.totals.bassGR = 2.0f;
    for (int t = 0; t < 30; ++t) m.tick(in);
    const MeterReadouts before = m.readouts();
    m.tick(silentTick());
    EXPECT_EQ(m.readouts().liveShortTermLUFS, before.liveShortTermLUFS);
    EXPECT_EQ(m.readouts().liveMomentaryLUFS, before.liveMomentaryLUFS);
    EXPECT_EQ(m.readouts().loudnessHistory, before.loudnessHistory);
    // A steady 2 dB alternates 2, 1.85 (equal values fall too); the empty tick falls once more.
    EXPECT_NEAR(m.readouts().bassGRMeterDB, 1.70f, 1e-5f);
}

TEST(MeterStateHistories, TheCompressionTraceIsSampledOnTheMasteredSideAndKeepsEightSeconds) {
    MeterState m;
    MeterTickInput in = loudTick(-20.0);
    in.isPlaying = true;
    in.playingMastered = true;
    in.now = 100.0;
    in.totals.compressionGR = 2.0f;
    m.tick(in);
    ASSERT_EQ(m.readouts().compressionGRHistory.size(), 1u);
    EXPECT_EQ(m.readouts().compressionGRHistory[0], (CompressionGRSample{100.0, 2.0f}));
    // Within 1/30 s: gathered, not sampled; the next sample carries the larger peak.
    in.now = 100.01;
    in.totals.compressionGR = 5.0f;
    m.tick(in);
    in.now = 100.05;
    in.totals.compressionGR = 1.0f;
    m.tick(in);
    ASSERT_EQ(m.readouts().compressionGRHistory.size(), 2u);
    EXPECT_EQ(m.readouts().compressionGRHistory[1].db, 5.0f);
    // The original side clears what was gathered.
    in.playingMastered = false;
    in.now = 100.06;
    in.totals.compressionGR = 9.0f;
    m.tick(in);
    in.playingMastered = true;
    in.now = 100.2;
    in.totals.compressionGR = std::numeric_limits<float>::quiet_NaN();
    m.tick(in);
    EXPECT_EQ(m.readouts().compressionGRHistory.back().db, 0.0f);
    // Samples older than 8 s go.
    in.now = 108.1;
    in.totals.compressionGR = 1.0f;
    m.tick(in);
    EXPECT_EQ(m.readouts().compressionGRHistory.front().at, 100.2);
}

TEST(MeterStateHistories, TheBassTraceTakesEveryFourthTickUpTo180Values) {
    MeterState m;
    MeterTickInput in = silentTick();
    for (int t = 1; t <= 8; ++t) {
        in.totals.bassGR = static_cast<float>(t);
        m.tick(in);
    }
    EXPECT_EQ(m.readouts().bassGRHistory, (std::vector<float>{4.0f, 8.0f}));
    for (int t = 0; t < 4 * 200; ++t) m.tick(in);
    EXPECT_EQ(m.readouts().bassGRHistory.size(), 180u);
}

TEST(MeterStateHistories, DynamicEQMetersStartAtTheDrainedValuesThenGlide) {
    MeterState m;
    MeterTickInput in = silentTick();
    in.totals.dynEqGain[0] = 4.0f;
    m.tick(in);
    EXPECT_EQ(m.readouts().dynEqGRLive[0], 4.0f);
    in.totals.dynEqGain[0] = 0.0f;  // smaller: k = 0.24
    m.tick(in);
    EXPECT_NEAR(m.readouts().dynEqGRLive[0], 3.04f, 1e-5f);
    in.totals.dynEqGain[0] = -8.0f;  // larger magnitude: k = 0.72
    m.tick(in);
    EXPECT_NEAR(m.readouts().dynEqGRLive[0], -8.0f * 0.72f + 3.04f * 0.28f, 1e-4f);
}

TEST(MeterStateStems, ArraysFollowTheStemCountAndTheirOwnBallistics) {
    MeterState m;
    MeterTickInput in = silentTick();
    in.stemCount = 2;
    in.stemGR = {1.0f, 0.0f};
    in.stemPeak = {0.5f, 0.0f};
    in.stemBand[1][3] = 4.0f;
    m.tick(in);
    const MeterReadouts& r = m.readouts();
    ASSERT_EQ(r.stemGRMeterDB.size(), 2u);
    ASSERT_EQ(r.stemBandReductionDB.size(), 18u);
    EXPECT_NEAR(r.stemLevelDB[0], -6.0206f, 1e-3f);
    EXPECT_EQ(r.stemLevelDB[1], -96.0f);
    EXPECT_EQ(r.stemBandReductionDB[9 + 3], 4.0f);
    in = silentTick();
    in.stemCount = 2;
    m.tick(in);
    EXPECT_NEAR(r.stemGRMeterDB[0], 0.85f, 1e-5f);
    EXPECT_NEAR(r.stemLevelDB[0], -7.0206f, 1e-3f);
    EXPECT_EQ(r.stemBandReductionDB[9 + 3], 3.0f);
    in.stemCount = 3;  // another count: every stem back to rest
    m.tick(in);
    EXPECT_EQ(r.stemGRMeterDB, std::vector<float>(3, 0.0f));
    EXPECT_EQ(r.stemLevelDB, std::vector<float>(3, -96.0f));
    in.stemCount = 0;
    m.tick(in);
    EXPECT_TRUE(r.stemGRMeterDB.empty() && r.stemLevelDB.empty() && r.stemResonanceDB.empty() &&
                r.stemBandReductionDB.empty());
}

TEST(MeterStateStereo, ASilentChannelHoldsCorrelationAndWidthWhileEnergyAndPulseDecay) {
    MeterState m;
    MeterTickInput in = silentTick();
    in.totals.frameCount = 1000;
    in.totals.sumLeft2 = in.totals.sumRight2 = 250.0f;  // rms 0.5
    in.totals.sumLeftRight = -250.0f;                   // opposite phase
    in.totals.sumMid2 = 0.0f;
    in.totals.sumSide2 = 500.0f;
    m.tick(in);
    const MeterReadouts& r = m.readouts();
    EXPECT_NEAR(r.stereoCorrelation, 0.28f * -1.0f + 0.72f, 1e-6f);
    EXPECT_NEAR(r.stereoWidthMeter, 0.28f * 2.0f, 1e-6f);  // width held at 2
    EXPECT_NEAR(r.stereoEnergy, 0.3f, 1e-6f);              // min(4 x 0.5, 1)
    const float correlation = r.stereoCorrelation, width = r.stereoWidthMeter, energy = r.stereoEnergy,
                pulse = r.stereoPulse;
    in.totals.sumRight2 = 0.0f;
    m.tick(in);
    EXPECT_EQ(r.stereoCorrelation, correlation);
    EXPECT_EQ(r.stereoWidthMeter, width);
    EXPECT_NEAR(r.stereoEnergy, energy * 0.82f, 1e-6f);
    EXPECT_NEAR(r.stereoPulse, pulse * 0.78f, 1e-6f);
}

TEST(MeterStateHeadphones, InactiveMonitoringDropsOnlyThePeak) {
    MeterState m;
    MeterTickInput in = silentTick();
    in.headphoneActive = true;
    in.headphonePeak = 1.0f;
    in.headphoneProtectionDB = 2.0f;
    in.headphoneMatchDB = -1.5f;
    m.tick(in);
    EXPECT_EQ(m.readouts().headphoneMonitorPeakDB, 0.0f);
    in.headphonePeak = 0.0f;
    in.headphoneProtectionDB = 0.0f;
    m.tick(in);
    EXPECT_EQ(m.readouts().headphoneMonitorPeakDB, -1.0f);
    EXPECT_EQ(m.readouts().headphoneAutoLevelDB, 1.5f);
    in.headphoneActive = false;
    m.tick(in);
    EXPECT_EQ(m.readouts().headphoneMonitorPeakDB, -96.0f);
    EXPECT_EQ(m.readouts().headphoneAutoLevelDB, 1.5f);
    EXPECT_EQ(m.readouts().headphoneProgramMatchDB, -1.5f);
}

TEST(MeterStateResets, TheMeterResetLeavesStemsBandsAndHeadphonesAlone) {
    MeterState m;
    MeterTickInput in = loudTick(-12.0);
    in.isPlaying = in.playingMastered = true;
    in.now = 5.0;
    in.totals.compressionGR = 3.0f;
    in.totals.outputPeak = 0.9f;
    in.totals.truePeak = 0.9f;
    in.sootheBand[4] = 2.0f;
    in.stemCount = 1;
    in.stemGR[0] = 1.0f;
    in.clarityBand[7] = 1.5f;
    in.impact = {1.0f, 0.0f, 0.0f};
    for (int t = 0; t < 20; ++t) m.tick(in);
    m.resetMeters(true);
    const MeterReadouts& r = m.readouts();
    EXPECT_EQ(r.liveShortTermLUFS, -96.0f);
    EXPECT_EQ(r.liveTruePeakDB, -96.0f);
    EXPECT_EQ(r.outputPeakDB, -96.0f);
    EXPECT_EQ(r.grMeterDB, 0.0f);
    EXPECT_EQ(r.clarityCurve, std::vector<float>(32, 0.0f));
    EXPECT_EQ(r.impactGainDB, std::vector<float>(3, 0.0f));
    EXPECT_EQ(r.stereoCorrelation, 1.0f);
    EXPECT_TRUE(m.loudnessBlocks().empty());
    EXPECT_FALSE(r.compressionGRHistory.empty());  // kept
    EXPECT_NEAR(r.sootheBandGR[4], 1.85f, 1e-6f);  // not touched
    EXPECT_EQ(r.stemGRMeterDB.size(), 1u);
    m.resetMeters(false);
    EXPECT_TRUE(r.compressionGRHistory.empty());
}

TEST(MeterStateResets, AfterAPlaybackLoudnessResetOnlyNewerAudioCounts) {
    MeterState m;
    for (int t = 0; t < 300; ++t) m.tick(loudTick(-10.0));
    m.resetPlaybackLoudness();
    EXPECT_EQ(m.readouts().liveIntegratedLUFS, -96.0f);
    EXPECT_TRUE(m.readouts().loudnessHistory.empty());
    EXPECT_EQ(m.loudnessAccumulatedDuration(), 0.0);
    m.tick(loudTick(-30.0, 4800));
    EXPECT_NEAR(m.readouts().liveMomentaryLUFS, -30.0f, 0.01f);
    EXPECT_NEAR(m.readouts().liveShortTermLUFS, -30.0f, 0.01f);
}

}  // namespace
}  // namespace velmar::playback
