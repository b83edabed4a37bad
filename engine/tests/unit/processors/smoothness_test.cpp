#include "processors/smoothness.h"

#include <gtest/gtest.h>

#include <cmath>

#include "unit/processors/signal_fixtures.h"

namespace velmar::dsp {
namespace smoothness_test {

using fixtures::amplitude_at;
using fixtures::buffer_of;
using fixtures::sine;

constexpr double FS = 44100.0;

TEST(SootheBank, CentresRunGeometricallyFrom120To18000Hz) {
    const auto c = soothe_band_centres();
    const double expected[] = {120,    149.2,  185.5,  230.7,  286.8,  356.7,  443.5,  551.4,
                               685.6,  852.5,  1060.0, 1318.0, 1638.8, 2037.7, 2533.7, 3150.4,
                               3917.3, 4870.8, 6056.3, 7530.5, 9363.4, 11642.5, 14476.4, 18000};
    for (std::size_t k = 0; k < c.size(); ++k) EXPECT_NEAR(c[k], expected[k], 0.06) << k;
    EXPECT_EQ(c.front(), 120.0);
    EXPECT_EQ(c.back(), 18000.0);
}

TEST(SootheModes, ModeAndResponseTable) {
    struct Case {
        const char* mode;
        const char* response;
        SootheModeSettings want;
    };
    for (const Case& c : {Case{"gentle", "balanced", {9.0, 4.5, 0.006, 0.075}},
                          Case{"balanced", "balanced", {6.0, 7.0, 0.004, 0.09}},
                          Case{"deep", "", {3.5, 9.0, 0.003, 0.12}},
                          Case{"Deep", "balanced", {6.0, 7.0, 0.004, 0.09}},  // unrecognised: balanced
                          Case{"gentle", "smooth", {9.0, 4.5, 0.006 * 1.55, 0.075 * 1.55}},
                          Case{"balanced", "fast", {6.0, 7.0, 0.004 * 0.58, 0.09 * 0.667}}}) {
        const SootheModeSettings got = soothe_mode_settings(c.mode, c.response);
        EXPECT_EQ(got.threshold_db, c.want.threshold_db) << c.mode << "/" << c.response;
        EXPECT_EQ(got.ceiling_db, c.want.ceiling_db) << c.mode << "/" << c.response;
        EXPECT_NEAR(got.attack_s, c.want.attack_s, 1e-12) << c.mode << "/" << c.response;
        EXPECT_NEAR(got.release_s, c.want.release_s, 1e-12) << c.mode << "/" << c.response;
    }
}

// A sine at a band centre stands far above its neighbours and is cut hard, but the bank's output
// at that frequency never drops below 10^(-max/20) of the input (the ceiling caps at 12 dB).
TEST(Soothe, NeverCutsMoreThanItsMaximumReduction) {
    const std::size_t n = 2 * 44100;
    const double centre = soothe_band_centres()[10];  // 1060 Hz
    for (double max_db : {3.0, 6.0, 12.0, 20.0}) {
        const AudioBuffer x = buffer_of({sine(n, FS, centre, 0.5), sine(n, FS, centre, 0.5)});
        SootheSettings s;
        s.threshold_db = 3.5;
        s.max_reduction_db = max_db;
        const AudioBuffer y = soothe(x, FS, 1.0, s);
        const double floor_gain = std::pow(10.0, -std::min(max_db, 12.0) / 20.0);
        const double gain = amplitude_at(y[0], FS, centre, 44100, 44100) / 0.5;
        EXPECT_GE(gain, floor_gain * (1.0 - 1e-3)) << max_db;
        EXPECT_LT(gain, 1.0 - 0.5 * (1.0 - floor_gain)) << max_db;
    }
}

// Sines at several band centres at once: each band wants the full cut, the limit shares the
// ceiling among them, and no frequency ends up lower than the ceiling allows.
TEST(Soothe, OverlappingCutsShareTheCeiling) {
    const std::size_t n = 2 * 44100;
    const auto c = soothe_band_centres();
    std::vector<double> mono(n, 0.0);
    for (std::size_t k : {8u, 11u, 14u, 17u}) fixtures::add_to(mono, sine(n, FS, c[k], 0.2, 0.3 * static_cast<double>(k)));
    const AudioBuffer x = buffer_of({mono});
    SootheSettings s;
    s.threshold_db = 3.5;
    s.max_reduction_db = 9.0;
    const AudioBuffer y = soothe(x, FS, 1.0, s);
    const double floor_gain = std::pow(10.0, -9.0 / 20.0);
    for (std::size_t k : {8u, 11u, 14u, 17u}) {
        const double gain = amplitude_at(y[0], FS, c[k], 44100, 44100) / 0.2;
        EXPECT_GE(gain, floor_gain * (1.0 - 1e-3)) << k;
        EXPECT_LT(gain, 0.95) << k;
    }
}

TEST(Soothe, BandsBelowTheirThresholdLeaveTheAudioBitIdentical) {
    // Far below the envelope floor (1e-6) nothing can stand out; a silent side half likewise.
    const std::size_t n = 100000;
    const AudioBuffer faint = buffer_of({sine(n, FS, 1060.0, 1e-8), sine(n, FS, 1060.0, 1e-8)});
    EXPECT_EQ(soothe(faint, FS, 1.0).channels, faint.channels);
    // A flat spectrum held well under a high threshold: three tones a band apart at equal level
    // all sit near their references.
    std::vector<double> flat(n, 0.0);
    const auto c = soothe_band_centres();
    for (std::size_t k = 0; k < c.size(); ++k) fixtures::add_to(flat, sine(n, FS, c[k], 0.02, 1.7 * static_cast<double>(k)));
    const AudioBuffer even = buffer_of({flat, flat});
    SootheSettings high;
    high.threshold_db = 12.0;
    EXPECT_EQ(soothe(even, FS, 0.5, high).channels, even.channels);
}

TEST(Soothe, ResultDoesNotDependOnTheChunking) {
    // Every chunk length here gives a first, a middle and a short last chunk: 220,000 frames are
    // three chunks of BAND_BANK_CHUNK_FRAMES (65,536) and a part, and three of 77,777 and of
    // 100,001; a longer signal only repeats the same chunk edges.
    const std::size_t n = 220000;
    auto l = fixtures::gaussian_noise(n, 0.05, 3);
    auto r = fixtures::gaussian_noise(n, 0.05, 4);
    fixtures::add_to(l, sine(n, FS, 852.5, 0.3));
    fixtures::add_to(r, sine(n, FS, 3150.4, 0.2));
    const AudioBuffer x = buffer_of({l, r});
    SootheSettings s;
    s.selectivity = 0.8;
    const AudioBuffer standard = soothe(x, FS, 0.8, s);
    EXPECT_NE(standard.channels, x.channels);
    EXPECT_EQ(soothe_in_chunks(x, FS, 0.8, s, n).channels, standard.channels);
    EXPECT_EQ(soothe_in_chunks(x, FS, 0.8, s, 77777).channels, standard.channels);
    s.stereo = "side";
    EXPECT_EQ(soothe_in_chunks(x, FS, 0.8, s, 100001).channels, soothe(x, FS, 0.8, s).channels);
}

// Mid (L + R) / 2 and side (L - R) / 2 of a buffer.
std::pair<std::vector<double>, std::vector<double>> mid_side(const AudioBuffer& x) {
    std::vector<double> m(x.frames()), s(x.frames());
    for (std::size_t i = 0; i < x.frames(); ++i) {
        m[i] = (x[0][i] + x[1][i]) / 2.0;
        s[i] = (x[0][i] - x[1][i]) / 2.0;
    }
    return {m, s};
}

TEST(Soothe, MidModeLeavesTheSideAndSideModeTheMid) {
    const std::size_t n = 88200;
    // A resonance in each half.
    const AudioBuffer x = fixtures::from_mid_side(sine(n, FS, 1060.0, 0.4), sine(n, FS, 2533.7, 0.3));
    const auto [mid, side] = mid_side(x);
    struct Case {
        SootheSettings settings;
        bool mid_changes;
        bool side_changes;
    };
    SootheSettings by_flag;
    by_flag.mid_only = true;
    SootheSettings by_text;
    by_text.stereo = "  Side ";
    SootheSettings text_wins;
    text_wins.mid_only = true;
    text_wins.stereo = "LINKED";
    SootheSettings unknown;
    unknown.stereo = "wide";
    for (const Case& c : {Case{by_flag, true, false}, Case{by_text, false, true}, Case{text_wins, true, true},
                          Case{unknown, true, true}}) {
        const AudioBuffer y = soothe(x, FS, 1.0, c.settings);
        const auto [ym, ys] = mid_side(y);
        double mid_change = 0.0, side_change = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            mid_change = std::max(mid_change, std::abs(ym[i] - mid[i]));
            side_change = std::max(side_change, std::abs(ys[i] - side[i]));
        }
        EXPECT_EQ(mid_change > 1e-3, c.mid_changes);
        EXPECT_EQ(side_change > 1e-3, c.side_changes);
        if (!c.mid_changes) {
            EXPECT_LT(mid_change, 1e-15);
        }
        if (!c.side_changes) {
            EXPECT_LT(side_change, 1e-15);
        }
    }
}

TEST(Soothe, ASteadyBroadbandSignalIsReducedFarLessThanASine) {
    const std::size_t n = 3 * 44100;
    const auto noise = fixtures::gaussian_noise(n, 0.1, 5);
    const auto tone = sine(n, FS, 1318.0, 0.1 * std::sqrt(2.0));  // the same RMS
    const AudioBuffer yn = soothe(buffer_of({noise}), FS, 0.7);
    const AudioBuffer yt = soothe(buffer_of({tone}), FS, 0.7);
    const double noise_loss = 1.0 - fixtures::rms(yn[0], 44100) / fixtures::rms(noise, 44100);
    const double tone_loss = 1.0 - fixtures::rms(yt[0], 44100) / fixtures::rms(tone, 44100);
    EXPECT_GT(tone_loss, 0.4);
    EXPECT_LT(noise_loss, 0.1 * tone_loss);
}

TEST(Soothe, ANarrowFocusRangeIsWidenedUpwardsToOneAndAHalf) {
    const std::size_t n = 88200;
    const auto c = soothe_band_centres();
    SootheSettings s;
    s.low_hz = 1000.0;
    s.high_hz = 1100.0;  // widened to 1000 .. 1500 Hz: 1060 and 1318 Hz are in, 1638.8 Hz is out
    for (const auto& [k, reduced] : {std::pair{10u, true}, std::pair{11u, true}, std::pair{12u, false}, std::pair{9u, false}}) {
        const AudioBuffer x = buffer_of({sine(n, FS, c[k], 0.5)});
        const AudioBuffer y = soothe(x, FS, 1.0, s);
        const double gain = amplitude_at(y[0], FS, c[k], 44100, 44100) / 0.5;
        EXPECT_EQ(gain < 0.9, reduced) << k << " gain " << gain;
    }
}

TEST(Soothe, TheTopBandKeepsItsNominalCentreForTheFocusRangeAt32kHz) {
    // At 32 kHz the 18 kHz band is designed at 15680 Hz; a focus range ending at 17 kHz leaves
    // it out, one ending at 18 kHz takes it in.
    const double fs = 32000.0;
    const std::size_t n = 64000;
    const AudioBuffer x = buffer_of({sine(n, fs, 15680.0, 0.5)});
    SootheSettings in;
    in.high_hz = 18000.0;
    SootheSettings out;
    out.high_hz = 17000.0;
    const double gain_in = amplitude_at(soothe(x, fs, 1.0, in)[0], fs, 15680.0, 32000, 32000) / 0.5;
    const double gain_out = amplitude_at(soothe(x, fs, 1.0, out)[0], fs, 15680.0, 32000, 32000) / 0.5;
    EXPECT_LT(gain_in, 0.6);
    EXPECT_GT(gain_out, gain_in + 0.2);
}

}  // namespace
}  // namespace velmar::dsp
