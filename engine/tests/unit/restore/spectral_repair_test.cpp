#include "restore/spectral_repair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/spectral.h"
#include "unit/restore/restore_signals.h"

namespace velmar::restore {
namespace spectral_repair_test {

constexpr double RATE = 44100.0;

// Energy of x's STFT (2048 / 512) over frames [k0, k1) and bins whose frequency lies in [lo, hi).
double band_energy(const std::vector<double>& x, std::size_t k0, std::size_t k1, double lo, double hi) {
    const dsp::Stft z = dsp::stft(x, 2048, 512);
    double e = 0.0;
    for (std::size_t k = k0; k < k1; ++k) {
        for (std::size_t b = 0; b < z.bins; ++b) {
            const double f = static_cast<double>(b) * RATE / 2048.0;
            if (f >= lo && f < hi) e += std::norm(z.at(k, b));
        }
    }
    return e;
}

TEST(SpectralRepair, AttenuatesTheBandInsideThePatchOnly) {
    const std::size_t n = 3 * 44100;
    const auto noise = test::gaussian(n, 0.1, 1);
    const AudioBuffer input = test::mono(noise);
    const std::size_t start = 44100, end = 66150;  // 1 s .. 1.5 s
    const AudioBuffer out = spectral_repair(input, RATE, start, end, 100.0, 10000.0, 1.0);
    std::vector<double> difference(n);
    for (std::size_t i = 0; i < n; ++i) difference[i] = out[0][i] - noise[i];
    // Frames centred inside the region (86 .. 129), away from its edges: the band falls by
    // 24 dB one ramp (297 Hz) inside its edges.
    const std::size_t k0 = 92, k1 = 124;
    EXPECT_NEAR(test::db(std::sqrt(band_energy(out[0], k0, k1, 500.0, 9500.0) / band_energy(noise, k0, k1, 500.0, 9500.0))),
                -24.0, 0.5);
    // Outside the band the change is tiny next to the change inside it.
    const double inside = band_energy(difference, k0, k1, 500.0, 9500.0);
    EXPECT_LT(band_energy(difference, k0, k1, 0.0, 60.0), 1e-4 * inside);
    EXPECT_LT(band_energy(difference, k0, k1, 10700.0, 22050.0), 1e-4 * inside);
    // Well before and after the region the audio is as it was (up to rounding).
    for (std::size_t i = 0; i < 30000; ++i) ASSERT_NEAR(out[0][i], noise[i], 1e-12) << i;
    for (std::size_t i = 80000; i < n; ++i) ASSERT_NEAR(out[0][i], noise[i], 1e-12) << i;
}

TEST(SpectralRepair, ReplacementRebuildsShortRegionsFromTheirNeighbours) {
    // A steady 1 kHz tone with a loud noise burst over 0.4 s: rebuilt from the frames around
    // it, the tone is back in the middle of the region; plain attenuation takes the tone down
    // with the burst.
    const std::size_t n = 3 * 44100;
    const auto tone = test::sine(n, RATE, 1000.0, 0.3);
    auto damaged = tone;
    const std::size_t start = 44100, end = 44100 + 17640;  // 0.4 s
    const auto burst = test::gaussian(end - start, 0.3, 2);
    for (std::size_t i = start; i < end; ++i) damaged[i] += burst[i - start];
    const AudioBuffer input = test::mono(damaged);
    const AudioBuffer rebuilt = spectral_repair(input, RATE, start, end, 100.0, 10000.0, 1.0, true);
    const AudioBuffer attenuated = spectral_repair(input, RATE, start, end, 100.0, 10000.0, 1.0, false);
    const std::size_t mid0 = start + 4410, mid1 = end - 4410;
    EXPECT_NEAR(test::tone_amplitude(rebuilt[0], RATE, 1000.0, mid0, mid1), 0.3, 0.03);
    EXPECT_LT(test::tone_amplitude(attenuated[0], RATE, 1000.0, mid0, mid1), 0.03);
    // Inside the band the burst is gone from the rebuild: the residual against the clean tone
    // lies more than 15 dB below the damage.
    std::vector<double> residual(n), damage(n);
    for (std::size_t i = 0; i < n; ++i) {
        residual[i] = rebuilt[0][i] - tone[i];
        damage[i] = damaged[i] - tone[i];
    }
    const std::size_t k0 = 95, k1 = 111;  // frames centred well inside the region
    EXPECT_LT(band_energy(residual, k0, k1, 500.0, 9500.0), 0.0316 * band_energy(damage, k0, k1, 500.0, 9500.0));

    // Over 0.6 s the region is too long to rebuild: the result is the attenuation.
    const std::size_t long_end = start + 26460;
    EXPECT_EQ(spectral_repair(input, RATE, start, long_end, 100.0, 10000.0, 1.0, true).channels,
              spectral_repair(input, RATE, start, long_end, 100.0, 10000.0, 1.0, false).channels);
    // Without room for the anchors (too near the start) as well.
    EXPECT_EQ(spectral_repair(input, RATE, 100, 2000, 100.0, 10000.0, 1.0, true).channels,
              spectral_repair(input, RATE, 100, 2000, 100.0, 10000.0, 1.0, false).channels);
}

TEST(SpectralRepair, PassThroughCases) {
    const AudioBuffer x = test::stereo(test::gaussian(20000, 0.1, 3), test::gaussian(20000, 0.1, 4));
    EXPECT_EQ(spectral_repair(x, RATE, 1000, 5000, 100.0, 10000.0, 0.0).channels, x.channels);
    EXPECT_EQ(spectral_repair(x, RATE, 5000, 5000, 100.0, 10000.0, 1.0).channels, x.channels);
    EXPECT_EQ(spectral_repair(x, RATE, 1000, 5000, 3000.0, 2000.0, 1.0).channels, x.channels);  // empty band
    const AudioBuffer tiny = test::mono(test::gaussian(63, 0.1, 5));
    EXPECT_EQ(spectral_repair(tiny, RATE, 0, 63, 100.0, 10000.0, 1.0).channels, tiny.channels);
    // A region between two frame centres (hop 512) holds no frame.
    EXPECT_EQ(spectral_repair(x, RATE, 1025, 1535, 100.0, 10000.0, 1.0).channels, x.channels);
}

}  // namespace
}  // namespace velmar::restore
