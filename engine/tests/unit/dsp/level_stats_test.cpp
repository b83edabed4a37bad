#include "dsp/level_stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "core/engine_error.h"

namespace velmar::dsp {
namespace level_stats_test {

TEST(LevelStats, RmsIsAPlainMeanOfSquaresOverEveryChannel) {
    AudioBuffer x;
    x.channels = {{0.5, -0.5, 0.5, -0.5}, {0.0, 0.0, 0.0, 0.0}};
    // mean square 0.125 over 8 samples; no per-channel step, no weighting.
    EXPECT_NEAR(rms_db(x), 20.0 * std::log10(std::sqrt(0.125 + 1e-12)), 1e-12);
    const std::vector<double> mono = {1.0, -1.0};
    EXPECT_NEAR(rms_db(mono), 0.0, 1e-9);
}

TEST(LevelStats, SilenceReadsMinus120AndEmptyAudioFails) {
    EXPECT_DOUBLE_EQ(rms_db(AudioBuffer(2, 100)), -120.0);
    EXPECT_THROW(rms_db(AudioBuffer()), EngineError);
    EXPECT_THROW(crest_factor_db(AudioBuffer()), EngineError);
    EXPECT_THROW(rms_db(std::span<const double>()), EngineError);
    // Silence: peak floor -240 dB minus -120 dB.
    EXPECT_DOUBLE_EQ(crest_factor_db(AudioBuffer(1, 10)), -120.0);
}

TEST(LevelStats, CrestFactorOfASineIsThreeDb) {
    std::vector<double> s(48000);
    for (std::size_t i = 0; i < s.size(); ++i) {
        s[i] = 0.8 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / 48000.0);
    }
    EXPECT_NEAR(crest_factor_db(s), 10.0 * std::log10(2.0), 1e-6);
    AudioBuffer x;
    x.channels = {s, std::vector<double>(s.size(), 0.0)};
    // The silent channel halves the mean square: +3 dB of crest.
    EXPECT_NEAR(crest_factor_db(x), 20.0 * std::log10(2.0), 1e-6);
    s[7] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(crest_factor_db(s)));
}

// A song long enough to be summed in pieces on the pool reads bit for bit what the streamed
// form reads when fed in uneven runs (its blocks summed one after the other), with its loudest
// sample in the last piece.
TEST(LevelStats, ALongSongReadsAsTheStreamedForm) {
    AudioBuffer x(2, 700001);
    std::uint64_t state = 12345;
    for (auto& channel : x.channels) {
        for (double& v : channel) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            v = 0.3 * (static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5);
        }
    }
    x[1][699990] = -0.97;
    LevelStream stream(2);
    for (std::size_t begin = 0; begin < x.frames();) {
        const std::size_t end = std::min(x.frames(), begin + 77777);
        stream.feed(x, begin, end);
        begin = end;
    }
    EXPECT_EQ(rms_db(x), stream.rms_db());
    EXPECT_EQ(crest_factor_db(x), stream.crest_factor_db());
    EXPECT_NEAR(crest_factor_db(x) + rms_db(x), 20.0 * std::log10(0.97), 1e-12);
}

// A noise of `frames` frames per channel at 0.3 peak to peak, with one sample of -0.97 (the
// loudest) at `loudest_frame` of the last channel.
AudioBuffer noise_with_peak(std::size_t channels, std::size_t frames, std::size_t loudest_frame) {
    AudioBuffer x(channels, frames);
    std::uint64_t state = 777;
    for (auto& channel : x.channels) {
        for (double& v : channel) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            v = 0.3 * (static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5);
        }
    }
    x[channels - 1][loudest_frame] = -0.97;
    return x;
}

// One read gives bit for bit what the separate functions give, on both sides of the 4096-frame
// blocks and of the 64-block pieces, with the loudest sample first, last or in a short last
// block, in one channel or two.
TEST(LevelReadings, EqualTheSeparateFiguresBitForBit) {
    struct Case {
        std::size_t channels, frames, loudest;
    };
    const Case cases[] = {{1, 1, 0},          {2, 4095, 4094},       {2, 4096, 0},       {1, 4097, 4096},
                          {2, 262144, 262143}, {2, 262145, 262144}, {2, 700001, 524289}, {1, 700001, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " x " + std::to_string(c.frames));
        const AudioBuffer x = noise_with_peak(c.channels, c.frames, c.loudest);
        const LevelReadings readings = level_readings(x);
        EXPECT_EQ(readings.rms_db, rms_db(x));
        EXPECT_EQ(readings.crest_factor_db, crest_factor_db(x));
        EXPECT_EQ(readings.peak_db, 20.0 * std::log10(0.97));
    }
}

TEST(LevelReadings, SilenceNanAndNothing) {
    AudioBuffer x;
    x.channels = {{0.5, -0.5, 0.5, -0.5}, {0.0, 0.0, 0.0, 0.0}};
    LevelReadings readings = level_readings(x);
    EXPECT_NEAR(readings.rms_db, 20.0 * std::log10(std::sqrt(0.125 + 1e-12)), 1e-12);
    EXPECT_NEAR(readings.peak_db, 20.0 * std::log10(0.5), 1e-12);
    EXPECT_NEAR(readings.crest_factor_db, 20.0 * std::log10(0.5 / std::sqrt(0.125)), 1e-9);
    // Silence: the -240 dB peak floor, -120 dB of RMS.
    readings = level_readings(AudioBuffer(2, 300000));
    EXPECT_DOUBLE_EQ(readings.peak_db, -240.0);
    EXPECT_DOUBLE_EQ(readings.rms_db, -120.0);
    EXPECT_DOUBLE_EQ(readings.crest_factor_db, -120.0);
    // A NaN sample, in a piece of its own, is passed over by the peak and spoils the rest.
    AudioBuffer spoiled = noise_with_peak(2, 300000, 10);
    spoiled[0][299999] = std::numeric_limits<double>::quiet_NaN();
    readings = level_readings(spoiled);
    EXPECT_EQ(readings.peak_db, 20.0 * std::log10(0.97));
    EXPECT_TRUE(std::isnan(readings.rms_db));
    EXPECT_TRUE(std::isnan(readings.crest_factor_db));
    EXPECT_THROW(level_readings(AudioBuffer()), EngineError);
    EXPECT_THROW(level_readings(AudioBuffer(2, 0)), EngineError);
}

}  // namespace
}  // namespace velmar::dsp
