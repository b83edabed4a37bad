// The meter taps of the render callback: scope decimation and its rings, the analyzer ring wrap,
// the scope band filters standing still while the scope is off, the energy sums, the true and
// sample peaks, the buffer-meter laws and the end-of-buffer reports as the main thread drains them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "live/dsp/live_peak_detector.h"
#include "live/dsp/realtime_crossovers.h"
#include "live/render_path/meter_taps.h"

namespace velmar::live {
namespace meter_taps_test {

// Uniform noise in [-1, 1) from a linear congruential step of `seed`.
float meter_taps_test_noise(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
}

class MeterTapsTest : public ::testing::Test {
protected:
    void SetUp() override {
        state = velmar_realtime_state_create();
        ASSERT_NE(state, nullptr);
    }
    void TearDown() override { velmar_realtime_state_destroy(state); }

    // One buffer of the pairs (left[k], right[k]) through the output taps.
    void runBuffer(LiveMeterTaps& taps, double rate, const std::vector<float>& left, const std::vector<float>& right) {
        taps.beginBuffer(state, rate);
        for (size_t k = 0; k < left.size(); ++k) {
            taps.tapOutput(left[k], right[k], static_cast<uint32_t>(k));
            taps.tapHeard(left[k], right[k]);
        }
        taps.endBuffer(left.size(), StageGainAccumulators{}, StageMeterReports{});
    }

    RealtimeState* state = nullptr;
};

TEST(MeterTapLaws, ScopeDecimationFollowsTheRate) {
    const struct {
        double rate;
        int d;
    } cases[] = {{48000.0, 6}, {96000.0, 12}, {44100.0, 5}, {14999.0, 1}, {8000.0, 1}, {7499.0, 1}, {15000.0, 2}};
    for (const auto& c : cases) EXPECT_EQ(LiveMeterTaps::scopeDecimation(c.rate), c.d) << c.rate;
}

TEST(MeterTapLaws, GainMetersInDecibels) {
    // 20 log10(2) = 6.0206 dB.
    EXPECT_EQ(LiveMeterTaps::dynamicEQMeterDB(1.00005f), 0.0f);
    EXPECT_NEAR(LiveMeterTaps::dynamicEQMeterDB(0.5f), 6.0206f, 1e-3f);
    EXPECT_NEAR(LiveMeterTaps::dynamicEQMeterDB(2.0f), -6.0206f, 1e-3f);
    EXPECT_NEAR(LiveMeterTaps::dynamicEQMeterDB(0.0f), 60.0f, 1e-3f);  // held at 0.001
    EXPECT_EQ(LiveMeterTaps::reductionDB(0.99995f), 0.0f);
    EXPECT_EQ(LiveMeterTaps::reductionDB(1.2f), 0.0f);
    EXPECT_NEAR(LiveMeterTaps::reductionDB(0.5f), 6.0206f, 1e-3f);
    EXPECT_TRUE(std::isfinite(LiveMeterTaps::reductionDB(0.0f)));
}

TEST_F(MeterTapsTest, A512FrameBufferAt44100WritesEveryFifthFrameToTheScope) {
    LiveMeterTaps taps;
    velmar_realtime_set_scope_enabled(state, true);
    std::vector<float> left(512), right(512, 0.0f);
    for (size_t k = 0; k < left.size(); ++k) left[k] = 0.001f * static_cast<float>(k + 1);
    runBuffer(taps, 44100.0, left, right);
    EXPECT_EQ(velmar_realtime_get_scope_total_writes(state), 103);
    EXPECT_EQ(velmar_realtime_get_scope_write_index(state), 103);
    for (size_t i = 0; i < 103; ++i) {
        const float l = left[5 * i];
        ASSERT_EQ(taps.scopeMid().load(i), l * 0.70710677f) << i;
        ASSERT_EQ(taps.scopeSide().load(i), l * 0.70710677f) << i;
    }
    EXPECT_EQ(taps.scopeMid().load(103), 0.0f);
}

TEST_F(MeterTapsTest, TheDecimationRestartsWithEveryBufferAndTheScopeIndexWraps) {
    LiveMeterTaps taps;
    velmar_realtime_set_scope_enabled(state, true);
    velmar_realtime_publish_scope(state, 3598, 5000);
    const std::vector<float> seven(7, 0.25f);
    runBuffer(taps, 48000.0, seven, seven);  // frames 0 and 6
    runBuffer(taps, 48000.0, seven, seven);  // frames 0 and 6 again
    EXPECT_EQ(velmar_realtime_get_scope_total_writes(state), 5004);
    EXPECT_EQ(velmar_realtime_get_scope_write_index(state), 2);
}

TEST_F(MeterTapsTest, TheAnalyzerIndexWrapsWhileTheTotalKeepsCounting) {
    LiveMeterTaps taps;
    velmar_realtime_set_analyzer_enabled(state, true);
    velmar_realtime_publish_analyzer(state, 8190, 100000);
    taps.beginBuffer(state, 48000.0);
    for (int k = 0; k < 5; ++k) {
        const float v = static_cast<float>(k + 1);
        taps.writeAnalyzer({v, -v, 2 * v, -2 * v, 3 * v, -3 * v, 4 * v, -4 * v});
    }
    taps.endBuffer(5, StageGainAccumulators{}, StageMeterReports{});
    EXPECT_EQ(velmar_realtime_get_analyzer_write_index(state), 3);
    EXPECT_EQ(velmar_realtime_get_analyzer_total_writes(state), 100005);
    const size_t slots[] = {8190, 8191, 0, 1, 2};
    for (int k = 0; k < 5; ++k) {
        const float v = static_cast<float>(k + 1);
        const size_t at = slots[k];
        EXPECT_EQ(taps.analyzerRing(LiveMeterTaps::PRE_L).load(at), v);
        EXPECT_EQ(taps.analyzerRing(LiveMeterTaps::PRE_R).load(at), -v);
        EXPECT_EQ(taps.analyzerRing(LiveMeterTaps::POST_L).load(at), 2 * v);
        EXPECT_EQ(taps.analyzerRing(LiveMeterTaps::POST_R).load(at), -2 * v);
        EXPECT_EQ(taps.analyzerRing(LiveMeterTaps::COLOUR_INPUT_L).load(at), 3 * v);
        EXPECT_EQ(taps.analyzerRing(LiveMeterTaps::COLOUR_INPUT_R).load(at), -3 * v);
        EXPECT_EQ(taps.analyzerRing(LiveMeterTaps::COLOUR_ADDED_L).load(at), 4 * v);
        EXPECT_EQ(taps.analyzerRing(LiveMeterTaps::COLOUR_ADDED_R).load(at), -4 * v);
    }
}

TEST_F(MeterTapsTest, WithTheAnalyzerOffNothingIsPublished) {
    LiveMeterTaps taps;
    velmar_realtime_publish_analyzer(state, 17, 17);
    taps.beginBuffer(state, 48000.0);
    EXPECT_FALSE(taps.analyzerEnabled());
    taps.endBuffer(64, StageGainAccumulators{}, StageMeterReports{});
    EXPECT_EQ(velmar_realtime_get_analyzer_total_writes(state), 17);
}

TEST_F(MeterTapsTest, ScopeBandsStandStillWhileTheScopeIsOff) {
    // The bands of a run with the scope switched off in between equal those of a run that never
    // saw the silent-to-the-scope stretch.
    std::vector<float> a(480), b(480), other(480);
    for (size_t k = 0; k < a.size(); ++k) {
        a[k] = std::sin(0.05f * float(k));
        b[k] = 0.5f * std::sin(0.31f * float(k)) + 0.2f;
        other[k] = std::cos(1.3f * float(k));
    }
    LiveMeterTaps paused, straight;
    velmar_realtime_set_scope_enabled(state, true);
    runBuffer(paused, 48000.0, a, b);
    velmar_realtime_set_scope_enabled(state, false);
    runBuffer(paused, 48000.0, other, other);
    velmar_realtime_set_scope_enabled(state, true);
    runBuffer(paused, 48000.0, b, a);
    std::vector<float> pausedBands(LiveMeterTaps::SCOPE_LENGTH * 4);
    for (size_t i = 0; i < pausedBands.size(); ++i) pausedBands[i] = paused.scopeBandMid().load(i);

    velmar_realtime_reset_scope(state);
    runBuffer(straight, 48000.0, a, b);
    runBuffer(straight, 48000.0, b, a);
    for (size_t i = 0; i < pausedBands.size(); ++i) ASSERT_EQ(straight.scopeBandMid().load(i), pausedBands[i]) << i;
    // Something was written to every band.
    for (size_t band = 0; band < 4; ++band) EXPECT_NE(straight.scopeBandMid().load(3600 * band + 100), 0.0f) << band;
}

TEST_F(MeterTapsTest, TheFourScopeBandsAddUpToTheSignalAtLowFrequency) {
    // Butterworth bands cascaded twice (Linkwitz-Riley) sum to an all-pass: a 60 Hz tone sits in
    // the low band and the other bands carry almost nothing of it.
    LiveMeterTaps taps;
    velmar_realtime_set_scope_enabled(state, true);
    const double rate = 48000.0;
    std::vector<float> tone(4800);
    for (size_t k = 0; k < tone.size(); ++k) tone[k] = float(std::sin(2.0 * std::numbers::pi * 60.0 * double(k) / rate));
    const std::vector<float> silent(tone.size(), 0.0f);
    runBuffer(taps, rate, tone, silent);
    double low = 0.0, rest = 0.0;
    for (size_t i = 400; i < 800; ++i) {  // the second half of the 800 written points
        low = std::max(low, double(std::fabs(taps.scopeBandMid().load(i))));
        for (size_t band = 1; band < 4; ++band) rest = std::max(rest, double(std::fabs(taps.scopeBandMid().load(3600 * band + i))));
    }
    EXPECT_NEAR(low, 0.70710677, 0.03);
    EXPECT_LT(rest, 0.05);
}

TEST_F(MeterTapsTest, EachScopeBandHasTheBitsOfItsFiltersRunOneByOne) {
    // The bands of mid and side against the Butterworth sections written out directly (two
    // identical transposed direct form II sections per filter, in single precision).
    struct Section {
        MasteringDSPMath::BiquadCoefficients c;
        float z1 = 0.0f, z2 = 0.0f;
        float step(float x) {
            const float y = c.b0 * x + z1;
            z1 = z2 + c.b1 * x - c.a1 * y;
            z2 = c.b2 * x - c.a2 * y;
            return y;
        }
    };
    struct Cascade {
        Section first, second;
        float step(float x) { return second.step(first.step(x)); }
    };
    struct Bands {
        Cascade low, lowMidHP, lowMidLP, highMidHP, highMidLP, high;
        std::array<float, 4> step(float x) {
            return {low.step(x), lowMidLP.step(lowMidHP.step(x)), highMidLP.step(highMidHP.step(x)), high.step(x)};
        }
    };
    const double rate = 44100.0;
    const auto [lp180, hp180] = butterworthCrossover(180.0, rate);
    const auto [lp1k, hp1k] = butterworthCrossover(1000.0, rate);
    const auto [lp5k, hp5k] = butterworthCrossover(5000.0, rate);
    const auto cascade = [](const MasteringDSPMath::BiquadCoefficients& c) { return Cascade{{c}, {c}}; };
    Bands mid{cascade(lp180), cascade(hp180), cascade(lp1k), cascade(hp1k), cascade(lp5k), cascade(hp5k)};
    Bands side = mid;

    std::vector<float> left(600), right(600);
    for (size_t k = 0; k < left.size(); ++k) {
        left[k] = 0.6f * std::sin(0.013f * float(k)) + 0.3f * std::sin(0.9f * float(k));
        right[k] = 0.5f * std::sin(0.021f * float(k)) - 0.25f * std::cos(2.1f * float(k));
    }
    LiveMeterTaps taps;
    velmar_realtime_set_scope_enabled(state, true);
    runBuffer(taps, rate, left, right);
    const int decimation = LiveMeterTaps::scopeDecimation(rate);
    size_t written = 0;
    for (size_t k = 0; k < left.size(); ++k) {
        const std::array<float, 4> m = mid.step((left[k] + right[k]) * 0.70710677f);
        const std::array<float, 4> s = side.step((left[k] - right[k]) * 0.70710677f);
        if (k % static_cast<size_t>(decimation) != 0) continue;
        for (size_t band = 0; band < 4; ++band) {
            ASSERT_EQ(taps.scopeBandMid().load(LiveMeterTaps::SCOPE_LENGTH * band + written), m[band]) << k << " " << band;
            ASSERT_EQ(taps.scopeBandSide().load(LiveMeterTaps::SCOPE_LENGTH * band + written), s[band]) << k << " " << band;
        }
        ++written;
    }
    EXPECT_EQ(written, 120u);
}

TEST_F(MeterTapsTest, AnEqualPhaseSineHasNoSideAndMidEnergyEqualsTheTotal) {
    LiveMeterTaps taps;
    std::vector<float> x(1000);
    for (size_t k = 0; k < x.size(); ++k) x[k] = float(std::sin(2.0 * std::numbers::pi * 1000.0 * double(k) / 48000.0));
    runBuffer(taps, 48000.0, x, x);
    const MeterTotals m = velmar_realtime_drain_meters(state);
    double e = 0.0;
    for (float v : x) e += 2.0 * double(v) * double(v);
    EXPECT_EQ(m.sumSide2, 0.0f);
    EXPECT_NEAR(m.sumSquares, e, e * 1e-6);
    EXPECT_NEAR(m.sumMid2, m.sumSquares, m.sumSquares * 1e-6);
    EXPECT_EQ(m.sumLeft2, m.sumRight2);
    EXPECT_NEAR(m.sumLeftRight, m.sumLeft2, m.sumLeft2 * 1e-6);
    EXPECT_EQ(m.frameCount, 1000u);
}

TEST_F(MeterTapsTest, TruePeakSeesBetweenTheSamplesWhileTheSamplePeakDoesNot) {
    // A sine at a quarter of the rate, 45 degrees off its samples: every sample is +-0.7071 while
    // the waveform reaches 1.0 between them.
    LiveMeterTaps taps;
    std::vector<float> x(400);
    for (size_t k = 0; k < x.size(); ++k) x[k] = float(std::sin(std::numbers::pi / 2.0 * double(k) + std::numbers::pi / 4.0));
    runBuffer(taps, 48000.0, x, x);
    const MeterTotals m = velmar_realtime_drain_meters(state);
    EXPECT_NEAR(m.outputPeak, 0.70710677f, 1e-6f);
    EXPECT_GT(m.truePeak, 0.97f);
    EXPECT_LT(m.truePeak, 1.03f);
}

TEST_F(MeterTapsTest, TheTruePeakIsTheLargestInterpolatedValueOfEachBuffer) {
    // The definition, sample by sample: the larger magnitude of the pair and of the three phases'
    // sums over the 33 newest pairs (tap j on the pair j samples back, zeros before the first,
    // products added in tap order in double), the largest of a buffer as a float; the history
    // runs on across buffers. Each buffer opens with a slow crest of 0.6 and then plays a
    // quarter-rate sine. In the first its samples (0.53) stay under the crest while its peaks
    // between them (0.75) pass it; in the second the sine is scaled to the opening's estimate, so
    // its peaks pass it by under a thousandth and a pair settled as under the largest so far when
    // it is not shows; in the last the sine is quieter than the opening, which keeps its value.
    const auto& phases = LivePeakDetector::phases();
    std::vector<std::pair<float, float>> history;
    const auto definition = [&](float l, float r) {
        history.emplace_back(l, r);
        const size_t n = history.size() - 1;
        double best = std::max(std::fabs(double(l)), std::fabs(double(r)));
        for (const auto& phase : phases) {
            double left = 0.0, right = 0.0;
            for (size_t j = 0; j < phase.size() && j <= n; ++j) {
                left += phase[j] * double(history[n - j].first);
                right += phase[j] * double(history[n - j].second);
            }
            best = std::max({best, std::fabs(left), std::fabs(right)});
        }
        return static_cast<float>(best);
    };
    uint32_t seed = 4242u;
    const auto noise = [&seed] { return meter_taps_test_noise(seed); };
    LiveMeterTaps taps;
    for (size_t b = 0; b < 3; ++b) {
        std::vector<float> left(400), right(400);
        float expected = 0.0f;
        float crest = 0.0f;  // the opening's largest estimate
        float sineScale = 0.75f;
        for (size_t i = 0; i < left.size(); ++i) {
            if (i < 60) {
                left[i] = 0.6f * float(std::sin(2.0 * std::numbers::pi * double(i) / 120.0));
                right[i] = 0.3f * noise();
            } else {
                if (i == 60 && b == 1) {
                    // The sine's own estimate at a scale of 1, the history put back after.
                    std::vector<std::pair<float, float>> saved = history;
                    float unit = 0.0f;
                    for (size_t k = 60; k < 160; ++k) {
                        const float v = float(std::sin(std::numbers::pi / 2.0 * double(k) + std::numbers::pi / 4.0));
                        unit = std::max(unit, definition(v, 0.5f * v));
                    }
                    history = saved;
                    sineScale = std::nextafter(crest, 1.0f) / unit;
                }
                if (b == 2) sineScale = 0.4f;
                const double phase = std::numbers::pi / 2.0 * double(i) + std::numbers::pi / 4.0;
                left[i] = sineScale * float(std::sin(phase));
                right[i] = 0.5f * left[i];
            }
            const float e = definition(left[i], right[i]);
            if (i < 60) crest = std::max(crest, e);
            expected = std::max(expected, e);
        }
        runBuffer(taps, 48000.0, left, right);
        EXPECT_EQ(velmar_realtime_drain_meters(state).truePeak, expected) << "buffer " << b;
        if (b == 0) {
            EXPECT_GT(expected, 0.7f);
        } else if (b == 1) {
            EXPECT_GT(expected, crest);
            EXPECT_LT(expected, crest * 1.001f);
        } else {
            EXPECT_EQ(expected, crest);
        }
    }
}

TEST_F(MeterTapsTest, TheLoudnessSumIsEachChannelThroughTheKWeightingShelfThenHighPass) {
    // The definition, channel by channel: the shelf then the high-pass of the K-weighting at the
    // rate, each a plain biquad memory of its own channel, their squares summed in double over the
    // buffer. The left and right differ, so a channel's filter fed the other's samples shows; the
    // second buffer's non-finite pair reaches neither channel's memories, and the third buffer
    // reads what they kept.
    const MasteringDSPMath::KWeighting k = MasteringDSPMath::kWeightingCoefficients(48000.0);
    LiveBiquadState shelfL, shelfR, highpassL, highpassR;
    uint32_t seed = 777u;
    const auto noise = [&seed] { return meter_taps_test_noise(seed); };
    LiveMeterTaps taps;
    for (int b = 0; b < 3; ++b) {
        std::vector<float> left(300), right(300);
        double expected = 0.0;
        for (size_t i = 0; i < left.size(); ++i) {
            left[i] = 0.8f * noise();
            right[i] = 0.3f * noise() + 0.2f * float(std::sin(0.05 * double(i)));
            if (b == 1 && i == 100) right[i] = std::numeric_limits<float>::infinity();
            const bool finite = std::isfinite(left[i]) && std::isfinite(right[i]);
            const double kl = finite ? highpassL.process(shelfL.process(left[i], k.shelf), k.highpass) : left[i];
            const double kr = finite ? highpassR.process(shelfR.process(right[i], k.shelf), k.highpass) : right[i];
            expected += kl * kl + kr * kr;
        }
        runBuffer(taps, 48000.0, left, right);
        const float sum = velmar_realtime_drain_meters(state).loudnessSum;
        if (b == 1) {
            EXPECT_FALSE(std::isfinite(sum));
        } else {
            EXPECT_EQ(sum, static_cast<float>(expected)) << "buffer " << b;
        }
    }
}

TEST_F(MeterTapsTest, TheSamplePeakIsTakenFromTheHeardPair) {
    LiveMeterTaps taps;
    taps.beginBuffer(state, 48000.0);
    taps.tapOutput(0.9f, 0.9f, 0);
    taps.tapHeard(0.1f, -0.3f);  // the heard pair after mute and monitor mode
    taps.tapOutput(0.9f, 0.9f, 1);
    taps.tapHeard(0.2f, 0.0f);
    taps.endBuffer(2, StageGainAccumulators{}, StageMeterReports{});
    EXPECT_FLOAT_EQ(velmar_realtime_drain_meters(state).outputPeak, 0.3f);
}

TEST_F(MeterTapsTest, TheEndOfABufferReportsWhatTheStagesLeft) {
    LiveMeterTaps taps;
    taps.beginBuffer(state, 48000.0);
    StageGainAccumulators gains;
    gains.noteCompressorGain(0.9f);
    gains.noteCompressorGain(0.5f);
    gains.noteCompressorGain(0.7f);
    gains.noteBassGain(0.99995f);  // not below 0.9999: 0 dB
    gains.dynamicEQGain = {1.00005f, 0.5f, 2.0f, 1.0f, 1.0f, 1.0f};
    StageMeterReports reports;
    reports.stemCount = 2;
    reports.stemGR = {1.5f, 2.5f, 9.0f};
    reports.stemPeak = {0.25f, 0.5f, 9.0f};
    reports.stemBand[1][8] = 4.0f;
    reports.clarityReported = true;
    reports.clarityBandDB[31] = -2.0f;
    reports.airReported = true;
    reports.airReductionDB = 3.0f;
    reports.smoothingBandDB[5] = 7.0f;  // not reported: the bank is not active
    reports.colourCount = 0;
    reports.colourDensity = 0.4f;       // not reported: the single band did not run
    reports.analogDepthCount = 12;
    reports.analogDepthAddedRatio = 0.2f;
    reports.analogDepthMotionDB = 0.6f;
    reports.saturationCount = 1;
    reports.saturationDensity = {0.1f, 0.2f, 0.3f};
    reports.impactActive = true;
    reports.impactDB = {2.0f, -1.0f, 0.0f};
    taps.endBuffer(256, gains, reports);

    const MeterTotals m = velmar_realtime_drain_meters(state);
    EXPECT_NEAR(m.compressionGR, 6.0206f, 1e-3f);
    EXPECT_EQ(m.bassGR, 0.0f);
    EXPECT_EQ(m.sootheGR, 0.0f);
    EXPECT_EQ(m.dynEqGain[0], 0.0f);
    EXPECT_NEAR(m.dynEqGain[1], 6.0206f, 1e-3f);
    EXPECT_NEAR(m.dynEqGain[2], -6.0206f, 1e-3f);
    EXPECT_EQ(m.frameCount, 256u);
    EXPECT_EQ(velmar_realtime_consume_stem_gr(state, 1), 2.5f);
    EXPECT_EQ(velmar_realtime_consume_stem_peak(state, 0), 0.25f);
    EXPECT_EQ(velmar_realtime_consume_stem_gr(state, 2), 0.0f);
    EXPECT_EQ(velmar_realtime_consume_stem_band(state, 1, 8), 4.0f);
    EXPECT_EQ(velmar_realtime_read_clarity_band(state, 31), -2.0f);
    EXPECT_EQ(velmar_realtime_consume_air(state), 3.0f);
    EXPECT_EQ(velmar_realtime_consume_soothe_band(state, 5), 0.0f);
    EXPECT_EQ(velmar_realtime_consume_color(state), 0.0f);
    EXPECT_EQ(velmar_realtime_consume_analog_depth(state), 0.2f);
    EXPECT_EQ(velmar_realtime_consume_analog_motion(state), 0.6f);
    EXPECT_EQ(velmar_realtime_consume_sat_band(state, 2), 0.3f);
    EXPECT_EQ(velmar_realtime_consume_impact(state, 0), 2.0f);
    EXPECT_EQ(velmar_realtime_consume_impact(state, 1), -1.0f);
}

TEST_F(MeterTapsTest, StagesThatDidNotReportLeaveWhatOthersReportedAlone) {
    // A stage that reports to the shared state itself: the end of the buffer keeps its values.
    LiveMeterTaps taps;
    taps.beginBuffer(state, 48000.0);
    velmar_realtime_report_clarity_band(state, 4, 1.5f);
    velmar_realtime_report_air(state, 2.0f);
    velmar_realtime_report_impact(state, 1, -3.0f);
    taps.endBuffer(64, StageGainAccumulators{}, StageMeterReports{});
    EXPECT_EQ(velmar_realtime_read_clarity_band(state, 4), 1.5f);
    EXPECT_EQ(velmar_realtime_consume_air(state), 2.0f);
    EXPECT_EQ(velmar_realtime_consume_impact(state, 1), -3.0f);
    EXPECT_EQ(velmar_realtime_consume_stem_gr(state, 0), 0.0f);
}

TEST_F(MeterTapsTest, TheChainResetClearsTheFilterMemoriesButNotTheRings) {
    std::vector<float> x(300);
    for (size_t k = 0; k < x.size(); ++k) x[k] = std::sin(0.2f * float(k));
    LiveMeterTaps used, fresh;
    velmar_realtime_set_scope_enabled(state, true);
    runBuffer(used, 48000.0, x, x);
    const float kept = used.scopeMid().load(10);
    used.reset();
    EXPECT_EQ(used.scopeMid().load(10), kept);
    (void)velmar_realtime_drain_meters(state);

    velmar_realtime_reset_scope(state);
    runBuffer(used, 48000.0, x, x);
    const MeterTotals afterReset = velmar_realtime_drain_meters(state);
    velmar_realtime_reset_scope(state);
    runBuffer(fresh, 48000.0, x, x);
    const MeterTotals fromFresh = velmar_realtime_drain_meters(state);
    EXPECT_EQ(afterReset.loudnessSum, fromFresh.loudnessSum);
    EXPECT_EQ(afterReset.truePeak, fromFresh.truePeak);
    for (size_t i = 0; i < 50; ++i) ASSERT_EQ(used.scopeBandSide().load(3600 + i), fresh.scopeBandSide().load(3600 + i));
}

TEST_F(MeterTapsTest, ANonFiniteFrameSpoilsOnlyItsOwnBuffer) {
    LiveMeterTaps taps;
    velmar_realtime_set_scope_enabled(state, true);
    std::vector<float> x(256, 0.5f);
    x[10] = std::numeric_limits<float>::quiet_NaN();
    runBuffer(taps, 48000.0, x, x);
    EXPECT_FALSE(std::isfinite(velmar_realtime_drain_meters(state).loudnessSum));  // dropped by the drain
    runBuffer(taps, 48000.0, std::vector<float>(256, 0.5f), std::vector<float>(256, 0.5f));
    const MeterTotals next = velmar_realtime_drain_meters(state);
    EXPECT_TRUE(std::isfinite(next.loudnessSum));
    EXPECT_GT(next.loudnessSum, 0.0f);
    EXPECT_FLOAT_EQ(next.truePeak, 0.5f);
    for (size_t i = 0; i < 4 * LiveMeterTaps::SCOPE_LENGTH; ++i) ASSERT_TRUE(std::isfinite(taps.scopeBandMid().load(i))) << i;
}

TEST(MeterRingReads, NewSamplesAreCountedByTheTotals) {
    const struct {
        int64_t last, total;
        int64_t fresh;
        bool overrun;
    } table[] = {{-1, 0, 0, false},      {-1, 100, 100, false},   {-1, 9000, 8192, true}, {100, 100, 0, false},
                 {100, 612, 512, false}, {100, 8292, 8192, false}, {100, 8293, 8192, true}, {500, 0, 0, false}};
    for (const auto& row : table) {
        const RingProgress p = ringProgress(row.last, row.total, 8192);
        EXPECT_EQ(p.fresh, row.fresh) << row.last << " " << row.total;
        EXPECT_EQ(p.overrun, row.overrun) << row.last << " " << row.total;
    }
}

TEST_F(MeterTapsTest, ReadsBehindTheIndexComeOldestFirstAcrossTheWrap) {
    LiveMeterTaps taps;
    velmar_realtime_set_analyzer_enabled(state, true);
    velmar_realtime_publish_analyzer(state, 8190, 8190);
    taps.beginBuffer(state, 48000.0);
    for (int k = 1; k <= 5; ++k) taps.writeAnalyzer({float(k), 0, 0, 0, 0, 0, 0, 0});
    taps.endBuffer(5, StageGainAccumulators{}, StageMeterReports{});
    const RingPosition at = LiveMeterTaps::analyzerPosition(state);
    EXPECT_EQ(at.writeIndex, 3);
    EXPECT_EQ(at.total, 8195);
    std::vector<float> out(4, -1.0f);
    copyBehind(taps.analyzerRing(LiveMeterTaps::PRE_L), at.writeIndex, out);
    EXPECT_EQ(out, (std::vector<float>{2.0f, 3.0f, 4.0f, 5.0f}));

    // One band of the scope: its own stretch of the shared ring.
    velmar_realtime_set_scope_enabled(state, true);
    velmar_realtime_publish_scope(state, 3598, 3598);
    runBuffer(taps, 7000.0, std::vector<float>(4, 0.5f), std::vector<float>(4, -0.5f));
    const RingPosition scope = LiveMeterTaps::scopePosition(state);
    EXPECT_EQ(scope.writeIndex, 2);
    std::vector<float> side(4, 0.0f);
    copyBehind(taps.scopeSide(), scope.writeIndex, side);
    for (float v : side) EXPECT_FLOAT_EQ(v, 0.70710677f);
    std::vector<float> highBand(4, 9.0f);
    copyBehind(taps.scopeBandMid(), scope.writeIndex, highBand, 3 * LiveMeterTaps::SCOPE_LENGTH, LiveMeterTaps::SCOPE_LENGTH);
    for (float v : highBand) EXPECT_NE(v, 9.0f);
}

}  // namespace
}  // namespace velmar::live
