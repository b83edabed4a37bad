// Both noise reducers: a learned profile raises the signal-to-noise ratio of a tone in steady
// noise without lowering the tone, the profile's channels and grid are used as stored, and the
// gain floors hold.
#include "restore/de_noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "restore/advanced_denoise.h"
#include "restore/noise_floor.h"
#include "unit/restore/restore_signals.h"

namespace velmar::restore {
namespace de_noise_test {

constexpr double RATE = 44100.0;
constexpr double TONE_HZ = 1000.0;
constexpr double SIGMA = 0.03;

struct ToneMeasure {
    double snr_db;     // tone power over the power of everything else
    double amplitude;  // the tone's amplitude
};

// Over [0.5 s, 3.5 s): the tone fitted by least squares (sine and cosine at 1 kHz); everything
// else counts as noise.
ToneMeasure measure(const std::vector<double>& y) {
    const std::size_t from = 22050, to = 3 * 44100 + 22050;
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double p = 2.0 * std::numbers::pi * TONE_HZ * static_cast<double>(i) / RATE;
        const double s = std::sin(p), c = std::cos(p);
        ss += s * s, sc += s * c, cc += c * c, ys += y[i] * s, yc += y[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    double rest = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        const double p = 2.0 * std::numbers::pi * TONE_HZ * static_cast<double>(i) / RATE;
        const double r = y[i] - a * std::sin(p) - b * std::cos(p);
        rest += r * r;
    }
    rest /= static_cast<double>(to - from);
    const double amplitude = std::hypot(a, b);
    return {10.0 * std::log10(amplitude * amplitude / 2.0 / rest), amplitude};
}

// A 0.3 tone in white noise of standard deviation 0.03 (about 17 dB SNR), both channels, with a
// profile learned from two seconds of the same noise (another stretch of it).
struct Scene {
    AudioBuffer audio;
    NoiseFloors profile;
};

Scene scene() {
    const std::size_t n = 4 * 44100;
    const AudioBuffer noise_only = test::stereo(test::gaussian(2 * 44100, SIGMA, 11), test::gaussian(2 * 44100, SIGMA, 12));
    const auto tone = test::sine(n, RATE, TONE_HZ, 0.3);
    return {test::stereo(test::added(tone, test::gaussian(n, SIGMA, 21)), test::added(tone, test::gaussian(n, SIGMA, 22))),
            estimate_noise_floor(noise_only, RATE)};
}

TEST(DeNoise, LearnedProfileRaisesTheSnrOfAToneInSteadyNoise) {
    // Expected size: the floor is the 8th percentile of Rayleigh magnitudes, F^2 = -ln(0.92) m
    // (m the mean bin power per channel), so the noise term is (2.6 F)^2 x 2 channels = 0.56 of
    // the two channels' mean power. Noise bins get G = u / (u + 0.56) with u ~ Gamma(2, 1/2),
    // about 0.6 on average after smoothing: the noise falls by about 4 dB, the tone's bins keep
    // G ~ 1. (The 6 % of noise bins whose power reaches four times the noise term, u > 2.24,
    // keep their own gain of at least 0.8 where the smoothing would lower it.)
    const Scene s = scene();
    const ToneMeasure before = measure(s.audio[0]);
    const AudioBuffer out = de_noise(s.audio, RATE, 1.0, DE_NOISE_N_FFT, s.profile);
    for (std::size_t c = 0; c < 2; ++c) {
        const ToneMeasure after = measure(out[c]);
        EXPECT_GT(after.snr_db - before.snr_db, 3.5) << c;  // measured: +4.0 dB
        EXPECT_LT(std::abs(test::db(after.amplitude / 0.3)), 1.0) << c;
    }
}

TEST(Denoise, LearnedProfileRaisesTheSnrOfAToneInSteadyNoise) {
    const Scene s = scene();
    const ToneMeasure before = measure(s.audio[0]);
    // As the repair chain calls it by default: no tracking, sensitivity 0.5, one resolution.
    DenoiseSettings plain{false, 0.5, 18.0, 0.75, false};
    // Most sensitive, with the long window for the lows.
    DenoiseSettings sensitive{true, 1.0, 18.0, 0.75, true};
    const AudioBuffer a = denoise(s.audio, RATE, 1.0, s.profile, plain);
    const AudioBuffer b = denoise(s.audio, RATE, 1.0, s.profile, sensitive);
    for (std::size_t c = 0; c < 2; ++c) {
        const ToneMeasure pa = measure(a[c]);
        const ToneMeasure pb = measure(b[c]);
        EXPECT_GT(pa.snr_db - before.snr_db, 1.5) << c;  // measured: +2.2 dB
        EXPECT_GT(pb.snr_db - before.snr_db, 4.0) << c;  // measured: +5.2 dB
        EXPECT_LT(std::abs(test::db(pa.amplitude / 0.3)), 1.0) << c;
        EXPECT_LT(std::abs(test::db(pb.amplitude / 0.3)), 1.0) << c;
    }
    // Without a profile, with the tool's own defaults (tracking, both windows): the steady tone
    // is kept out of the floor estimate (9-bin cap, tonal protection) and the noise, estimated
    // from the audio itself, falls further.
    const AudioBuffer own = denoise(s.audio, RATE, 1.0);
    EXPECT_GT(measure(own[0]).snr_db - before.snr_db, 8.0);  // measured: +12.4 dB
    EXPECT_LT(std::abs(test::db(measure(own[0]).amplitude / 0.3)), 1.0);
}

TEST(DeNoise, ProfileChannelsAndGridAreUsedAsStored) {
    const Scene s = scene();
    // A one-channel profile: channel 1 uses its own estimate (the quietest frames' level, held
    // to what broadband noise can be), exactly as if it were given.
    NoiseFloors own = estimate_noise_floor(s.audio, RATE);
    limit_floor_to_broadband(own[1], false);
    const AudioBuffer one = de_noise(s.audio, RATE, 0.8, DE_NOISE_N_FFT, NoiseFloors{s.profile[0]});
    const AudioBuffer both = de_noise(s.audio, RATE, 0.8, DE_NOISE_N_FFT, NoiseFloors{s.profile[0], own[1]});
    EXPECT_EQ(one.channels, both.channels);
    // A profile on another grid is stretched linearly: a constant profile of any length acts
    // like the same constant on the full grid.
    const AudioBuffer coarse = de_noise(s.audio, RATE, 0.8, DE_NOISE_N_FFT, NoiseFloors{{4e-4, 4e-4, 4e-4}});
    const AudioBuffer full = de_noise(s.audio, RATE, 0.8, DE_NOISE_N_FFT, NoiseFloors{std::vector<double>(1025, 4e-4)});
    EXPECT_EQ(coarse.channels, full.channels);
    EXPECT_EQ(resample_floor({0.0, 1.0, 2.0}, 5), (std::vector<double>{0.0, 0.5, 1.0, 1.5, 2.0}));
    EXPECT_EQ(resample_floor({3.0}, 4), (std::vector<double>{3.0, 3.0, 3.0, 3.0}));
    EXPECT_EQ(resample_floor({0.0, 4.0, 8.0, 12.0, 16.0}, 3), (std::vector<double>{0.0, 8.0, 16.0}));
}

TEST(DeNoise, AnEstimatedFloorRisesTowardTheLowEndNoFasterThanPinkNoise) {
    // Powers: from the top, the least floor x bin number is 3, then 2; bins 1 and 0 may hold at
    // most twice 2 / 1. Magnitudes go by the square roots: at most 1.41 x 1.41 / 1 = 2.
    std::vector<double> power{100.0, 100.0, 1.0, 1.0};
    limit_floor_to_broadband(power, true);
    EXPECT_EQ(power, (std::vector<double>{4.0, 4.0, 1.0, 1.0}));
    std::vector<double> magnitude{10.0, 10.0, 1.0, 1.0};
    limit_floor_to_broadband(magnitude, false);
    ASSERT_EQ(magnitude.size(), 4u);
    EXPECT_NEAR(magnitude[0], 2.0, 1e-12);
    EXPECT_NEAR(magnitude[1], 2.0, 1e-12);
    EXPECT_EQ(magnitude[2], 1.0);
    EXPECT_EQ(magnitude[3], 1.0);
    // Flat (white) and pink floors are noise as they stand.
    std::vector<double> flat(9, 0.25);
    limit_floor_to_broadband(flat, true);
    EXPECT_EQ(flat, std::vector<double>(9, 0.25));
    std::vector<double> pink{6.0, 6.0, 3.0, 2.0};
    limit_floor_to_broadband(pink, true);
    EXPECT_EQ(pink, (std::vector<double>{6.0, 6.0, 3.0, 2.0}));
}

TEST(DeNoise, GainFloorsLimitTheReduction) {
    // Pure noise against a floor far above it: every gain sits at its floor, so the output
    // level is the floor: -24 dB at amount 1 (basic), -max_reduction x amount (advanced).
    const std::size_t n = 3 * 44100;
    const AudioBuffer noise = test::stereo(test::gaussian(n, SIGMA, 31), test::gaussian(n, SIGMA, 32));
    const NoiseFloors loud = {std::vector<double>(1025, 1.0), std::vector<double>(1025, 1.0)};
    auto level_db = [&](const AudioBuffer& y) {
        return test::db(test::rms(y[0], 44100, 2 * 44100) / test::rms(noise[0], 44100, 2 * 44100));
    };
    EXPECT_NEAR(level_db(de_noise(noise, RATE, 1.0, DE_NOISE_N_FFT, loud)), -24.0, 0.5);
    EXPECT_NEAR(level_db(de_noise(noise, RATE, 0.5, DE_NOISE_N_FFT, loud)), -15.0, 0.5);
    DenoiseSettings capped{false, 0.5, 12.0, 0.0, false};
    EXPECT_NEAR(level_db(denoise(noise, RATE, 1.0, loud, capped)), -12.0, 0.5);
    EXPECT_NEAR(level_db(denoise(noise, RATE, 0.5, loud, capped)), -6.0, 0.5);
    capped.max_reduction_db = 60.0;  // clamped to 36
    EXPECT_NEAR(level_db(denoise(noise, RATE, 1.0, loud, capped)), -36.0, 1.0);
}

TEST(DeNoise, PassThroughCases) {
    const Scene s = scene();
    EXPECT_EQ(de_noise(s.audio, RATE, 0.0).channels, s.audio.channels);
    const AudioBuffer short_audio = test::mono(test::gaussian(2047, SIGMA, 1));
    EXPECT_EQ(de_noise(short_audio, RATE, 1.0).channels, short_audio.channels);
    EXPECT_EQ(denoise(s.audio, RATE, 0.0).channels, s.audio.channels);
    const AudioBuffer tiny = test::mono(test::gaussian(1023, SIGMA, 2));
    EXPECT_EQ(denoise(tiny, RATE, 1.0).channels, tiny.channels);
    // The long window is skipped below 8 kHz and for audio shorter than 4096 frames.
    DenoiseSettings multi, single;
    single.multires = false;
    const AudioBuffer low_rate = test::mono(test::gaussian(20000, SIGMA, 3));
    EXPECT_EQ(denoise(low_rate, 7999.0, 1.0, std::nullopt, multi).channels,
              denoise(low_rate, 7999.0, 1.0, std::nullopt, single).channels);
    const AudioBuffer brief = test::mono(test::gaussian(4095, SIGMA, 4));
    EXPECT_EQ(denoise(brief, RATE, 1.0, std::nullopt, multi).channels, denoise(brief, RATE, 1.0, std::nullopt, single).channels);
    EXPECT_NE(denoise(s.audio, RATE, 1.0, std::nullopt, multi).channels, denoise(s.audio, RATE, 1.0, std::nullopt, single).channels);
}

}  // namespace
}  // namespace velmar::restore
