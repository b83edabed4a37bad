#include "dsp/loudness_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

#include "core/engine_error.h"

namespace velmar::dsp {
namespace loudness_meter_test {

std::vector<double> sine(double freq_hz, double amplitude, double fs_hz, std::size_t frames) {
    std::vector<double> out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        out[i] = amplitude * std::sin(2.0 * M_PI * freq_hz * static_cast<double>(i) / fs_hz);
    }
    return out;
}

// Magnitude in dB of the K-weighting cascade at `freq_hz`.
double k_weighting_gain_db(double fs_hz, double freq_hz) {
    const auto sos = k_weighting_sos(fs_hz);
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * freq_hz / fs_hz);
    std::complex<double> h = 1.0;
    for (const auto& s : sos) {
        h *= (s[0] + s[1] * z1 + s[2] * z1 * z1) / (s[3] + s[4] * z1 + s[5] * z1 * z1);
    }
    return 20.0 * std::log10(std::abs(h));
}

TEST(KWeighting, MatchesTheTabled48kHzCoefficients) {
    // ITU-R BS.1770-4, Tables 1 and 2.
    const std::array<SosSection, 2> expected = {{
        {1.53512485958697, -2.69169618940638, 1.19839281085285, 1.0, -1.69065929318241, 0.73248077421585},
        {1.0, -2.0, 1.0, 1.0, -1.99004745483398, 0.99007225036621},
    }};
    const auto sos = k_weighting_sos(48000.0);
    for (std::size_t r = 0; r < 2; ++r) {
        for (std::size_t c = 0; c < 6; ++c) {
            EXPECT_NEAR(sos[r][c], expected[r][c], 1e-12) << "row " << r << " col " << c;
        }
    }
}

TEST(KWeighting, EveryRateHasTheSameResponseBelowNyquist) {
    // The tabled high-pass numerator 1, -2, 1 gives the cascade a pass-band gain that moves
    // slightly with the rate (+0.04 dB at 48 kHz, +0.09 dB at 22.05 kHz, +0.01 dB at 192 kHz);
    // kept as in the common derivation so that results agree with other BS.1770 meters. The
    // shape relative to 1 kHz is the same at every rate up to a quarter of it.
    for (double fs : {22050.0, 44100.0, 88200.0, 96000.0, 192000.0, 37800.5}) {
        const double offset = k_weighting_gain_db(fs, 997.0) - k_weighting_gain_db(48000.0, 997.0);
        EXPECT_LT(std::abs(offset), 0.06) << "fs " << fs;
        for (double f : {20.0, 38.0, 100.0, 1681.0, 4000.0, 8000.0}) {
            if (f > fs / 4.0) {
                continue;
            }
            // Frequency warping of the bilinear transform grows as the rate falls.
            const double tolerance_db = fs < 40000.0 ? 0.05 : 0.02;
            EXPECT_NEAR(k_weighting_gain_db(fs, f) - offset, k_weighting_gain_db(48000.0, f), tolerance_db)
                << "fs " << fs << " f " << f;
        }
    }
    // Shape: about -12 dB at 20 Hz, near 0 dB at 100 Hz .. 1 kHz, about +4 dB at 8 kHz.
    EXPECT_NEAR(k_weighting_gain_db(48000.0, 997.0), 0.69, 0.05);
    EXPECT_NEAR(k_weighting_gain_db(48000.0, 8000.0), 4.0, 0.2);
    EXPECT_LT(k_weighting_gain_db(48000.0, 20.0), -10.0);
}

TEST(LoudnessMeter, ShorterThanOneBlockFailsAndOneBlockMeasures) {
    const double fs = 44100.0;
    EXPECT_EQ(loudness_block_frames(fs), 17640u);
    EXPECT_EQ(loudness_block_frames(11025.0), 4410u);
    const auto tone = sine(997.0, 0.1, fs, 17640);
    EXPECT_THROW(integrated_loudness(std::span<const double>(tone).first(17639), fs), EngineError);
    EXPECT_TRUE(std::isfinite(integrated_loudness(tone, fs)));
    EXPECT_THROW(integrated_loudness(AudioBuffer(), fs), EngineError);
    EXPECT_THROW(integrated_loudness(tone, 0.0), EngineError);
}

TEST(LoudnessMeter, SilenceReadsMinusInfinityAndNanPoisons) {
    const AudioBuffer silence(2, 48000);
    EXPECT_EQ(integrated_loudness(silence, 48000.0), -std::numeric_limits<double>::infinity());
    // Below the absolute gate everywhere: -80 dBFS tone.
    const auto quiet = sine(997.0, std::pow(10.0, -80.0 / 20.0), 48000.0, 48000);
    EXPECT_EQ(integrated_loudness(quiet, 48000.0), -std::numeric_limits<double>::infinity());
    auto broken = sine(997.0, 0.5, 48000.0, 48000);
    broken[30000] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(integrated_loudness(broken, 48000.0)));
}

TEST(LoudnessMeter, MonoSpanEqualsOneChannelBufferAndStereoAddsThreeDb) {
    const double fs = 48000.0;
    const auto tone = sine(440.0, 0.25, fs, 3 * 48000 + 123);
    AudioBuffer mono;
    mono.channels = {tone};
    AudioBuffer stereo;
    stereo.channels = {tone, tone};
    const double l_mono = integrated_loudness(tone, fs);
    EXPECT_EQ(integrated_loudness(mono, fs), l_mono);
    EXPECT_NEAR(integrated_loudness(stereo, fs) - l_mono, 10.0 * std::log10(2.0), 1e-9);
}

TEST(LoudnessMeter, OnlyWholeBlocksCount) {
    // 1 s of silence at 48 kHz holds 7 whole blocks (starts 0 .. 28800); a burst in the last
    // 0.1 s that no whole block reaches is not measured.
    const double fs = 48000.0;
    std::vector<double> x(48000 + 4799, 0.0);
    for (std::size_t i = 48000; i < x.size(); ++i) {
        x[i] = 0.5 * std::sin(2.0 * M_PI * 997.0 * static_cast<double>(i) / fs);
    }
    EXPECT_EQ(integrated_loudness(x, fs), -std::numeric_limits<double>::infinity());
    x.push_back(0.0);  // now block 8 ends exactly at the last frame and sees the burst
    EXPECT_TRUE(std::isfinite(integrated_loudness(x, fs)));
}

TEST(LoudnessMeter, RelativeGateDropsPassagesTenLuBelowTheGatedMean) {
    // 10 s at -20 dBFS followed by 10 s at -40 dBFS: the quiet half sits 20 LU down and is
    // gated out, so the result equals the loud half alone (up to the three blocks that
    // straddle the step); without the gate it would read about 3 LU lower.
    const double fs = 44100.0;
    const auto loud = sine(997.0, 0.1, fs, 441000);
    auto both = loud;
    const auto quiet = sine(997.0, 0.01, fs, 441000);
    both.insert(both.end(), quiet.begin(), quiet.end());
    EXPECT_NEAR(integrated_loudness(both, fs), integrated_loudness(loud, fs), 0.1);
}

// The gain applied to the block powers reads as the scaled copy does, on both sides of the
// absolute gate: a 997 Hz tone at -20 dBFS peak measures about -23.7 LUFS, so 40 dB down it
// still reads (about -63.7) and 50 dB down every block is under -70 LUFS.
TEST(LoudnessAtGain, ReadsAsTheScaledCopyOnEitherSideOfTheAbsoluteGate) {
    const double fs = 44100.0;
    AudioBuffer tone;
    tone.channels = {sine(997.0, 0.1, fs, 2 * 44100)};
    EXPECT_EQ(integrated_loudness_at_gain(tone, fs, 0.0), integrated_loudness(tone, fs));
    for (const double gain_db : {-40.0, -50.0, 12.0}) {
        SCOPED_TRACE(gain_db);
        AudioBuffer scaled = tone;
        for (double& v : scaled[0]) v *= std::pow(10.0, gain_db / 20.0);
        const double expected = integrated_loudness(scaled, fs);
        const double measured = integrated_loudness_at_gain(tone, fs, gain_db);
        if (std::isinf(expected)) {
            EXPECT_EQ(measured, expected);
        } else {
            EXPECT_NEAR(measured, expected, 1e-9);
        }
    }
    EXPECT_GT(integrated_loudness_at_gain(tone, fs, -40.0), LOUDNESS_ABSOLUTE_GATE_LUFS);
    EXPECT_EQ(integrated_loudness_at_gain(tone, fs, -50.0), -std::numeric_limits<double>::infinity());
}

TEST(IntegratedLoudnessFrom, EqualsTheLoudnessOfACopiedTail) {
    // Two channels of different noise, loud then quiet, so that where the measure starts matters.
    constexpr double FS = 8000.0;
    std::mt19937 rng(4);
    std::normal_distribution<double> noise(0.0, 0.5);
    AudioBuffer x(2, 20000);
    for (std::size_t i = 0; i < 20000; ++i) {
        const double level = i < 9000 ? 1.0 : 0.05;
        x[0][i] = level * noise(rng);
        x[1][i] = 0.7 * level * noise(rng);
    }
    const std::size_t block = loudness_block_frames(FS);
    for (std::size_t first : {std::size_t{0}, std::size_t{1}, std::size_t{4099}, 20000 - block}) {
        AudioBuffer tail;
        for (const auto& ch : x.channels) tail.channels.emplace_back(ch.begin() + static_cast<long>(first), ch.end());
        EXPECT_EQ(integrated_loudness(x, FS, first), integrated_loudness(tail, FS)) << first;
    }
    // Less than one gating block left, or nothing at all.
    for (std::size_t first : {20000 - block + 1, std::size_t{20000}, std::size_t{50000}}) {
        EXPECT_THROW(integrated_loudness(x, FS, first), EngineError) << first;
    }
}

TEST(LoudnessMeter, ChannelWeightsFollowTheSurroundTable) {
    EXPECT_EQ(loudness_channel_weight(0), 1.0);
    EXPECT_EQ(loudness_channel_weight(1), 1.0);
    EXPECT_EQ(loudness_channel_weight(2), 1.0);
    EXPECT_EQ(loudness_channel_weight(3), 1.41);
    EXPECT_EQ(loudness_channel_weight(4), 1.41);
    EXPECT_EQ(loudness_channel_weight(5), 1.0);
}

}  // namespace
}  // namespace velmar::dsp
