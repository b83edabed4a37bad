#include "demo_song.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/engine_error.h"
#include "dsp/db.h"

namespace velmar::demo {
namespace demo_song_test {

std::size_t expected_frames(double duration_sec, int rate_hz) {
    return static_cast<std::size_t>(std::nearbyint(duration_sec * rate_hz));
}

// RBJ low-pass biquad (Audio EQ Cookbook), direct form I, run over a whole signal.
std::vector<double> low_pass(const std::vector<double>& x, double cutoff_hz, int rate_hz) {
    const double w = 2.0 * M_PI * cutoff_hz / rate_hz;
    const double alpha = std::sin(w) / (2.0 * std::sqrt(0.5));
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 - std::cos(w)) / 2.0 / a0, b1 = (1.0 - std::cos(w)) / a0, b2 = b0;
    const double a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
    std::vector<double> y(x.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        y[i] = b0 * x[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x[i];
        y2 = y1;
        y1 = y[i];
    }
    return y;
}

double energy(const std::vector<double>& x) {
    double e = 0.0;
    for (double v : x) e += v * v;
    return e;
}

// Whole-signal figures of one render.
struct Figures {
    double peak = 0.0;
    bool finite = true;
    double mean[2] = {0.0, 0.0};
    double rms = 0.0;
    double correlation = 0.0;
    double low_share = 0.0;  // energy below ~150 Hz over all energy, both channels
};

Figures measure(const AudioBuffer& song, int rate_hz) {
    Figures f;
    const std::size_t n = song.frames();
    double sum_ll = 0, sum_rr = 0, sum_lr = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double l = song[0][i], r = song[1][i];
        f.finite = f.finite && std::isfinite(l) && std::isfinite(r);
        f.peak = std::max({f.peak, std::fabs(l), std::fabs(r)});
        f.mean[0] += l;
        f.mean[1] += r;
        sum_ll += l * l;
        sum_rr += r * r;
        sum_lr += l * r;
    }
    f.mean[0] /= n;
    f.mean[1] /= n;
    f.rms = std::sqrt((sum_ll + sum_rr) / (2.0 * n));
    f.correlation = (sum_lr - n * f.mean[0] * f.mean[1]) /
                    std::sqrt((sum_ll - n * f.mean[0] * f.mean[0]) *
                              (sum_rr - n * f.mean[1] * f.mean[1]));
    double low = 0.0;
    for (int c = 0; c < 2; ++c) low += energy(low_pass(low_pass(song[c], 150.0, rate_hz), 150.0, rate_hz));
    f.low_share = low / (sum_ll + sum_rr);
    return f;
}

TEST(DemoSong, SameSettingsGiveIdenticalSamplesAndTheSeedChangesThem) {
    const DemoSongSettings settings{6.0, 44100, 1};
    const AudioBuffer a = make_demo_song(settings);
    const AudioBuffer b = make_demo_song(settings);
    ASSERT_EQ(a.channel_count(), 2u);
    EXPECT_TRUE(a.channels == b.channels);

    const AudioBuffer other = make_demo_song({6.0, 44100, 2});
    ASSERT_EQ(other.frames(), a.frames());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.frames(); ++i) differing += a[0][i] != other[0][i];
    EXPECT_GT(differing, a.frames() / 2);
}

TEST(DemoSong, LongerRenderStartsWithTheShorterOne) {
    // Tests and benchmarks may take any length: a length only cuts the same song.
    const AudioBuffer shorter = make_demo_song({3.3, 48000, 5});
    const AudioBuffer longer = make_demo_song({9.0, 48000, 5});
    ASSERT_LT(shorter.frames(), longer.frames());
    for (int c = 0; c < 2; ++c) {
        EXPECT_TRUE(std::equal(shorter[c].begin(), shorter[c].end(), longer[c].begin()))
            << "channel " << c;
    }
}

TEST(DemoSong, LengthIsTheNearestWholeFrameCount) {
    for (int rate_hz : {44100, 48000, 22050}) {
        for (double duration_sec : {0.0, 0.5, 1.0, 2.0000113, 3.7}) {
            const AudioBuffer song = make_demo_song({duration_sec, rate_hz, 3});
            ASSERT_EQ(song.channel_count(), 2u);
            EXPECT_EQ(song[0].size(), expected_frames(duration_sec, rate_hz))
                << duration_sec << " s at " << rate_hz << " Hz";
            EXPECT_EQ(song[1].size(), song[0].size());
        }
    }
}

TEST(DemoSong, RejectsSettingsOutsideItsRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const DemoSongSettings bad[] = {
        {nan, 44100, 1},    {inf, 44100, 1},     {-0.5, 44100, 1},
        {MAX_DEMO_DURATION_SEC + 1.0, 44100, 1},   {1.0, MIN_DEMO_RATE_HZ - 1, 1},
        {1.0, 0, 1},        {1.0, -44100, 1},    {1.0, MAX_DEMO_RATE_HZ + 1, 1},
    };
    for (const auto& settings : bad) {
        try {
            make_demo_song(settings);
            ADD_FAILURE() << settings.duration_sec << " s at " << settings.sample_rate_hz << " Hz";
        } catch (const EngineError& e) {
            EXPECT_EQ(e.kind(), "ValueError");
        }
    }
}

TEST(DemoSong, WorksAtTheEdgesOfItsRateRange) {
    for (int rate_hz : {MIN_DEMO_RATE_HZ, 11025, 192000}) {
        const AudioBuffer song = make_demo_song({2.5, rate_hz, 1});
        const Figures f = measure(song, rate_hz);
        EXPECT_TRUE(f.finite) << rate_hz;
        EXPECT_LT(f.peak, dsp::db_to_lin(-1.0)) << rate_hz;
        EXPECT_GT(f.rms, dsp::db_to_lin(-30.0)) << rate_hz;
    }
}

// Mix figures over the intro and the start of the verse (a typical short fixture), for a
// few seeds at both common rates.
class DemoSongMix : public ::testing::TestWithParam<std::pair<int, std::uint32_t>> {};

TEST_P(DemoSongMix, HasRealisticUnmasteredFigures) {
    const auto [rate_hz, seed] = GetParam();
    const AudioBuffer song = make_demo_song({20.0, rate_hz, seed});
    const Figures f = measure(song, rate_hz);
    EXPECT_TRUE(f.finite);
    // Headroom an unmastered mix leaves, and no overload.
    EXPECT_LT(f.peak, dsp::db_to_lin(-1.0));
    EXPECT_GT(f.peak, dsp::db_to_lin(-8.0));
    // Free of DC.
    EXPECT_LT(std::fabs(f.mean[0]), 1e-4);
    EXPECT_LT(std::fabs(f.mean[1]), 1e-4);
    // Stereo, but neither mono nor unrelated channels.
    EXPECT_GT(f.correlation, 0.3);
    EXPECT_LT(f.correlation, 0.95);
    // A real low end (kick and bass), yet not all of it.
    EXPECT_GT(f.low_share, 0.3);
    EXPECT_LT(f.low_share, 0.85);
    // Drum transients: a sine's crest factor is sqrt(2); a drum mix sits far above it.
    EXPECT_GT(f.peak / f.rms, 2.5 * std::sqrt(2.0));
}

INSTANTIATE_TEST_SUITE_P(RatesAndSeeds, DemoSongMix,
                         ::testing::Values(std::pair{44100, 1u}, std::pair{48000, 1u},
                                           std::pair{44100, 77u}, std::pair{48000, 4000000000u}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "Hz_seed" +
                                    std::to_string(info.param.second);
                         });

TEST(DemoSong, ChorusIsLouderThanIntroAndBreakdownIsQuieterThanChorus) {
    // Arrangement: intro 0-8 s, verse 8-24 s, chorus 24-40 s, breakdown 40-48 s.
    const int rate_hz = 44100;
    const AudioBuffer song = make_demo_song({48.0, rate_hz, 1});
    const auto rms_db = [&](double from_sec, double to_sec) {
        double e = 0.0;
        const auto a = static_cast<std::size_t>(from_sec * rate_hz);
        const auto b = static_cast<std::size_t>(to_sec * rate_hz);
        for (std::size_t i = a; i < b; ++i) e += song[0][i] * song[0][i] + song[1][i] * song[1][i];
        return 10.0 * std::log10(e / (2.0 * (b - a)));
    };
    const double intro = rms_db(0.0, 8.0);
    const double chorus = rms_db(24.0, 40.0);
    const double breakdown = rms_db(40.0, 48.0);
    EXPECT_GT(chorus, intro + 0.5);
    EXPECT_LT(breakdown, chorus - 1.5);
}

}  // namespace
}  // namespace velmar::demo
