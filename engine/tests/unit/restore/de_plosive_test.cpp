#include "restore/de_plosive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "unit/restore/restore_signals.h"

namespace velmar::restore {
namespace de_plosive_test {

constexpr double RATE = 44100.0;
constexpr std::size_t BURST_AT = 44100;
constexpr std::size_t BURST = 2205;  // 50 ms

// A quiet 1 kHz voice tone; `thump` adds a 50 ms, 35 Hz Hann-shaped pop (a plosive), and
// `with_mids` a 1 kHz burst of the same length with it (a kick drum's attack).
std::vector<double> voice(bool thump, bool with_mids) {
    std::vector<double> x = test::sine(static_cast<std::size_t>(2.5 * RATE), RATE, 1000.0, 0.02);
    for (std::size_t i = 0; i < BURST; ++i) {
        const double w = std::sin(M_PI * static_cast<double>(i) / BURST);
        const double t = static_cast<double>(i) / RATE;
        if (thump) x[BURST_AT + i] += 0.5 * w * std::sin(2.0 * M_PI * 35.0 * t);
        if (with_mids) x[BURST_AT + i] += 0.5 * w * std::sin(2.0 * M_PI * 1000.0 * t);
    }
    return x;
}

double burst_energy_db(const std::vector<double>& x) {
    return test::db(test::rms(x, BURST_AT, BURST_AT + BURST));
}

TEST(DePlosive, AmountZeroShortInputsAndLowRatesComeBackUnchanged) {
    const AudioBuffer x = test::stereo(voice(true, false), voice(false, false));
    EXPECT_EQ(de_plosive(x, RATE, 0.0).channels, x.channels);
    EXPECT_EQ(de_plosive(x, 800.0, 1.0).channels, x.channels);
    const AudioBuffer brief = test::mono(std::vector<double>(63, 0.5));
    EXPECT_EQ(de_plosive(brief, RATE, 1.0).channels, brief.channels);
}

TEST(DePlosive, DucksAPopOnItsOwnChannelOnly) {
    const AudioBuffer x = test::stereo(voice(true, false), voice(false, false));
    const AudioBuffer y = de_plosive(x, RATE, 1.0);
    EXPECT_LT(burst_energy_db(y[0]) - burst_energy_db(x[0]), -6.0);
    // The right channel holds no pop: nothing is subtracted there.
    EXPECT_EQ(y[1], x[1]);
    // Well before the pop the left channel is untouched too.
    for (std::size_t i = 0; i < BURST_AT - static_cast<std::size_t>(0.05 * RATE); ++i) ASSERT_EQ(y[0][i], x[0][i]) << i;
}

TEST(DePlosive, APopWithMidsIsNotAPlosive) {
    const AudioBuffer x = test::mono(voice(true, true));
    const AudioBuffer y = de_plosive(x, RATE, 0.5);
    EXPECT_NEAR(burst_energy_db(y[0]), burst_energy_db(x[0]), 0.1);
}

}  // namespace
}  // namespace velmar::restore
