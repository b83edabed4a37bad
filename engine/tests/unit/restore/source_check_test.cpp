// Source check: a codec-like spectral cliff against a gradual roll-off, the lossy threshold at
// a low rate, clipped frames, inter-sample peaks, DC offsets, silence and empty input.
#include "restore/source_check.h"

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine_error.h"
#include "dsp/fft.h"
#include "restore/audio_frames.h"

namespace velmar::restore {
namespace source_check_test {

// White noise shaped in the frequency domain by gain(f), the same in both channels.
AudioBuffer shaped_noise(double seconds, int rate, const std::function<double(double)>& gain) {
    const auto n = static_cast<std::size_t>(seconds * rate);
    std::mt19937 gen(11);
    std::normal_distribution<double> normal(0.0, 0.1);
    std::vector<double> x(n);
    for (double& v : x) v = normal(gen);
    std::vector<dsp::Complex> spectrum = dsp::rfft(x);
    for (std::size_t k = 0; k < spectrum.size(); ++k) spectrum[k] *= gain(static_cast<double>(k) * rate / static_cast<double>(n));
    const std::vector<double> y = dsp::irfft(spectrum, n);
    AudioBuffer out(2, n);
    out[0] = y;
    out[1] = y;
    return out;
}

TEST(SourceCheck, HardCliffAtSixteenKilohertzReadsLossy) {
    const SourceQuality q = analyze_source_quality(shaped_noise(10.0, 44100, [](double f) { return f < 16000.0 ? 1.0 : 0.0; }), 44100);
    EXPECT_NEAR(q.spectral_cutoff_hz, 16000.0, 60.0);
    EXPECT_GT(q.spectral_cliff_db, 60.0);
    EXPECT_TRUE(q.lossy_source_likely);
}

TEST(SourceCheck, GradualRollOffIsNotLossy) {
    // Fourth-order Butterworth magnitude at 4 kHz: about 24 dB per octave, no cliff.
    const SourceQuality q = analyze_source_quality(
        shaped_noise(10.0, 44100, [](double f) { return 1.0 / std::sqrt(1.0 + std::pow(f / 4000.0, 8.0)); }), 44100);
    EXPECT_LT(q.spectral_cutoff_hz, 18000.0);
    EXPECT_LT(q.spectral_cliff_db, 25.0);
    EXPECT_FALSE(q.lossy_source_likely);
    // Full bandwidth: alive up to the last bin, at fs / 2, and nothing above it to drop to.
    const SourceQuality full = analyze_source_quality(shaped_noise(10.0, 44100, [](double) { return 1.0; }), 44100);
    EXPECT_EQ(full.spectral_cutoff_hz, 22050.0);
    EXPECT_EQ(full.spectral_cliff_db, 0.0);
    EXPECT_FALSE(full.lossy_source_likely);
}

TEST(SourceCheck, LowRateSourceUpToFifteenKilohertzIsNotLossy) {
    // At 32 kHz the lossy limit is min(18000, 16000 - 2000) = 14000 Hz.
    const SourceQuality q = analyze_source_quality(shaped_noise(8.0, 32000, [](double f) { return f < 15000.0 ? 1.0 : 0.0; }), 32000);
    EXPECT_NEAR(q.spectral_cutoff_hz, 15000.0, 60.0);
    EXPECT_FALSE(q.lossy_source_likely);
    EXPECT_EQ(q.sample_rate, 32000);
}

TEST(SourceCheck, InterSamplePeakOfTheMonoMix) {
    // A sine at fs / 4 sampled 45 degrees off its crests, under a slow Hann envelope: samples
    // reach 0.5 / sqrt(2) at most, the waveform between them 0.5 at the centre.
    const int rate = 48000;
    AudioBuffer x(2, rate);
    for (std::size_t i = 0; i < x.frames(); ++i) {
        const double envelope = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / rate);
        x[0][i] = x[1][i] = 0.5 * envelope * std::sin(std::numbers::pi / 2.0 * static_cast<double>(i) + std::numbers::pi / 4.0);
    }
    EXPECT_NEAR(analyze_source_quality(x, rate).true_peak_db, 20.0 * std::log10(0.5), 0.05);
    for (double& v : x[1]) v = -v;  // the mono mix cancels
    EXPECT_DOUBLE_EQ(analyze_source_quality(x, rate).true_peak_db, -180.0);
}

TEST(SourceCheck, ClippedFramesAndDcOffset) {
    const int rate = 48000;
    AudioBuffer x(2, rate);
    for (std::size_t i = 0; i < x.frames(); ++i) {
        x[0][i] = 0.25;
        x[1][i] = i % 2 ? -0.5 : 0.5;
    }
    x[0][10] = 1.0;  // frame peaks of 0.99995 or more count once per frame
    x[1][10] = -1.0;
    x[1][20] = -0.99996;
    x[0][30] = 0.99995;
    x[0][40] = 0.99994;  // just below
    const SourceQuality q = analyze_source_quality(x, rate);
    EXPECT_EQ(q.clipped_samples, 3);
    EXPECT_DOUBLE_EQ(q.clipped_percent, 100.0 * 3.0 / rate);
    ASSERT_EQ(q.dc_offset.size(), 2u);
    const double left_sum = 0.25 * (rate - 3) + 1.0 + 0.99995 + 0.99994;
    EXPECT_NEAR(q.dc_offset[0], left_sum / rate, 1e-12);
    EXPECT_NEAR(q.dc_offset[1], (-1.0 - 0.5 + -0.99996 - 0.5) / rate, 1e-12);  // frames 10 and 20 were +0.5
}

TEST(SourceCheck, SilenceAndTinyFiles) {
    const SourceQuality silent = analyze_source_quality(AudioBuffer(2, 44100), 44100);
    EXPECT_EQ(silent.spectral_cutoff_hz, 22050.0);
    EXPECT_EQ(silent.spectral_cliff_db, 0.0);
    EXPECT_FALSE(silent.lossy_source_likely);
    EXPECT_EQ(silent.clipped_samples, 0);
    EXPECT_DOUBLE_EQ(silent.true_peak_db, -180.0);
    EXPECT_EQ(silent.dc_offset, (std::vector<double>{0.0, 0.0}));

    AudioBuffer tiny(2, 16);
    tiny[0][3] = 0.5;
    EXPECT_EQ(analyze_source_quality(tiny, 44100).true_peak_db, 0.0);  // 16 frames or fewer
    tiny = AudioBuffer(2, 1);
    EXPECT_EQ(analyze_source_quality(tiny, 44100).clipped_percent, 0.0);
}

TEST(SourceCheck, NoFramesIsRefused) {
    try {
        analyze_source_quality(AudioBuffer(2, 0), 44100);
        FAIL() << "expected a failure";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), "ValueError");
        EXPECT_EQ(error.message(), NO_AUDIO_FRAMES_MESSAGE);
    }
}

}  // namespace
}  // namespace velmar::restore
