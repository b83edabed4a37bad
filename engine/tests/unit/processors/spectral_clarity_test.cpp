#include "processors/spectral_clarity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>

#include "core/engine_error.h"

namespace velmar::dsp {
namespace spectral_clarity_test {

constexpr double FS = 44100.0;
constexpr double PI = std::numbers::pi;

AudioBuffer tone(double f, double amp, std::size_t frames, std::size_t channels = 2) {
    AudioBuffer x(channels, frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double v = amp * std::sin(2.0 * PI * f * static_cast<double>(i) / FS);
        for (std::size_t c = 0; c < channels; ++c) x[c][i] = c == 0 ? v : 0.7 * v;
    }
    return x;
}

// Uniform noise of the given peak amplitude added to x (different in each channel).
void add_noise(AudioBuffer& x, double amp, std::uint32_t seed) {
    for (std::size_t i = 0; i < x.frames(); ++i) {
        for (std::size_t c = 0; c < x.channel_count(); ++c) {
            seed = seed * 1664525u + 1013904223u;
            x[c][i] += amp * 2.0 * (static_cast<double>(seed >> 8) / 16777216.0 - 0.5);
        }
    }
}

// Music-like stereo material: a few tones with vibrato, decaying hits and noise.
AudioBuffer programme(std::size_t frames) {
    AudioBuffer x(2, frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / FS;
        const double hit = std::exp(-std::fmod(t, 0.5) / 0.05);
        const double v = 0.3 * std::sin(2 * PI * 440 * t + 2 * std::sin(2 * PI * 5 * t)) + 0.1 * std::sin(2 * PI * 1320 * t) +
                         0.05 * std::sin(2 * PI * 5100 * t) + 0.2 * hit * std::sin(2 * PI * 180 * t);
        x[0][i] = v;
        x[1][i] = 0.8 * v + 0.05 * std::sin(2 * PI * 2750 * t);
    }
    add_noise(x, 0.01, 5);
    return x;
}

// Amplitude of a steady sinusoid of frequency f in v[from .. from + count): least-squares fit.
double amplitude(const std::vector<double>& v, double f, std::size_t from, std::size_t count) {
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        const double w = 2.0 * PI * f * static_cast<double>(i) / FS;
        const double s = std::sin(w), c = std::cos(w);
        ss += s * s, cc += c * c, sc += s * c, ys += v[i] * s, yc += v[i] * c;
    }
    const double det = ss * cc - sc * sc;
    return std::hypot((ys * cc - yc * sc) / det, (yc * ss - ys * sc) / det);
}

std::string failure(const AudioBuffer& x, const ClaritySettings& s) {
    try {
        spectral_clarity(x, FS, s);
    } catch (const EngineError& e) {
        EXPECT_EQ(e.kind(), "ValueError");
        return e.message();
    }
    return "(no failure)";
}

TEST(SpectralClarity, FrameSizeFollowsTheRate) {
    struct Case {
        double fs;
        std::size_t frame;
    };
    const Case cases[] = {{8000, 512},    {16000, 1024},  {22050, 1024},  {32000, 2048},  {44100, 2048},
                          {48000, 2048},  {88200, 4096},  {96000, 4096},  {176400, 8192}, {192000, 8192},
                          {384000, 8192}, {768000, 8192}, {4000, 512},    {1e6, 8192},    {12800, 512},
                          {12801, 1024}};
    for (const Case& c : cases) EXPECT_EQ(frame_size(c.fs), c.frame) << c.fs;
}

TEST(SpectralClarity, NothingToDoReturnsTheInput) {
    const AudioBuffer x = programme(10000);
    EXPECT_EQ(spectral_clarity(x, FS, {}).channels, x.channels);
    EXPECT_EQ(spectral_clarity(x, FS, {.amount = -0.5, .match_curve = std::vector<double>(64, 0.0)}).channels, x.channels);
    EXPECT_EQ(spectral_clarity(x, FS, {.amount = std::numeric_limits<double>::quiet_NaN()}).channels, x.channels);
    EXPECT_TRUE(spectral_clarity(AudioBuffer(2, 0), FS, {.amount = 1.0}).empty());
    // The bypass comes before the audio check.
    AudioBuffer bad = x;
    bad[1][7] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(spectral_clarity(bad, FS, {.amount = 0.0}).channels, bad.channels);
}

TEST(SpectralClarity, BadCurveOrAudioIsRefused) {
    const AudioBuffer x = programme(3000);
    EXPECT_EQ(failure(x, {.match_curve = std::vector<double>(63, 0.0)}), "Invalid Match EQ curve");
    EXPECT_EQ(failure(x, {.match_curve = std::vector<double>(65, 1.0)}), "Invalid Match EQ curve");
    std::vector<double> with_nan(64, 1.0);
    with_nan[10] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(failure(x, {.amount = 1.0, .match_curve = with_nan}), "Invalid Match EQ curve");
    AudioBuffer bad = x;
    bad[0][100] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(failure(bad, {.amount = 0.5}), "Clarity requires finite audio samples");
    EXPECT_EQ(failure(bad, {.match_curve = std::vector<double>(64, 1.0)}), "Clarity requires finite audio samples");
}

TEST(SpectralClarity, ZeroGainsGiveTheInputExactly) {
    const AudioBuffer x = programme(30000);
    // No room to move: every wanted gain is clamped to 0 dB.
    EXPECT_EQ(spectral_clarity(x, FS, {.amount = 1.0, .max_boost_db = 0.0, .max_cut_db = 0.0}).channels, x.channels);
    for (int revision : {1, 2}) {
        // Near-silence (every bin at or below -65 dB) is never touched.
        AudioBuffer quiet(2, 30000);
        add_noise(quiet, 2e-4, 11);
        EXPECT_EQ(spectral_clarity(quiet, FS, {.amount = 1.0, .processing_revision = revision}).channels, quiet.channels);
        // A tone outside the band edges: its bins have edge weight 0, and every bin inside the
        // band is more than 36 dB under it. The tone ends on a zero crossing.
        const AudioBuffer t = tone(2205.0, 0.5, 44100);
        EXPECT_EQ(spectral_clarity(t, FS, {.amount = 1.0, .low_hz = 5000.0, .processing_revision = revision}).channels, t.channels);
        EXPECT_EQ(spectral_clarity(t, FS, {.amount = 1.0, .high_hz = 1000.0, .processing_revision = revision}).channels, t.channels);
    }
}

TEST(SpectralClarity, ProtrudingToneIsTrimmedByTheLargestCut) {
    // A tone 70 dB above a faint noise floor sticks far out of its neighbourhood: its bins
    // want 0.35 x (local - level) dB, far below the largest cut, so it settles at -cut dB.
    AudioBuffer x = tone(2000.0, 0.5, 2 * 44100);
    add_noise(x, 0.002, 3);
    for (int revision : {1, 2}) {
        for (double cut : {3.0, 1.5, 6.0, 9.0}) {
            const AudioBuffer y = spectral_clarity(x, FS, {.amount = 1.0, .max_cut_db = cut, .processing_revision = revision});
            const double got_db = 20.0 * std::log10(amplitude(y[0], 2000.0, 44100, 44100) / amplitude(x[0], 2000.0, 44100, 44100));
            EXPECT_NEAR(got_db, -std::min(cut, 6.0), 0.05) << revision << " " << cut;
        }
    }
}

TEST(SpectralClarity, MatchCurveGlidesInWithItsTimeConstant) {
    // With amount 0 only the Match EQ acts. A flat +6 dB curve applies the same gain to every
    // bin of a 1050 Hz tone; the gain of frame j (ending at (j + 1) hop) is
    // 6 (1 - c^(j + 1)) dB with c = exp(-(hop / fs) / T), T = 0.08 s. The output is the input
    // times the squared-window-weighted mean of the gains of the four frames holding each
    // sample (the squared windows sum to 2, hence the 0.5): no latency. The last frame's worth
    // is left out, where the tone's end spreads into the bins outside 20 Hz .. 20 kHz.
    const std::size_t n = 2 * 44100, frame = 2048, hop = 512;
    const AudioBuffer x = tone(1050.0, 0.5, n, 1);
    const AudioBuffer y = spectral_clarity(x, FS, {.match_curve = std::vector<double>(64, 6.0)});
    ASSERT_EQ(y.channel_count(), 1u);
    const auto worst_error = [&](double time_constant_sec) {
        const double c = std::exp(-(static_cast<double>(hop) / FS) / time_constant_sec);
        double worst = 0.0;
        for (std::size_t t = 0; t < n - frame; t += 7) {
            double ratio = 1.0;
            for (std::size_t j = t / hop; j < t / hop + 4; ++j) {
                const double pos = static_cast<double>(t) - static_cast<double>((j + 1) * hop) + static_cast<double>(frame);
                const double w2 = 0.5 - 0.5 * std::cos(2.0 * PI * pos / static_cast<double>(frame));
                const double gain_db = 6.0 * (1.0 - std::pow(c, static_cast<double>(j + 1)));
                ratio += 0.5 * w2 * (std::pow(10.0, gain_db / 20.0) - 1.0);
            }
            worst = std::max(worst, std::abs(y[0][t] - ratio * x[0][t]));
        }
        return worst;
    };
    EXPECT_LT(worst_error(0.08), 1e-3);
    // The check tells time constants apart.
    EXPECT_GT(worst_error(0.1), 1e-2);
    EXPECT_GT(worst_error(0.065), 1e-2);
    // A curve above +6 dB is applied as +6 dB.
    EXPECT_EQ(spectral_clarity(x, FS, {.match_curve = std::vector<double>(64, 9.0)}).channels, y.channels);
}

TEST(SpectralClarity, ChannelsShareOneGain) {
    const AudioBuffer x = programme(40000);
    AudioBuffer swapped(2, x.frames());
    swapped[0] = x[1];
    swapped[1] = x[0];
    for (int revision : {1, 2}) {
        const ClaritySettings s{.amount = 0.8, .tilt = -0.4, .max_boost_db = 3.0, .processing_revision = revision};
        const AudioBuffer y = spectral_clarity(x, FS, s);
        const AudioBuffer z = spectral_clarity(swapped, FS, s);
        EXPECT_NE(y.channels, x.channels);
        EXPECT_EQ(z[0], y[1]);
        EXPECT_EQ(z[1], y[0]);
    }
}

}  // namespace
}  // namespace velmar::dsp
