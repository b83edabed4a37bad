#include "processors/resonance_suppressor.h"

#include <gtest/gtest.h>

#include <cmath>

#include "unit/processors/signal_fixtures.h"

namespace velmar::dsp {
namespace resonance_suppressor_test {

using fixtures::amplitude_at;
using fixtures::buffer_of;
using fixtures::sine;

constexpr double FS = 44100.0;

TEST(ResonanceBandCentres, DefaultsAndRangeRules) {
    const double expected[] = {200.0, 317.2, 503.0, 797.6, 1264.9, 2005.9, 3181.1, 5044.7, 8000.0};
    const auto c = resonance_band_centres();
    for (std::size_t k = 0; k < c.size(); ++k) EXPECT_NEAR(c[k], expected[k], 0.06) << k;
    // A range narrower than 2:1 is widened upwards; the low end never drops below 20 Hz and the
    // high end never rises above 20 kHz.
    const auto narrow = resonance_band_centres(1000.0, 1200.0);
    EXPECT_NEAR(narrow.front(), 600.0, 1e-9);
    EXPECT_NEAR(narrow.back(), 1200.0, 1e-9);
    const auto wide = resonance_band_centres(5.0, 50000.0);
    EXPECT_NEAR(wide.front(), 20.0, 1e-9);
    EXPECT_NEAR(wide.back(), 20000.0, 1e-6);
}

TEST(ResonanceSuppress, ARingingBandIsCutByAtMostTheCeiling) {
    const std::size_t n = 2 * 44100;
    const double centre = resonance_band_centres()[4];  // 1264.9 Hz
    const AudioBuffer x = buffer_of({sine(n, FS, centre, 0.5), sine(n, FS, centre, 0.5)});
    for (double amount : {0.3, 1.0}) {
        const AudioBuffer y = resonance_suppress(x, FS, amount);
        const double floor_gain = std::pow(10.0, -9.0 * amount / 20.0);  // ceiling 9 x amount
        const double gain = amplitude_at(y[0], FS, centre, 44100, 44100) / 0.5;
        EXPECT_GE(gain, floor_gain * (1.0 - 1e-3)) << amount;
        EXPECT_LT(gain, 1.0 - 0.25 * (1.0 - floor_gain)) << amount;
        EXPECT_EQ(y[0], y[1]);
    }
    ResonanceSettings capped;
    capped.max_reduction_db = 30.0;  // clamped to 9
    const double gain = amplitude_at(resonance_suppress(x, FS, 1.0, capped)[0], FS, centre, 44100, 44100) / 0.5;
    EXPECT_GE(gain, std::pow(10.0, -9.0 / 20.0) * (1.0 - 1e-3));
}

TEST(ResonanceSuppress, BandsOutsideTheRangeOrBelowThresholdAreLeftBitIdentical) {
    const std::size_t n = 44100;
    const AudioBuffer ring = buffer_of({sine(n, FS, resonance_band_centres()[4], 0.5)});
    ResonanceSettings above;
    above.low_hz = 2000.0;
    EXPECT_EQ(resonance_suppress(ring, FS, 1.0, above).channels, ring.channels);
    // Far below the envelope floor nothing stands out.
    const AudioBuffer faint = buffer_of({sine(n, FS, 1264.9, 1e-8)});
    EXPECT_EQ(resonance_suppress(faint, FS, 1.0).channels, faint.channels);
    ResonanceSettings none;
    none.max_reduction_db = 0.0;
    EXPECT_EQ(resonance_suppress(ring, FS, 1.0, none).channels, ring.channels);
}

TEST(ResonanceSuppress, LowRatesDropTheTopBandsAndALoneBandIsNeverCut) {
    // At 8 kHz the bands from 5044.7 Hz up are left out; 3181.1 Hz still works.
    const AudioBuffer x = buffer_of({sine(16000, 8000.0, 3181.1, 0.5)});
    const double gain = amplitude_at(resonance_suppress(x, 8000.0, 1.0)[0], 8000.0, 3181.1, 8000, 8000) / 0.5;
    EXPECT_LT(gain, 0.5);
    // At 450 Hz only the 200 Hz band is left: with no neighbour it has no reference.
    const AudioBuffer lone = buffer_of({sine(4500, 450.0, 200.0, 0.5)});
    EXPECT_EQ(resonance_suppress(lone, 450.0, 1.0).channels, lone.channels);
    const AudioBuffer none = buffer_of({sine(4000, 400.0, 100.0, 0.5)});
    EXPECT_EQ(resonance_suppress(none, 400.0, 1.0).channels, none.channels);
}

}  // namespace
}  // namespace velmar::dsp
