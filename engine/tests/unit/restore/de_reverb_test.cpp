#include "restore/de_reverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "unit/restore/restore_signals.h"

namespace velmar::restore {
namespace de_reverb_test {

constexpr double RATE = 44100.0;
constexpr std::size_t PERIOD = 44100;  // one burst a second
constexpr std::size_t BURST = 882;     // 20 ms
constexpr std::size_t BURSTS = 4;

// Short noise bursts and the same bursts through a room: noise decaying 60 dB in 1.2 s.
struct Room {
    std::vector<double> dry;
    std::vector<double> wet;
};

Room room() {
    const std::size_t n = BURSTS * PERIOD;
    Room r;
    r.dry.assign(n, 0.0);
    const auto noise = test::gaussian(n, 0.3, 11);
    for (std::size_t b = 0; b < BURSTS; ++b) {
        for (std::size_t i = 0; i < BURST; ++i) r.dry[b * PERIOD + i] = noise[b * PERIOD + i];
    }
    const std::size_t tail_len = static_cast<std::size_t>(1.2 * RATE);
    auto tail = test::gaussian(tail_len, 0.02, 12);
    for (std::size_t i = 0; i < tail_len; ++i) tail[i] *= std::pow(10.0, -3.0 * static_cast<double>(i) / (1.2 * RATE));
    r.wet = r.dry;
    // Direct convolution over the bursts only (the dry signal is zero elsewhere).
    for (std::size_t b = 0; b < BURSTS; ++b) {
        for (std::size_t i = 0; i < BURST; ++i) {
            const double v = r.dry[b * PERIOD + i];
            for (std::size_t k = 0; k < tail_len && b * PERIOD + i + k < n; ++k) r.wet[b * PERIOD + i + k] += v * tail[k];
        }
    }
    return r;
}

// Tail level (100 to 600 ms after each burst) over the burst level, dB.
double tail_to_burst_db(const std::vector<double>& x) {
    double tail = 0.0, burst = 0.0;
    for (std::size_t b = 1; b < BURSTS; ++b) {
        const std::size_t at = b * PERIOD;
        const double t = test::rms(x, at + BURST + 4410, at + BURST + 22050);
        const double d = test::rms(x, at, at + BURST);
        tail += t * t;
        burst += d * d;
    }
    return 10.0 * std::log10(tail / burst);
}

TEST(DeReverb, AmountZeroAndShortInputsComeBackUnchanged) {
    const Room r = room();
    const AudioBuffer x = test::stereo(r.wet, r.dry);
    EXPECT_EQ(de_reverb(x, RATE, 0.0).channels, x.channels);
    const AudioBuffer brief = test::mono(std::vector<double>(r.wet.begin(), r.wet.begin() + 2047));
    EXPECT_EQ(de_reverb(brief, RATE, 1.0).channels, brief.channels);
}

TEST(DeReverb, LowersTheRoomTailMoreThanTheBursts) {
    const Room r = room();
    const AudioBuffer x = test::mono(r.wet);
    const AudioBuffer y = de_reverb(x, RATE, 1.0);
    ASSERT_EQ(y.frames(), x.frames());
    EXPECT_LT(tail_to_burst_db(y[0]), tail_to_burst_db(x[0]) - 3.0);
}

TEST(DeReverb, LagIsAWholeNumberOfHopsNearSixtyMs) {
    EXPECT_EQ(de_reverb_lag_frames(44100.0, 512), 5u);
    EXPECT_EQ(de_reverb_lag_frames(48000.0, 512), 6u);
    EXPECT_EQ(de_reverb_lag_frames(8000.0, 4096), 1u);
}

}  // namespace
}  // namespace velmar::restore
