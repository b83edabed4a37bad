#include "processors/resonance_notches.h"

#include <gtest/gtest.h>

#include <cmath>

#include "dsp/biquad.h"
#include "dsp/iir_filter.h"

#include "unit/processors/signal_fixtures.h"

namespace velmar::dsp {
namespace resonance_notches_test {

using fixtures::amplitude_at;
using fixtures::buffer_of;
using fixtures::sine;

constexpr double FS = 44100.0;

ResonanceNotch notch(double freq, double q, double depth, std::string field = "both") {
    ResonanceNotch n;
    n.freq_hz = freq;
    n.q = q;
    n.depth_db = depth;
    n.field = std::move(field);
    return n;
}

// An RBJ peak filter has gain 10^(gain / 20) at its centre.
TEST(ApplyResonanceNotches, CutsTheCentreByTheDepth) {
    const AudioBuffer x = buffer_of({sine(88200, FS, 1000.0, 0.5), sine(88200, FS, 1000.0, 0.25)});
    const std::vector<ResonanceNotch> list{notch(1000.0, 8.0, 6.0)};
    const AudioBuffer y = apply_resonance_notches(x, FS, list);
    EXPECT_NEAR(amplitude_at(y[0], FS, 1000.0, 44100, 44100), 0.5 * std::pow(10.0, -6.0 / 20.0), 1e-4);
    EXPECT_NEAR(amplitude_at(y[1], FS, 1000.0, 44100, 44100), 0.25 * std::pow(10.0, -6.0 / 20.0), 1e-4);
    // Far from the notch the audio passes.
    const AudioBuffer far = apply_resonance_notches(buffer_of({sine(88200, FS, 5000.0, 0.5)}), FS, list);
    EXPECT_NEAR(amplitude_at(far[0], FS, 5000.0, 44100, 44100), 0.5, 2e-3);
}

TEST(ApplyResonanceNotches, IgnoredRecordsAndClampedQ) {
    const AudioBuffer x = buffer_of({fixtures::gaussian_noise(20000, 0.1, 1), fixtures::gaussian_noise(20000, 0.1, 2)});
    EXPECT_EQ(apply_resonance_notches(x, FS, {}).channels, x.channels);
    const std::vector<ResonanceNotch> ignored{notch(19.0, 4.0, 3.0), notch(20.0, 4.0, 3.0), notch(0.49 * FS, 4.0, 3.0),
                                              notch(500.0, 4.0, 0.0), notch(500.0, 4.0, -2.0)};
    EXPECT_EQ(apply_resonance_notches(x, FS, ignored).channels, x.channels);
    const std::vector<ResonanceNotch> q40{notch(700.0, 40.0, 4.0)};
    const std::vector<ResonanceNotch> q20{notch(700.0, 20.0, 4.0)};
    EXPECT_EQ(apply_resonance_notches(x, FS, q40).channels, apply_resonance_notches(x, FS, q20).channels);
    EXPECT_NE(apply_resonance_notches(x, FS, q20).channels, x.channels);
}

TEST(ApplyResonanceNotches, MidAndSideNotchesTouchOnlyTheirHalf) {
    const std::size_t n = 88200;
    const auto mid = sine(n, FS, 800.0, 0.3);
    const auto side = sine(n, FS, 800.0, 0.2, 1.0);
    const AudioBuffer x = fixtures::from_mid_side(mid, side);
    for (const char* field : {"mid", "SIDE"}) {
        const bool on_mid = std::string(field) == "mid";
        const std::vector<ResonanceNotch> list{notch(800.0, 6.0, 9.0, field)};
        const AudioBuffer y = apply_resonance_notches(x, FS, list);
        std::vector<double> ym(n), ys(n);
        for (std::size_t i = 0; i < n; ++i) {
            ym[i] = (y[0][i] + y[1][i]) / 2.0;
            ys[i] = (y[0][i] - y[1][i]) / 2.0;
        }
        const std::vector<double>& untouched = on_mid ? ys : ym;
        const std::vector<double>& original = on_mid ? side : mid;
        for (std::size_t i = 0; i < n; ++i) ASSERT_NEAR(untouched[i], original[i], 1e-15) << field << " " << i;
        const double cut = amplitude_at(on_mid ? ym : ys, FS, 800.0, 44100, 44100) / (on_mid ? 0.3 : 0.2);
        EXPECT_NEAR(cut, std::pow(10.0, -9.0 / 20.0), 1e-3) << field;
    }
    // On a one-channel buffer a side notch filters the whole signal, like "both".
    const AudioBuffer mono = buffer_of({mid});
    const std::vector<ResonanceNotch> as_side{notch(800.0, 6.0, 9.0, "side")};
    const std::vector<ResonanceNotch> as_both{notch(800.0, 6.0, 9.0, "both")};
    EXPECT_EQ(apply_resonance_notches(mono, FS, as_side).channels, apply_resonance_notches(mono, FS, as_both).channels);
}

TEST(ApplyResonanceNotches, AMidNotchEqualsFilteringTheWholeMidAtOnce) {
    // Long enough to be worked in several blocks; the whole-array form is the definition.
    const std::size_t n = 50000;
    const AudioBuffer x = buffer_of({fixtures::gaussian_noise(n, 0.2, 3), fixtures::gaussian_noise(n, 0.1, 4)});
    const std::vector<ResonanceNotch> list{notch(2500.0, 3.0, 7.0, "mid")};
    std::vector<double> mid(n);
    for (std::size_t i = 0; i < n; ++i) mid[i] = (x[0][i] + x[1][i]) / 2.0;
    const SosSection section[] = {biquad_section(biquad("peak", FS, 2500.0, -7.0, 3.0))};
    SosFilter(section).process_inplace(mid);
    const AudioBuffer y = apply_resonance_notches(x, FS, list);
    for (std::size_t i = 0; i < n; ++i) {
        const double side = (x[0][i] - x[1][i]) / 2.0;
        ASSERT_EQ(y[0][i], mid[i] + side) << i;
        ASSERT_EQ(y[1][i], mid[i] - side) << i;
    }
}

TEST(ApplyResonanceNotches, RecordsFormACascadeInListOrder) {
    const AudioBuffer x = buffer_of({sine(88200, FS, 300.0, 0.2), sine(88200, FS, 3000.0, 0.2)});
    const std::vector<ResonanceNotch> two{notch(300.0, 5.0, 6.0), notch(3000.0, 5.0, 3.0, "mid")};
    const AudioBuffer y = apply_resonance_notches(x, FS, two);
    EXPECT_NEAR(amplitude_at(y[0], FS, 300.0, 44100, 44100) / 0.2, std::pow(10.0, -6.0 / 20.0), 2e-3);
    const std::vector<ResonanceNotch> first{two[0]};
    const std::vector<ResonanceNotch> second{two[1]};
    const AudioBuffer stepwise = apply_resonance_notches(apply_resonance_notches(x, FS, first), FS, second);
    EXPECT_EQ(stepwise.channels, y.channels);
}

}  // namespace
}  // namespace velmar::dsp
