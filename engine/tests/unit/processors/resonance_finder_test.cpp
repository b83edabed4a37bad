#include "processors/resonance_finder.h"

#include <gtest/gtest.h>

#include <cmath>

#include "unit/processors/signal_fixtures.h"

namespace velmar::dsp {
namespace resonance_finder_test {

using fixtures::buffer_of;
using fixtures::sine;

constexpr double FS = 44100.0;
constexpr std::size_t SONG = 20 * 44100;

// Independent noise beds for two channels.
std::vector<double> bed(unsigned seed) { return fixtures::gaussian_noise(SONG, 0.05, seed); }

void expect_well_formed(const ResonanceNotch& r) {
    EXPECT_GE(r.q, 2.0);
    EXPECT_LE(r.q, 12.0);
    EXPECT_DOUBLE_EQ(r.depth_db, std::min(6.0, 0.7 * r.prominence_db));
    EXPECT_GE(r.prominence_db, 3.0);
    EXPECT_GE(r.persistence, 0.35);
    EXPECT_LE(r.persistence, 1.0);
}

TEST(FindResonances, ShortSignalsAndAZeroCountGiveNothing) {
    const AudioBuffer short_mono = buffer_of({sine(32767, FS, 220.0, 0.3)});
    EXPECT_TRUE(find_resonances(short_mono, FS).empty());
    auto ring = bed(1);
    fixtures::add_to(ring, sine(SONG, FS, 220.0, 0.05));
    const AudioBuffer mono = buffer_of({ring});
    EXPECT_TRUE(find_resonances(mono, FS, {.max_count = 0}).empty());
    EXPECT_TRUE(find_resonances(AudioBuffer(), FS).empty());
}

TEST(FindResonances, ARingIn220HzNoiseIsFoundWithItsField) {
    auto l = bed(2), r = bed(3);
    const auto ring = sine(SONG, FS, 220.0, 0.05);
    fixtures::add_to(l, ring);
    fixtures::add_to(r, ring);
    // Identical in both channels: it lives in the mid signal.
    const auto stereo = find_resonances(buffer_of({l, r}), FS);
    ASSERT_EQ(stereo.size(), 1u);
    EXPECT_NEAR(stereo[0].freq_hz, 220.0, 1.0);
    EXPECT_EQ(stereo[0].field, "mid");
    EXPECT_EQ(stereo[0].depth_db, 6.0);  // far more than 12 dB proud
    expect_well_formed(stereo[0]);
    // A one-channel buffer reports "both".
    const auto mono = find_resonances(buffer_of({l}), FS);
    ASSERT_EQ(mono.size(), 1u);
    EXPECT_NEAR(mono[0].freq_hz, 220.0, 1.0);
    EXPECT_EQ(mono[0].field, "both");
}

TEST(FindResonances, ARingOnlyInTheSideIsTaggedSide) {
    auto l = bed(4), r = bed(5);
    const auto ring = sine(SONG, FS, 1500.0, 0.04);
    for (std::size_t i = 0; i < SONG; ++i) {
        l[i] += ring[i];
        r[i] -= ring[i];
    }
    const auto found = find_resonances(buffer_of({l, r}), FS);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0].freq_hz, 1500.0, 3.0);
    EXPECT_EQ(found[0].field, "side");
    expect_well_formed(found[0]);
}

TEST(FindResonances, HarmonicsOfANoteAreNotResonances) {
    auto note = bed(6);
    for (double f : {220.0, 440.0, 660.0}) fixtures::add_to(note, sine(SONG, FS, f, 0.05, f / 100.0));
    EXPECT_TRUE(find_resonances(buffer_of({note}), FS).empty());

    // Partials at 440 and 660 Hz present only half the time do not hide a 220 Hz mode that is
    // always there; they themselves are harmonics of it and stay unreported.
    auto mode = bed(7);
    fixtures::add_to(mode, sine(SONG, FS, 220.0, 0.05));
    for (double f : {440.0, 660.0}) {
        const auto partial = sine(SONG, FS, f, 0.05, f / 100.0);
        for (std::size_t i = 0; i < SONG / 2; ++i) mode[i] += partial[i];
    }
    const auto found = find_resonances(buffer_of({mode}), FS);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0].freq_hz, 220.0, 1.0);
}

TEST(FindResonances, StrongestFirstAndAtMostTheCount) {
    auto l = bed(8);
    // Unrelated frequencies (no simple ratios between them) at different levels.
    const double freqs[] = {313.0, 1187.0, 2911.0, 5303.0, 7717.0};
    const double levels[] = {0.01, 0.05, 0.02, 0.04, 0.03};
    for (int i = 0; i < 5; ++i) fixtures::add_to(l, sine(SONG, FS, freqs[i], levels[i], i));
    const auto four = find_resonances(buffer_of({l}), FS);
    ASSERT_EQ(four.size(), 4u);
    for (std::size_t i = 1; i < four.size(); ++i) EXPECT_GE(four[i - 1].prominence_db, four[i].prominence_db);
    for (const auto& r : four) expect_well_formed(r);
    EXPECT_EQ(find_resonances(buffer_of({l}), FS, {.max_count = 2}).size(), 2u);
    EXPECT_EQ(find_resonances(buffer_of({l}), FS, {.max_count = 9}).size(), 4u);
    // Only the range asked for is searched.
    const auto low = find_resonances(buffer_of({l}), FS, {.low_hz = 40.0, .high_hz = 2000.0});
    for (const auto& r : low) EXPECT_LE(r.freq_hz, 2000.0);
}

ResonanceNotch record(double freq, double q, double depth, double prominence, double persistence) {
    ResonanceNotch r;
    r.freq_hz = freq;
    r.q = q;
    r.depth_db = depth;
    r.prominence_db = prominence;
    r.persistence = persistence;
    return r;
}

TEST(MergeResonanceFields, FindsWithinThreePercentBecomeOneBothRecord) {
    const std::vector<ResonanceNotch> mid{record(1000.0, 8.0, 4.2, 6.0, 0.5), record(3000.0, 5.0, 2.1, 3.0, 0.9)};
    const std::vector<ResonanceNotch> side{record(1040.0, 9.0, 5.0, 8.0, 0.4), record(1020.0, 10.0, 6.0, 9.0, 0.6)};
    const auto merged = merge_resonance_fields(mid, side);
    ASSERT_EQ(merged.size(), 3u);
    // 1000 and 1040 Hz are 4 % apart: no match; 1000 and 1020 Hz (2 %) merge.
    EXPECT_NEAR(merged[0].freq_hz, (1000.0 * 6.0 + 1020.0 * 9.0) / 15.0, 1e-9);
    EXPECT_EQ(merged[0].q, 10.0);
    EXPECT_EQ(merged[0].depth_db, 6.0);
    EXPECT_EQ(merged[0].prominence_db, 9.0);
    EXPECT_EQ(merged[0].persistence, 0.6);
    EXPECT_EQ(merged[0].field, "both");
    EXPECT_EQ(merged[1].freq_hz, 3000.0);
    EXPECT_EQ(merged[1].field, "mid");
    EXPECT_EQ(merged[2].freq_hz, 1040.0);
    EXPECT_EQ(merged[2].field, "side");
}

TEST(MergeResonanceFields, TheFirstUnusedSideFindMatchesAndDepthStaysAtMostSix) {
    const std::vector<ResonanceNotch> mid{record(500.0, 4.0, 3.0, 4.0, 0.5), record(505.0, 4.0, 3.0, 4.0, 0.5),
                                          record(0.0, 4.0, 3.0, 4.0, 0.5)};
    const std::vector<ResonanceNotch> side{record(510.0, 3.0, 7.0, 10.0, 0.4), record(495.0, 3.0, 2.0, 3.0, 0.4)};
    const auto merged = merge_resonance_fields(mid, side);
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_NEAR(merged[0].freq_hz, (500.0 * 4.0 + 510.0 * 10.0) / 14.0, 1e-9);  // first side find
    EXPECT_EQ(merged[0].depth_db, 6.0);
    EXPECT_NEAR(merged[1].freq_hz, (505.0 * 4.0 + 495.0 * 3.0) / 7.0, 1e-9);    // the next unused one
    EXPECT_EQ(merged[2].field, "mid");  // a frequency of 0 never matches
}

TEST(ParabolicBin, VertexOfTheParabolaThroughThreePoints) {
    // y = a t^2 + b t + c through (-1, 1), (0, 3), (1, 2): vertex at t = 1/6, value 3 + 1/24.
    const std::vector<double> v{0.0, 1.0, 3.0, 2.0, 0.0};
    const auto [at, value] = parabolic_bin(v, 2);
    EXPECT_NEAR(at, 2.0 + 1.0 / 6.0, 1e-15);
    EXPECT_NEAR(value, 3.0 + 1.0 / 24.0, 1e-15);
    EXPECT_EQ(parabolic_bin(v, 0), std::make_pair(0.0, 0.0));          // first bin
    EXPECT_EQ(parabolic_bin(v, 4), std::make_pair(4.0, 0.0));          // last bin
    const std::vector<double> line{0.0, 1.0, 2.0};
    EXPECT_EQ(parabolic_bin(line, 1), std::make_pair(1.0, 1.0));       // no curvature
    const std::vector<double> steep{0.0, 1.0, 1.5};
    EXPECT_EQ(parabolic_bin(steep, 1).first, 1.5);                     // offset 1.5 clamped to 0.5
}

TEST(ResonanceQ, WidthAtHalfProminence) {
    std::vector<double> typical(200, 0.0);
    typical[99] = 6.0;
    typical[100] = 10.0;
    typical[101] = 5.5;
    // Half prominence (10 dB) is 5 dB: the walk stops at bins 98 and 102, four bins wide.
    EXPECT_DOUBLE_EQ(resonance_q(typical, 100, 10.0, 5.0), 100.0 * 5.0 / (4.0 * 5.0));
    // A narrower peak can never read wider than one bin.
    std::vector<double> spike(10, 0.0);
    spike[5] = 10.0;
    EXPECT_DOUBLE_EQ(resonance_q(spike, 5, 10.0, 2.0), 5.0 * 2.0 / (2.0 * 2.0));
}

}  // namespace
}  // namespace velmar::dsp
