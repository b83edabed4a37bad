// The demo song against libebur128, an independent BS.1770 meter: a realistic unmastered
// level at both common rates and several lengths, and sections that differ in loudness.
#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "demo_song.h"

namespace velmar::demo {
namespace demo_song_loudness_test {

struct Meter {
    double integrated_lufs;
    double sample_peak;
};

// libebur128 integrated loudness and sample peak of the frames in [from_sec, to_sec).
Meter meter(const AudioBuffer& song, int rate_hz, double from_sec, double to_sec) {
    const auto a = static_cast<std::size_t>(from_sec * rate_hz);
    const auto b = std::min(song.frames(), static_cast<std::size_t>(to_sec * rate_hz));
    ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(rate_hz),
                                     EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK);
    std::vector<double> block;
    constexpr std::size_t BLOCK_FRAMES = 1 << 16;
    for (std::size_t start = a; start < b; start += BLOCK_FRAMES) {
        const std::size_t count = std::min(BLOCK_FRAMES, b - start);
        block.resize(2 * count);
        for (std::size_t i = 0; i < count; ++i) {
            block[2 * i] = song[0][start + i];
            block[2 * i + 1] = song[1][start + i];
        }
        ebur128_add_frames_double(st, block.data(), count);
    }
    Meter m{};
    ebur128_loudness_global(st, &m.integrated_lufs);
    double left = 0.0, right = 0.0;
    ebur128_sample_peak(st, 0, &left);
    ebur128_sample_peak(st, 1, &right);
    m.sample_peak = std::max(left, right);
    ebur128_destroy(&st);
    return m;
}

struct LevelCase {
    double duration_sec;
    int rate_hz;
    std::uint32_t seed;
};

void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << c.duration_sec << " s at " << c.rate_hz << " Hz, seed " << c.seed;
}

class DemoSongLevel : public ::testing::TestWithParam<LevelCase> {};

// Tolerance: the window an unmastered mix is expected to sit in, -18 to -14 LUFS. The song
// measures about -16 over a full arrangement and about -17 over its first ten seconds.
TEST_P(DemoSongLevel, IntegratedLoudnessIsInTheUnmasteredWindow) {
    const LevelCase c = GetParam();
    const AudioBuffer song = make_demo_song({c.duration_sec, c.rate_hz, c.seed});
    const Meter m = meter(song, c.rate_hz, 0.0, c.duration_sec);
    EXPECT_GT(m.integrated_lufs, -18.0);
    EXPECT_LT(m.integrated_lufs, -14.0);
    EXPECT_LT(m.sample_peak, std::pow(10.0, -1.0 / 20.0));
}

INSTANTIATE_TEST_SUITE_P(LengthsAndRates, DemoSongLevel,
                         ::testing::Values(LevelCase{10.0, 48000, 1}, LevelCase{30.0, 44100, 1},
                                           LevelCase{30.0, 48000, 2},
                                           LevelCase{240.0, 44100, 1}),
                         [](const ::testing::TestParamInfo<LevelCase>& info) {
                             const LevelCase& c = info.param;
                             return std::to_string(static_cast<int>(c.duration_sec)) + "s_" +
                                    std::to_string(c.rate_hz) + "Hz_seed" +
                                    std::to_string(c.seed);
                         });

TEST(DemoSongReference, SectionsDifferInLoudness) {
    // Arrangement: intro 0-8 s, verse 8-24 s, chorus 24-40 s, breakdown 40-48 s.
    const int rate_hz = 48000;
    const AudioBuffer song = make_demo_song({48.0, rate_hz, 3});
    const double intro = meter(song, rate_hz, 0.0, 8.0).integrated_lufs;
    const double verse = meter(song, rate_hz, 8.0, 24.0).integrated_lufs;
    const double chorus = meter(song, rate_hz, 24.0, 40.0).integrated_lufs;
    const double breakdown = meter(song, rate_hz, 40.0, 48.0).integrated_lufs;
    EXPECT_GT(verse, intro);
    EXPECT_GT(chorus, verse + 0.5);
    EXPECT_LT(breakdown, chorus - 2.0);
}

// FNV-1a over the bit patterns of every sample, channel by channel.
std::uint64_t fingerprint(const AudioBuffer& song) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const auto& channel : song.channels) {
        for (double v : channel) {
            std::uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            for (int byte = 0; byte < 8; ++byte) {
                h ^= (bits >> (8 * byte)) & 0xFF;
                h *= 0x100000001b3ULL;
            }
        }
    }
    return h;
}

// The song is built from plain IEEE arithmetic only, so its samples are the same on every
// machine and build type. This value changes only when the song is changed on purpose.
TEST(DemoSongReference, SamplesMatchTheCommittedFingerprint) {
    const AudioBuffer song = make_demo_song({4.0, 44100, 1});
    EXPECT_EQ(fingerprint(song), 0x8034600BC31B1859ULL);
}

}  // namespace
}  // namespace velmar::demo
