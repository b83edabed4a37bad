// Dynamics and crossover processors against independently derived numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "dsp/band_split.h"
#include "dsp/compressor.h"

namespace velmar::dsp {
namespace {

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
            const auto low = _lr4(fs, fc, CrossoverSide::low);
            const auto high = _lr4(fs, fc, CrossoverSide::high);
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

}  // namespace
}  // namespace velmar::dsp
