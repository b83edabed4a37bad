#include "settings/live_parameter_mapping.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <span>
#include <string>

#include "live/mapping/cleanup_settings_mapping.h"
#include "live/mapping/colour_settings_mapping.h"
#include "live/mapping/dynamic_eq_settings.h"
#include "live/mapping/live_dynamics_settings.h"
#include "model/processing/dynamic_eq.h"
#include "model/records/enum_words.h"

namespace velmar::settings {

namespace {

std::string liveMappingLower(std::string_view text) {
    std::string out(text);
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

float liveMappingHeld(double value, double lo, double hi) { return static_cast<float>(std::clamp(value, lo, hi)); }

// x / (1 + x) with x = factor x pi x f / rate: the one-pole smoothing of a corner frequency.
float liveMappingAlpha(double factor, double hz, double sampleRate) {
    const double x = factor * std::numbers::pi * hz / sampleRate;
    return static_cast<float>(x / (1.0 + x));
}

}  // namespace

double liveLoudnessGainDB(const model::LiveSettings& s, double sourceLoudnessLUFS, double chainLoudnessDeltaDB) {
    if (!s.loudnessEnabled) return 0.0;
    return s.target.lufs - (sourceLoudnessLUFS + s.inputGainDB) + chainLoudnessDeltaDB;
}

float liveInputGain(double inputGainDB) {
    if (std::isnan(inputGainDB)) return 1.0f;
    if (!(inputGainDB < 18.0)) return 7.943282f;
    return static_cast<float>(std::pow(10.0, std::max(inputGainDB, -18.0) / 20.0));
}

int32_t liveProcessingRevision(int revision) { return std::clamp(revision, 1, 3); }

std::array<double, 6> dynamicEQSix(const std::vector<double>& values, double lo, double hi, double pad) {
    std::vector<double> held;
    held.reserve(values.size());
    for (double v : values) held.push_back(std::isnan(v) ? v : std::clamp(v, lo, hi));
    std::array<double, 6> out{pad, pad, pad, pad, pad, pad};
    if (held.size() == 4) {
        out = {held[0], held[1], pad, held[2], pad, held[3]};
    } else {
        for (size_t i = 0; i < std::min<size_t>(held.size(), 6); ++i) out[i] = held[i];
    }
    return out;
}

int32_t dynamicEQAuditionMode(bool deltaListen, std::optional<int> soloBand) {
    const int64_t mode = deltaListen ? 1 : (soloBand ? int64_t{*soloBand} + 2 : 0);
    return static_cast<int32_t>(std::clamp<int64_t>(mode, 0, 7));
}

BassControlTiming bassControlTiming(model::LowEndResponse response) {
    switch (response) {
    case model::LowEndResponse::tight: return {0.008f, 0.5f, 0.12f};
    case model::LowEndResponse::smooth: return {0.030f, 1.2f, 0.35f};
    case model::LowEndResponse::natural: break;
    }
    return {0.015f, 0.8f, 0.20f};
}

SmoothnessTiming smoothnessTiming(std::string_view mode, std::string_view response) {
    const std::string m = liveMappingLower(mode);
    double threshold = 6.0, attack = 0.004, release = 0.09;
    if (m == "gentle") {
        threshold = 9.0, attack = 0.006, release = 0.075;
    } else if (m == "deep") {
        threshold = 3.5, attack = 0.003, release = 0.12;
    }
    const std::string r = liveMappingLower(response);
    const double k = r == "smooth" ? 1.55 : (r == "fast" ? 0.58 : 1.0);
    // A fast response shortens the release less than the attack.
    const double releaseFactor = k >= 1.0 ? k : std::max(1.15 * k, 0.55);
    return {static_cast<float>(threshold), static_cast<float>(attack * k), static_cast<float>(release * releaseFactor)};
}

SmoothnessRange smoothnessRange(double lowHz, double highHz) {
    const float low = liveMappingHeld(lowHz, 80.0, 8000.0);
    const float high = std::max(static_cast<float>(std::min(highHz, 18000.0)), 1.5f * low);
    return {low, high};
}

CleanupCoefficients cleanupCoefficients(float subRumble, double sampleRate) {
    CleanupCoefficients c;
    c.mudLow = liveMappingAlpha(2.0, 170.0, sampleRate);
    c.mudHigh = liveMappingAlpha(2.0, 430.0, sampleRate);
    c.deEss = live::deEssAlpha(sampleRate);
    c.dc = liveMappingAlpha(2.0, 8.0, sampleRate);
    c.rumble = liveMappingAlpha(2.0, 18.0 + 22.0 * static_cast<double>(subRumble), sampleRate);
    c.harshLow = liveMappingAlpha(2.0, 2400.0, sampleRate);
    c.harshHigh = liveMappingAlpha(2.0, 6200.0, sampleRate);
    return c;
}

model::PrecisionSettings gatedPrecision(const model::PrecisionSettings& precision, bool dynamicsEnabled,
                                        bool stereoEnabled, bool toneEnabled) {
    model::PrecisionSettings p = precision.sanitized();
    p.temporal.enabled = p.temporal.enabled && dynamicsEnabled;
    p.stereo.recoverEnabled = p.stereo.recoverEnabled && stereoEnabled;
    p.stereo.stereoizeEnabled = p.stereo.stereoizeEnabled && stereoEnabled;
    p.match.enabled = p.match.enabled && toneEnabled;
    return p;
}

live::LivePrecisionSettings livePrecision(const model::PrecisionSettings& sanitized) {
    live::LivePrecisionSettings out;
    for (size_t b = 0; b < 6 && b < sanitized.directions.size(); ++b) {
        out.boost[b] = sanitized.directions[b] == model::DynamicEQDirection::boost;
    }
    for (size_t b = 0; b < 6 && b < sanitized.routing.size(); ++b) {
        out.routing[b] = static_cast<int32_t>(sanitized.routing[b]);  // stereo 0, mid 1, side 2
    }
    const auto channel = [](const model::TemporalChannelSettings& c) {
        return live::LiveTemporalChannel{c.bassDB, c.trebleDB, c.color, c.width};
    };
    out.temporalEnabled = sanitized.temporal.enabled;
    out.temporalSensitivity = sanitized.temporal.sensitivity;
    out.transient = channel(sanitized.temporal.transient);
    out.sustain = channel(sanitized.temporal.sustain);
    out.recoverEnabled = sanitized.stereo.recoverEnabled;
    out.recover = sanitized.stereo.recover;
    out.stereoizeEnabled = sanitized.stereo.stereoizeEnabled;
    out.stereoize = sanitized.stereo.stereoize;
    out.matchCurve = sanitized.match.curve();
    return out;
}

live::LiveResonanceNotch liveNotch(const model::ResonanceNotch& notch) {
    return {notch.id, notch.freqHz, notch.q, notch.depthDB, notch.enabled, static_cast<int32_t>(notch.field)};
}

void writeLiveParameters(live::LiveDSPProperties& d, const model::LiveSettings& s, const LiveListening& listening,
                         const LiveSyncContext& context) {
    const double sr = context.sampleRate > 0.0 ? context.sampleRate : 44100.0;
    const float srF = static_cast<float>(sr);
    const bool dynamicsOn = s.dynamicsEnabled;
    const bool compressionOn = dynamicsOn && s.compressionEnabled;
    const bool levelerOn = dynamicsOn && s.lowEndLevelerEnabled;
    const bool impactOn = dynamicsOn && s.impactEnabled;
    const bool smoothnessOn = s.characterEnabled && s.smoothnessEnabled;
    const bool airOn = s.characterEnabled && s.airEnabled;
    const bool cutsOn = s.characterEnabled && s.staticCutsEnabled;
    const bool cleanupOn = s.characterEnabled && s.cleanupEnabled;
    const auto gated = [](bool on, double value) { return on ? value : 0.0; };

    // Gain, input gain, widths and their make-up gain, mono bass.
    const double gain = std::pow(10.0, liveLoudnessGainDB(s, context.sourceLoudnessLUFS, context.chainLoudnessDeltaDB) / 20.0);
    d.dsp_gain = std::isnan(gain) ? 1.0f : std::clamp(static_cast<float>(gain), 0.05f, 10.0f);
    d.dsp_inputGain = liveInputGain(s.inputGainDB);
    const double lowering = s.loudnessEnabled && std::isfinite(context.postLimiterLoweringDB)
                                ? std::clamp(context.postLimiterLoweringDB, -12.0, 0.0)
                                : 0.0;
    d.dsp_postLimiterGain = lowering == 0.0 ? 1.0f : static_cast<float>(std::pow(10.0, lowering / 20.0));
    const auto width = [&](double pct) { return live::widthFactor(s.stereoEnabled ? pct / 100.0 : 1.0); };
    d.dsp_width = width(s.widthPct);
    d.dsp_widthLow = width(s.widthLowPct);
    d.dsp_widthLowMid = width(s.widthLowMidPct);
    d.dsp_widthHighMid = width(s.widthHighMidPct);
    d.dsp_widthHigh = width(s.widthHighPct);
    d.dsp_widthGain = live::widthMakeUpGain(d.dsp_width, d.dsp_widthLow, d.dsp_widthLowMid, d.dsp_widthHighMid,
                                            d.dsp_widthHigh);
    const bool monoBassOn = s.stereoEnabled && std::isfinite(s.bassMono) && s.bassMono >= 20.0;
    d.dsp_bassHz = monoBassOn ? static_cast<float>(std::min(s.bassMono, 500.0)) : 0.0f;

    // Single-band colour.
    const live::SingleBandColorFields colour = live::singleBandColorFields(
        s.colorEnabled, s.drive, s.driveCharacter, s.colorDrive2x, s.colorMix, listening.colorDeltaListen, sr);
    d.dsp_drive = colour.drive;
    d.dsp_driveBiasMax = colour.driveBiasMax;
    d.dsp_driveCurve = colour.driveCurve;
    d.dsp_driveMultiplier = colour.driveMultiplier;
    d.dsp_driveBlendMax = colour.driveBlendMax;
    d.dsp_driveHighFrequencyGain = colour.driveHighFrequencyGain;
    d.dsp_driveShelf = colour.driveShelf;

    // Analog depth.
    const live::AnalogDepthFields analog =
        live::analogDepthFields(s.analogDepthEnabled, s.analogDepth, s.analogWeight, s.analogDimension, s.analogMotion,
                                model::word(s.analogDepthEra), s.analogDepthDrive2x);
    d.dsp_analogDepth = analog.depth;
    d.dsp_analogWeight = analog.weight;
    d.dsp_analogDimension = analog.dimension;
    d.dsp_analogMotion = analog.motion;
    d.dsp_analogEra = analog.era;
    d.dsp_analogDrive2x = analog.drive2x;

    // Smoothness amount, constants and band.
    const double soothe = gated(smoothnessOn, s.soothe);
    d.dsp_soothe = liveMappingHeld(soothe, 0.0, 1.0);
    const SmoothnessTiming timing = smoothnessTiming(s.sootheMode, s.sootheResponse);
    d.dsp_sootheSelectivity = liveMappingHeld(s.sootheSelectivity, 0.0, 1.0);
    d.dsp_sootheThreshold = timing.thresholdDB;
    d.dsp_sootheMaxReduction = liveMappingHeld(s.sootheMaxReductionDB, 1.0, 12.0);
    d.dsp_sootheAttackSeconds = timing.attackSeconds;
    d.dsp_sootheReleaseSeconds = timing.releaseSeconds;
    const SmoothnessRange range = smoothnessRange(s.sootheLowHz, s.sootheHighHz);
    d.dsp_sootheLowHz = range.lowHz;
    d.dsp_sootheHighHz = range.highHz;

    // Processing revision, clarity, precision, air.
    d.dsp_processingRevision = liveProcessingRevision(s.processingRevision);
    const model::ClaritySettings clarity = s.clarity.sanitized();
    d.dsp_clarity = {clarity.amount, clarity.tilt, clarity.maxBoostDB, clarity.maxCutDB, clarity.lowHz, clarity.highHz};
    d.dsp_precision = livePrecision(
        gatedPrecision(s.precision, s.dynamicsEnabled, s.stereoEnabled, s.toneEnabled).sanitized());
    const live::ClarityFlags clarityFlags =
        live::clarityFlags(s.characterEnabled, clarity.enabled, listening.clarityDeltaListen, clarity.amount);
    d.dsp_clarityActive = clarityFlags.active;
    d.dsp_clarityListen = clarityFlags.listen;
    const double air = gated(airOn, s.air);
    const live::AirFields airFields =
        live::airFields(air, s.airSelectivity, s.airMaxReductionDB, airOn && air > 0.005 && listening.airDeltaListen);
    d.dsp_air = airFields.amount;
    d.dsp_airListen = airFields.listen;
    d.dsp_airSelectivity = airFields.selectivity;
    d.dsp_airMaxReductionDB = airFields.maxReductionDB;

    // Smoothness stereo mode, listening and solo: only while smoothness is heard at all.
    const bool smoothnessHeard = smoothnessOn && s.soothe > 0.005;
    d.dsp_sootheMidOnly = live::smoothnessStereoCode(smoothnessOn ? std::string_view(s.sootheStereo) : "linked", false);
    d.dsp_sootheListen = smoothnessHeard && listening.sootheDeltaListen ? 1.0f : 0.0f;
    d.dsp_sootheSoloBand =
        smoothnessHeard && listening.sootheSoloBand ? static_cast<float>(*listening.sootheSoloBand) : -1.0f;

    // Static cuts and cleanup amounts.
    d.dsp_resonanceNotches.clear();
    if (cutsOn) {
        for (const model::ResonanceNotch& notch : s.resonanceNotches) d.dsp_resonanceNotches.push_back(liveNotch(notch));
    }
    d.dsp_resonanceListen.reset();
    if (cutsOn && listening.resonanceListen) d.dsp_resonanceListen = liveNotch(*listening.resonanceListen);
    d.dsp_deMud = liveMappingHeld(gated(cleanupOn, s.deMud), 0.0, 1.0);
    d.dsp_deEss = live::deEssAmount(gated(cleanupOn, s.deEss));
    d.dsp_subRumble = liveMappingHeld(gated(cleanupOn, s.subRumble), 0.0, 1.0);
    d.dsp_clickPop = liveMappingHeld(gated(cleanupOn, s.clickPop), 0.0, 1.0);
    d.dsp_harshness = liveMappingHeld(gated(cleanupOn, s.harshness), 0.0, 1.0);
    d.dsp_dcRemove = cleanupOn && s.dcRemove;

    // Dynamic EQ: the amounts follow the tone switch; the band layout is always sent.
    const std::array<double, 6> amounts = {s.dynEqLowAmt, s.dynEqLowMidAmt, s.dynEqMidAmt,
                                           s.dynEqPresenceAmt, s.dynEqHighMidAmt, s.dynEqHighAmt};
    const auto codes = [](const auto& list) {
        std::vector<double> out;
        for (const auto& value : list) out.push_back(static_cast<double>(value));
        return out;
    };
    std::vector<double> responses;
    for (model::DynamicEQResponse r : s.dynEqResponse) {
        responses.push_back(r == model::DynamicEQResponse::smooth ? 1.65 : (r == model::DynamicEQResponse::fast ? 0.58 : 1.0));
    }
    std::vector<double> modes;
    for (model::DynamicEQBandMode m : s.dynEqMode) {
        modes.push_back(m == model::DynamicEQBandMode::balance ? 2.0 : (m == model::DynamicEQBandMode::fixed ? 1.0 : 0.0));
    }
    const auto sensitivity = dynamicEQSix(s.dynEqSensitivity, 0.0, 1.0, 0.5);
    const auto rangeDB = dynamicEQSix(s.dynEqRangeDB, 1.0, 12.0, 4.0);
    const auto response = dynamicEQSix(responses, 0.5, 1.8, 1.0);
    const auto q = dynamicEQSix(s.dynEqQ, 0.3, 100.0, 0.7);
    const auto type = dynamicEQSix(codes(s.dynEqType), 0.0, 2.0, 0.0);
    const auto mode = dynamicEQSix(modes, 0.0, 2.0, 0.0);
    const auto freq = dynamicEQSix(s.dynEqFreq, 10.0, 22000.0, 1500.0);
    std::array<live::DynamicEQSettings::Band, 6> bands;
    for (size_t b = 0; b < 6; ++b) {
        live::DynamicEQSettings::Band& band = bands[b];
        band.amount = static_cast<float>(gated(s.toneEnabled, amounts[b]));
        band.sensitivity = static_cast<float>(sensitivity[b]);
        band.rangeDB = static_cast<float>(rangeDB[b]);
        band.q = static_cast<float>(q[b]);
        band.type = static_cast<int32_t>(type[b]);
        band.mode = mode[b] == 2.0 ? "balance" : (mode[b] == 1.0 ? "fixed" : "dynamic");
        const auto [lo, hi] = model::DynamicEQBands::FREQ_RANGES[b];
        band.freq = static_cast<float>(std::clamp(freq[b], lo, hi));
    }
    live::DynamicEQSettings::apply(d, bands, dynamicEQAuditionMode(listening.dynEqDeltaListen, listening.dynEqSoloBand));
    // The response factors are continuous once stored lists pass through; the words above only
    // name the three cases, so the held factors are written as they are.
    for (size_t b = 0; b < 6; ++b) d.dynEqResponse[b] = static_cast<float>(response[b]);

    // Impact.
    const auto impact = [&](double value) { return liveMappingHeld(gated(impactOn, value), -1.0, 1.0); };
    d.dsp_impactLowAttack = impact(s.impactLowAttack);
    d.dsp_impactLowSustain = impact(s.impactLowSustain);
    d.dsp_impactMidAttack = impact(s.impactMidAttack);
    d.dsp_impactMidSustain = impact(s.impactMidSustain);
    d.dsp_impactHighAttack = impact(s.impactHighAttack);
    d.dsp_impactHighSustain = impact(s.impactHighSustain);

    // Bass control.
    d.dsp_bassControl = liveMappingHeld(gated(levelerOn, s.bassControlAmount), 0.0, 1.0);
    d.dsp_bassControlFreq = liveMappingHeld(s.bassControlFreq, 30.0, 500.0);
    d.dsp_bassControlMaxReductionDB = liveMappingHeld(s.bassControlMaxReductionDB, 0.0, 8.0);
    const BassControlTiming bass = bassControlTiming(s.bassControlResponse);
    d.dsp_bassControlAttackSeconds = bass.attackSeconds;
    d.dsp_bassControlAverageSeconds = bass.averageSeconds;
    d.dsp_bassControlReleaseSeconds = bass.releaseSeconds;
    d.dsp_bassControlListen = levelerOn && listening.bassControlDeltaListen ? 1.0f : 0.0f;

    // Fades and trims.
    d.dsp_fadeIn = static_cast<float>(std::max(s.fadeIn, 0.0));
    d.dsp_fadeOut = static_cast<float>(std::max(s.fadeOut, 0.0));
    d.dsp_fadeInShape = liveMappingHeld(s.fadeInShape, -1.0, 1.0);
    d.dsp_fadeOutShape = liveMappingHeld(s.fadeOutShape, -1.0, 1.0);
    d.dsp_trimStart = static_cast<float>(std::max(s.trimStart, 0.0));
    d.dsp_trimEnd = static_cast<float>(std::max(s.trimEnd, 0.0));

    // Ceiling, push, limiter.
    // The export holds its limiter below the ceiling by what its true-peak reading stands above
    // the limiter's own detector; the loudness estimate finds the same lowering for the live one.
    const double ceilingLowering = s.loudnessEnabled && std::isfinite(context.limiterCeilingLoweringDB)
                                       ? std::clamp(context.limiterCeilingLoweringDB, -6.0, 0.0)
                                       : 0.0;
    d.dsp_ceiling = live::limiterCeilingLinear(static_cast<float>(s.target.ceilingDBTP + ceilingLowering));
    d.dsp_limiterPush = live::limiterPushLinear(static_cast<float>(s.limiterPushDB), s.loudnessEnabled);
    d.dsp_limiterArchitectureAdaptive = s.limiterArchitecture == model::LimiterArchitecture::adaptive;
    d.dsp_truePeakSafetyLock = s.loudnessEnabled && s.truePeakSafetyLock;
    d.dsp_loudnessEnabled = s.loudnessEnabled;
    d.dsp_limRelC = live::limiterReleaseCoefficient(model::word(s.limiterReleaseStyle), sr);

    // Saturator: band edges, delta listening, split filters and the three band shapers.
    d.dsp_driveBandLo = colour.driveBandLo;
    d.dsp_driveBandHi = colour.driveBandHi;
    d.dsp_colorDeltaListen = colour.colorDeltaListen;
    d.dsp_satMultiband = s.colorEnabled && s.saturatorMultiband && !s.saturatorBands.empty();
    d.dsp_satLinearPhase = s.saturatorLinearPhase;
    d.dsp_satOversample = live::satOversampleSetting(s.saturatorOversample);
    d.dsp_satAutoGain = s.saturatorAutoGain;
    const live::SaturatorCrossovers crossovers = live::saturatorCrossovers(s.saturatorXover1, s.saturatorXover2);
    const live::SaturatorMath::SplitCoefficients split = live::saturatorSplit(crossovers, srF);
    const auto biquad = [](const live::SaturatorMath::ButterworthCoefficients& c) {
        return live::MasteringDSPMath::BiquadCoefficients{c.b0, c.b1, c.b2, c.a1, c.a2};
    };
    d.dsp_satLP1 = biquad(split.lp1);
    d.dsp_satHP1 = biquad(split.hp1);
    d.dsp_satLP2 = biquad(split.lp2);
    d.dsp_satHP2 = biquad(split.hp2);
    std::vector<live::SaturatorBandSetting> satBands;
    for (const model::SaturatorBandSettings& band : s.saturatorBands) {
        satBands.push_back({static_cast<float>(band.drive), static_cast<float>(band.mix), band.character,
                            static_cast<float>(band.trimDB), band.drive2x, band.bypass});
    }
    const auto satFields = live::saturatorBandFields(satBands, listening.saturatorSoloBand, sr);
    for (size_t b = 0; b < 3; ++b) {
        const live::SaturatorMath::BandShaper& shaper = satFields[b].shaper;
        d.dsp_satShapers[b] = {shaper.drive, shaper.bias,   shaper.biasShaped,
                               shaper.blend, shaper.trimGain, shaper.active, static_cast<int32_t>(shaper.curve)};
        d.dsp_satShelf[b] = satFields[b].shelf;
    }

    // One-pole coefficients of the cleanup and colour stages.
    const CleanupCoefficients cleanup = cleanupCoefficients(d.dsp_subRumble, sr);
    d.dsp_mudLowAlpha = cleanup.mudLow;
    d.dsp_mudHighAlpha = cleanup.mudHigh;
    d.dsp_deEssAlpha = cleanup.deEss;
    d.dsp_dcAlpha = cleanup.dc;
    d.dsp_rumbleAlpha = cleanup.rumble;
    d.dsp_harshLowAlpha = cleanup.harshLow;
    d.dsp_harshHighAlpha = cleanup.harshHigh;
    d.dsp_driveLowAlpha = liveMappingAlpha(1.0, d.dsp_driveBandLo, srF);
    d.dsp_driveHighAlpha = liveMappingAlpha(1.0, d.dsp_driveBandHi, srF);
    d.dsp_driveEnergyCoeff = static_cast<float>(std::exp(-1.0 / (0.75 * srF)));
    d.dsp_driveCompAlpha = static_cast<float>(1.0 - std::exp(-1.0 / (0.2 * srF)));

    // Compressors: the reference level, then stage 2 and stage 1.
    d.dsp_compReferenceDB = live::compressorReferenceDB(context.sourceRMSDB, static_cast<float>(s.inputGainDB));
    const float amount1 = liveMappingHeld(gated(compressionOn, s.compression), 0.0, 1.0);
    const float amount2 = liveMappingHeld(gated(compressionOn, s.compression2), 0.0, 1.0);
    d.dsp_comp2Amount = amount2;
    const live::CompressorConstants stage2 =
        live::compressorStageConstants(amount2, s.compressionMode2, d.dsp_compReferenceDB, sr);
    d.dsp_comp2Thresh = stage2.thresh;
    d.dsp_comp2Ratio = stage2.ratio;
    d.dsp_comp2RMS = stage2.rms;
    d.dsp_comp2KneeDB = stage2.knee;
    d.dsp_comp2AtkLow = stage2.atk[0];
    d.dsp_comp2AtkMid = stage2.atk[1];
    d.dsp_comp2AtkHigh = stage2.atk[2];
    d.dsp_comp2RelLow = stage2.rel[0];
    d.dsp_comp2RelMid = stage2.rel[1];
    d.dsp_comp2RelHigh = stage2.rel[2];
    const live::CompressorConstants stage1 =
        live::compressorStageConstants(amount1, s.compressionMode, d.dsp_compReferenceDB, sr);
    d.dsp_thresh = stage1.thresh;
    d.dsp_ratio = stage1.ratio;
    d.dsp_compRMS = stage1.rms;
    d.dsp_compKneeDB = stage1.knee;
    d.dsp_atkLow = stage1.atk[0];
    d.dsp_atkMid = stage1.atk[1];
    d.dsp_atkHigh = stage1.atk[2];
    d.dsp_relLow = stage1.rel[0];
    d.dsp_relMid = stage1.rel[1];
    d.dsp_relHigh = stage1.rel[2];

    d.dsp_enabled = true;
}

}  // namespace velmar::settings
