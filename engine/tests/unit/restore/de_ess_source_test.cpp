#include "restore/de_ess_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/butterworth.h"
#include "dsp/iir_filter.h"
#include "unit/restore/restore_signals.h"

namespace velmar::restore {
namespace de_ess_source_test {

constexpr double RATE = 44100.0;
constexpr std::size_t PERIOD = 22050;
constexpr std::size_t BURST = 2646;  // 60 ms
constexpr std::size_t BURSTS = 6;
constexpr std::size_t FIRST = 11025;

// A 300 Hz voice tone with 60 ms bursts of noise above 6 kHz ("s") every half second.
struct Sibilant {
    std::vector<double> tone;
    std::vector<double> hiss;
    std::vector<double> mix;
};

Sibilant sibilant(double scale) {
    const std::size_t n = FIRST + BURSTS * PERIOD;
    Sibilant s;
    s.tone = test::sine(n, RATE, 300.0, 0.3 * scale);
    const auto sos = dsp::butter_sos(4, dsp::ButterType::highpass, 6000.0 / (RATE / 2.0));
    const auto noise = dsp::sosfilt(sos, test::gaussian(n, 0.2 * scale, 7));
    s.hiss.assign(n, 0.0);
    for (std::size_t b = 0; b < BURSTS; ++b) {
        for (std::size_t i = 0; i < BURST; ++i) {
            const std::size_t at = FIRST + b * PERIOD + i;
            s.hiss[at] = noise[at] * std::sin(M_PI * static_cast<double>(i) / BURST);
        }
    }
    s.mix = test::added(s.tone, s.hiss);
    return s;
}

// Level change in dB of the bursts (the output minus the untouched tone) inside each burst.
double burst_change_db(const std::vector<double>& out, const Sibilant& s) {
    double before = 0.0, after = 0.0;
    for (std::size_t b = 0; b < BURSTS; ++b) {
        for (std::size_t i = BURST / 4; i < 3 * BURST / 4; ++i) {
            const std::size_t at = FIRST + b * PERIOD + i;
            before += s.hiss[at] * s.hiss[at];
            after += (out[at] - s.tone[at]) * (out[at] - s.tone[at]);
        }
    }
    return 10.0 * std::log10(after / before);
}

TEST(DeEssSource, AmountZeroAndLowRatesComeBackUnchanged) {
    const Sibilant s = sibilant(1.0);
    const AudioBuffer x = test::stereo(s.mix, s.mix);
    EXPECT_EQ(de_ess_source(x, RATE, 0.0).channels, x.channels);
    EXPECT_EQ(de_ess_source(x, 4000.0, 1.0).channels, x.channels);
}

TEST(DeEssSource, CutsSibilantBurstsAndSparesTheVoice) {
    const Sibilant s = sibilant(1.0);
    const AudioBuffer x = test::stereo(s.mix, s.mix);
    const AudioBuffer y = de_ess_source(x, RATE, 1.0);
    EXPECT_LT(burst_change_db(y[0], s), -6.0);
    // Between the bursts the voice keeps its level.
    const std::size_t quiet = FIRST + BURST + 4410;
    EXPECT_NEAR(test::db(test::rms(y[0], quiet, quiet + 8820) / test::rms(x[0], quiet, quiet + 8820)), 0.0, 0.05);
    EXPECT_EQ(y[0], y[1]);
}

TEST(DeEssSource, ALouderSourceIsCutByTheSameShare) {
    const Sibilant quiet = sibilant(0.1);
    const Sibilant loud = sibilant(1.0);
    const AudioBuffer yq = de_ess_source(test::mono(quiet.mix), RATE, 0.6);
    const AudioBuffer yl = de_ess_source(test::mono(loud.mix), RATE, 0.6);
    EXPECT_NEAR(burst_change_db(yq[0], quiet), burst_change_db(yl[0], loud), 1e-6);
}

TEST(DeEssSource, TheCapLimitsTheCut) {
    const Sibilant s = sibilant(1.0);
    const AudioBuffer x = test::mono(s.mix);
    const double capped = burst_change_db(de_ess_source(x, RATE, 1.0, 5200.0, 6.0)[0], s);
    EXPECT_GE(capped, -6.0206 - 0.05);
    EXPECT_LT(capped, -2.0);
    EXPECT_LT(burst_change_db(de_ess_source(x, RATE, 1.0)[0], s), capped - 3.0);
}

}  // namespace
}  // namespace velmar::restore
