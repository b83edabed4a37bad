// A fresh engine's processing values before the first settings pass, written out by hand, and the
// three processing values the views observe.
#include <gtest/gtest.h>

#include "unit/playback/engine_test_support.h"

namespace velmar::playback {
namespace engine_start_values_test {

using testing::nullOptions;

TEST(RealtimeEngineStartValues, AFreshEngineHoldsEveryProcessingStartValue) {
    RealtimeEngine engine(nullOptions());
    const live::LiveDSPProperties& d = engine.dsp();
    for (float v : {d.dsp_gain, d.dsp_inputGain, d.dsp_auditionGain, d.dsp_originalAuditionGain, d.dsp_monitorFade}) {
        EXPECT_EQ(v, 1.0f);
    }
    EXPECT_FALSE(d.dsp_monoCheck);
    EXPECT_EQ(d.dsp_monitorModeRaw, 0);
    EXPECT_EQ(d.dsp_channelMuteRaw, 0);
    EXPECT_EQ(d.dsp_loopStart, 0.0);
    EXPECT_EQ(d.dsp_loopEnd, 0.0);
    for (float v : {d.dsp_width, d.dsp_widthLow, d.dsp_widthLowMid, d.dsp_widthHighMid, d.dsp_widthHigh, d.dsp_widthGain}) {
        EXPECT_EQ(v, 1.0f);
    }
    EXPECT_EQ(d.dsp_bassHz, 0.0f);
    EXPECT_EQ(d.dsp_drive, 0.0f);
    EXPECT_EQ(d.dsp_driveBiasMax, 0.1f);
    EXPECT_EQ(d.dsp_driveMultiplier, 2.7f);
    EXPECT_EQ(d.dsp_driveBlendMax, 0.78f);
    EXPECT_EQ(d.dsp_driveHighFrequencyGain, 1.0f);
    EXPECT_EQ(d.dsp_driveBandLo, 120.0f);
    EXPECT_EQ(d.dsp_driveBandHi, 9000.0f);
    EXPECT_FALSE(d.dsp_colorDeltaListen);
    EXPECT_FALSE(d.dsp_satMultiband);
    EXPECT_FALSE(d.dsp_satLinearPhase);
    EXPECT_EQ(d.dsp_satOversample, 2);
    EXPECT_TRUE(d.dsp_satAutoGain);
    const live::MasteringDSPMath::BiquadCoefficients identity{1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (const auto& c : {d.dsp_satLP1, d.dsp_satHP1, d.dsp_satLP2, d.dsp_satHP2, d.dsp_driveShelf}) EXPECT_EQ(c, identity);
    for (const auto& c : d.dsp_satShelf) EXPECT_EQ(c, identity);
    for (const auto& s : d.dsp_satShapers) {
        EXPECT_EQ(s.drive, 0.0f);
        EXPECT_EQ(s.bias, 0.0f);
        EXPECT_EQ(s.biasShaped, 0.0f);
        EXPECT_EQ(s.blend, 0.0f);
        EXPECT_EQ(s.trimGain, 1.0f);
        EXPECT_FALSE(s.active);
    }
    EXPECT_EQ(d.dsp_analogDepth, 0.0f);
    EXPECT_EQ(d.dsp_analogWeight, 0.55f);
    EXPECT_EQ(d.dsp_analogDimension, 0.35f);
    EXPECT_EQ(d.dsp_analogMotion, 0.45f);
    EXPECT_EQ(d.dsp_analogEra, 1);
    EXPECT_FALSE(d.dsp_analogDrive2x);
    EXPECT_EQ(d.dsp_soothe, 0.0f);
    EXPECT_EQ(d.dsp_sootheThreshold, 6.0f);
    EXPECT_EQ(d.dsp_sootheMaxReduction, 7.0f);
    EXPECT_EQ(d.dsp_sootheAttackSeconds, 0.004f);
    EXPECT_EQ(d.dsp_sootheReleaseSeconds, 0.09f);
    EXPECT_EQ(d.dsp_sootheLowHz, 200.0f);
    EXPECT_EQ(d.dsp_sootheHighHz, 16000.0f);
    EXPECT_EQ(d.dsp_sootheSelectivity, 0.5f);
    EXPECT_EQ(d.dsp_sootheMidOnly, 0.0f);
    EXPECT_EQ(d.dsp_sootheListen, 0.0f);
    EXPECT_EQ(d.dsp_sootheSoloBand, -1.0f);
    EXPECT_EQ(d.dsp_processingRevision, 1);
    EXPECT_EQ(d.dsp_clarity.amount, 0.3);
    EXPECT_EQ(d.dsp_clarity.tilt, 0.25);
    EXPECT_EQ(d.dsp_clarity.maxBoostDB, 1.5);
    EXPECT_EQ(d.dsp_clarity.maxCutDB, 3.0);
    EXPECT_EQ(d.dsp_clarity.lowHz, 300.0);
    EXPECT_EQ(d.dsp_clarity.highHz, 20000.0);
    EXPECT_EQ(engine.dspClarity(), model::ClaritySettings{});
    EXPECT_FALSE(engine.dspClarity().enabled);
    EXPECT_FALSE(d.dsp_clarityActive);
    EXPECT_FALSE(d.dsp_clarityListen);
    EXPECT_FALSE(d.dsp_airListen);
    EXPECT_EQ(d.dsp_air, 0.0f);
    EXPECT_EQ(d.dsp_airSelectivity, 0.5f);
    EXPECT_EQ(d.dsp_airMaxReductionDB, 6.0f);
    EXPECT_FALSE(d.dsp_resonanceListen.has_value());
    EXPECT_TRUE(d.dsp_resonanceNotches.empty());
    for (float v : {d.dsp_deMud, d.dsp_deEss, d.dsp_subRumble, d.dsp_clickPop, d.dsp_harshness}) EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(d.dsp_dcRemove);
    EXPECT_EQ(d.dsp_bassControl, 0.0f);
    EXPECT_EQ(d.dsp_bassControlFreq, 120.0f);
    EXPECT_EQ(d.dsp_bassControlMaxReductionDB, 3.0f);
    EXPECT_EQ(d.dsp_bassControlAttackSeconds, 0.015f);
    EXPECT_EQ(d.dsp_bassControlAverageSeconds, 0.8f);
    EXPECT_EQ(d.dsp_bassControlReleaseSeconds, 0.2f);
    EXPECT_EQ(d.dsp_bassControlListen, 0.0f);
    for (float v : {d.dynEqLowAmt, d.dynEqLowMidAmt, d.dynEqMidAmt, d.dynEqPresenceAmt, d.dynEqHighMidAmt, d.dynEqHighAmt}) {
        EXPECT_EQ(v, 0.0f);
    }
    EXPECT_EQ(d.dynEqAuditionMode, 0);
    EXPECT_EQ(d.dynEqSensitivity, (std::array<float, 6>{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(d.dynEqRangeDB, (std::array<float, 6>{4.0f, 4.0f, 4.0f, 4.0f, 4.0f, 4.0f}));
    EXPECT_EQ(d.dynEqResponse, (std::array<float, 6>{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(d.dynEqQ, (std::array<float, 6>{0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f}));
    EXPECT_EQ(d.dynEqType, (std::array<int32_t, 6>{1, 0, 0, 0, 0, 2}));
    EXPECT_EQ(d.dynEqMode, (std::array<int32_t, 6>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(d.dynEqFreq, (std::array<float, 6>{100.0f, 300.0f, 1500.0f, 3000.0f, 5000.0f, 10000.0f}));
    for (float v : {d.dsp_impactLowAttack, d.dsp_impactLowSustain, d.dsp_impactMidAttack, d.dsp_impactMidSustain,
                    d.dsp_impactHighAttack, d.dsp_impactHighSustain}) {
        EXPECT_EQ(v, 0.0f);
    }
    for (float v : {d.dsp_fadeIn, d.dsp_fadeOut, d.dsp_fadeInShape, d.dsp_fadeOutShape, d.dsp_trimStart, d.dsp_trimEnd}) {
        EXPECT_EQ(v, 0.0f);
    }
    EXPECT_EQ(d.dsp_ceiling, 0.891f);
    EXPECT_EQ(d.dsp_limiterPush, 1.0f);
    EXPECT_TRUE(d.dsp_truePeakSafetyLock);
    EXPECT_TRUE(d.dsp_loudnessEnabled);
    EXPECT_EQ(d.dsp_driveCurve, 0);  // soft
    EXPECT_EQ(d.dsp_sourcePeakDB, -6.0f);
    EXPECT_EQ(engine.sourceRMSDB(), -20.0f);
    EXPECT_EQ(d.dsp_thresh, -60.0f);
    EXPECT_EQ(d.dsp_ratio, 1.0f);
    EXPECT_FALSE(d.dsp_compRMS);
    EXPECT_EQ(d.dsp_compKneeDB, 6.0f);
    for (float v : {d.dsp_atkLow, d.dsp_relLow, d.dsp_atkMid, d.dsp_relMid, d.dsp_atkHigh, d.dsp_relHigh, d.dsp_limRelC}) {
        EXPECT_EQ(v, 0.0f);
    }
    EXPECT_EQ(d.dsp_driveHighAlpha, 0.499f);
    EXPECT_EQ(d.dsp_driveLowAlpha, 0.017f);
    EXPECT_EQ(d.dsp_driveEnergyCoeff, 0.99997f);
    EXPECT_EQ(d.dsp_driveCompAlpha, 0.0001f);
    EXPECT_EQ(d.dsp_mudLowAlpha, 0.032f);
    EXPECT_EQ(d.dsp_mudHighAlpha, 0.058f);
    EXPECT_EQ(d.dsp_deEssAlpha, 0.44f);
    EXPECT_EQ(d.dsp_dcAlpha, 0.0011f);
    EXPECT_EQ(d.dsp_rumbleAlpha, 0.003f);
    EXPECT_EQ(d.dsp_harshLowAlpha, 0.24f);
    EXPECT_EQ(d.dsp_harshHighAlpha, 0.55f);
    EXPECT_FALSE(d.dsp_enabled);
    EXPECT_EQ(d.dsp_comp2Thresh, -60.0f);
    EXPECT_EQ(d.dsp_comp2Ratio, 1.0f);
    EXPECT_EQ(d.dsp_comp2KneeDB, 0.0f);
    EXPECT_EQ(d.dsp_comp2Amount, 0.0f);
    EXPECT_FALSE(d.dsp_comp2RMS);
    for (float v : {d.dsp_comp2AtkLow, d.dsp_comp2RelLow, d.dsp_comp2AtkMid, d.dsp_comp2RelMid, d.dsp_comp2AtkHigh,
                    d.dsp_comp2RelHigh}) {
        EXPECT_EQ(v, 0.0f);
    }
    EXPECT_EQ(d.dsp_compReferenceDB, -20.0f);
    EXPECT_FALSE(d.dsp_limiterArchitectureAdaptive);  // classic
}

TEST(RealtimeEngineStartValues, TheObservedProcessingValuesNotifyOnlyOnAChange) {
    RealtimeEngine engine(nullOptions());
    int width = 0, clarity = 0, peak = 0;
    QObject::connect(&engine, &RealtimeEngine::dspWidthGainChanged, [&] { ++width; });
    QObject::connect(&engine, &RealtimeEngine::dspClarityChanged, [&] { ++clarity; });
    QObject::connect(&engine, &RealtimeEngine::dspSourcePeakDBChanged, [&] { ++peak; });

    engine.setDspWidthGain(1.0f);
    engine.setDspClarity(model::ClaritySettings{});
    engine.setDspSourcePeakDB(-6.0f);
    EXPECT_EQ(width + clarity + peak, 0);

    engine.setDspWidthGain(0.8f);
    model::ClaritySettings changed;
    changed.amount = 0.6;
    changed.lowHz = 500.0;
    engine.setDspClarity(changed);
    engine.setDspSourcePeakDB(-1.5f);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(clarity, 1);
    EXPECT_EQ(peak, 1);
    EXPECT_EQ(engine.dsp().dsp_widthGain, 0.8f);
    EXPECT_EQ(engine.dsp().dsp_clarity.amount, 0.6);
    EXPECT_EQ(engine.dsp().dsp_clarity.lowHz, 500.0);
    EXPECT_EQ(engine.dspClarity(), changed);
    EXPECT_EQ(engine.dsp().dsp_sourcePeakDB, -1.5f);

    engine.setDspClarity(changed);  // equal: silent
    EXPECT_EQ(clarity, 1);
}

// The settings sync writes the whole parameter set in place, then asks the engine to announce.
TEST(RealtimeEngineStartValues, WritingTheParametersInPlaceNotifiesOnceWhenAnnounced) {
    RealtimeEngine engine(nullOptions());
    int width = 0, clarity = 0;
    QObject::connect(&engine, &RealtimeEngine::dspWidthGainChanged, [&] { ++width; });
    QObject::connect(&engine, &RealtimeEngine::dspClarityChanged, [&] { ++clarity; });

    engine.announceObservedDsp();  // nothing written yet
    EXPECT_EQ(width + clarity, 0);

    engine.dsp().dsp_widthGain = 0.9035f;
    engine.dsp().dsp_clarity.tilt = -0.5;
    engine.announceObservedDsp();
    EXPECT_EQ(width, 1);
    EXPECT_EQ(clarity, 1);
    EXPECT_EQ(engine.dspClarity().tilt, -0.5);

    engine.announceObservedDsp();  // unchanged since: silent
    engine.setDspWidthGain(0.9035f);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(clarity, 1);
}

}  // namespace engine_start_values_test
}  // namespace velmar::playback
