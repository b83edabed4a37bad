#include "live/mapping/dsp_parameter_block.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>

#include "laws/air_law.h"

namespace velmar::live {

namespace {

// Rate and frequency limits of the main-thread designs: 44.1 kHz with 10..21609 Hz without a
// song; a nominal 8 kHz with 10..3920 Hz for a song below 8 kHz; else the song's rate with
// 10 Hz .. 0.49 x rate.
struct DesignRate {
    double rate;
    double lowestHz;
    double highestHz;

    double limit(double frequency) const { return std::clamp(frequency, lowestHz, highestHz); }
};

DesignRate designRate(const std::optional<double>& songSampleRate) {
    if (!songSampleRate) return {44100.0, 10.0, 21609.0};
    if (*songSampleRate < 8000.0) return {8000.0, 10.0, 3920.0};
    return {*songSampleRate, 10.0, 0.49 * *songSampleRate};
}

struct Coefficients5 {
    double b0, b1, b2, a1, a2;
};

Coefficients5 notchCoefficients(const LiveResonanceNotch& notch, const DesignRate& design) {
    const double w = 2.0 * std::numbers::pi * design.limit(notch.freqHz) / design.rate;
    const double A = std::pow(10.0, -notch.depthDB / 40.0);
    const double divisor = notch.q >= 100.0 ? 200.0 : 2.0 * std::max(notch.q, 0.3);
    const double alpha = std::sin(w) / divisor;
    const double D = std::max(1.0 + alpha / A, 1e-12);
    const double c = -2.0 * std::cos(w) / D;
    return {(1.0 + alpha * A) / D, c, (1.0 - alpha * A) / D, c, (1.0 - alpha / A) / D};
}

void designAirBank(DSPParameterBlock& block, const LiveDSPProperties& p) {
    const double rate = p.songSampleRate ? std::max(*p.songSampleRate, 8000.0) : 44100.0;
    static_assert(laws::AIR_BAND_COUNT == std::extent_v<decltype(DSPParameterBlock::airBank)>);
    // The live bank tops out at 0.48 x rate at any rate, below Nyquist even under 16.7 kHz, where
    // the offline bank keeps its top at 8 kHz.
    const double top = std::min(0.48 * rate, laws::AIR_HIGH_HZ);
    const double ratio = std::pow(top / laws::AIR_LOW_HZ, 1.0 / double(laws::AIR_BAND_COUNT - 1));
    const double q = laws::air_band_q(static_cast<double>(p.dsp_airSelectivity));
    for (size_t k = 0; k < laws::AIR_BAND_COUNT; ++k) {
        const double centre = laws::AIR_LOW_HZ * std::pow(ratio, double(k));
        const auto c = MasteringDSPMath::bandpassCoefficientsPrecise(centre, q, rate).rounded();
        block.airBank[k] = VelmarAirCoefficients{c.b0, c.b1, c.b2, c.a1, c.a2};
    }
}

void designSmoothingBank(DSPParameterBlock& block, const LiveDSPProperties& p) {
    const DesignRate design = designRate(p.songSampleRate);
    const double selectivity = p.dsp_sootheSelectivity;
    const double q = selectivity < 1.0 ? 1.35 + 6.65 * std::max(selectivity, 0.0) : 8.0;
    for (int k = 0; k < 24; ++k) {
        const double w = 2.0 * std::numbers::pi * design.limit(smoothingBandCentreHz(k)) / design.rate;
        const double alpha = std::sin(w) / (2.0 * std::max(q, 0.3));
        const double D = std::max(1.0 + alpha, 1e-12);
        block.sootheB0[k] = static_cast<float>(alpha / D);
        block.sootheB1[k] = 0.0f;
        block.sootheB2[k] = static_cast<float>(-alpha / D);
        block.sootheA1[k] = static_cast<float>(-2.0 * std::cos(w) / D);
        block.sootheA2[k] = static_cast<float>((1.0 - alpha) / D);
    }
}

void designNotches(DSPParameterBlock& block, const LiveDSPProperties& p) {
    const DesignRate design = designRate(p.songSampleRate);
    int kept = 0;
    for (const LiveResonanceNotch& notch : p.dsp_resonanceNotches) {
        if (!notch.enabled || !(notch.depthDB > 0.01)) continue;
        if (p.dsp_resonanceListen && p.dsp_resonanceListen->id == notch.id) continue;
        if (kept < 4) {
            const Coefficients5 c = notchCoefficients(notch, design);
            block.notchB0[kept] = static_cast<float>(c.b0);
            block.notchB1[kept] = static_cast<float>(c.b1);
            block.notchB2[kept] = static_cast<float>(c.b2);
            block.notchA1[kept] = static_cast<float>(c.a1);
            block.notchA2[kept] = static_cast<float>(c.a2);
            block.notchField[kept] = static_cast<float>(notch.field);
        }
        ++kept;
    }
    block.notchCount = static_cast<float>(std::min(kept, 4));

    if (p.dsp_resonanceListen && p.dsp_resonanceListen->depthDB > 0.01) {
        const Coefficients5 c = notchCoefficients(*p.dsp_resonanceListen, design);
        block.listenNotchActive = 1.0f;
        block.listenNotch[0] = static_cast<float>(c.b0);
        block.listenNotch[1] = static_cast<float>(c.b1);
        block.listenNotch[2] = static_cast<float>(c.b2);
        block.listenNotch[3] = static_cast<float>(c.a1);
        block.listenNotch[4] = static_cast<float>(c.a2);
        block.listenNotchField = static_cast<float>(p.dsp_resonanceListen->field);
    } else {
        block.listenNotchActive = 0.0f;
        block.listenNotch[0] = 1.0f;
        block.listenNotch[1] = block.listenNotch[2] = block.listenNotch[3] = block.listenNotch[4] = 0.0f;
        block.listenNotchField = 0.0f;
    }
}

VelmarBiquadCoefficients packed(const MasteringDSPMath::BiquadCoefficients& c) {
    return VelmarBiquadCoefficients{c.b0, c.b1, c.b2, c.a1, c.a2};
}

int32_t flag(bool value) { return value ? 1 : 0; }
float narrowed(double value) { return static_cast<float>(value); }

}  // namespace

double smoothingBandCentreHz(int band) { return 120.0 * std::pow(1.243405154632152, band); }

DSPParameterBlock packDSPParameters(const LiveDSPProperties& p) {
    DSPParameterBlock b;
    std::memset(&b, 0, sizeof b);

    b.gain = p.dsp_gain;
    b.inputGain = p.dsp_inputGain;
    b.auditionGain = p.dsp_auditionGain;
    b.originalAuditionGain = p.dsp_originalAuditionGain;
    b.monitorFade = p.dsp_monitorFade;
    b.gainRampSeconds = 0.0f;
    b.width = p.dsp_width;
    b.widthLow = p.dsp_widthLow;
    b.widthLowMid = p.dsp_widthLowMid;
    b.widthHighMid = p.dsp_widthHighMid;
    b.widthHigh = p.dsp_widthHigh;
    b.widthGain = p.dsp_widthGain;
    b.bassHz = p.dsp_bassHz;
    b.bassControl = p.dsp_bassControl;
    b.bassControlFreq = p.dsp_bassControlFreq;
    b.bassControlMaxReductionDB = p.dsp_bassControlMaxReductionDB;
    b.bassControlAttackSeconds = p.dsp_bassControlAttackSeconds;
    b.bassControlAverageSeconds = p.dsp_bassControlAverageSeconds;
    b.bassControlReleaseSeconds = p.dsp_bassControlReleaseSeconds;
    b.bassControlListen = p.dsp_bassControlListen;
    b.drive = p.dsp_drive;
    b.driveBiasMax = p.dsp_driveBiasMax;
    b.driveMultiplier = p.dsp_driveMultiplier;
    b.driveBlendMax = p.dsp_driveBlendMax;
    b.driveCurve = p.dsp_driveCurve;
    b.driveHighFrequencyGain = p.dsp_driveHighFrequencyGain;

    b.clarityAmount = narrowed(p.dsp_clarity.amount);
    b.clarityTilt = narrowed(p.dsp_clarity.tilt);
    b.clarityMaxBoostDB = narrowed(p.dsp_clarity.maxBoostDB);
    b.clarityMaxCutDB = narrowed(p.dsp_clarity.maxCutDB);
    b.clarityLowHz = narrowed(p.dsp_clarity.lowHz);
    b.clarityHighHz = narrowed(p.dsp_clarity.highHz);
    b.processingRevision = p.dsp_processingRevision;
    b.clarityActive = flag(p.dsp_clarityActive);
    b.clarityListen = flag(p.dsp_clarityListen);
    const LivePrecisionSettings& precision = p.dsp_precision;
    for (int band = 0; band < 6; ++band) {
        b.dynEqDirection[band] = precision.boost[static_cast<size_t>(band)] ? 1 : -1;
        b.dynEqRouting[band] = precision.routing[static_cast<size_t>(band)];
    }
    b.temporalEnabled = flag(precision.temporalEnabled);
    b.temporalSensitivity = narrowed(precision.temporalSensitivity);
    const auto channel = [](float* out, const LiveTemporalChannel& c) {
        out[0] = narrowed(c.bassDB);
        out[1] = narrowed(c.trebleDB);
        out[2] = narrowed(c.color);
        out[3] = narrowed(c.width);
    };
    channel(b.temporalTransient, precision.transient);
    channel(b.temporalSustain, precision.sustain);
    b.stereoRecover = precision.recoverEnabled ? narrowed(precision.recover) : 0.0f;
    b.stereoStereoize = precision.stereoizeEnabled ? narrowed(precision.stereoize) : 0.0f;
    std::copy(precision.matchCurve.begin(), precision.matchCurve.end(), b.matchCurve);

    b.soothe = p.dsp_soothe;
    b.sootheThreshold = p.dsp_sootheThreshold;
    b.sootheMaxReduction = p.dsp_sootheMaxReduction;
    b.sootheAttackSeconds = p.dsp_sootheAttackSeconds;
    b.sootheReleaseSeconds = p.dsp_sootheReleaseSeconds;
    b.sootheLowHz = p.dsp_sootheLowHz;
    b.sootheHighHz = p.dsp_sootheHighHz;
    b.sootheSelectivity = p.dsp_sootheSelectivity;
    b.sootheMidOnly = p.dsp_sootheMidOnly;
    b.sootheListen = p.dsp_sootheListen;
    b.sootheSoloBand = p.dsp_sootheSoloBand;

    b.air = p.dsp_air;
    b.airSelectivity = p.dsp_airSelectivity;
    b.airMaxReductionDB = p.dsp_airMaxReductionDB;
    b.airListen = flag(p.dsp_airListen);
    designAirBank(b, p);
    designSmoothingBank(b, p);
    designNotches(b, p);

    b.deMud = p.dsp_deMud;
    b.deEss = p.dsp_deEss;
    b.subRumble = p.dsp_subRumble;
    b.clickPop = p.dsp_clickPop;
    b.harshness = p.dsp_harshness;
    const float amounts[6] = {p.dynEqLowAmt,     p.dynEqLowMidAmt,  p.dynEqMidAmt,
                              p.dynEqPresenceAmt, p.dynEqHighMidAmt, p.dynEqHighAmt};
    for (size_t band = 0; band < 6; ++band) {
        b.dynEqAmount[band] = amounts[band];
        b.dynEqSensitivity[band] = p.dynEqSensitivity[band];
        b.dynEqRangeDB[band] = p.dynEqRangeDB[band];
        b.dynEqResponse[band] = p.dynEqResponse[band];
        b.dynEqQ[band] = p.dynEqQ[band];
        b.dynEqType[band] = p.dynEqType[band];
        b.dynEqMode[band] = p.dynEqMode[band];
        b.dynEqFreq[band] = p.dynEqFreq[band];
    }
    b.impactLowAttack = p.dsp_impactLowAttack;
    b.impactLowSustain = p.dsp_impactLowSustain;
    b.impactMidAttack = p.dsp_impactMidAttack;
    b.impactMidSustain = p.dsp_impactMidSustain;
    b.impactHighAttack = p.dsp_impactHighAttack;
    b.impactHighSustain = p.dsp_impactHighSustain;
    b.fadeIn = p.dsp_fadeIn;
    b.fadeOut = p.dsp_fadeOut;
    b.fadeInShape = p.dsp_fadeInShape;
    b.fadeOutShape = p.dsp_fadeOutShape;
    b.trimStart = p.dsp_trimStart;
    b.trimEnd = p.dsp_trimEnd;

    // A loop region wins; a loop shorter than half a millisecond counts as none.
    if (p.dsp_loopStart + 0.0005 < p.dsp_loopEnd) {
        b.regionStart = narrowed(p.dsp_loopStart);
        b.regionEnd = narrowed(p.dsp_loopEnd);
        b.auditionRegion = 0;
    } else if (p.audibleAuditionRegion) {
        b.regionStart = narrowed(p.audibleAuditionRegion->start);
        b.regionEnd = narrowed(p.audibleAuditionRegion->end);
        b.auditionRegion = 1;
    }

    b.ceiling = p.dsp_ceiling;
    b.limiterPush = p.dsp_limiterPush;
    b.postLimiterGain = p.dsp_postLimiterGain;
    b.sourcePeakDB = p.dsp_sourcePeakDB;
    b.thresh = p.dsp_thresh;
    b.ratio = p.dsp_ratio;
    b.compKneeDB = p.dsp_compKneeDB;
    b.compReferenceDB = p.dsp_compReferenceDB;
    b.atkLow = p.dsp_atkLow;
    b.relLow = p.dsp_relLow;
    b.atkMid = p.dsp_atkMid;
    b.relMid = p.dsp_relMid;
    b.atkHigh = p.dsp_atkHigh;
    b.relHigh = p.dsp_relHigh;
    b.comp2Thresh = p.dsp_comp2Thresh;
    b.comp2Ratio = p.dsp_comp2Ratio;
    b.comp2KneeDB = p.dsp_comp2KneeDB;
    b.comp2AtkLow = p.dsp_comp2AtkLow;
    b.comp2RelLow = p.dsp_comp2RelLow;
    b.comp2AtkMid = p.dsp_comp2AtkMid;
    b.comp2RelMid = p.dsp_comp2RelMid;
    b.comp2AtkHigh = p.dsp_comp2AtkHigh;
    b.comp2RelHigh = p.dsp_comp2RelHigh;
    b.comp2Amount = p.dsp_comp2Amount;
    b.limRelC = p.dsp_limRelC;
    b.adaptiveLimiter = flag(p.dsp_limiterArchitectureAdaptive);
    b.driveHighAlpha = p.dsp_driveHighAlpha;
    b.driveLowAlpha = p.dsp_driveLowAlpha;
    b.driveShelf = packed(p.dsp_driveShelf);
    b.driveBandLo = p.dsp_driveBandLo;
    b.driveBandHi = p.dsp_driveBandHi;
    b.driveEnergyCoeff = p.dsp_driveEnergyCoeff;
    b.driveCompAlpha = p.dsp_driveCompAlpha;
    b.mudLowAlpha = p.dsp_mudLowAlpha;
    b.mudHighAlpha = p.dsp_mudHighAlpha;
    b.deEssAlpha = p.dsp_deEssAlpha;
    b.dcAlpha = p.dsp_dcAlpha;
    b.rumbleAlpha = p.dsp_rumbleAlpha;
    b.harshLowAlpha = p.dsp_harshLowAlpha;
    b.harshHighAlpha = p.dsp_harshHighAlpha;

    b.processingOn = flag(p.dsp_enabled && p.playingMastered);
    b.monoCheck = flag(p.dsp_monoCheck);
    b.monitorMode = p.dsp_monitorModeRaw;
    b.dcRemove = flag(p.dsp_dcRemove);
    b.truePeakSafetyLock = flag(p.dsp_truePeakSafetyLock);
    b.loudnessEnabled = flag(p.dsp_loudnessEnabled);
    b.compRMS = flag(p.dsp_compRMS);
    b.dynEqAuditionMode = p.dynEqAuditionMode;
    b.comp2RMS = flag(p.dsp_comp2RMS);
    b.channelMute = p.dsp_channelMuteRaw;
    b.colorDeltaListen = flag(p.dsp_colorDeltaListen);
    b.satMultiband = flag(p.dsp_satMultiband);
    b.satLinearPhase = flag(p.dsp_satLinearPhase);
    b.satOversample = p.dsp_satOversample;
    b.satAutoGain = flag(p.dsp_satAutoGain);
    b.satLP1 = packed(p.dsp_satLP1);
    b.satHP1 = packed(p.dsp_satHP1);
    b.satLP2 = packed(p.dsp_satLP2);
    b.satHP2 = packed(p.dsp_satHP2);
    for (size_t band = 0; band < 3; ++band) {
        const LiveSaturationShaper& shaper = p.dsp_satShapers[band];
        b.satDrive[band] = shaper.drive;
        b.satBias[band] = shaper.bias;
        b.satBiasShaped[band] = shaper.biasShaped;
        b.satBlend[band] = shaper.blend;
        b.satTrimGain[band] = shaper.trimGain;
        b.satCurve[band] = shaper.curve;
        b.satActive[band] = flag(shaper.active);
        const MasteringDSPMath::BiquadCoefficients& shelf = p.dsp_satShelf[band];
        b.satShelfB0[band] = shelf.b0;
        b.satShelfB1[band] = shelf.b1;
        b.satShelfB2[band] = shelf.b2;
        b.satShelfA1[band] = shelf.a1;
        b.satShelfA2[band] = shelf.a2;
    }
    b.analogDepth = p.dsp_analogDepth;
    b.analogWeight = p.dsp_analogWeight;
    b.analogDimension = p.dsp_analogDimension;
    b.analogMotion = p.dsp_analogMotion;
    b.analogEra = p.dsp_analogEra;
    b.analogDrive2x = flag(p.dsp_analogDrive2x);
    return b;
}

void publishDSPParameters(RealtimeState* state, const LiveDSPProperties& properties) {
    const DSPParameterBlock block = packDSPParameters(properties);
    velmar_realtime_publish_dsp_parameters(state, &block);
}

}  // namespace velmar::live
