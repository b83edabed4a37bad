// The live parameter mapping: section switches and each stage's conversion, against numbers
// worked out by hand from the definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "live/mapping/dsp_parameter_block.h"
#include "settings/live_parameter_mapping.h"

namespace live_parameter_mapping_test {

using namespace velmar;
using settings::LiveListening;
using settings::LiveSyncContext;

constexpr double RATE = 48000.0;

// Everything on and audible: every gated value away from its neutral value.
model::LiveSettings busySettings() {
    model::LiveSettings s;
    s.target = model::MasterTarget{};
    s.target.id = "streaming";
    s.target.lufs = -14.0;
    s.target.ceilingDBTP = -1.0;
    s.compression = 0.5;
    s.compression2 = 0.4;
    s.bassControlAmount = 0.6;
    s.bassControlFreq = 90.0;
    s.limiterPushDB = 3.0;
    s.widthPct = 120.0;
    s.widthLowPct = 80.0;
    s.widthLowMidPct = 90.0;
    s.widthHighMidPct = 110.0;
    s.widthHighPct = 130.0;
    s.bassMono = 120.0;
    s.drive = 0.5;
    s.driveCharacter = "tube";
    s.saturatorMultiband = true;
    s.analogDepthEnabled = true;
    s.analogDepth = 0.4;
    s.soothe = 0.5;
    s.sootheMode = "deep";
    s.sootheStereo = "mid";
    s.air = 0.5;
    s.clarity.enabled = true;
    s.clarity.amount = 0.6;
    s.resonanceNotches = {model::ResonanceNotch{"n1", 2500.0, 6.0, 4.0, true, 0.0, 0.0, model::ResonanceField::both}};
    s.deMud = 0.3;
    s.deEss = 0.4;
    s.subRumble = 0.5;
    s.clickPop = 0.2;
    s.harshness = 0.3;
    s.dynEqLowAmt = 0.2;
    s.dynEqLowMidAmt = 0.3;
    s.dynEqMidAmt = 0.4;
    s.dynEqPresenceAmt = 0.5;
    s.dynEqHighMidAmt = 0.6;
    s.dynEqHighAmt = 0.7;
    s.impactLowAttack = 0.5;
    s.impactLowSustain = -0.4;
    s.impactMidAttack = 0.3;
    s.impactMidSustain = -0.2;
    s.impactHighAttack = 0.1;
    s.impactHighSustain = -0.6;
    s.bassControlResponse = model::LowEndResponse::tight;
    return s;
}

LiveListening allListening() {
    LiveListening l;
    l.bassControlDeltaListen = l.colorDeltaListen = l.sootheDeltaListen = l.clarityDeltaListen = l.airDeltaListen = true;
    l.sootheSoloBand = 4;
    l.dynEqDeltaListen = true;
    l.resonanceListen = model::ResonanceNotch{"n1", 2500.0, 6.0, 4.0, true, 0.0, 0.0, model::ResonanceField::both};
    return l;
}

LiveSyncContext context(double chainDelta = 0.0) {
    LiveSyncContext c;
    c.sampleRate = RATE;
    c.sourceRMSDB = -20.0f;
    c.sourceLoudnessLUFS = -20.0;
    c.chainLoudnessDeltaDB = chainDelta;
    return c;
}

live::LiveDSPProperties mapped(const model::LiveSettings& s, const LiveListening& l = {}, const LiveSyncContext& c = context()) {
    live::LiveDSPProperties d;
    settings::writeLiveParameters(d, s, l, c);
    return d;
}

double db(double value) { return std::pow(10.0, value / 20.0); }

TEST(LiveGates, EverySwitchOffLeavesTheChainNeutralButKeepsModesAndFrequencies) {
    model::LiveSettings s = busySettings();
    for (bool* on : {&s.toneEnabled, &s.stereoEnabled, &s.characterEnabled, &s.colorEnabled, &s.dynamicsEnabled,
                     &s.loudnessEnabled, &s.analogDepthEnabled})
        *on = false;
    const live::LiveDSPProperties d = mapped(s, allListening());
    struct Row { const char* name; double value; double expected; };
    const std::vector<Row> rows = {
        {"gain", d.dsp_gain, 1.0}, {"push", d.dsp_limiterPush, 1.0},
        {"width", d.dsp_width, 1.0}, {"widthLow", d.dsp_widthLow, 1.0}, {"widthLowMid", d.dsp_widthLowMid, 1.0},
        {"widthHighMid", d.dsp_widthHighMid, 1.0}, {"widthHigh", d.dsp_widthHigh, 1.0}, {"widthGain", d.dsp_widthGain, 1.0},
        {"bassHz", d.dsp_bassHz, 0.0}, {"drive", d.dsp_drive, 0.0}, {"analogDepth", d.dsp_analogDepth, 0.0},
        {"soothe", d.dsp_soothe, 0.0}, {"air", d.dsp_air, 0.0}, {"deMud", d.dsp_deMud, 0.0}, {"deEss", d.dsp_deEss, 0.0},
        {"subRumble", d.dsp_subRumble, 0.0}, {"clickPop", d.dsp_clickPop, 0.0}, {"harshness", d.dsp_harshness, 0.0},
        {"dynEqLow", d.dynEqLowAmt, 0.0}, {"dynEqLowMid", d.dynEqLowMidAmt, 0.0}, {"dynEqMid", d.dynEqMidAmt, 0.0},
        {"dynEqPresence", d.dynEqPresenceAmt, 0.0}, {"dynEqHighMid", d.dynEqHighMidAmt, 0.0}, {"dynEqHigh", d.dynEqHighAmt, 0.0},
        {"impactLowAttack", d.dsp_impactLowAttack, 0.0}, {"impactHighSustain", d.dsp_impactHighSustain, 0.0},
        {"bassControl", d.dsp_bassControl, 0.0}, {"stage1 ratio", d.dsp_ratio, 1.0}, {"stage1 threshold", d.dsp_thresh, -60.0},
        {"stage2 ratio", d.dsp_comp2Ratio, 1.0}, {"stage2 amount", d.dsp_comp2Amount, 0.0},
        {"sootheListen", d.dsp_sootheListen, 0.0}, {"sootheSolo", d.dsp_sootheSoloBand, -1.0},
        {"bassControlListen", d.dsp_bassControlListen, 0.0}, {"sootheMidOnly (linked)", d.dsp_sootheMidOnly, 0.0},
        // Kept as they stand: modes, frequencies, the leveler's corner.
        {"bassControlFreq", d.dsp_bassControlFreq, 90.0}, {"sootheThreshold (deep)", d.dsp_sootheThreshold, 3.5},
        {"bassControlAttack (tight)", d.dsp_bassControlAttackSeconds, 0.008f},
    };
    for (const Row& r : rows) EXPECT_EQ(r.value, r.expected) << r.name;
    for (bool flag : {d.dsp_colorDeltaListen, d.dsp_airListen, d.dsp_clarityListen, d.dsp_clarityActive,
                      d.dsp_satMultiband, d.dsp_dcRemove, d.dsp_truePeakSafetyLock, d.dsp_loudnessEnabled})
        EXPECT_FALSE(flag);
    EXPECT_TRUE(d.dsp_resonanceNotches.empty());
    EXPECT_FALSE(d.dsp_resonanceListen.has_value());
    // No switch gates the dynamic EQ's audition.
    EXPECT_EQ(d.dynEqAuditionMode, 1);
    // The saturator layout is still worked out from the stored settings.
    EXPECT_TRUE(d.dsp_satShapers[0].active || d.dsp_satShapers[1].active || d.dsp_satShapers[2].active ||
                d.dsp_satLP1.b0 != 1.0f);
}

TEST(LiveGates, LoudnessOffGivesUnitGainButTheCeilingFollowsTheTarget) {
    model::LiveSettings s = busySettings();
    s.loudnessEnabled = false;
    s.limiterPushDB = 5.0;
    const live::LiveDSPProperties d = mapped(s, {}, context(3.0));
    EXPECT_EQ(d.dsp_gain, 1.0f);
    EXPECT_EQ(d.dsp_limiterPush, 1.0f);
    EXPECT_FALSE(d.dsp_truePeakSafetyLock);
    EXPECT_FALSE(d.dsp_loudnessEnabled);
    EXPECT_NEAR(d.dsp_ceiling, 0.891251, 1e-6);
}

TEST(LiveGates, ImpactSwitchAloneSilencesOnlyImpact) {
    model::LiveSettings s = busySettings();
    const live::LiveDSPProperties on = mapped(s);
    s.impactEnabled = false;
    const live::LiveDSPProperties off = mapped(s);
    for (float v : {off.dsp_impactLowAttack, off.dsp_impactLowSustain, off.dsp_impactMidAttack, off.dsp_impactMidSustain,
                    off.dsp_impactHighAttack, off.dsp_impactHighSustain})
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(on.dsp_impactLowSustain, -0.4f);
    // The other stages are what they were with impact on.
    for (const auto& [name, a, b] : std::vector<std::tuple<const char*, float, float>>{
             {"gain", off.dsp_gain, on.dsp_gain}, {"threshold", off.dsp_thresh, on.dsp_thresh},
             {"stage2", off.dsp_comp2Thresh, on.dsp_comp2Thresh}, {"bassControl", off.dsp_bassControl, on.dsp_bassControl},
             {"drive", off.dsp_drive, on.dsp_drive}, {"soothe", off.dsp_soothe, on.dsp_soothe},
             {"width", off.dsp_width, on.dsp_width}, {"dynEqLow", off.dynEqLowAmt, on.dynEqLowAmt}})
        EXPECT_EQ(a, b) << name;
}

TEST(LiveGates, SmoothnessListeningNeedsAnAudibleAmount) {
    model::LiveSettings s = busySettings();
    s.soothe = 0.004;
    const live::LiveDSPProperties quiet = mapped(s, allListening());
    EXPECT_EQ(quiet.dsp_sootheListen, 0.0f);
    EXPECT_EQ(quiet.dsp_sootheSoloBand, -1.0f);
    s.soothe = 0.5;
    const live::LiveDSPProperties heard = mapped(s, allListening());
    EXPECT_EQ(heard.dsp_sootheListen, 1.0f);
    EXPECT_EQ(heard.dsp_sootheSoloBand, 4.0f);
    EXPECT_EQ(heard.dsp_sootheMidOnly, 1.0f);
}

TEST(LiveGates, ClarityOnWithATinyAmountIsActiveButNotListened) {
    model::LiveSettings s = busySettings();
    s.clarity.amount = 0.004;
    const live::LiveDSPProperties d = mapped(s, allListening());
    EXPECT_TRUE(d.dsp_clarityActive);
    EXPECT_FALSE(d.dsp_clarityListen);
    s.air = 0.004;
    EXPECT_FALSE(mapped(s, allListening()).dsp_airListen);
}

TEST(LiveMapping, CompressionStageSwitchesOnAtOneHundredth) {
    model::LiveSettings s = busySettings();
    s.compressionMode = "glue";
    s.compression = 0.009;
    live::LiveDSPProperties d = mapped(s);
    EXPECT_EQ(d.dsp_thresh, -60.0f);
    EXPECT_EQ(d.dsp_ratio, 1.0f);
    EXPECT_FALSE(d.dsp_compRMS);
    s.compression = 0.01;
    d = mapped(s);
    // Reference -20 dB (source -20, input 0): base 12 - 20 = -8 dB, less 20 x 0.01.
    EXPECT_NEAR(d.dsp_thresh, -8.2, 1e-5);
    EXPECT_NEAR(d.dsp_ratio, 1.0075, 1e-6);
    EXPECT_TRUE(d.dsp_compRMS);
    EXPECT_NEAR(d.dsp_atkLow, std::exp(-1.0 / (0.034 * RATE)), 1e-6);
    EXPECT_NEAR(d.dsp_relHigh, std::exp(-1.0 / (0.32 * RATE)), 1e-6);
}

TEST(LiveMapping, DynamicEQListsAreHeldAndSpreadToSixBands) {
    model::LiveSettings s = busySettings();
    struct Case { std::vector<double> in; std::array<float, 6> out; };
    const std::vector<Case> cases = {
        {{0.2, 0.4, 0.6, 0.8}, {0.2f, 0.4f, 0.5f, 0.6f, 0.5f, 0.8f}},
        {{0.1, 0.2, 0.3, 0.4, 0.9}, {0.1f, 0.2f, 0.3f, 0.4f, 0.9f, 0.5f}},
        {{}, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
        {{1.5, -1.0, 0.3, 0.3, 0.3, 0.3, 0.9}, {1.0f, 0.0f, 0.3f, 0.3f, 0.3f, 0.3f}},
    };
    for (const Case& c : cases) {
        s.dynEqSensitivity = c.in;
        EXPECT_EQ(mapped(s).dynEqSensitivity, c.out) << c.in.size() << " entries";
    }
    s.dynEqFreq = {300.0, 300.0, 1500.0, 3000.0, 5000.0, 2000.0};
    const live::LiveDSPProperties d = mapped(s);
    EXPECT_EQ(d.dynEqFreq[0], 200.0f);  // low band at most 200 Hz
    EXPECT_EQ(d.dynEqFreq[5], 5000.0f);  // high band at least 5 kHz
    s.dynEqMode = {model::DynamicEQBandMode::dynamic, model::DynamicEQBandMode::balance, model::DynamicEQBandMode::fixed};
    s.dynEqResponse = {model::DynamicEQResponse::smooth, model::DynamicEQResponse::fast};
    s.dynEqType = {model::DynamicEQBandType::high_shelf};
    const live::LiveDSPProperties codes = mapped(s);
    EXPECT_EQ(codes.dynEqMode, (std::array<int32_t, 6>{0, 2, 1, 0, 0, 0}));
    EXPECT_EQ(codes.dynEqResponse, (std::array<float, 6>{1.65f, 0.58f, 1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(codes.dynEqType, (std::array<int32_t, 6>{2, 0, 0, 0, 0, 0}));
}

TEST(LiveMapping, DynamicEQAuditionMode) {
    EXPECT_EQ(settings::dynamicEQAuditionMode(true, 3), 1);
    EXPECT_EQ(settings::dynamicEQAuditionMode(false, 3), 5);
    EXPECT_EQ(settings::dynamicEQAuditionMode(false, std::nullopt), 0);
    EXPECT_EQ(settings::dynamicEQAuditionMode(false, 40), 7);
}

TEST(LiveMapping, SaturatorCrossoversAreHeldApart) {
    model::LiveSettings s = busySettings();
    s.saturatorXover1 = 900.0;
    s.saturatorXover2 = 1000.0;
    const live::LiveDSPProperties d = mapped(s);
    // Second-order Butterworth by the bilinear transform, K = tan(pi f / rate).
    const auto lowpass = [](double f) {
        const double k = std::tan(std::numbers::pi * f / RATE);
        const double norm = 1.0 / (1.0 + std::numbers::sqrt2 * k + k * k);
        return std::array<double, 3>{k * k * norm, 2.0 * (k * k - 1.0) * norm, (1.0 - std::numbers::sqrt2 * k + k * k) * norm};
    };
    const auto at800 = lowpass(800.0), at1200 = lowpass(1200.0);
    EXPECT_NEAR(d.dsp_satLP1.b0, at800[0], 1e-6);
    EXPECT_NEAR(d.dsp_satLP1.a1, at800[1], 1e-5);
    EXPECT_NEAR(d.dsp_satLP1.a2, at800[2], 1e-5);
    EXPECT_NEAR(d.dsp_satLP2.b0, at1200[0], 1e-6);
    EXPECT_NEAR(d.dsp_satLP2.a1, at1200[1], 1e-5);
}

TEST(LiveMapping, WidthsStereoPushAndCeiling) {
    model::LiveSettings s = busySettings();
    s.widthPct = s.widthLowPct = s.widthLowMidPct = s.widthHighMidPct = s.widthHighPct = 150.0;
    s.limiterPushDB = 9.0;
    s.target.ceilingDBTP = 0.5;
    live::LiveDSPProperties d = mapped(s);
    // W = 1.5 x 1.5 = 2.25; gain 1 / sqrt(1 + 1.25 x 0.18).
    EXPECT_NEAR(d.dsp_widthGain, 0.9035079, 1e-6);
    EXPECT_NEAR(d.dsp_limiterPush, 1.9952623, 1e-6);
    EXPECT_EQ(d.dsp_ceiling, 1.0f);
    s.widthPct = s.widthLowPct = s.widthLowMidPct = s.widthHighMidPct = s.widthHighPct = 60.0;
    EXPECT_EQ(mapped(s).dsp_widthGain, 1.0f);
    s.bassMono = 900.0;
    EXPECT_EQ(mapped(s).dsp_bassHz, 500.0f);
    s.bassMono = 19.0;
    EXPECT_EQ(mapped(s).dsp_bassHz, 0.0f);
}

TEST(LiveMapping, InputGainIsHeldToEighteenDecibels) {
    EXPECT_NEAR(settings::liveInputGain(-30.0), db(-18.0), 1e-7);
    EXPECT_EQ(settings::liveInputGain(24.0), 7.943282f);
    EXPECT_NEAR(settings::liveInputGain(6.0), 1.9952623, 1e-6);
}

TEST(LiveMapping, SmoothnessTimingAndBand) {
    struct Case { const char* mode; const char* response; float threshold, attack, release; };
    const std::vector<Case> cases = {
        {"deep", "fast", 3.5f, 0.00174f, 0.08004f},      // release 0.12 x 1.15 x 0.58
        {"Gentle", "smooth", 9.0f, 0.0093f, 0.11625f},  // capital G still gentle
        {" gentle", "balanced", 6.0f, 0.004f, 0.09f},   // a leading space is not trimmed
        {"balanced", "FAST", 6.0f, 0.00232f, 0.06003f},
    };
    for (const Case& c : cases) {
        const settings::SmoothnessTiming t = settings::smoothnessTiming(c.mode, c.response);
        EXPECT_FLOAT_EQ(t.thresholdDB, c.threshold) << c.mode;
        EXPECT_NEAR(t.attackSeconds, c.attack, 1e-7) << c.mode;
        EXPECT_NEAR(t.releaseSeconds, c.release, 1e-6) << c.mode;
    }
    const settings::SmoothnessRange a = settings::smoothnessRange(10000.0, 12000.0);
    EXPECT_EQ(a.lowHz, 8000.0f);
    EXPECT_EQ(a.highHz, 12000.0f);
    EXPECT_EQ(settings::smoothnessRange(10000.0, 9000.0).highHz, 12000.0f);
    EXPECT_EQ(settings::smoothnessRange(200.0, 30000.0).highHz, 18000.0f);
}

TEST(LiveMapping, CleanupCornersAndRevision) {
    const auto alpha = [](double hz) {
        const double w = 2.0 * std::numbers::pi * hz / RATE;
        return w / (1.0 + w);
    };
    const settings::CleanupCoefficients c = settings::cleanupCoefficients(0.5f, RATE);
    EXPECT_NEAR(c.rumble, alpha(29.0), 1e-7);
    EXPECT_NEAR(c.mudLow, alpha(170.0), 1e-7);
    EXPECT_NEAR(c.harshHigh, alpha(6200.0), 1e-7);
    EXPECT_NEAR(c.dc, alpha(8.0), 1e-8);
    model::LiveSettings s = busySettings();
    for (const auto& [stored, sent] : {std::pair{0, 1}, {7, 3}, {2, 2}}) {
        s.processingRevision = stored;
        EXPECT_EQ(mapped(s).dsp_processingRevision, sent) << stored;
    }
}

TEST(LiveMapping, BassControlTimesAndHolds) {
    model::LiveSettings s = busySettings();
    s.bassControlResponse = model::LowEndResponse::smooth;
    s.bassControlFreq = 10.0;
    s.bassControlMaxReductionDB = 20.0;
    live::LiveDSPProperties d = mapped(s, allListening());
    EXPECT_EQ(d.dsp_bassControlFreq, 30.0f);
    EXPECT_EQ(d.dsp_bassControlMaxReductionDB, 8.0f);
    EXPECT_EQ(d.dsp_bassControlAttackSeconds, 0.030f);
    EXPECT_EQ(d.dsp_bassControlAverageSeconds, 1.2f);
    EXPECT_EQ(d.dsp_bassControlReleaseSeconds, 0.35f);
    EXPECT_EQ(d.dsp_bassControlListen, 1.0f);
}

TEST(LiveMapping, PrecisionPartsFollowTheirSections) {
    model::LiveSettings s = busySettings();
    s.precision.temporal.enabled = true;
    s.precision.stereo.recoverEnabled = true;
    s.precision.stereo.stereoizeEnabled = true;
    s.precision.directions = {model::DynamicEQDirection::boost};
    s.dynamicsEnabled = false;
    live::LiveDSPProperties d = mapped(s);
    EXPECT_FALSE(d.dsp_precision.temporalEnabled);
    EXPECT_TRUE(d.dsp_precision.recoverEnabled);
    EXPECT_TRUE(d.dsp_precision.boost[0]);
    EXPECT_FALSE(d.dsp_precision.boost[1]);
    s.stereoEnabled = false;
    d = mapped(s);
    EXPECT_FALSE(d.dsp_precision.recoverEnabled);
    EXPECT_FALSE(d.dsp_precision.stereoizeEnabled);
}

TEST(LiveMapping, LoudnessGainFromTargetSourceInputAndDelta) {
    model::LiveSettings s = busySettings();
    s.inputGainDB = 2.0;
    // -14 - (-20 + 2) + 1.5 = 5.5 dB.
    EXPECT_NEAR(mapped(s, {}, context(1.5)).dsp_gain, db(5.5), 1e-6);
    s.inputGainDB = -40.0;  // +40 dB asked: held at +20 dB
    EXPECT_EQ(mapped(s).dsp_gain, 10.0f);
}

TEST(LiveMapping, TheLimitersCeilingIsLoweredByTheEstimateWhileLoudnessIsOn) {
    model::LiveSettings s = busySettings();
    s.target.ceilingDBTP = -0.3;
    LiveSyncContext c = context();
    c.limiterCeilingLoweringDB = -0.5;
    EXPECT_NEAR(mapped(s, {}, c).dsp_ceiling, db(-0.8), 1e-6);
    // More than 6 dB below the target's is no reading's correction: held there.
    c.limiterCeilingLoweringDB = -9.0;
    EXPECT_NEAR(mapped(s, {}, c).dsp_ceiling, db(-6.3), 1e-6);
    // A raise is never taken, nor a figure that is not a number.
    c.limiterCeilingLoweringDB = 1.0;
    EXPECT_NEAR(mapped(s, {}, c).dsp_ceiling, db(-0.3), 1e-6);
    c.limiterCeilingLoweringDB = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NEAR(mapped(s, {}, c).dsp_ceiling, db(-0.3), 1e-6);
    // With loudness off the ceiling is the target's.
    s.loudnessEnabled = false;
    c.limiterCeilingLoweringDB = -0.5;
    EXPECT_NEAR(mapped(s, {}, c).dsp_ceiling, db(-0.3), 1e-6);
}

}  // namespace live_parameter_mapping_test
