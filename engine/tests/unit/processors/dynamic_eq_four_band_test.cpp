#include "processors/dynamic_eq_four_band.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "processors/dynamic_eq_shelf.h"

namespace velmar::dsp {
namespace dynamic_eq_four_band_test {

constexpr double FS = 44100.0;
constexpr double PI = std::numbers::pi;

double db_cut(double share) { return -20.0 * std::log10(1.0 - share); }

// A stereo tone (right channel 0.6 x left), with its amplitude switching from `quiet` to `loud`
// at `switch_sec`.
AudioBuffer tone(double f, std::size_t frames, double quiet, double loud = -1.0, double switch_sec = 0.0) {
    AudioBuffer x(2, frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / FS;
        const double a = loud >= 0.0 && t >= switch_sec ? loud : quiet;
        x[0][i] = a * std::sin(2.0 * PI * f * t);
        x[1][i] = 0.6 * x[0][i];
    }
    return x;
}

// Busy stereo material: noise bursts with a different balance in each channel over tones at
// the band centres.
AudioBuffer programme(std::size_t frames) {
    AudioBuffer x(2, frames);
    std::uint32_t state = 2024;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / FS;
        double bed = 0.0;
        for (double f : DYNEQ_FREQS) bed += 0.03 * std::sin(2.0 * PI * f * t + f);
        state = state * 1664525u + 1013904223u;
        const double noise = static_cast<double>(state >> 8) / 16777216.0 - 0.5;
        const double burst = std::exp(-std::fmod(t, 0.37) / 0.04);
        x[0][i] = bed + 0.9 * noise * burst;
        x[1][i] = 0.8 * bed - 0.4 * noise * burst + 0.1 * std::sin(2.0 * PI * 90.0 * t);
    }
    return x;
}

// Amplitude of a steady sinusoid of frequency f in v[from .. from + count): least-squares fit.
double amplitude(const std::vector<double>& v, double f, std::size_t from, std::size_t count) {
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        const double w = 2.0 * PI * f * static_cast<double>(i) / FS;
        const double s = std::sin(w), c = std::cos(w);
        ss += s * s, cc += c * c, sc += s * c, ys += v[i] * s, yc += v[i] * c;
    }
    const double det = ss * cc - sc * sc;
    return std::hypot((ys * cc - yc * sc) / det, (yc * ss - ys * sc) / det);
}

// Settings acting on one band only.
DynamicEqSettings one_band(std::size_t band, double amount, double range_db, const std::string& mode,
                           const std::string& direction = "cut") {
    DynamicEqSettings s;
    s.amounts.assign(6, 0.0);
    s.amounts[band] = amount;
    s.ranges_db.assign(6, range_db);
    s.modes.assign(6, mode);
    s.directions.assign(6, "cut");
    s.directions[band] = direction;
    return s;
}

TEST(DynamicEqFourBand, NoActiveBandReturnsTheInputAndSixZeros) {
    const AudioBuffer x = programme(5000);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const std::vector<double>& amounts :
         {std::vector<double>{}, std::vector<double>(6, 0.0), std::vector<double>{-1.0, 0.0, -0.5, 0.0, 0.0, nan}}) {
        DynamicEqSettings s;
        s.amounts = amounts;
        s.modes.assign(6, "balance");
        const DynamicEqResult r = dynamic_eq_four_band(x, FS, s);
        EXPECT_EQ(r.audio.channels, x.channels);
        for (double v : r.reduction_db) EXPECT_EQ(v, 0.0);
        // Nothing is designed before the bypass, so not even a bad rate matters.
        EXPECT_EQ(dynamic_eq_four_band(x, 0.0, s).audio.channels, x.channels);
    }
    DynamicEqSettings on;
    on.amounts.assign(6, 1.0);
    EXPECT_TRUE(dynamic_eq_four_band(AudioBuffer(2, 0), FS, on).audio.empty());
}

TEST(DynamicEqFourBand, ExpandsOlderAndShortLists) {
    const std::array<double, 6> d{10, 20, 30, 40, 50, 60};
    struct Case {
        std::vector<double> given;
        std::array<double, 6> expected;
    };
    const Case cases[] = {
        {{}, d},
        {{1, 2, 3, 4}, {1, 2, 30, 3, 50, 4}},  // low, low-mid, high-mid -> presence, high
        {{1, 2}, {1, 2, 30, 40, 50, 60}},
        {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 60}},
        {{1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) EXPECT_EQ(expand_dyneq(c.given, d), c.expected) << c.given.size();
    const std::array<std::string, 6> words{"a", "b", "c", "d", "e", "f"};
    const std::vector<std::string> four{"w", "x", "y", "z"};
    const std::array<std::string, 6> expected{"w", "x", "c", "y", "e", "z"};
    EXPECT_EQ(expand_dyneq(four, words), expected);
}

TEST(DynamicEqFourBand, FourAmountsActOnLowLowMidPresenceAndHigh) {
    const AudioBuffer x = programme(30000);
    DynamicEqSettings four, six;
    four.amounts = {0.7, 0.4, 0.9, 0.6};
    six.amounts = {0.7, 0.4, 0.0, 0.9, 0.0, 0.6};
    const DynamicEqResult a = dynamic_eq_four_band(x, FS, four);
    const DynamicEqResult b = dynamic_eq_four_band(x, FS, six);
    EXPECT_EQ(a.audio.channels, b.audio.channels);
    EXPECT_EQ(a.reduction_db, b.reduction_db);
    EXPECT_EQ(a.reduction_db[2], 0.0);
    EXPECT_GT(a.reduction_db[3], 0.0);
}

TEST(DynamicEqFourBand, CentresAreClampedToTheirBandRange) {
    const AudioBuffer x = programme(20000);
    DynamicEqSettings s = one_band(1, 1.0, 6.0, "dynamic");
    s.centers = {100, 50, 1500, 3000, 5000, 10000};
    DynamicEqSettings t = s;
    t.centers[1] = 80.0;
    EXPECT_EQ(dynamic_eq_four_band(x, FS, s).audio.channels, dynamic_eq_four_band(x, FS, t).audio.channels);
}

TEST(DynamicEqFourBand, FixedModeCutsOrBoostsAConstantShare) {
    // amount 0.5 x range 4 dB = a 2 dB cut: share 1 - 10^(-2/20) = 0.2057 of the band. At the
    // bell's centre the band-pass passes the tone unchanged, so the tone drops by 2 dB; as a
    // boost it rises by 2 dB and the band reports -2.
    const AudioBuffer x = tone(1500.0, 44100, 0.3);
    for (const std::string direction : {"cut", "boost"}) {
        const DynamicEqResult r = dynamic_eq_four_band(x, FS, one_band(2, 0.5, 4.0, "fixed", direction));
        const double sign = direction == "cut" ? 1.0 : -1.0;
        EXPECT_NEAR(r.reduction_db[2], 2.0 * sign, 1e-5) << direction;
        const double ratio = amplitude(r.audio[0], 1500.0, 22050, 22050) / 0.3;
        EXPECT_NEAR(ratio, std::pow(10.0, -2.0 * sign / 20.0), 1e-3) << direction;
        for (std::size_t b : {0u, 1u, 3u, 4u, 5u}) EXPECT_EQ(r.reduction_db[b], 0.0);
    }
    // The fixed cut is at most the circuit's largest share, 0.369.
    const DynamicEqResult deep = dynamic_eq_four_band(x, FS, one_band(2, 1.0, 12.0, "fixed"));
    EXPECT_NEAR(deep.reduction_db[2], db_cut(0.369), 1e-5);
}

TEST(DynamicEqFourBand, SharePerFrameAndBoostAreCapped) {
    // A loud burst after a long quiet stretch drives the share far above every cap, so the
    // band reports exactly its cap: min(0.369, 1 - 10^(-range/20)) x amount as a cut, and the
    // same cut mirrored as a boost of at most 3 dB.
    const AudioBuffer x = tone(1500.0, 3 * 44100, 0.001, 0.8, 2.0);
    struct Case {
        double range_db;
        double amount;
        const char* direction;
        double expected_db;
    };
    const Case cases[] = {
        {12.0, 1.0, "cut", db_cut(0.369)},
        {1.0, 1.0, "cut", 1.0},
        {12.0, 0.5, "cut", db_cut(0.369 * 0.5)},
        {2.0, 0.5, "cut", db_cut((1.0 - std::pow(10.0, -0.1)) * 0.5)},
        {12.0, 1.0, "boost", -3.0},
        {1.0, 1.0, "boost", -1.0},
        {6.0, 0.4, "boost", -db_cut(0.369 * 0.4)},
    };
    // Narrow bells (q 10) keep the burst out of the neighbouring bands, so in balance mode
    // the bursting band out-moves its neighbours by far.
    for (const std::string mode : {"dynamic", "balance", "DYNAMIC", "Balance"}) {
        for (const Case& c : cases) {
            DynamicEqSettings s = one_band(2, c.amount, c.range_db, mode, c.direction);
            s.qs.assign(6, 10.0);
            const DynamicEqResult r = dynamic_eq_four_band(x, FS, s);
            EXPECT_NEAR(r.reduction_db[2], c.expected_db, 2e-5) << mode << " " << c.range_db << " " << c.direction;
            // Within the burst the tone never moves further than the cap allows.
            const double level_db = 20.0 * std::log10(amplitude(r.audio[0], 1500.0, 2 * 44100 + 22050, 22050) / 0.8);
            if (c.expected_db > 0.0) {
                EXPECT_GE(level_db, -c.expected_db - 0.01) << mode << " " << c.range_db;
            } else {
                EXPECT_LE(level_db, -c.expected_db + 0.01) << mode << " " << c.range_db;
            }
        }
    }
}

TEST(DynamicEqFourBand, SteadyToneIsLeftAloneOnceSettled) {
    // On a steady tone the envelope sits at its baseline, below the trigger: after the
    // onset the share is exactly 0 and the audio passes bit for bit.
    const AudioBuffer x = tone(1500.0, 6 * 44100, 0.5);
    const DynamicEqResult r = dynamic_eq_four_band(x, FS, one_band(2, 1.0, 6.0, "dynamic"));
    for (std::size_t i = 4 * 44100; i < x.frames(); ++i) ASSERT_EQ(r.audio[0][i], x[0][i]) << i;

    // Balance: steady tones in every band move together (movement 1 everywhere), so no band
    // moves 1.18 times more than its neighbours.
    AudioBuffer all(2, 8 * 44100);
    for (std::size_t i = 0; i < all.frames(); ++i) {
        double v = 0.0;
        for (double f : DYNEQ_FREQS) v += 0.1 * std::sin(2.0 * PI * f * static_cast<double>(i) / FS);
        all[0][i] = all[1][i] = v;
    }
    DynamicEqSettings balance;
    balance.amounts.assign(6, 1.0);
    balance.modes.assign(6, "balance");
    const DynamicEqResult b = dynamic_eq_four_band(all, FS, balance);
    for (std::size_t i = 7 * 44100; i < all.frames(); ++i) ASSERT_EQ(b.audio[0][i], all[0][i]) << i;
}

TEST(DynamicEqFourBand, BalanceCutsOnlyTheBandThatOutmovesItsNeighbours) {
    // Steady tones at every centre, then the 1.5 kHz tone jumps by 12 dB: band 2 moves far
    // more than bands 1 and 3 and is cut; the other tones keep their level, since every other
    // band moves less than 1.18 x its neighbours.
    const std::size_t n = 4 * 44100;
    const std::size_t jump = 3 * 44100;
    AudioBuffer x(2, n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / FS;
        double v = 0.0;
        for (std::size_t b = 0; b < 6; ++b) {
            const double a = b == 2 && i >= jump ? 0.4 : 0.1;
            v += a * std::sin(2.0 * PI * DYNEQ_FREQS[b] * t);
        }
        x[0][i] = x[1][i] = v;
    }
    DynamicEqSettings s;
    s.amounts.assign(6, 1.0);
    s.modes.assign(6, "balance");
    s.ranges_db.assign(6, 12.0);
    s.qs.assign(6, 4.0);
    const DynamicEqResult r = dynamic_eq_four_band(x, FS, s);
    const std::size_t from = jump + 2205, count = 22050;
    const auto change_db = [&](double f) {
        return 20.0 * std::log10(amplitude(r.audio[0], f, from, count) / amplitude(x[0], f, from, count));
    };
    EXPECT_LT(change_db(1500.0), -1.0);
    for (double f : {100.0, 300.0, 3000.0, 5000.0, 10000.0}) EXPECT_NEAR(change_db(f), 0.0, 0.1) << f;
}

TEST(DynamicEqFourBand, ReportsZeroForABoostBandThatNeverActs) {
    const AudioBuffer quiet = tone(1500.0, 44100, 0.001);
    const DynamicEqResult r = dynamic_eq_four_band(quiet, FS, one_band(2, 1.0, 6.0, "dynamic", "boost"));
    EXPECT_EQ(r.reduction_db[2], 0.0);
    EXPECT_EQ(r.audio.channels, quiet.channels);
}

TEST(DynamicEqFourBand, ShelfBandsGlideFromRevisionThree) {
    // A 2 dB fixed cut on the low band, measured at its 100 Hz centre. Revision 3 shelves by
    // g = 10^(-2/20), which is sqrt(g) (-1 dB) at the centre. Revisions 1 and 2 subtract
    // 0.2057 of the low-passed band; the RBJ low-pass is -j Q at its centre, so the tone's
    // gain there is |1 + j Q share|.
    const AudioBuffer x = tone(100.0, 2 * 44100, 0.3);
    const double share = 1.0 - std::pow(10.0, -0.1);
    DynamicEqSettings s = one_band(0, 0.5, 4.0, "fixed");
    for (int revision : {1, 2, 3}) {
        s.processing_revision = revision;
        const DynamicEqResult r = dynamic_eq_four_band(x, FS, s);
        const double ratio = amplitude(r.audio[0], 100.0, 44100, 44100) / 0.3;
        const double expected = revision >= 3 ? std::pow(10.0, -1.0 / 20.0) : std::hypot(1.0, 0.70710678118 * share);
        EXPECT_NEAR(ratio, expected, 1e-3) << revision;
        EXPECT_NEAR(r.reduction_db[0], 2.0, 1e-5);
    }
    // A boost shelf lifts the centre by half the boost.
    s = one_band(5, 0.5, 4.0, "fixed", "boost");
    s.processing_revision = 3;
    const AudioBuffer hi = tone(10000.0, 44100, 0.2);
    const DynamicEqResult r = dynamic_eq_four_band(hi, FS, s);
    EXPECT_NEAR(amplitude(r.audio[0], 10000.0, 22050, 22050) / 0.2, std::pow(10.0, 1.0 / 20.0), 1e-3);
    EXPECT_NEAR(r.reduction_db[5], -2.0, 1e-5);
}

TEST(DynamicEqFourBand, RoutingChangesOnlyItsPartOfTheStereoSignal) {
    const AudioBuffer x = programme(3 * 44100);
    for (int revision : {1, 3}) {
        for (const std::string route : {"mid", "side"}) {
            DynamicEqSettings s;
            s.amounts = {1.0, 0.8, 1.0, 0.7, 1.0, 0.9};
            s.modes = {"dynamic", "fixed", "dynamic", "balance", "dynamic", "fixed"};
            s.directions = {"cut", "boost", "cut", "cut", "boost", "cut"};
            s.ranges_db.assign(6, 9.0);
            s.routing.assign(6, route);
            s.processing_revision = revision;
            const DynamicEqResult r = dynamic_eq_four_band(x, FS, s);
            double changed = 0.0;
            for (std::size_t i = 0; i < x.frames(); ++i) {
                const double kept_in = route == "side" ? x[0][i] + x[1][i] : x[0][i] - x[1][i];
                const double kept_out = route == "side" ? r.audio[0][i] + r.audio[1][i] : r.audio[0][i] - r.audio[1][i];
                ASSERT_NEAR(kept_out, kept_in, 1e-12) << route << " " << revision << " " << i;
                const double moved_in = route == "side" ? x[0][i] - x[1][i] : x[0][i] + x[1][i];
                const double moved_out = route == "side" ? r.audio[0][i] - r.audio[1][i] : r.audio[0][i] + r.audio[1][i];
                changed = std::max(changed, std::abs(moved_out - moved_in));
            }
            EXPECT_GT(changed, 1e-3) << route << " " << revision;
        }
    }
}

TEST(DynamicEqFourBand, ChunkingDoesNotChangeTheResult) {
    const AudioBuffer x = programme(70000);
    DynamicEqSettings per_band;
    per_band.amounts = {1.0, 0.6, 0.0, 0.8, 1.0, 0.7};
    per_band.modes = {"dynamic", "fixed", "dynamic", "dynamic", "dynamic", "fixed"};
    per_band.directions = {"boost", "cut", "cut", "cut", "boost", "cut"};
    per_band.routing = {"mid", "stereo", "stereo", "side", "stereo", "mid"};
    per_band.responses = {"fast", "smooth", "balanced", "fast", "smooth", "fast"};
    per_band.processing_revision = 3;
    DynamicEqSettings balance = per_band;
    balance.modes = {"balance", "fixed", "dynamic", "balance", "balance", "fixed"};
    for (const DynamicEqSettings& s : {per_band, balance}) {
        const DynamicEqResult whole = dynamic_eq_four_band(x, FS, s);
        EXPECT_NE(whole.audio.channels, x.channels);
        for (std::size_t chunk : {std::size_t{1000}, std::size_t{4097}, std::size_t{70000}}) {
            const DynamicEqResult r = dynamic_eq_four_band(x, FS, s, chunk);
            EXPECT_EQ(r.audio.channels, whole.audio.channels) << chunk;
            EXPECT_EQ(r.reduction_db, whole.reduction_db) << chunk;
        }
    }
}

TEST(DynamicEqShelf, IdleShelfSettlesOnTheIdentity) {
    // At gain 1 the target is the identity, and the coefficients snap to it exactly once
    // they are within 1e-12, so an idle shelf passes a single channel bit for bit.
    DynamicEqShelf shelf(FS, 200.0, false, 1);
    AudioBuffer y(1, 64);
    for (std::size_t i = 0; i < 64; ++i) y[0][i] = std::sin(0.3 * static_cast<double>(i));
    const AudioBuffer x = y;
    shelf.process(y, 0, 64, 0.0);
    EXPECT_EQ(y.channels, x.channels);
    const std::array<double, 5> identity{1.0, 0.0, 0.0, 0.0, 0.0};
    EXPECT_EQ(shelf.current(), identity);
    EXPECT_EQ(shelf.rate(), 8000.0 > FS ? 8000.0 : FS);
    // Centres are bounded as the biquad designer bounds them.
    EXPECT_EQ(DynamicEqShelf(FS, 30000.0, true, 2).center(), 0.49 * FS);
    EXPECT_EQ(DynamicEqShelf(4000.0, 5.0, true, 2).rate(), 8000.0);
}

TEST(DynamicEqShelf, GainIsBoundedToMinusTwelveAndPlusThreeDecibels) {
    // DC through a low shelf: the gain at 0 Hz is 1 - reduction, clamped.
    for (const auto& [reduction, gain] : {std::pair{0.9, 0.251188643150958}, std::pair{-1.0, 1.4125375446227544},
                                          std::pair{0.3, 0.7}}) {
        DynamicEqShelf shelf(FS, 100.0, false, 1);
        AudioBuffer y(1, 20000);
        for (double& v : y[0]) v = 0.5;
        shelf.process(y, 0, 20000, reduction);
        EXPECT_NEAR(y[0].back(), 0.5 * gain, 1e-9) << reduction;
    }
}

}  // namespace
}  // namespace velmar::dsp
