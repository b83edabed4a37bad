// Dynamics and crossover processors against independently derived numbers.
#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "dsp/band_split.h"
#include "processors/compressor.h"
#include "processors/limiter.h"
#include "dsp/true_peak.h"
#include "demo_song.h"

namespace velmar::dsp {
namespace dynamics_reference_test {

// Second-order Butterworth by the bilinear transform with pre-warping, written from the
// analogue prototype H(s) = 1 / (s^2 + sqrt(2) s + 1) with s = (1/K)(z - 1)/(z + 1),
// K = tan(pi fc / fs) (e.g. Zolzer, DAFX, 2nd ed., table 2.2). Tolerance 1e-12.
TEST(Lr4Reference, SectionsMatchTheBilinearButterworthDesign) {
    for (double fs : {44100.0, 48000.0, 96000.0}) {
        for (double fc : {120.0, 180.0, 600.0, 3500.0, 4000.0}) {
            const double K = std::tan(std::numbers::pi * fc / fs);
            const double norm = 1.0 + std::sqrt(2.0) * K + K * K;
            const double a1 = 2.0 * (K * K - 1.0) / norm;
            const double a2 = (1.0 - std::sqrt(2.0) * K + K * K) / norm;
            const double lp_b0 = K * K / norm;
            const double hp_b0 = 1.0 / norm;
            const SosSection lp{lp_b0, 2.0 * lp_b0, lp_b0, 1.0, a1, a2};
            const SosSection hp{hp_b0, -2.0 * hp_b0, hp_b0, 1.0, a1, a2};
            const auto low = lr4(fs, fc, CrossoverSide::low);
            const auto high = lr4(fs, fc, CrossoverSide::high);
            for (std::size_t s = 0; s < 2; ++s) {
                for (std::size_t k = 0; k < 6; ++k) {
                    EXPECT_NEAR(low[s][k], lp[k], 1e-12) << fs << " " << fc << " " << k;
                    EXPECT_NEAR(high[s][k], hp[k], 1e-12) << fs << " " << fc << " " << k;
                }
            }
        }
    }
}

// The soft-knee static curve of Giannoulis, Massberg and Reiss, "Digital Dynamic Range
// Compressor Design - A Tutorial and Analysis", JAES 60(6), 2012, eq. 4, evaluated from the
// input level: y = x below T - W/2; x + (1/R - 1)(x - T + W/2)^2 / (2W) inside the knee;
// T + (x - T)/R above. Gain = y - x. Tolerance 1e-12 dB.
TEST(CompressorReference, GainComputerMatchesThePublishedSoftKneeCurve) {
    const double T = -18.0;
    for (double R : {1.5, 2.0, 4.0, 10.0}) {
        for (double W : {0.0, 3.0, 6.0, 9.0}) {
            for (double x = -40.0; x <= 0.0; x += 0.25) {
                double y;
                if (2.0 * (x - T) < -W) {
                    y = x;
                } else if (2.0 * std::abs(x - T) <= W && W > 0.0) {
                    y = x + (1.0 / R - 1.0) * std::pow(x - T + W / 2.0, 2.0) / (2.0 * W);
                } else {
                    y = T + (x - T) / R;
                }
                EXPECT_NEAR(compressor_gain_db(x - T, R, W), y - x, 1e-12) << "R " << R << " W " << W << " x " << x;
            }
        }
    }
}

// libebur128's own true-peak meter (its 4x polyphase interpolator at 44.1 kHz) on the
// demo song driven 12 dB into the limiter and then through the true-peak ceiling: an
// independent estimator must also read at or below the ceiling, within 0.1 dB for the
// difference between the two interpolation filters.
TEST(LimiterReference, IndependentTruePeakMeterAgreesWithTheCeiling) {
    const double fs = 44100.0;
    AudioBuffer song = demo::make_demo_song({15.0, 44100, 1});
    for (auto& ch : song.channels) {
        for (double& v : ch) v *= std::pow(10.0, 12.0 / 20.0);
    }
    const double ceiling_db = -1.0;
    const LimitResult limited = limit(song, fs, {.ceiling_db = ceiling_db, .lookahead_ms = 2.5, .release_ms = 90.0});
    const AudioBuffer master = enforce_true_peak_ceiling(limited.audio, fs, ceiling_db, 8).audio;

    ebur128_state* st = ebur128_init(2, 44100, EBUR128_MODE_TRUE_PEAK);
    ASSERT_NE(st, nullptr);
    std::vector<double> interleaved(master.frames() * 2);
    for (std::size_t i = 0; i < master.frames(); ++i) {
        interleaved[2 * i] = master[0][i];
        interleaved[2 * i + 1] = master[1][i];
    }
    ASSERT_EQ(ebur128_add_frames_double(st, interleaved.data(), master.frames()), EBUR128_SUCCESS);
    double peak = 0.0;
    for (unsigned c = 0; c < 2; ++c) {
        double p = 0.0;
        ASSERT_EQ(ebur128_true_peak(st, c, &p), EBUR128_SUCCESS);
        peak = std::max(peak, p);
    }
    ebur128_destroy(&st);
    EXPECT_LE(20.0 * std::log10(peak), ceiling_db + 0.1);
    // The limiter alone already keeps the inter-sample overs small.
    EXPECT_LE(true_peak_db(limited.audio, fs, 8), ceiling_db + 0.5);
}

}  // namespace
}  // namespace velmar::dsp
