// The stem strip's render side: the stem compressor constants, the snapshot decoder and the
// per-stem section (alignment, resonance limits, stereo stem EQ).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "live/render_path/stem_controls.h"
#include "live/render_path/stem_path.h"

namespace velmar::live {
namespace stem_path_test {

constexpr double FS = 48000.0;

TEST(StemCompressor, ConstantsByModeAndSourceLevel) {
    struct Case {
        double amount;
        const char* mode;
        double rms;
        float threshold, ratio, knee;
        bool rmsDetection;
    };
    const Case cases[] = {
        {0.5, "glue", -18.0, -16.0f, 1.375f, 9.0f, true},
        {0.5, "glue", -70.0, -58.0f, 1.375f, 9.0f, true},
        {0.5, "glue", 3.0, 2.0f, 1.375f, 9.0f, true},
        {0.5, "glue", std::nan(""), 2.0f, 1.375f, 9.0f, true},
        {1.0, "punchy", -20.0, -28.0f, 2.05f, 3.0f, false},
        {2.0, "Glue", -20.0, -28.0f, 2.05f, 3.0f, false},  // only the exact word is glue; amount held to 1
        {-1.0, "", -20.0, -8.0f, 1.0f, 3.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.amount) + " " + std::to_string(c.rms));
        const StemCompressor::Constants k = StemCompressor::constants(c.amount, c.mode, c.rms);
        EXPECT_FLOAT_EQ(k.threshold, c.threshold);
        EXPECT_FLOAT_EQ(k.ratio, c.ratio);
        EXPECT_FLOAT_EQ(k.knee, c.knee);
        EXPECT_EQ(k.rms, c.rmsDetection);
    }
    const StemCompressor::Constants glue = StemCompressor::constants(0.0, "glue", -20.0);
    EXPECT_EQ(glue.attack, (std::array<float, 3>{34.0f, 30.0f, 24.0f}));
    EXPECT_EQ(glue.release, (std::array<float, 3>{420.0f, 380.0f, 320.0f}));
    const StemCompressor::Constants punchy = StemCompressor::constants(0.0, "punchy", -20.0);
    EXPECT_EQ(punchy.attack, (std::array<float, 3>{12.0f, 9.0f, 6.0f}));
    EXPECT_EQ(punchy.release, (std::array<float, 3>{115.0f, 105.0f, 90.0f}));
}

TEST(StemRenderControls, DecodesTheStrip) {
    VelmarStemStrip strip{};
    strip.eqBandCount = 12;
    strip.compressorAmount = 0.5f;
    strip.compressorThreshold = -16.0f;
    strip.compressorMix = -0.5f;
    strip.saturationCurve = 9;
    strip.saturationActive = 0.6f;
    const StemRenderControls c(strip);
    EXPECT_EQ(c.eqBandCount, 7);
    EXPECT_FLOAT_EQ(c.compressorDepth, 2.0f);
    EXPECT_FLOAT_EQ(c.compressorReferenceSeed, -18.0f);
    EXPECT_EQ(c.compressorMix, 0.0f);
    EXPECT_TRUE(c.saturationActive);
    EXPECT_EQ(c.saturationShaper.curve, MasteringDSPMath::ColorCurve::firm);
    EXPECT_EQ(c.saturationShaper.trimGain, 1.0f);
    EXPECT_TRUE(c.saturationShaper.active);
}

TEST(StemRenderControlCache, QuietResonanceNeitherListensNorTakesBands) {
    StemRenderControlCache cache;
    VelmarStemEQSnapshot snapshot{};
    snapshot.strips[1].resonanceAmount = 0.003f;
    snapshot.strips[1].resonanceListen = 1;
    snapshot.strips[1].resonanceBands[0].b0 = 0.25;
    snapshot.strips[2].resonanceAmount = 0.5f;
    snapshot.strips[2].resonanceListen = 1;
    snapshot.strips[2].resonanceBands[4].b0 = 0.125;
    snapshot.strips[2].eqBandCount = 1;
    snapshot.strips[2].eqBands[0].b0 = 0.5;
    snapshot.strips[2].eqBands[1].b0 = 0.75;  // beyond the count
    EXPECT_EQ(cache.load(snapshot, 3), 0b100u);
    EXPECT_EQ(cache.resonanceTarget(1, 0).b0, 1.0f);  // identity kept
    EXPECT_EQ(cache.resonanceTarget(2, 4).b0, 0.125f);
    EXPECT_EQ(cache.eqTarget(2, 0).b0, 0.5);
    EXPECT_EQ(cache.eqTarget(2, 1).b0, 1.0);
    // Strips beyond the mix's stem count are not decoded.
    snapshot.strips[5].resonanceAmount = 1.0f;
    snapshot.strips[5].resonanceListen = 1;
    EXPECT_EQ(cache.load(snapshot, 3), 0b100u);
}

std::vector<float> tone(double frequency, int frames, float amplitude = 0.5f) {
    std::vector<float> out(static_cast<size_t>(frames));
    for (int n = 0; n < frames; ++n) {
        out[static_cast<size_t>(n)] =
            amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * n / FS));
    }
    return out;
}

StemBufferInput inputFor(const VelmarStemEQSnapshot& snapshot, const std::vector<std::vector<float>>& stems,
                         const std::vector<float>& gains, float headroom) {
    StemBufferInput input;
    input.snapshot = &snapshot;
    input.stemCount = static_cast<int>(stems.size());
    input.headroom = headroom;
    input.sampleRate = FS;
    for (size_t s = 0; s < stems.size(); ++s) {
        input.stems[s] = {stems[s].data(), stems[s].data(), static_cast<int64_t>(stems[s].size()), gains[s]};
    }
    return input;
}

TEST(StemPath, UnprocessedStemsSumAlignedUnderTheHeadroom) {
    const int frames = 4000;
    std::vector<std::vector<float>> stems = {tone(220.0, frames), tone(1000.0, frames), tone(3000.0, frames, 0.25f)};
    VelmarStemEQSnapshot snapshot{};
    StemPath path;
    path.prepare(inputFor(snapshot, stems, {1.0f, 0.0f, 1.0f}, 0.5f));
    const int delay = 144 + 31;  // round(0.003 x 48 kHz) + the oversampler latency
    EXPECT_EQ(StemPath::latencyFrames(FS), delay);
    for (int n = 0; n < frames; ++n) {
        const StemPath::Frame f = path.process(n, true, 0.0f, 0.0f);
        const float expected =
            n < delay ? 0.0f : (stems[0][static_cast<size_t>(n - delay)] + stems[2][static_cast<size_t>(n - delay)]) * 0.5f;
        ASSERT_EQ(f.l, expected) << n;
        ASSERT_EQ(f.r, expected) << n;
        ASSERT_EQ(f.listenL, 0.0f);
    }
    // Nothing was compressed or cut.
    const StemBufferReport& report = path.finishBuffer();
    EXPECT_EQ(report.smallestGain[0], 1.0f);
    EXPECT_EQ(report.resonanceDB[0], 0.0f);
    EXPECT_NEAR(report.peak[0], 0.5f, 1e-3f);
    EXPECT_EQ(report.peak[1], 0.0f);
}

// A strip with an eager resonance stage over band centres lowHz..highHz.
VelmarStemEQSnapshot resonanceSnapshot(float lowHz, float highHz, float maximumReductionDB) {
    VelmarStemEQSnapshot snapshot{};
    VelmarStemStrip& strip = snapshot.strips[0];
    strip.resonanceAmount = 1.0f;
    strip.resonanceThreshold = -20.0f;
    strip.resonanceMaximumReduction = maximumReductionDB;
    strip.resonanceAttack = static_cast<float>(std::exp(-1.0 / (0.005 * FS)));
    strip.resonanceRelease = static_cast<float>(std::exp(-1.0 / (0.08 * FS)));
    strip.resonanceLowHz = lowHz;
    strip.resonanceHighHz = highHz;
    strip.resonanceListen = 1;
    for (int k = 0; k < STEM_RESONANCE_BANDS; ++k) {
        // Cookbook constant-0-dB-peak band-pass, Q 2.
        const double w = 2.0 * std::numbers::pi * STEM_RESONANCE_CENTRES[static_cast<size_t>(k)] / FS;
        const double alpha = std::sin(w) / 4.0, a0 = 1.0 + alpha;
        VelmarStemBiquad& b = strip.resonanceBands[k];
        b.b0 = alpha / a0;
        b.b1 = 0.0;
        b.b2 = -alpha / a0;
        b.a1 = -2.0 * std::cos(w) / a0;
        b.a2 = (1.0 - alpha) / a0;
    }
    return snapshot;
}

// Runs two buffers of `signal`, returning the second buffer's report.
StemBufferReport runTwoBuffers(StemPath& path, const VelmarStemEQSnapshot& snapshot, const std::vector<float>& signal) {
    const std::vector<std::vector<float>> stems = {signal};
    const int half = static_cast<int>(signal.size()) / 2;
    path.prepare(inputFor(snapshot, stems, {1.0f}, 1.0f));
    for (int n = 0; n < half; ++n) path.process(n, true, 0.0f, 0.0f);
    path.finishBuffer();
    path.prepare(inputFor(snapshot, stems, {1.0f}, 1.0f));
    for (int n = half; n < 2 * half; ++n) path.process(n, true, 0.0f, 0.0f);
    return path.finishBuffer();
}

TEST(StemPath, ResonanceLeavesBandCentresAboveTheHighLimit) {
    const std::vector<float> ring = tone(STEM_RESONANCE_CENTRES[7], 24000);
    {
        StemPath path;
        const StemBufferReport report = runTwoBuffers(path, resonanceSnapshot(0.0f, 5000.0f, 9.0f), ring);
        EXPECT_EQ(report.bandDB[7], 0.0f);
    }
    {
        StemPath path;
        const StemBufferReport report = runTwoBuffers(path, resonanceSnapshot(0.0f, 5100.0f, 9.0f), ring);
        EXPECT_GT(report.bandDB[7], 0.1f);
    }
}

TEST(StemPath, ResonanceCutsShareTheLargestReduction) {
    // Bands 2..5 ring together and each asks for more than the 3 dB allowed.
    std::vector<float> signal(48000, 0.0f);
    for (int k = 2; k <= 5; ++k) {
        const std::vector<float> t = tone(STEM_RESONANCE_CENTRES[static_cast<size_t>(k)], 48000, 0.2f);
        for (size_t n = 0; n < signal.size(); ++n) signal[n] += t[n];
    }
    StemPath path;
    const StemBufferReport report = runTwoBuffers(path, resonanceSnapshot(450.0f, 2100.0f, 3.0f), signal);
    double fractions = 0.0;
    for (int k = 0; k < STEM_RESONANCE_BANDS; ++k) {
        const double cut = report.bandDB[static_cast<size_t>(k)];
        if (k < 2 || k > 5) {
            EXPECT_EQ(cut, 0.0) << k;
            continue;
        }
        EXPECT_GT(cut, 0.0) << k;
        fractions += 1.0 - std::pow(10.0, -cut / 20.0);
    }
    EXPECT_NEAR(fractions, 1.0 - std::pow(10.0, -3.0 / 20.0), 1e-5);
}

TEST(StemPath, StereoStemEQDeltaOfFlatEQIsSilentAndMixIsTheSong) {
    const int frames = 9600;
    const std::vector<float> song = tone(440.0, frames);
    std::vector<std::vector<float>> sources = {tone(100.0, frames), tone(700.0, frames), tone(2000.0, frames),
                                               tone(5000.0, frames)};
    VelmarStemEQSnapshot snapshot{};
    for (int s = 0; s < 4; ++s) {
        snapshot.strips[s].eqBandCount = 2;  // two identity bands: flat
        snapshot.strips[s].eqBands[0].b0 = 1.0;
        snapshot.strips[s].eqBands[1].b0 = 1.0;
    }
    for (int mode : {0, 2}) {
        StemPath path;
        StemBufferInput input = inputFor(snapshot, sources, {1.0f, 1.0f, 1.0f, 1.0f}, 0.5f);
        input.stereoEQ = true;
        input.auditionMode = mode;
        path.prepare(input);
        for (int n = 0; n < frames; ++n) {
            const StemPath::Frame f = path.process(n, true, song[static_cast<size_t>(n)], song[static_cast<size_t>(n)]);
            if (mode == 0) {
                ASSERT_EQ(f.l, song[static_cast<size_t>(n)]) << n;  // no delay, no headroom
            } else if (n > 4800) {
                ASSERT_NEAR(f.l, 0.0f, 1e-6f) << n;
            }
        }
    }
}

TEST(StemPath, AResetKeepsTheResonanceDetectorsAndClearsTheListenState) {
    const std::vector<float> ring = tone(STEM_RESONANCE_CENTRES[4], 4800);
    const VelmarStemEQSnapshot snapshot = resonanceSnapshot(0.0f, 20000.0f, 9.0f);
    const std::vector<std::vector<float>> stems = {ring};
    StemPath path;
    path.prepare(inputFor(snapshot, stems, {1.0f}, 1.0f));
    StemPath::Frame last;
    for (int n = 0; n < 4800; ++n) {
        last = path.process(n, true, 0.0f, 0.0f);
        float l = 0.0f, r = 0.0f;
        path.crossfadeListen(l, r, last, 1.0f);
    }
    EXPECT_NE(last.listenL, 0.0f);  // stem 0 is listened to
    const float envelope = path.resonanceEnvelopeRise(0, 4);
    ASSERT_GT(envelope, 0.01f);
    EXPECT_GT(path.listenBlend(), 0.9f);
    EXPECT_EQ(path.listenHeldMask(), 1u);
    path.reset();
    EXPECT_EQ(path.resonanceEnvelopeRise(0, 4), envelope);
    EXPECT_EQ(path.listenBlend(), 0.0f);
    EXPECT_EQ(path.listenHeldMask(), 0u);
}

TEST(StemPath, QuietResonanceAddsNothingToTheListenSignal) {
    VelmarStemEQSnapshot snapshot = resonanceSnapshot(0.0f, 20000.0f, 9.0f);
    snapshot.strips[0].resonanceAmount = 0.004f;
    const std::vector<std::vector<float>> stems = {tone(STEM_RESONANCE_CENTRES[4], 4800)};
    StemPath path;
    path.prepare(inputFor(snapshot, stems, {1.0f}, 1.0f));
    for (int n = 0; n < 4800; ++n) ASSERT_EQ(path.process(n, true, 0.0f, 0.0f).listenL, 0.0f);
    EXPECT_EQ(path.finishBuffer().resonanceDB[0], 0.0f);
}

TEST(StemPath, AnEQChangeGlidesOneTimeConstantIn4Milliseconds) {
    // A band that is a plain gain of one half: the output is the gliding b0 times the input.
    const std::vector<std::vector<float>> stems = {std::vector<float>(1000, 1.0f)};
    VelmarStemEQSnapshot snapshot{};
    snapshot.strips[0].eqBandCount = 1;
    snapshot.strips[0].eqBands[0].b0 = 0.5;
    StemPath path;
    StemBufferInput input = inputFor(snapshot, stems, {1.0f}, 1.0f);
    input.stereoEQ = true;  // the post-EQ difference is heard directly in delta mode
    input.auditionMode = 2;
    path.prepare(input);
    std::vector<float> delta;
    for (int n = 0; n < 400; ++n) delta.push_back(path.process(n, true, 0.0f, 0.0f).l);
    // b0 after n samples: 0.5 + 0.5 (1 - k)^n with (1 - k)^192 = 1/e at 48 kHz. The song is
    // silent and the mix and delta weights glide in step (their sum stays 1), so the output is
    // the EQ change b0 - 1 itself.
    const double b0 = 0.5 + 0.5 * std::exp(-1.0);
    EXPECT_NEAR(delta[191], b0 - 1.0, 2e-6);
    EXPECT_NEAR(delta[0], -0.5 * (1.0 - std::exp(-1.0 / 192.0)), 1e-7);
}

TEST(StemPath, ACompressorSwitchedOffFadesToTheDelayedDrySignal) {
    const int frames = 48000;
    const std::vector<std::vector<float>> stems = {tone(150.0, 2 * frames, 0.8f)};
    VelmarStemEQSnapshot on{};
    on.strips[0].compressorAmount = 1.0f;
    on.strips[0].compressorMix = 1.0f;
    on.strips[0].compressorThreshold = -40.0f;  // seed of the level reference: -40 - (12 - 20) = -32 dB
    VelmarStemEQSnapshot off = on;
    off.strips[0].compressorAmount = 0.0f;
    const int delay = StemPath::latencyFrames(FS);

    StemPath path;
    path.prepare(inputFor(on, stems, {1.0f}, 1.0f));
    float largestCut = 0.0f;
    for (int n = 0; n < frames; ++n) {
        const StemPath::Frame f = path.process(n, true, 0.0f, 0.0f);
        if (n >= delay) largestCut = std::max(largestCut, std::abs(stems[0][static_cast<size_t>(n - delay)]) - std::abs(f.l));
    }
    EXPECT_GT(largestCut, 0.1f);
    EXPECT_LT(path.finishBuffer().smallestGain[0], 0.9f);

    path.prepare(inputFor(off, stems, {1.0f}, 1.0f));
    for (int n = frames; n < 2 * frames; ++n) {
        const StemPath::Frame f = path.process(n, true, 0.0f, 0.0f);
        // Within about ten 25 ms time constants the engagement has settled on 0.
        if (n >= frames + 12000) {
            ASSERT_EQ(f.l, stems[0][static_cast<size_t>(n - delay)]) << n;
        }
    }
    // Switched off, it reports no gain reduction.
    EXPECT_EQ(path.finishBuffer().smallestGain[0], 1.0f);
}

TEST(StemPath, AnalyzedStemsFillTheirRingsWithThePostEQSignal) {
    const std::vector<std::vector<float>> stems = {tone(300.0, 9000), tone(500.0, 9000)};
    VelmarStemEQSnapshot snapshot{};
    snapshot.strips[1].eqBandCount = 1;
    snapshot.strips[1].eqBands[0].b0 = 0.5;  // a plain gain of one half
    StemPath path;
    StemBufferInput input = inputFor(snapshot, stems, {1.0f, 1.0f}, 1.0f);
    input.analyzedMask = 0b10;
    path.prepare(input);
    for (int n = 0; n < 9000; ++n) path.process(n, true, 0.0f, 0.0f);
    EXPECT_EQ(path.analyzerTotal(0), 0);
    EXPECT_EQ(path.analyzerTotal(1), 9000);
    EXPECT_EQ(path.analyzerWrite(1), 9000 % StemPath::ANALYZER_RING);
    // Written after the coefficients glided from the identity for 9000 samples: fully there.
    const float newest = path.analyzerLeft(1)[8999 % StemPath::ANALYZER_RING].load();
    EXPECT_NEAR(newest, 0.5f * stems[1][8999], 1e-6f);
}

}  // namespace
}  // namespace velmar::live
