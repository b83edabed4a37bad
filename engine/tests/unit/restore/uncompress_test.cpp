// Uncompress: the threshold rule on hand-made level series, the gain law on steady levels
// (the follower has settled, so the level is known exactly), peak safety and amount 0, and
// the streamed threshold against the whole-signal envelope read at the same frames.
#include "restore/uncompress.h"

#include <sndfile.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine_error.h"
#include "demo_song.h"
#include "dsp/envelope.h"
#include "dsp/percentile.h"
#include "unit/io/io_test_support.h"

namespace velmar::restore {
namespace uncompress_test {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

TEST(ExpandThreshold, EightyFifthPercentileOfTheLevelsNearTheTop) {
    // Finite: -200, -10, -20, -30; within 60 dB of -10: -30, -20, -10; P85 at position 1.7.
    EXPECT_DOUBLE_EQ(expand_threshold_db(std::vector<double>{-200.0, -10.0, NaN, -20.0, INF, -30.0, -INF}), -13.0);
    // Exactly 60 dB under the top is left out.
    EXPECT_DOUBLE_EQ(expand_threshold_db(std::vector<double>{-70.0, -10.0}), -10.0);
    EXPECT_EQ(expand_threshold_db(std::vector<double>{}), 0.0);
    EXPECT_EQ(expand_threshold_db(std::vector<double>{NaN, INF}), 0.0);
}

TEST(UncompressFollower, GivesTheAsymmetricEnvelopeExactly) {
    std::vector<double> detector(20000);
    for (std::size_t i = 0; i < detector.size(); ++i) detector[i] = (i / 3000) % 2 ? 0.8 : 0.05 * (i % 7);
    const std::vector<double> expected = dsp::asym_envelope(detector, 8000.0, 150.0, 1200.0);
    UncompressFollower follower(8000.0, 150.0, 1200.0);
    for (std::size_t i = 0; i < detector.size(); ++i) ASSERT_EQ(follower.next(detector[i]), expected[i]) << i;
}

// 60 s of a constant at 1 kHz: the follower has settled to the constant long before the end.
AudioBuffer steady(double value) {
    AudioBuffer x(2, 60000);
    for (auto& channel : x.channels) std::fill(channel.begin(), channel.end(), value);
    return x;
}

TEST(Uncompress, GainLawOnSettledLevels) {
    const AudioBuffer x = steady(0.1);  // -20 dBFS
    struct Case {
        double threshold_db;
        double amount;
        double expected_gain_db;
    };
    const Case cases[] = {
        {-10.0, 1.0, -6.5},   // 10 dB under the threshold: 0.65 x 10
        {0.0, 1.0, -9.0},     // 20 dB under: 13 dB capped at 9
        {-10.0, 0.5, -3.25},  // half the amount, half the slope
        {-30.0, 1.0, 0.0},    // above the threshold: unity
    };
    for (const Case& c : cases) {
        const AudioBuffer y = uncompress(x, 1000, c.amount, c.threshold_db);
        const double gain_db = 20.0 * std::log10(y[0].back() / x[0].back());
        EXPECT_NEAR(gain_db, c.expected_gain_db, 1e-9) << c.threshold_db << " " << c.amount;
        EXPECT_EQ(y[0].back(), y[1].back());
    }
}

TEST(Uncompress, NeverRaisesAPeakAndAmountZeroChangesNothing) {
    const AudioBuffer song = demo::make_demo_song({12.0, 44100, 3});
    const AudioBuffer y = uncompress(song, 44100, 1.0);
    double largest_ratio = 0.0;
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < song.frames(); ++i) {
            if (song[c][i] != 0.0) largest_ratio = std::max(largest_ratio, y[c][i] / song[c][i]);
        }
    }
    EXPECT_LE(largest_ratio, 1.0);
    EXPECT_GE(largest_ratio, 0.999999);  // the loud passages keep unity gain
    EXPECT_EQ(uncompress(song, 44100, 0.0).channels, song.channels);
    EXPECT_EQ(uncompress(song, 44100, -0.5).channels, song.channels);
}

TEST(Uncompress, AbsentThresholdIsTheWholeFileThreshold) {
    const AudioBuffer song = demo::make_demo_song({6.0, 22050, 5});
    const double threshold = uncompress_threshold_db(song, 22050);
    EXPECT_LT(threshold, 0.0);
    EXPECT_EQ(uncompress(song, 22050, 0.8).channels, uncompress(song, 22050, 0.8, threshold).channels);
}

TEST(UncompressThreshold, SilenceAndNoFrames) {
    EXPECT_DOUBLE_EQ(uncompress_threshold_db(AudioBuffer(2, 1000), 1000), -240.0);
    EXPECT_EQ(uncompress_threshold_db(AudioBuffer(2, 0), 1000), 0.0);
}

// Writes `x` as a 32-bit float WAV with libsndfile directly.
void write_float_wav(const std::string& path, const AudioBuffer& x, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = static_cast<int>(x.channel_count());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> interleaved(x.frames() * x.channel_count());
    for (std::size_t i = 0; i < x.frames(); ++i)
        for (std::size_t c = 0; c < x.channel_count(); ++c)
            interleaved[i * x.channel_count() + c] = static_cast<float>(x[c][i]);
    sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(x.frames()));
    sf_close(file);
}

TEST(UncompressThreshold, StreamedFromAFileReadsTheEnvelopeEveryFiftyMillisecondsOfEachBlock) {
    const io::test::ScratchDir dir;
    const int rate = 22050;
    const AudioBuffer song = demo::make_demo_song({9.0, rate, 2});  // three 65536-frame blocks
    const std::string path = dir.file("song.wav");
    write_float_wav(path, song, rate);

    // The whole-signal envelope of the float samples, read at frames 0, hop, 2 hop, ... of each
    // block of 65536 frames (hop = 1102 frames, 50 ms rounded to even).
    std::vector<double> detector(song.frames());
    for (std::size_t i = 0; i < song.frames(); ++i) {
        detector[i] = std::max(std::abs(static_cast<double>(static_cast<float>(song[0][i]))),
                               std::abs(static_cast<double>(static_cast<float>(song[1][i]))));
    }
    const std::vector<double> envelope = dsp::asym_envelope(detector, rate, 150.0, 1200.0);
    std::vector<double> levels;
    for (std::size_t i = 0; i < envelope.size(); ++i) {
        if ((i % 65536) % 1102 == 0) levels.push_back(20.0 * std::log10(std::max(envelope[i], 1e-12)));
    }
    EXPECT_EQ(uncompress_threshold_from_path(path), expand_threshold_db(levels));
    EXPECT_NEAR(uncompress_threshold_from_path(path), uncompress_threshold_db(song, rate), 0.5);
}

TEST(UncompressThreshold, StreamedFailuresAndEmptyFiles) {
    const io::test::ScratchDir dir;
    const std::string empty = dir.file("empty.wav");
    write_float_wav(empty, AudioBuffer(2, 0), 44100);
    EXPECT_EQ(uncompress_threshold_from_path(empty), 0.0);
    try {
        uncompress_threshold_from_path(dir.file("missing.wav"));
        FAIL() << "expected a failure";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), "LibsndfileError");
    }
}

}  // namespace
}  // namespace velmar::restore
