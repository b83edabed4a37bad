#include "live/stages/color_saturation_stage.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::live {
namespace color_saturation_stage_test {

constexpr double PI = std::numbers::pi;

ColorSaturationParameters colourParameters(double rate, int32_t revision, float driveSetting) {
    ColorSaturationParameters p;
    p.enabled = true;
    p.processingRevision = revision;
    p.sampleRate = rate;
    const MasteringDSPMath::ColorCircuit circuit = MasteringDSPMath::colorCircuit("tube");
    p.drive = SaturatorMath::shapedDrive(driveSetting);
    p.driveBiasMax = circuit.biasMax;
    p.driveMultiplier = circuit.multiplier;
    p.driveBlendMax = circuit.blendMax;
    p.driveCurve = static_cast<int32_t>(circuit.curve);
    p.driveBandLo = circuit.bandLo;
    p.driveBandHi = circuit.bandHi;
    p.driveEnergyCoeff = std::exp(-1.0f / (0.75f * static_cast<float>(rate)));
    p.driveCompAlpha = 1.0f - std::exp(-1.0f / (0.2f * static_cast<float>(rate)));
    p.satOversample = 2;
    const float r = static_cast<float>(rate);
    p.saturator.split = {SaturatorMath::ButterworthCoefficients::lowpass(200.0f, r),
                         SaturatorMath::ButterworthCoefficients::highpass(200.0f, r),
                         SaturatorMath::ButterworthCoefficients::lowpass(3000.0f, r),
                         SaturatorMath::ButterworthCoefficients::highpass(3000.0f, r)};
    return p;
}

float signal(int i) { return static_cast<float>(0.4 * std::sin(0.013 * i) + 0.1 * std::sin(0.41 * i)); }

TEST(ColorSaturationStage, NoDriveDelaysTheInputExactly) {
    struct Case { double rate; int32_t revision; int delay; };
    const Case cases[] = {{48000.0, 1, 31}, {48000.0, 3, 63 + 4352}, {44100.0, 2, 31 + 4352}, {96000.0, 2, 31 + 8448},
                          {48000.0, 0, 31}};
    for (const Case& c : cases) {
        auto stage = std::make_unique<ColorSaturationStage>();
        ColorSaturationParameters p = colourParameters(c.rate, c.revision, 0.0f);
        stage->reset(p);
        stage->beginBuffer(p);
        std::deque<float> line(static_cast<std::size_t>(c.delay), 0.0f);
        for (int i = 0; i < c.delay + 200; ++i) {
            const auto [l, r] = stage->process(signal(i), -signal(i));
            line.push_back(signal(i));
            ASSERT_EQ(l, line.front()) << c.rate << " " << c.revision << " " << i;
            ASSERT_EQ(r, -line.front());
            line.pop_front();
        }
        EXPECT_FALSE(stage->singleBandRanThisBuffer());
    }
}

TEST(ColorSaturationStage, DriveOfExactlyFiveThousandthsDoesNotRun) {
    auto stage = std::make_unique<ColorSaturationStage>();
    ColorSaturationParameters p = colourParameters(48000.0, 1, 0.0f);
    p.drive = 0.005f;
    stage->beginBuffer(p);
    for (int i = 0; i < 100; ++i) stage->process(signal(i), signal(i));
    EXPECT_FALSE(stage->singleBandRanThisBuffer());
    p.drive = 0.0051f;
    stage->beginBuffer(p);
    for (int i = 0; i < 100; ++i) stage->process(signal(i), signal(i));
    EXPECT_TRUE(stage->singleBandRanThisBuffer());
}

// With a zero blend the single band adds nothing, so its output is the aligned dry: a slow
// sine reveals the dry delay.
TEST(ColorSaturationStage, FourTimesOversamplingMovesTheDryHalfASampleFurther) {
    struct Case { int32_t revision; double delay; };
    for (const Case c : {Case{1, 46.5}, Case{3, 94.5}}) {
        const double precisionDelay = c.revision == 3 ? 4352.0 : 0.0;  // revision 3 includes the precision delay
        auto stage = std::make_unique<ColorSaturationStage>();
        ColorSaturationParameters p = colourParameters(48000.0, c.revision, 0.5f);
        p.driveBlendMax = 0.0f;
        p.satOversample = 4;
        stage->beginBuffer(p);
        const double w = 2.0 * PI * 100.0 / 48000.0;
        for (int i = 0; i < 48000; ++i) {
            const float x = static_cast<float>(0.5 * std::sin(w * i));
            const float y = stage->process(x, x).first;
            if (i >= 47000) {
                ASSERT_NEAR(y, 0.5 * std::sin(w * (i - c.delay - precisionDelay)), 2e-4) << c.revision << " " << i;
            }
        }
        EXPECT_EQ(stage->colorQualityBlend, 1.0f);
        EXPECT_DOUBLE_EQ(stage->oversamplingLatency(), c.delay);
    }
    // With the three-band saturator on, the single band stays on its 2x path.
    auto stage = std::make_unique<ColorSaturationStage>();
    ColorSaturationParameters p = colourParameters(48000.0, 1, 0.5f);
    p.satOversample = 4;
    p.satMultiband = true;
    stage->beginBuffer(p);
    for (int i = 0; i < 4800; ++i) stage->process(signal(i), signal(i));
    EXPECT_EQ(stage->colorQualityBlend, 0.0f);
}

TEST(ColorSaturationStage, SilenceGivesZeroCorrectionAtAnyDriveAndKeepsUnityGain) {
    for (int32_t revision : {1, 3}) {
        for (float drive : {0.1f, 1.0f}) {
            for (int32_t oversample : {2, 4}) {
                auto stage = std::make_unique<ColorSaturationStage>();
                ColorSaturationParameters p = colourParameters(48000.0, revision, drive);
                p.satOversample = oversample;
                stage->beginBuffer(p);
                for (int i = 0; i < 2000; ++i) {
                    const auto [l, r] = stage->process(0.0f, 0.0f);
                    ASSERT_EQ(l, 0.0f);
                    ASSERT_EQ(r, 0.0f);
                }
                EXPECT_TRUE(stage->singleBandRanThisBuffer());
                EXPECT_EQ(stage->colorDensity(), 0.0f);
                // After silence a signal starts at unity gain (the target stayed at 1).
                p.driveBlendMax = 0.0f;
                stage->beginBuffer(p);
                float last = 0.0f;
                for (int i = 0; i < 4352 + 200; ++i) last = stage->process(1.0f, 1.0f).first;
                EXPECT_NEAR(last, 1.0f, 1e-6f);
            }
        }
    }
}

// One channel's single-band correction taken one value at a time from its definition (revision
// 3): band-limit in double with the high-pass rounded to single precision, shape with ADAA in
// double, blend; at 2x or 4x through the oversamplers' single forms; then the 5 Hz DC block.
struct PlainCorrection {
    int factor;
    ColorBiquadCoefficients hpc, lpc;  // the band limits at factor x the rate
    ColorOversampler outer, inner;
    ColorBiquadState hp, lp;
    float previousU = 0.0f;
    bool hasPrevious = false;
    float dcIn = 0.0f, dcOut = 0.0f;

    static double section(double x, const MasteringDSPMath::PreciseBiquadCoefficients& c, ColorBiquadState& s) {
        const double y = c.b0 * x + s.preciseZ1;
        s.preciseZ1 = s.preciseZ2 + c.b1 * x - c.a1 * y;
        s.preciseZ2 = c.b2 * x - c.a2 * y;
        return y;
    }
    PlainCorrection(int factor_, const ColorSaturationParameters& p)
        : factor(factor_),
          hpc(EQBandType::highpass, p.driveBandLo, factor_ * p.sampleRate),
          lpc(EQBandType::lowpass, p.driveBandHi, factor_ * p.sampleRate) {}

    float shaped(float x, const ColorSaturationParameters& p) {
        const MasteringDSPMath::ColorCurve curve = static_cast<MasteringDSPMath::ColorCurve>(p.driveCurve);
        const float drive = 1.0f + p.drive * p.driveMultiplier;
        const float bias = p.drive * p.driveBiasMax;
        const float biasShaped = MasteringDSPMath::colorCurveValue(curve, bias * drive);
        const float blend = std::min(p.drive * p.driveBlendMax, 1.0f);
        const float h = static_cast<float>(section(x, hpc.precise, hp));
        const float b = static_cast<float>(section(h, lpc.precise, lp));
        const float u = (b + bias) * drive;
        float y = MasteringDSPMath::colorCurveValue(curve, u);
        if (hasPrevious && std::fabs(u - previousU) > 1e-4f) {
            const double du = u, dp = previousU;
            const float q = static_cast<float>((MasteringDSPMath::colorCurveAntiderivative(curve, du) -
                                                MasteringDSPMath::colorCurveAntiderivative(curve, dp)) /
                                               (du - dp));
            if (std::isfinite(q)) y = q;
        }
        previousU = u;
        hasPrevious = true;
        return blend * ((y - biasShaped) / drive - b);
    }
    float step(float x, const ColorSaturationParameters& p) {
        const auto [a0, a1] = outer.upsample(x, 3);
        float c;
        if (factor == 2) {
            const float k0 = shaped(a0, p);
            c = outer.downsample(k0, shaped(a1, p), 3);
        } else {
            float d[2];
            const float a[2] = {a0, a1};
            for (int i = 0; i < 2; ++i) {
                const auto [b0, b1] = inner.upsample(a[i], 3);
                const float k0 = shaped(b0, p);
                d[i] = inner.downsample(k0, shaped(b1, p), 3);
            }
            c = outer.downsample(d[0], d[1], 3);
        }
        const float k = std::exp(-2.0f * std::numbers::pi_v<float> * 5.0f / static_cast<float>(p.sampleRate));
        const float y = c - dcIn + k * dcOut;
        dcIn = c;
        dcOut = y;
        return y;
    }
};

// The stage runs both channels side by side; each channel's correction (the analyzer's added
// signal while the three-band saturator rests) must keep the bits of its plain definition: at 2x,
// at 4x, and while a switch from 2x to 4x glides with both paths running.
TEST(ColorSaturationStage, BothChannelsKeepTheBitsOfThePlainCorrection) {
    for (const int start : {2, 4}) {
        SCOPED_TRACE(start);
        auto stage = std::make_unique<ColorSaturationStage>();
        ColorSaturationParameters p = colourParameters(48000.0, 3, 0.7f);
        p.satOversample = start;
        stage->reset(p);
        stage->beginBuffer(p);
        const int delay = stage->precisionDelay();
        PlainCorrection two[2] = {{2, p}, {2, p}}, four[2] = {{4, p}, {4, p}};
        // The stage works on its input delayed by the precision delay.
        const auto fed = [](int i, int c) { return c == 0 ? signal(i) : -0.8f * signal(i + 3); };
        const auto input = [&](int i, int c) { return i < delay ? 0.0f : fed(i - delay, c); };
        const int switchAt = delay + 600;
        // The glide is within its snap of 4x about 7.8 time constants (9,400 samples) on.
        const int end = start == 2 ? switchAt + 10000 : delay + 1500;
        for (int i = 0; i < end; ++i) {
            if (start == 2 && i == switchAt) {
                p.satOversample = 4;
                stage->beginBuffer(p);
            }
            stage->process(fed(i, 0), fed(i, 1));
            const float q = stage->colorQualityBlend;
            for (int c = 0; c < 2; ++c) {
                const bool twoRuns = start == 2 && (i < switchAt || q < 0.9995f);
                const bool fourRuns = start == 4 || i >= switchAt;
                const float c2 = twoRuns ? two[c].step(input(i, c), p) : 0.0f;
                const float c4 = fourRuns ? four[c].step(input(i, c), p) : 0.0f;
                ASSERT_EQ(stage->analyzerAdded[c], c2 + q * (c4 - c2)) << i << " channel " << c;
            }
        }
        EXPECT_EQ(stage->colorQualityBlend, 1.0f);
    }
}

TEST(ColorSaturationStage, BandEdgesRedesignOnlyBeyondHalfAHertz) {
    auto stage = std::make_unique<ColorSaturationStage>();
    ColorSaturationParameters p = colourParameters(48000.0, 1, 0.5f);
    stage->beginBuffer(p);
    EXPECT_EQ(stage->bandDesigns, 1);
    p.driveBandLo += 0.4f;
    p.driveBandHi -= 0.4f;
    stage->beginBuffer(p);
    EXPECT_EQ(stage->bandDesigns, 1);
    p.driveBandLo += 0.2f;  // 0.6 Hz from the design
    stage->beginBuffer(p);
    EXPECT_EQ(stage->bandDesigns, 2);
    p.sampleRate = 44100.0;
    stage->beginBuffer(p);
    EXPECT_EQ(stage->bandDesigns, 3);
}

TEST(ColorSaturationStage, DeltaListenOutputsOnlyWhatColourAdds) {
    auto plain = std::make_unique<ColorSaturationStage>();
    auto delta = std::make_unique<ColorSaturationStage>();
    ColorSaturationParameters p = colourParameters(48000.0, 1, 0.8f);
    plain->beginBuffer(p);
    p.colorDeltaListen = true;
    delta->beginBuffer(p);
    double addedEnergy = 0.0;
    for (int i = 0; i < 4800; ++i) {
        const float x = 0.9f * signal(i);
        plain->process(x, x);
        const float d = delta->process(x, x).first;
        // With an identity shelf the difference is the correction itself, at unity gain.
        ASSERT_NEAR(d, delta->analyzerAdded[0], 1e-6f) << i;
        ASSERT_NEAR(plain->analyzerAdded[0], delta->analyzerAdded[0], 1e-7f);
        addedEnergy += double(d) * d;
    }
    EXPECT_GT(addedEnergy, 1e-3);
    EXPECT_GT(delta->colorDensity(), 0.0f);
}

TEST(ColorSaturationStage, PrecisionSplitWaitsThenFadesInAndOut) {
    auto stage = std::make_unique<ColorSaturationStage>();
    ASSERT_NE(stage->precisionSaturation(), nullptr);
    ColorSaturationParameters p = colourParameters(48000.0, 2, 0.0f);
    p.satMultiband = true;
    p.saturator.linearPhase = true;
    stage->beginBuffer(p);
    const int wait = 8192 + 257;
    EXPECT_EQ(stage->precisionSatWarmup, wait);
    for (int i = 0; i < wait - 1; ++i) stage->process(0.1f, 0.1f);
    EXPECT_EQ(stage->precisionSatWarmup, 1);
    EXPECT_EQ(stage->precisionSatBlend, 0.0f);
    // The sample that ends the wait takes the first of 4080 steps of 1/4080 (85 ms).
    const int fade = static_cast<int>(std::ceil(0.085 * 48000.0));
    for (int i = 0; i < fade - 2; ++i) stage->process(0.1f, 0.1f);
    EXPECT_LT(stage->precisionSatBlend, 1.0f);
    EXPECT_GT(stage->precisionSatBlend, 0.99f);
    stage->process(0.1f, 0.1f);
    EXPECT_NEAR(stage->precisionSatBlend, 1.0f, 1e-4f);
    // Withdrawing fades back over the same time.
    p.saturator.linearPhase = false;
    stage->beginBuffer(p);
    EXPECT_FALSE(stage->precisionSatWasRequested);
    for (int i = 0; i < fade + 10; ++i) stage->process(0.1f, 0.1f);
    EXPECT_LE(stage->precisionSatBlend, 1e-5f);
    // A new request waits again from a reset convolver.
    p.saturator.linearPhase = true;
    stage->beginBuffer(p);
    EXPECT_EQ(stage->precisionSatWarmup, wait);
}

TEST(ColorSaturationStage, ThreeBandSaturatorFadesInOverAboutThirtyFiveMilliseconds) {
    auto stage = std::make_unique<ColorSaturationStage>();
    ColorSaturationParameters p = colourParameters(48000.0, 1, 0.0f);
    p.satMultiband = true;
    stage->beginBuffer(p);
    for (int i = 0; i < 1680; ++i) stage->process(0.1f, 0.1f);  // one time constant
    EXPECT_NEAR(stage->satModeBlend, 1.0 - std::exp(-1.0), 1e-3);
    EXPECT_TRUE(stage->multiband().wasActive);
}

TEST(ColorSaturationStage, ResetClearsBlendsAndPicksTheQualityPath) {
    auto stage = std::make_unique<ColorSaturationStage>();
    ColorSaturationParameters p = colourParameters(48000.0, 2, 0.5f);
    p.satMultiband = true;
    p.saturator.linearPhase = true;
    stage->beginBuffer(p);
    for (int i = 0; i < 500; ++i) stage->process(signal(i), signal(i));
    stage->reset(p);
    EXPECT_EQ(stage->satModeBlend, 0.0f);
    EXPECT_EQ(stage->precisionSatBlend, 0.0f);
    EXPECT_EQ(stage->precisionSatWarmup, 0);
    EXPECT_FALSE(stage->precisionSatWasRequested);
    EXPECT_EQ(stage->colorQualityBlend, 0.0f);
    p.satMultiband = false;
    p.satOversample = 4;
    stage->reset(p);
    EXPECT_EQ(stage->colorQualityBlend, 1.0f);
    p.drive = 0.005f;
    stage->reset(p);
    EXPECT_EQ(stage->colorQualityBlend, 0.0f);
}

}  // namespace
}  // namespace velmar::live
