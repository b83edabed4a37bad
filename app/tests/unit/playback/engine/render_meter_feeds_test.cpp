// What the chain's stages hand to the meters at the end of a buffer: each stage is driven into a
// state whose reading follows by hand (a gain held at a cap, a fixed cut, a density by its
// definition from the analyzer rings and the heard output), and the reading is checked where the
// main thread sees it, after the meter drain and one meter tick.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "live/mapping/colour_settings_mapping.h"
#include "live/stages/realtime_smoothness_bank.h"
#include "unit/playback/engine_test_support.h"

namespace velmar::playback {
namespace render_meter_feeds_test {

using testing::BoxRenderer;
using testing::nullOptions;
using Ring = live::LiveMeterTaps;

constexpr double RATE = 48000.0;
constexpr uint32_t BUFFER = 512;
// The chain's resting delay at revision 1 and 48 kHz before the colour stage's output: the
// clarity frame (2048) and the colour stage's 2x dry alignment (31).
constexpr int64_t COLOUR_DELAY = 2048 + 31;
// The classic limiter's lookahead at 48 kHz: round(0.0025 x 48,000).
constexpr int64_t LIMITER_LOOKAHEAD = 120;

double dB(double gain) { return 20.0 * std::log10(gain); }

// The master path on at revision 1 with every stage at rest; the limiter's ceiling (0 dBFS)
// lies above every peak the tests feed it, so it only delays.
void neutralMaster(live::LiveDSPProperties& d) {
    d.dsp_enabled = true;
    d.dsp_processingRevision = 1;
    d.dsp_dcRemove = false;
    d.dsp_thresh = d.dsp_comp2Thresh = -60.0f;
    d.dsp_ratio = d.dsp_comp2Ratio = 1.0f;
    d.dsp_loudnessEnabled = true;
    d.dsp_ceiling = 1.0f;
    d.dsp_gain = 1.0f;
    d.dsp_limiterPush = 1.0f;
    d.dsp_limRelC = static_cast<float>(std::exp(-1.0 / (0.09 * RATE)));
    d.dsp_truePeakSafetyLock = true;
    d.dsp_limiterArchitectureAdaptive = false;
    d.dsp_drive = 0.0f;
    d.dsp_satMultiband = false;
    d.dsp_colorDeltaListen = false;
    d.dsp_analogDepth = 0.0f;
}

// An engine playing `box` on the mastered side, buffer by buffer, keeping what it output.
class MeteredPlayback {
public:
    explicit MeteredPlayback(AudioDataPtr box)
        : engine_(nullOptions(RATE)), box_(std::move(box)), renderer_(engine_, box_), driver_(renderer_, BUFFER) {
        neutralMaster(engine_.dsp());
    }

    RealtimeEngine& engine() { return engine_; }
    RealtimeState* state() { return engine_.realtimeState(); }
    live::LiveDSPProperties& dsp() { return engine_.dsp(); }

    // Publishes the settings as heard on the mastered (or unprocessed) side, no song being
    // installed here, and plays.
    void start(bool mastered = true) {
        live::LiveDSPProperties properties = engine_.dsp();
        properties.playingMastered = mastered;
        properties.songSampleRate = RATE;
        live::publishDSPParameters(state(), properties);
        velmar_realtime_set_should_play(state(), true);
    }

    void render(int buffers) {
        for (int k = 0; k < buffers; ++k) {
            driver_.renderBuffer(BUFFER);
            left_.insert(left_.end(), driver_.left().begin(), driver_.left().begin() + BUFFER);
            right_.insert(right_.end(), driver_.right().begin(), driver_.right().begin() + BUFFER);
        }
    }

    // Drains and drops everything the meters hold, so the next tick sees only newer buffers.
    void discardMeters() {
        RealtimeState* s = state();
        (void)velmar_realtime_drain_meters(s);
        (void)velmar_realtime_consume_color(s);
        (void)velmar_realtime_consume_analog_depth(s);
        (void)velmar_realtime_consume_analog_motion(s);
        for (int b = 0; b < 3; ++b) {
            (void)velmar_realtime_consume_sat_band(s, b);
            (void)velmar_realtime_consume_impact(s, b);
        }
    }

    // One meter tick of the engine's monitoring controls; returns the readouts it published.
    const MeterReadouts& tick() {
        engine_.monitoring().updateMeters();
        return engine_.monitoring().readouts();
    }

    const std::vector<float>& left() const { return left_; }
    const std::vector<float>& right() const { return right_; }

private:
    RealtimeEngine engine_;
    AudioDataPtr box_;
    BoxRenderer renderer_;
    OfflineAudioDriver driver_;
    std::vector<float> left_, right_;
};

AudioDataPtr stereoBox(std::vector<float> left, std::vector<float> right) {
    return AudioData::make(std::move(left), std::move(right), RATE);
}

std::vector<float> sine(double hz, double amplitude, int64_t frames, double phase = 0.0) {
    std::vector<float> out(static_cast<size_t>(frames));
    for (int64_t k = 0; k < frames; ++k) {
        out[static_cast<size_t>(k)] =
            static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * double(k) / RATE + phase));
    }
    return out;
}

std::vector<float> constant(float value, int64_t frames) { return std::vector<float>(static_cast<size_t>(frames), value); }

// Deterministic noise in -amplitude..amplitude (a 32-bit linear congruential generator).
std::vector<float> noise(int64_t frames, float amplitude, uint32_t seed) {
    std::vector<float> out(static_cast<size_t>(frames));
    uint32_t x = seed;
    for (float& v : out) {
        x = x * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(x >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

// ---- Dynamics -------------------------------------------------------------------------------

TEST(RenderMeterFeeds, TheBusCompressorsGainReductionReachesTheMeter) {
    // A constant 0.5 in both channels lies wholly in the low band. The level reference is set to
    // the signal's own level (mean square 0.25, -6.02 dB), so the threshold stays where it is set:
    // 10 dB below the level once the low band's 2.5 dB knee offset is counted. A peak detector at
    // amount 1 (ratio 2.05) then holds (1 / 2.05 - 1) x 10 = -5.122 dB.
    const int64_t frames = static_cast<int64_t>(2.5 * RATE);
    MeteredPlayback play(stereoBox(constant(0.5f, frames), constant(0.5f, frames)));
    live::LiveDSPProperties& d = play.dsp();
    const float level = static_cast<float>(dB(0.5));
    d.dsp_compReferenceDB = level;
    d.dsp_thresh = level - 10.0f + 2.5f;
    d.dsp_ratio = 2.05f;
    d.dsp_compRMS = false;
    play.start();
    play.render(200);  // about 2.1 s
    play.discardMeters();
    play.render(2);
    // The reference dipped while the clarity frame delayed the signal and has nearly recovered;
    // it leaves the threshold a few hundredths of a dB low.
    EXPECT_NEAR(play.tick().grMeterDB, (1.0 / 2.05 - 1.0) * -10.0, 0.05);
}

TEST(RenderMeterFeeds, ACompressorThatNeverCutsReadsZero) {
    const int64_t frames = static_cast<int64_t>(0.5 * RATE);
    MeteredPlayback play(stereoBox(constant(0.5f, frames), constant(0.5f, frames)));
    live::LiveDSPProperties& d = play.dsp();
    d.dsp_compReferenceDB = static_cast<float>(dB(0.5));
    d.dsp_thresh = 0.0f;  // far above the signal
    d.dsp_ratio = 2.05f;
    play.start();
    play.render(40);
    EXPECT_EQ(play.tick().grMeterDB, 0.0f);
}

TEST(RenderMeterFeeds, ImpactSustainReportsItsHeldCutAndNothingForTheQuietBands) {
    // A constant 0.5 that drops to 0.05: in the low band the fast envelope falls within about
    // 100 ms while the slow one (300 ms) stays far above it, more than 12 dB, for about 330 ms.
    // There a sustain of -0.5 asks for 6 x -0.5 = -3 dB, which the 3 ms glide reaches and holds.
    // The other bands have no amounts, so their gains stay exactly 1 and read 0.
    const int64_t half = static_cast<int64_t>(0.6 * RATE);
    std::vector<float> signal = constant(0.5f, half);
    const std::vector<float> quiet = constant(0.05f, half);
    signal.insert(signal.end(), quiet.begin(), quiet.end());
    MeteredPlayback play(stereoBox(signal, signal));
    play.dsp().dsp_impactLowSustain = -0.5f;
    play.start();
    play.render(static_cast<int>(2 * half / BUFFER));
    const MeterReadouts& r = play.tick();
    ASSERT_EQ(r.impactGainDB.size(), 3u);
    EXPECT_NEAR(r.impactGainDB[0], -3.0f, 0.01f);
    EXPECT_EQ(r.impactGainDB[1], 0.0f);
    EXPECT_EQ(r.impactGainDB[2], 0.0f);
}

// ---- Tone -----------------------------------------------------------------------------------

TEST(RenderMeterFeeds, FixedDynamicEQBandsReportTheirCutsAndBoosts) {
    // Fixed mode holds the reduction 1 - 10^(-range / 20), at most the band's 0.369: a cut applies
    // gain 1 - reduction (read as a positive meter), a boost mirrors the same decibels (negative).
    struct Case {
        const char* name;
        float amount, rangeDB;
        bool boost;
        float expectedDB;
    };
    const Case cases[] = {
        {"cut, 3 dB", 1.0f, 3.0f, false, 3.0f},
        {"cut, 6 dB held at the band's maximum", 1.0f, 6.0f, false, static_cast<float>(-dB(1.0 - 0.369))},
        {"boost, 3 dB", 1.0f, 3.0f, true, -3.0f},
        {"amount 0: the stage rests", 0.0f, 3.0f, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t frames = static_cast<int64_t>(0.5 * RATE);
        MeteredPlayback play(stereoBox(noise(frames, 0.2f, 3), noise(frames, 0.2f, 4)));
        live::LiveDSPProperties& d = play.dsp();
        d.dynEqMidAmt = c.amount;
        d.dynEqMode[2] = 1;
        d.dynEqRangeDB[2] = c.rangeDB;
        d.dsp_precision.boost[2] = c.boost;
        play.start();
        play.render(20);  // past the 10 ms glide of the band's direction
        play.discardMeters();
        play.render(2);
        const MeterReadouts& r = play.tick();
        ASSERT_EQ(r.dynEqGRLive.size(), 6u);
        EXPECT_NEAR(r.dynEqGRLive[2], c.expectedDB, 0.001f);
        for (size_t b : {0u, 1u, 3u, 4u, 5u}) EXPECT_EQ(r.dynEqGRLive[b], 0.0f) << "band " << b;
    }
}

TEST(RenderMeterFeeds, BassControlReportsItsMaximumCut) {
    // A 60 Hz tone arriving from silence: the fast level runs far ahead of the 4-second average,
    // more than 17 dB over, and the leveler's target (-0.8 dB per dB over at amount 1) is held at
    // the maximum cut of 6 dB, which the meter reads.
    const int64_t frames = static_cast<int64_t>(0.5 * RATE);
    MeteredPlayback play(stereoBox(sine(60.0, 0.5, frames), sine(60.0, 0.5, frames)));
    live::LiveDSPProperties& d = play.dsp();
    d.dsp_bassControl = 1.0f;
    d.dsp_bassControlFreq = 120.0f;
    d.dsp_bassControlMaxReductionDB = 6.0f;
    d.dsp_bassControlAttackSeconds = 0.005f;
    d.dsp_bassControlAverageSeconds = 4.0f;
    d.dsp_bassControlReleaseSeconds = 0.2f;
    play.start();
    play.render(40);
    EXPECT_NEAR(play.tick().bassGRMeterDB, 6.0f, 0.001f);
}

TEST(RenderMeterFeeds, TheSmoothnessBankReportsItsDeepestBandCut) {
    // A steady tone on one band's centre stands far above its neighbours, so that band's cut is
    // held at the maximum reduction (4 dB); the smallest band gain 10^(-4/20) reads 4 dB.
    const float hz = live::RealtimeSmoothnessBank::centreHz(10);
    const int64_t frames = static_cast<int64_t>(0.6 * RATE);
    MeteredPlayback play(stereoBox(sine(hz, 0.3, frames), sine(hz, 0.3, frames)));
    live::LiveDSPProperties& d = play.dsp();
    d.dsp_soothe = 1.0f;
    d.dsp_sootheThreshold = 2.0f;
    d.dsp_sootheMaxReduction = 4.0f;
    d.dsp_sootheLowHz = 120.0f;
    d.dsp_sootheHighHz = 18000.0f;
    d.dsp_sootheSelectivity = 1.0f;
    d.dsp_sootheAttackSeconds = 0.005f;
    d.dsp_sootheReleaseSeconds = 0.05f;
    play.start();
    play.render(30);
    play.discardMeters();
    play.render(4);
    EXPECT_NEAR(play.tick().sootheGRMeterDB, 4.0f, 0.001f);
}

// ---- Colour ---------------------------------------------------------------------------------

TEST(RenderMeterFeeds, ColourAnalyzerTapsCarryTheAlignedDryAndNothingAddedWithoutDrive) {
    // Noise through the resting chain: the colour stage's input tap is the pre-EQ tap delayed by
    // the clarity frame and the 2x dry alignment, sample for sample; nothing is added.
    const int64_t frames = 8 * 1024;
    MeteredPlayback play(stereoBox(noise(frames, 0.3f, 11), noise(frames, 0.3f, 12)));
    velmar_realtime_set_analyzer_enabled(play.state(), true);
    play.start();
    play.render(12);  // 6,144 frames, all still in the 8,192-entry rings
    const Ring& taps = play.engine().meterTaps();
    for (int64_t k = COLOUR_DELAY; k < 12 * int64_t{BUFFER}; k += 7) {
        const auto at = static_cast<size_t>(k), from = static_cast<size_t>(k - COLOUR_DELAY);
        ASSERT_EQ(taps.analyzerRing(Ring::COLOUR_INPUT_L).load(at), taps.analyzerRing(Ring::PRE_L).load(from)) << k;
        ASSERT_EQ(taps.analyzerRing(Ring::COLOUR_INPUT_R).load(at), taps.analyzerRing(Ring::PRE_R).load(from)) << k;
        ASSERT_EQ(taps.analyzerRing(Ring::COLOUR_ADDED_L).load(at), 0.0f) << k;
        ASSERT_EQ(taps.analyzerRing(Ring::COLOUR_ADDED_R).load(at), 0.0f) << k;
    }
    EXPECT_EQ(play.tick().colorAddedRatio, 0.0f);
}

// sqrt(sum added^2 / sum input^2) over ring entries [first, first + count) of both channels.
double ringDensity(const Ring& taps, Ring::AnalyzerRing addedL, Ring::AnalyzerRing addedR, Ring::AnalyzerRing inL,
                   Ring::AnalyzerRing inR, int64_t first, int64_t count) {
    double added = 0.0, input = 0.0;
    for (int64_t k = first; k < first + count; ++k) {
        const auto at = static_cast<size_t>(k);
        for (auto [a, i] : {std::pair{addedL, inL}, std::pair{addedR, inR}}) {
            const double x = taps.analyzerRing(a).load(at), y = taps.analyzerRing(i).load(at);
            added += x * x;
            input += y * y;
        }
    }
    return std::sqrt(added / input);
}

TEST(RenderMeterFeeds, ColourDensityIsWhatTheSingleBandAddsRelativeToItsDryInput) {
    // With drive the colour stage's analyzer pair is its aligned dry input and its correction, so
    // the buffer's density is sqrt(sum correction^2 / sum dry^2) over the buffer's ring entries.
    const int64_t frames = 8 * 1024;
    MeteredPlayback play(stereoBox(sine(440.0, 0.5, frames), sine(440.0, 0.5, frames, 0.3)));
    live::LiveDSPProperties& d = play.dsp();
    const live::SingleBandColorFields colour = live::singleBandColorFields(true, 0.7, "tape", false, 1.0, false, RATE);
    d.dsp_drive = colour.drive;
    d.dsp_driveBiasMax = colour.driveBiasMax;
    d.dsp_driveMultiplier = colour.driveMultiplier;
    d.dsp_driveBlendMax = colour.driveBlendMax;
    d.dsp_driveCurve = colour.driveCurve;
    d.dsp_driveShelf = colour.driveShelf;
    d.dsp_driveBandLo = colour.driveBandLo;
    d.dsp_driveBandHi = colour.driveBandHi;
    d.dsp_driveEnergyCoeff = static_cast<float>(std::exp(-1.0 / (0.75 * RATE)));
    d.dsp_driveCompAlpha = static_cast<float>(1.0 - std::exp(-1.0 / (0.2 * RATE)));
    velmar_realtime_set_analyzer_enabled(play.state(), true);
    play.start();
    play.render(8);
    play.discardMeters();
    play.render(1);  // frames 4,096 .. 4,607, the tone well under way
    const double expected = ringDensity(play.engine().meterTaps(), Ring::COLOUR_ADDED_L, Ring::COLOUR_ADDED_R,
                                        Ring::COLOUR_INPUT_L, Ring::COLOUR_INPUT_R, 8 * BUFFER, BUFFER);
    ASSERT_TRUE(std::isfinite(expected));
    ASSERT_GT(expected, 1e-3);
    EXPECT_NEAR(play.tick().colorAddedRatio, expected, 1e-5 * expected);
}

TEST(RenderMeterFeeds, TheThreeBandSaturatorReportsOnlyItsShapingBands) {
    // A 100 Hz tone through the three-band saturator with only the low band shaping: the low band
    // reports what it adds, the two bands without a shaper add nothing and read exactly 0.
    const int64_t frames = static_cast<int64_t>(0.5 * RATE);
    MeteredPlayback play(stereoBox(sine(100.0, 0.5, frames), sine(100.0, 0.5, frames)));
    live::LiveDSPProperties& d = play.dsp();
    d.dsp_satMultiband = true;
    d.dsp_satOversample = 2;
    d.dsp_driveEnergyCoeff = static_cast<float>(std::exp(-1.0 / (0.75 * RATE)));
    d.dsp_driveCompAlpha = static_cast<float>(1.0 - std::exp(-1.0 / (0.2 * RATE)));
    const auto split = live::saturatorSplit(live::saturatorCrossovers(200.0, 3000.0), static_cast<float>(RATE));
    const auto coefficients = [](const live::SaturatorMath::ButterworthCoefficients& c) {
        return live::MasteringDSPMath::BiquadCoefficients{c.b0, c.b1, c.b2, c.a1, c.a2};
    };
    d.dsp_satLP1 = coefficients(split.lp1);
    d.dsp_satHP1 = coefficients(split.hp1);
    d.dsp_satLP2 = coefficients(split.lp2);
    d.dsp_satHP2 = coefficients(split.hp2);
    const std::vector<live::SaturatorBandSetting> bands = {
        {0.8f, 1.0f, "tape", 0.0f, false, false}, {0.0f, 1.0f, "tape", 0.0f, false, true},
        {0.0f, 1.0f, "tape", 0.0f, false, true}};
    const auto fields = live::saturatorBandFields(bands, std::nullopt, RATE);
    for (size_t b = 0; b < 3; ++b) {
        const auto& s = fields[b].shaper;
        d.dsp_satShapers[b] = {s.drive, s.bias, s.biasShaped, s.blend, s.trimGain, s.active, static_cast<int32_t>(s.curve)};
        d.dsp_satShelf[b] = fields[b].shelf;
    }
    ASSERT_TRUE(fields[0].shaper.active);
    ASSERT_FALSE(fields[1].shaper.active);
    play.start();
    play.render(20);
    play.discardMeters();
    play.render(2);
    const MeterReadouts& r = play.tick();
    ASSERT_EQ(r.saturatorBandDensity.size(), 3u);
    EXPECT_GT(r.saturatorBandDensity[0], 1e-3f);
    EXPECT_EQ(r.saturatorBandDensity[1], 0.0f);
    EXPECT_EQ(r.saturatorBandDensity[2], 0.0f);
}

void analogDepthOn(live::LiveDSPProperties& d) {
    d.dsp_analogDepth = 1.0f;
    d.dsp_analogWeight = 0.6f;
    d.dsp_analogDimension = 0.5f;
    d.dsp_analogMotion = 0.8f;
    d.dsp_analogEra = 2;
}

TEST(RenderMeterFeeds, AnalogDepthDensityIsWhatItChangesRelativeToItsInput) {
    // Without drive the colour stage outputs its aligned dry, which the colour input tap carries:
    // that is analog depth's input. Its output reaches the speakers unchanged but for the
    // limiter's lookahead. So the buffer's density follows from the rings and the heard output.
    const int64_t frames = 8 * 1024;
    MeteredPlayback play(stereoBox(noise(frames, 0.3f, 21), noise(frames, 0.3f, 22)));
    analogDepthOn(play.dsp());
    velmar_realtime_set_analyzer_enabled(play.state(), true);
    play.start();
    play.render(8);
    play.discardMeters();
    play.render(1);  // buffer 8: frames 4,096 .. 4,607
    const float reported = velmar_realtime_consume_analog_depth(play.state());
    // The lookahead's worth of buffer 8 leaves in buffer 9, and the headphone stage's 512 frames later.
    play.render(2);

    const Ring& taps = play.engine().meterTaps();
    double changed = 0.0, input = 0.0;
    for (int64_t k = 8 * BUFFER; k < 9 * BUFFER; ++k) {
        const auto at = static_cast<size_t>(k), heard = static_cast<size_t>(k + LIMITER_LOOKAHEAD + live::HEADPHONE_LATENCY_FRAMES);
        const double inL = taps.analyzerRing(Ring::COLOUR_INPUT_L).load(at);
        const double inR = taps.analyzerRing(Ring::COLOUR_INPUT_R).load(at);
        changed += (play.left()[heard] - inL) * (play.left()[heard] - inL) +
                   (play.right()[heard] - inR) * (play.right()[heard] - inR);
        input += inL * inL + inR * inR;
    }
    ASSERT_GT(input, 1.0);
    const double expected = std::sqrt(changed / input);
    ASSERT_GT(expected, 1e-3);
    EXPECT_NEAR(reported, expected, 1e-4 * expected);
}

TEST(RenderMeterFeeds, AnalogDepthMotionDipsOnTransientsAndRestsOnASteadyLevel) {
    // Motion dips the signal only while the part above 120 Hz jumps ahead of its slow envelope
    // (by more than 1.18 times). A quadrature pair keeps that part's magnitude steady (the larger
    // of |sin| and |cos| never exceeds 1.11 times its mean), so once the onset has passed the
    // meter rests at 0; a struck tone dips it on every hit.
    const int64_t frames = static_cast<int64_t>(2.0 * RATE);
    {
        MeteredPlayback play(stereoBox(sine(1000.0, 0.3, frames), sine(1000.0, 0.3, frames, std::numbers::pi / 2.0)));
        analogDepthOn(play.dsp());
        play.start();
        play.render(static_cast<int>(1.5 * RATE / BUFFER));
        play.discardMeters();
        play.render(4);
        const MeterReadouts& r = play.tick();
        EXPECT_LT(r.analogDepthMotionDB, 0.001f);
        EXPECT_GT(r.analogDepthAddedRatio, 1e-3f);
    }
    {
        std::vector<float> struck(static_cast<size_t>(frames));
        for (int64_t k = 0; k < frames; ++k) {
            const double t = double(k) / RATE;
            struck[static_cast<size_t>(k)] =
                static_cast<float>(0.4 * std::exp(-30.0 * std::fmod(t, 0.25)) * std::sin(2.0 * std::numbers::pi * 1000.0 * t));
        }
        MeteredPlayback play(stereoBox(struck, struck));
        analogDepthOn(play.dsp());
        play.start();
        play.render(static_cast<int>(1.5 * RATE / BUFFER));
        EXPECT_GT(play.tick().analogDepthMotionDB, 0.05f);
    }
}

// ---- The unprocessed side ---------------------------------------------------------------------

TEST(RenderMeterFeeds, OnTheUnprocessedSideNoStageReportsWhatItDidBefore) {
    // Every stage working on the mastered side, then the unprocessed side: the stages' values of
    // the earlier buffers must not reach the meters of the bypassed ones.
    const int64_t frames = static_cast<int64_t>(1.0 * RATE);
    std::vector<float> struck(static_cast<size_t>(frames));
    for (int64_t k = 0; k < frames; ++k) {
        const double t = double(k) / RATE;
        struck[static_cast<size_t>(k)] = static_cast<float>(
            0.5 * std::exp(-20.0 * std::fmod(t, 0.2)) * std::sin(2.0 * std::numbers::pi * 80.0 * t) + 0.05);
    }
    MeteredPlayback play(stereoBox(struck, struck));
    live::LiveDSPProperties& d = play.dsp();
    d.dsp_compReferenceDB = -12.0f;
    d.dsp_thresh = -30.0f;
    d.dsp_ratio = 2.05f;
    d.dsp_impactLowAttack = 1.0f;
    d.dynEqLowAmt = 1.0f;
    d.dynEqMode[0] = 1;
    d.dsp_bassControl = 1.0f;
    d.dsp_bassControlFreq = 120.0f;
    d.dsp_bassControlMaxReductionDB = 6.0f;
    d.dsp_bassControlAttackSeconds = 0.005f;
    d.dsp_bassControlAverageSeconds = 4.0f;
    d.dsp_bassControlReleaseSeconds = 0.2f;
    analogDepthOn(d);
    play.start(true);
    play.render(40);
    const MeterReadouts& worked = play.tick();
    ASSERT_GT(worked.grMeterDB, 0.1f);
    ASSERT_GT(worked.bassGRMeterDB, 0.1f);
    ASSERT_GT(worked.analogDepthAddedRatio, 1e-3f);
    ASSERT_NE(worked.impactGainDB[0], 0.0f);

    play.start(false);
    play.render(1);
    play.discardMeters();
    play.render(2);
    RealtimeState* s = play.state();
    const MeterTotals totals = velmar_realtime_drain_meters(s);
    EXPECT_EQ(totals.frameCount, 2u * BUFFER);
    EXPECT_EQ(totals.compressionGR, 0.0f);
    EXPECT_EQ(totals.bassGR, 0.0f);
    EXPECT_EQ(totals.sootheGR, 0.0f);
    for (int b = 0; b < 6; ++b) EXPECT_EQ(totals.dynEqGain[b], 0.0f) << "band " << b;
    EXPECT_EQ(velmar_realtime_consume_analog_depth(s), 0.0f);
    EXPECT_EQ(velmar_realtime_consume_analog_motion(s), 0.0f);
    EXPECT_EQ(velmar_realtime_consume_color(s), 0.0f);
    for (int b = 0; b < 3; ++b) EXPECT_EQ(velmar_realtime_consume_impact(s, b), 0.0f) << "band " << b;
}

// ---- Stems ----------------------------------------------------------------------------------

TEST(RenderMeterFeeds, StemAccumulatorsBecomeTheStemReports) {
    live::StemMeterAccumulators stems;
    stems.count = 2;
    stems.noteGain(0, 0.5f);
    stems.noteGain(0, 0.9f);       // the smallest gain stays
    stems.noteGain(1, 0.99995f);   // above 0.9999: no reduction
    stems.noteLevel(1, 0.25f);
    stems.noteLevel(1, 0.125f);    // the largest level stays
    stems.noteResonance(0, 2.5f);
    stems.noteGain(12, 0.1f);      // outside the twelve stems: ignored
    stems.bandReductionDB[1][8] = 1.5f;
    live::StageMeterReports reports;
    stems.fill(reports);
    EXPECT_EQ(reports.stemCount, 2);
    EXPECT_NEAR(reports.stemGR[0], 6.0206f, 1e-4f);
    EXPECT_EQ(reports.stemGR[1], 0.0f);
    EXPECT_EQ(reports.stemPeak[0], 0.0f);
    EXPECT_EQ(reports.stemPeak[1], 0.25f);
    EXPECT_EQ(reports.stemResonance[0], 2.5f);
    EXPECT_EQ(reports.stemBand[1][8], 1.5f);
}

}  // namespace
}  // namespace velmar::playback
