#include "processors/dynamic_eq_band.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace velmar::dsp {
namespace dynamic_eq_band_test {

constexpr double FS = 44100.0;

AudioBuffer tone(double f, double amp, std::size_t frames) {
    AudioBuffer x(2, frames);
    for (std::size_t i = 0; i < frames; ++i) {
        x[0][i] = amp * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(i) / FS);
        x[1][i] = -0.5 * x[0][i];
    }
    return x;
}

TEST(DynamicEqBand, NothingToDoReturnsTheInput) {
    const AudioBuffer x = tone(1000.0, 0.8, 4000);
    for (const DynamicEqBandSettings& s :
         {DynamicEqBandSettings{.low_hz = 500, .high_hz = 2000, .amount = 0.0},
          DynamicEqBandSettings{.low_hz = 500, .high_hz = 2000, .amount = -1.0},
          // The upper edge is not above 1.05 x the lower one: no band at all.
          DynamicEqBandSettings{.low_hz = 1000, .high_hz = 1040, .amount = 1.0},
          DynamicEqBandSettings{.low_hz = 5000, .high_hz = 2000, .amount = 1.0}}) {
        const DynamicEqBandResult r = dynamic_eq_band(x, FS, s);
        EXPECT_EQ(r.audio.channels, x.channels);
        EXPECT_EQ(r.reduction_db, 0.0);
    }
}

TEST(DynamicEqBand, LoudBandIsCutByAtMostTheLargestShare) {
    // Far above the threshold the share tends to amount x 0.6 and is capped at max_cut_frac.
    for (const auto& [low, high] : {std::pair{500.0, 2000.0}, std::pair{0.0, 2000.0}, std::pair{500.0, 30000.0}}) {
        const DynamicEqBandResult r =
            dynamic_eq_band(tone(1000.0, 0.9, 20000), FS, {.low_hz = low, .high_hz = high, .amount = 1.0});
        EXPECT_NEAR(r.reduction_db, -20.0 * std::log10(1.0 - 0.55), 1e-9) << low << " " << high;
    }
    const DynamicEqBandResult r =
        dynamic_eq_band(tone(1000.0, 0.9, 20000), FS, {.low_hz = 500, .high_hz = 2000, .amount = 1.0, .max_cut_frac = 0.25});
    EXPECT_NEAR(r.reduction_db, -20.0 * std::log10(1.0 - 0.25), 1e-9);
}

TEST(DynamicEqBand, QuietBandStaysUntouched) {
    // Envelope below the threshold: share 0 everywhere, the audio passes bit for bit.
    const AudioBuffer x = tone(1000.0, 0.02, 20000);
    const DynamicEqBandResult r = dynamic_eq_band(x, FS, {.low_hz = 500, .high_hz = 2000, .amount = 1.0});
    EXPECT_EQ(r.audio.channels, x.channels);
    EXPECT_EQ(r.reduction_db, 0.0);
}

}  // namespace
}  // namespace velmar::dsp
