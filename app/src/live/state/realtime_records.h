#pragma once
// The fixed records that cross between the main thread and the audio render thread. Their
// sizes and field offsets are an interface (other code reads them by layout), so every one is
// pinned at compile time below. Plain C layout: no constructors, no virtuals, no hidden padding
// beyond the explicit reserve fields.
#include <cstddef>
#include <cstdint>

extern "C" {

// Five single-precision biquad coefficients, a0 normalised to 1.
typedef struct VelmarAirCoefficients {
    float b0, b1, b2, a1, a2;
} VelmarAirCoefficients;

// The same five coefficients for the other coefficient sets of the parameter block.
typedef VelmarAirCoefficients VelmarBiquadCoefficients;

// Every live setting, copied whole by the render thread at the top of each buffer.
// Flags are 32-bit integers holding 0 or 1 unless stated.
typedef struct DSPParameterBlock {
    float gain;                     // output gain, linear
    float inputGain;                // linear
    float auditionGain;             // audition gain target, mastered side
    float originalAuditionGain;     // audition gain target, original side
    float monitorFade;              // 0..1
    float gainRampSeconds;          // used only by the monitored player
    float width;
    float widthLow, widthLowMid, widthHighMid, widthHigh;
    float widthGain;                // width make-up gain
    float bassHz;                   // mono-bass frequency
    float bassControl;
    float bassControlFreq;
    float bassControlMaxReductionDB;
    float bassControlAttackSeconds, bassControlAverageSeconds, bassControlReleaseSeconds;
    float bassControlListen;
    float drive;
    float driveBiasMax;
    float driveMultiplier;
    float driveBlendMax;
    int32_t driveCurve;             // 0 soft, 1 firm, 2 hard, 3 iron, 4 warm
    float driveHighFrequencyGain;
    float clarityAmount, clarityTilt, clarityMaxBoostDB, clarityMaxCutDB, clarityLowHz, clarityHighHz;
    int32_t processingRevision;     // 1..3
    int32_t clarityActive;
    int32_t clarityListen;
    int32_t dynEqDirection[6];      // +1 boost, -1 cut
    int32_t dynEqRouting[6];        // 0 stereo, 1 mid, 2 side
    int32_t temporalEnabled;
    float temporalSensitivity;
    float temporalTransient[4];     // bass dB, treble dB, colour, width
    float temporalSustain[4];
    float stereoRecover;
    float stereoStereoize;
    float matchCurve[64];           // dB, 20 Hz (point 0) to 20 kHz (point 63)
    float soothe;
    float sootheThreshold;
    float sootheMaxReduction;
    float sootheAttackSeconds, sootheReleaseSeconds;
    float sootheLowHz, sootheHighHz;
    float sootheSelectivity;
    float sootheMidOnly;            // 0 linked, 1 mid, 2 side
    float sootheListen;
    float sootheSoloBand;
    float notchCount;               // 0..4
    float notchB0[4], notchB1[4], notchB2[4], notchA1[4], notchA2[4];
    float notchField[4];            // 0 both, 1 mid, 2 side
    float listenNotchActive;        // 1.0 or 0.0
    float listenNotch[5];           // b0, b1, b2, a1, a2
    float listenNotchField;
    float sootheB0[24], sootheB1[24], sootheB2[24], sootheA1[24], sootheA2[24];
    float air;
    float airSelectivity;
    float airMaxReductionDB;
    int32_t airListen;
    VelmarAirCoefficients airBank[12];
    float deMud, deEss, subRumble, clickPop, harshness;
    float dynEqAmount[6];           // low, low-mid, mid, presence, high-mid, high
    float dynEqSensitivity[6];
    float dynEqRangeDB[6];
    float dynEqResponse[6];
    float dynEqQ[6];
    int32_t dynEqType[6];           // 0 bell, 1 low shelf, 2 high shelf
    int32_t dynEqMode[6];           // 0 dynamic, 1 fixed, 2 balance
    float dynEqFreq[6];
    float impactLowAttack, impactLowSustain;
    float impactMidAttack, impactMidSustain;
    float impactHighAttack, impactHighSustain;
    float fadeIn, fadeOut;
    float fadeInShape, fadeOutShape;
    float trimStart, trimEnd;
    float regionStart, regionEnd;
    uint8_t auditionRegion;         // 1 when the region is the audition passage
    uint8_t auditionRegionReserved[3];
    float ceiling;                  // limiter ceiling, linear
    float limiterPush;
    float sourcePeakDB;
    float thresh, ratio, compKneeDB;
    float compReferenceDB;
    float atkLow, relLow, atkMid, relMid, atkHigh, relHigh;
    float comp2Thresh, comp2Ratio, comp2KneeDB;
    float comp2AtkLow, comp2RelLow, comp2AtkMid, comp2RelMid, comp2AtkHigh, comp2RelHigh;
    float comp2Amount;
    float limRelC;
    int32_t adaptiveLimiter;
    float driveHighAlpha;
    float driveLowAlpha;
    VelmarBiquadCoefficients driveShelf;
    float driveBandLo, driveBandHi;
    float driveEnergyCoeff;
    float driveCompAlpha;
    float mudLowAlpha, mudHighAlpha;
    float deEssAlpha;
    float dcAlpha;
    float rumbleAlpha;
    float harshLowAlpha, harshHighAlpha;
    int32_t processingOn;           // dsp_enabled and the mastered side heard
    int32_t monoCheck;
    int32_t monitorMode;            // 0 stereo, 1 mono, 2 mid, 3 side
    int32_t dcRemove;
    int32_t truePeakSafetyLock;
    int32_t loudnessEnabled;
    int32_t compRMS;
    int32_t dynEqAuditionMode;
    int32_t comp2RMS;
    int32_t channelMute;            // 0 none, 1 left, 2 right
    int32_t colorDeltaListen;
    int32_t satMultiband;
    int32_t satLinearPhase;
    int32_t satOversample;
    int32_t satAutoGain;
    VelmarBiquadCoefficients satLP1, satHP1, satLP2, satHP2;
    float satDrive[3], satBias[3], satBiasShaped[3], satBlend[3], satTrimGain[3];
    int32_t satCurve[3];            // raw ColorCurve value per band
    int32_t satActive[3];
    float satShelfB0[3], satShelfB1[3], satShelfB2[3], satShelfA1[3], satShelfA2[3];
    float analogDepth;
    float analogWeight;
    float analogDimension;
    float analogMotion;
    int32_t analogEra;              // 0 modern, 1 console, 2 tape, 3 vintage
    int32_t analogDrive2x;
    float postLimiterGain;          // linear, after the limiter, while loudness is on: the lowering of a master above its target
} DSPParameterBlock;

// One band of the live EQ: a normalised biquad (y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2).
typedef struct VelmarEQBand {
    double b0, b1, b2, a1, a2;
    int32_t routing;        // 0 left and right each, 1 mid only, 2 side only
    int32_t postPlacement;  // 1 post-dynamics position, 0 input position
} VelmarEQBand;

typedef struct LiveEQBlock {
    int32_t count;          // min(band list length, 8)
    int32_t reserved;
    VelmarEQBand bands[8];
} LiveEQBlock;

// A double-precision biquad of the stem strip followed by eight reserved bytes.
typedef struct VelmarStemBiquad {
    double b0, b1, b2, a1, a2;
    uint8_t reserved[8];
} VelmarStemBiquad;

// The controls of one stem; an all-zero strip leaves its stem unprocessed.
typedef struct VelmarStemStrip {
    int32_t eqBandCount;    // 0..7
    int32_t reserved0;
    VelmarStemBiquad eqBands[7];
    float compressorAmount;
    float compressorMix;
    float compressorThreshold;
    float compressorRatio;
    float compressorKnee;
    float compressorAttack[3];
    float compressorRelease[3];
    int32_t compressorRMS;
    float resonanceAmount;
    float resonanceThreshold;
    float resonanceMaximumReduction;
    float resonanceAttack;
    float resonanceRelease;
    float resonanceLowHz;
    float resonanceHighHz;
    int32_t resonanceListen;
    float saturationDrive, saturationBias, saturationBiasShaped, saturationBlend;
    float saturationTrim;
    float saturationActive;
    int32_t saturationCurve;
    VelmarBiquadCoefficients saturationShelf;
    VelmarBiquadCoefficients saturationHP;
    VelmarBiquadCoefficients saturationLP;
    float saturationAutoGain;
    int32_t reserved1;
    VelmarStemBiquad resonanceBands[9];
} VelmarStemStrip;

typedef struct VelmarStemEQSnapshot {
    int32_t stemCount;      // min(stem count, 12)
    int32_t reserved;
    VelmarStemStrip strips[12];
} VelmarStemEQSnapshot;

// The linear-phase EQ kernels, read in place by the render thread.
enum { VELMAR_LINEAR_EQ_MAX_TAPS = 8193 };

typedef struct LinearEQBlock {
    int32_t enabled;        // 1 designed kernels, 0 identity kernels
    int32_t tapCount;       // at most 8193
    int32_t latency;        // tapCount / 2
    int32_t midIdentity;
    int32_t sideIdentity;
    int32_t mixed;
    int64_t revision;
    float midTaps[VELMAR_LINEAR_EQ_MAX_TAPS];
    float sideTaps[VELMAR_LINEAR_EQ_MAX_TAPS];
} LinearEQBlock;

// What one meter drain returns: buffer meters 1 to 17, the frame count, buffer meter 18.
typedef struct MeterTotals {
    float compressionGR;    // dB, maximum
    float bassGR;           // dB, maximum
    float sootheGR;         // dB, maximum
    float dynEqGain[6];     // dB, largest magnitude with its sign (positive cuts)
    float outputPeak;       // linear, maximum
    float truePeak;         // linear, maximum
    float sumSquares;       // sum of left^2 + right^2
    float sumLeft2;
    float sumRight2;
    float sumLeftRight;
    float sumMid2;
    float sumSide2;
    uint64_t frameCount;
    float loudnessSum;      // sum of left^2 + right^2 of the K-weighted output
} MeterTotals;

}  // extern "C"

static_assert(sizeof(VelmarAirCoefficients) == 20);
static_assert(sizeof(DSPParameterBlock) == 2156);
static_assert(offsetof(DSPParameterBlock, postLimiterGain) == 2152);
static_assert(offsetof(DSPParameterBlock, gain) == 0);
static_assert(offsetof(DSPParameterBlock, inputGain) == 4);
static_assert(offsetof(DSPParameterBlock, auditionGain) == 8);
static_assert(offsetof(DSPParameterBlock, originalAuditionGain) == 12);
static_assert(offsetof(DSPParameterBlock, monitorFade) == 16);
static_assert(offsetof(DSPParameterBlock, gainRampSeconds) == 20);
static_assert(offsetof(DSPParameterBlock, width) == 24);
static_assert(offsetof(DSPParameterBlock, widthLow) == 28);
static_assert(offsetof(DSPParameterBlock, widthHigh) == 40);
static_assert(offsetof(DSPParameterBlock, widthGain) == 44);
static_assert(offsetof(DSPParameterBlock, bassHz) == 48);
static_assert(offsetof(DSPParameterBlock, bassControl) == 52);
static_assert(offsetof(DSPParameterBlock, bassControlAttackSeconds) == 64);
static_assert(offsetof(DSPParameterBlock, bassControlListen) == 76);
static_assert(offsetof(DSPParameterBlock, drive) == 80);
static_assert(offsetof(DSPParameterBlock, driveCurve) == 96);
static_assert(offsetof(DSPParameterBlock, driveHighFrequencyGain) == 100);
static_assert(offsetof(DSPParameterBlock, clarityAmount) == 104);
static_assert(offsetof(DSPParameterBlock, clarityHighHz) == 124);
static_assert(offsetof(DSPParameterBlock, processingRevision) == 128);
static_assert(offsetof(DSPParameterBlock, clarityActive) == 132);
static_assert(offsetof(DSPParameterBlock, clarityListen) == 136);
static_assert(offsetof(DSPParameterBlock, dynEqDirection) == 140);
static_assert(offsetof(DSPParameterBlock, dynEqRouting) == 164);
static_assert(offsetof(DSPParameterBlock, temporalEnabled) == 188);
static_assert(offsetof(DSPParameterBlock, temporalSensitivity) == 192);
static_assert(offsetof(DSPParameterBlock, temporalTransient) == 196);
static_assert(offsetof(DSPParameterBlock, temporalSustain) == 212);
static_assert(offsetof(DSPParameterBlock, stereoRecover) == 228);
static_assert(offsetof(DSPParameterBlock, stereoStereoize) == 232);
static_assert(offsetof(DSPParameterBlock, matchCurve) == 236);
static_assert(offsetof(DSPParameterBlock, soothe) == 492);
static_assert(offsetof(DSPParameterBlock, sootheThreshold) == 496);
static_assert(offsetof(DSPParameterBlock, sootheMaxReduction) == 500);
static_assert(offsetof(DSPParameterBlock, sootheAttackSeconds) == 504);
static_assert(offsetof(DSPParameterBlock, sootheLowHz) == 512);
static_assert(offsetof(DSPParameterBlock, sootheSelectivity) == 520);
static_assert(offsetof(DSPParameterBlock, sootheMidOnly) == 524);
static_assert(offsetof(DSPParameterBlock, sootheListen) == 528);
static_assert(offsetof(DSPParameterBlock, sootheSoloBand) == 532);
static_assert(offsetof(DSPParameterBlock, notchCount) == 536);
static_assert(offsetof(DSPParameterBlock, notchB0) == 540);
static_assert(offsetof(DSPParameterBlock, notchB1) == 556);
static_assert(offsetof(DSPParameterBlock, notchB2) == 572);
static_assert(offsetof(DSPParameterBlock, notchA1) == 588);
static_assert(offsetof(DSPParameterBlock, notchA2) == 604);
static_assert(offsetof(DSPParameterBlock, notchField) == 620);
static_assert(offsetof(DSPParameterBlock, listenNotchActive) == 636);
static_assert(offsetof(DSPParameterBlock, listenNotch) == 640);
static_assert(offsetof(DSPParameterBlock, listenNotchField) == 660);
static_assert(offsetof(DSPParameterBlock, sootheB0) == 664);
static_assert(offsetof(DSPParameterBlock, sootheB1) == 760);
static_assert(offsetof(DSPParameterBlock, sootheB2) == 856);
static_assert(offsetof(DSPParameterBlock, sootheA1) == 952);
static_assert(offsetof(DSPParameterBlock, sootheA2) == 1048);
static_assert(offsetof(DSPParameterBlock, air) == 1144);
static_assert(offsetof(DSPParameterBlock, airSelectivity) == 1148);
static_assert(offsetof(DSPParameterBlock, airMaxReductionDB) == 1152);
static_assert(offsetof(DSPParameterBlock, airListen) == 1156);
static_assert(offsetof(DSPParameterBlock, airBank) == 1160);
static_assert(offsetof(DSPParameterBlock, deMud) == 1400);
static_assert(offsetof(DSPParameterBlock, deEss) == 1404);
static_assert(offsetof(DSPParameterBlock, subRumble) == 1408);
static_assert(offsetof(DSPParameterBlock, clickPop) == 1412);
static_assert(offsetof(DSPParameterBlock, harshness) == 1416);
static_assert(offsetof(DSPParameterBlock, dynEqAmount) == 1420);
static_assert(offsetof(DSPParameterBlock, dynEqSensitivity) == 1444);
static_assert(offsetof(DSPParameterBlock, dynEqRangeDB) == 1468);
static_assert(offsetof(DSPParameterBlock, dynEqResponse) == 1492);
static_assert(offsetof(DSPParameterBlock, dynEqQ) == 1516);
static_assert(offsetof(DSPParameterBlock, dynEqType) == 1540);
static_assert(offsetof(DSPParameterBlock, dynEqMode) == 1564);
static_assert(offsetof(DSPParameterBlock, dynEqFreq) == 1588);
static_assert(offsetof(DSPParameterBlock, impactLowAttack) == 1612);
static_assert(offsetof(DSPParameterBlock, impactMidAttack) == 1620);
static_assert(offsetof(DSPParameterBlock, impactHighAttack) == 1628);
static_assert(offsetof(DSPParameterBlock, impactHighSustain) == 1632);
static_assert(offsetof(DSPParameterBlock, fadeIn) == 1636);
static_assert(offsetof(DSPParameterBlock, fadeOut) == 1640);
static_assert(offsetof(DSPParameterBlock, fadeInShape) == 1644);
static_assert(offsetof(DSPParameterBlock, fadeOutShape) == 1648);
static_assert(offsetof(DSPParameterBlock, trimStart) == 1652);
static_assert(offsetof(DSPParameterBlock, trimEnd) == 1656);
static_assert(offsetof(DSPParameterBlock, regionStart) == 1660);
static_assert(offsetof(DSPParameterBlock, regionEnd) == 1664);
static_assert(offsetof(DSPParameterBlock, auditionRegion) == 1668);
static_assert(offsetof(DSPParameterBlock, ceiling) == 1672);
static_assert(offsetof(DSPParameterBlock, limiterPush) == 1676);
static_assert(offsetof(DSPParameterBlock, sourcePeakDB) == 1680);
static_assert(offsetof(DSPParameterBlock, thresh) == 1684);
static_assert(offsetof(DSPParameterBlock, ratio) == 1688);
static_assert(offsetof(DSPParameterBlock, compKneeDB) == 1692);
static_assert(offsetof(DSPParameterBlock, compReferenceDB) == 1696);
static_assert(offsetof(DSPParameterBlock, atkLow) == 1700);
static_assert(offsetof(DSPParameterBlock, relHigh) == 1720);
static_assert(offsetof(DSPParameterBlock, comp2Thresh) == 1724);
static_assert(offsetof(DSPParameterBlock, comp2Ratio) == 1728);
static_assert(offsetof(DSPParameterBlock, comp2KneeDB) == 1732);
static_assert(offsetof(DSPParameterBlock, comp2AtkLow) == 1736);
static_assert(offsetof(DSPParameterBlock, comp2RelHigh) == 1756);
static_assert(offsetof(DSPParameterBlock, comp2Amount) == 1760);
static_assert(offsetof(DSPParameterBlock, limRelC) == 1764);
static_assert(offsetof(DSPParameterBlock, adaptiveLimiter) == 1768);
static_assert(offsetof(DSPParameterBlock, driveHighAlpha) == 1772);
static_assert(offsetof(DSPParameterBlock, driveLowAlpha) == 1776);
static_assert(offsetof(DSPParameterBlock, driveShelf) == 1780);
static_assert(offsetof(DSPParameterBlock, driveBandLo) == 1800);
static_assert(offsetof(DSPParameterBlock, driveBandHi) == 1804);
static_assert(offsetof(DSPParameterBlock, driveEnergyCoeff) == 1808);
static_assert(offsetof(DSPParameterBlock, driveCompAlpha) == 1812);
static_assert(offsetof(DSPParameterBlock, mudLowAlpha) == 1816);
static_assert(offsetof(DSPParameterBlock, mudHighAlpha) == 1820);
static_assert(offsetof(DSPParameterBlock, deEssAlpha) == 1824);
static_assert(offsetof(DSPParameterBlock, dcAlpha) == 1828);
static_assert(offsetof(DSPParameterBlock, rumbleAlpha) == 1832);
static_assert(offsetof(DSPParameterBlock, harshLowAlpha) == 1836);
static_assert(offsetof(DSPParameterBlock, harshHighAlpha) == 1840);
static_assert(offsetof(DSPParameterBlock, processingOn) == 1844);
static_assert(offsetof(DSPParameterBlock, monoCheck) == 1848);
static_assert(offsetof(DSPParameterBlock, monitorMode) == 1852);
static_assert(offsetof(DSPParameterBlock, dcRemove) == 1856);
static_assert(offsetof(DSPParameterBlock, truePeakSafetyLock) == 1860);
static_assert(offsetof(DSPParameterBlock, loudnessEnabled) == 1864);
static_assert(offsetof(DSPParameterBlock, compRMS) == 1868);
static_assert(offsetof(DSPParameterBlock, dynEqAuditionMode) == 1872);
static_assert(offsetof(DSPParameterBlock, comp2RMS) == 1876);
static_assert(offsetof(DSPParameterBlock, channelMute) == 1880);
static_assert(offsetof(DSPParameterBlock, colorDeltaListen) == 1884);
static_assert(offsetof(DSPParameterBlock, satMultiband) == 1888);
static_assert(offsetof(DSPParameterBlock, satLinearPhase) == 1892);
static_assert(offsetof(DSPParameterBlock, satOversample) == 1896);
static_assert(offsetof(DSPParameterBlock, satAutoGain) == 1900);
static_assert(offsetof(DSPParameterBlock, satLP1) == 1904);
static_assert(offsetof(DSPParameterBlock, satHP1) == 1924);
static_assert(offsetof(DSPParameterBlock, satLP2) == 1944);
static_assert(offsetof(DSPParameterBlock, satHP2) == 1964);
static_assert(offsetof(DSPParameterBlock, satDrive) == 1984);
static_assert(offsetof(DSPParameterBlock, satBias) == 1996);
static_assert(offsetof(DSPParameterBlock, satBiasShaped) == 2008);
static_assert(offsetof(DSPParameterBlock, satBlend) == 2020);
static_assert(offsetof(DSPParameterBlock, satTrimGain) == 2032);
static_assert(offsetof(DSPParameterBlock, satCurve) == 2044);
static_assert(offsetof(DSPParameterBlock, satActive) == 2056);
static_assert(offsetof(DSPParameterBlock, satShelfB0) == 2068);
static_assert(offsetof(DSPParameterBlock, satShelfB1) == 2080);
static_assert(offsetof(DSPParameterBlock, satShelfB2) == 2092);
static_assert(offsetof(DSPParameterBlock, satShelfA1) == 2104);
static_assert(offsetof(DSPParameterBlock, satShelfA2) == 2116);
static_assert(offsetof(DSPParameterBlock, analogDepth) == 2128);
static_assert(offsetof(DSPParameterBlock, analogWeight) == 2132);
static_assert(offsetof(DSPParameterBlock, analogDimension) == 2136);
static_assert(offsetof(DSPParameterBlock, analogMotion) == 2140);
static_assert(offsetof(DSPParameterBlock, analogEra) == 2144);
static_assert(offsetof(DSPParameterBlock, analogDrive2x) == 2148);

static_assert(sizeof(VelmarEQBand) == 48);
static_assert(offsetof(VelmarEQBand, a2) == 32);
static_assert(offsetof(VelmarEQBand, routing) == 40);
static_assert(offsetof(VelmarEQBand, postPlacement) == 44);
static_assert(sizeof(LiveEQBlock) == 392);
static_assert(offsetof(LiveEQBlock, bands) == 8);

static_assert(sizeof(VelmarStemBiquad) == 48);
static_assert(sizeof(VelmarStemStrip) == 952);
static_assert(offsetof(VelmarStemStrip, eqBands) == 8);
static_assert(offsetof(VelmarStemStrip, compressorAmount) == 344);
static_assert(offsetof(VelmarStemStrip, compressorMix) == 348);
static_assert(offsetof(VelmarStemStrip, compressorThreshold) == 352);
static_assert(offsetof(VelmarStemStrip, compressorRatio) == 356);
static_assert(offsetof(VelmarStemStrip, compressorKnee) == 360);
static_assert(offsetof(VelmarStemStrip, compressorAttack) == 364);
static_assert(offsetof(VelmarStemStrip, compressorRelease) == 376);
static_assert(offsetof(VelmarStemStrip, compressorRMS) == 388);
static_assert(offsetof(VelmarStemStrip, resonanceAmount) == 392);
static_assert(offsetof(VelmarStemStrip, resonanceThreshold) == 396);
static_assert(offsetof(VelmarStemStrip, resonanceMaximumReduction) == 400);
static_assert(offsetof(VelmarStemStrip, resonanceAttack) == 404);
static_assert(offsetof(VelmarStemStrip, resonanceRelease) == 408);
static_assert(offsetof(VelmarStemStrip, resonanceLowHz) == 412);
static_assert(offsetof(VelmarStemStrip, resonanceHighHz) == 416);
static_assert(offsetof(VelmarStemStrip, resonanceListen) == 420);
static_assert(offsetof(VelmarStemStrip, saturationDrive) == 424);
static_assert(offsetof(VelmarStemStrip, saturationBlend) == 436);
static_assert(offsetof(VelmarStemStrip, saturationTrim) == 440);
static_assert(offsetof(VelmarStemStrip, saturationActive) == 444);
static_assert(offsetof(VelmarStemStrip, saturationCurve) == 448);
static_assert(offsetof(VelmarStemStrip, saturationShelf) == 452);
static_assert(offsetof(VelmarStemStrip, saturationHP) == 472);
static_assert(offsetof(VelmarStemStrip, saturationLP) == 492);
static_assert(offsetof(VelmarStemStrip, saturationAutoGain) == 512);
static_assert(offsetof(VelmarStemStrip, resonanceBands) == 520);
static_assert(sizeof(VelmarStemEQSnapshot) == 11432);
static_assert(offsetof(VelmarStemEQSnapshot, strips) == 8);

static_assert(sizeof(LinearEQBlock) == 65576);
static_assert(offsetof(LinearEQBlock, tapCount) == 4);
static_assert(offsetof(LinearEQBlock, latency) == 8);
static_assert(offsetof(LinearEQBlock, midIdentity) == 12);
static_assert(offsetof(LinearEQBlock, sideIdentity) == 16);
static_assert(offsetof(LinearEQBlock, mixed) == 20);
static_assert(offsetof(LinearEQBlock, revision) == 24);
static_assert(offsetof(LinearEQBlock, midTaps) == 32);
static_assert(offsetof(LinearEQBlock, sideTaps) == 32804);

static_assert(offsetof(MeterTotals, loudnessSum) > offsetof(MeterTotals, frameCount));

namespace velmar::live {

// The block every parameter slot holds before the first publish: zeros except unity gains,
// monitor fade and widths, dynamic-EQ sensitivity 0.5, range 4 dB and response 1 on all six
// bands, limiter ceiling 0.891 and push 1. A render call before any publish therefore plays
// at unity gain with processing off.
DSPParameterBlock defaultDSPParameterBlock() noexcept;

}  // namespace velmar::live
