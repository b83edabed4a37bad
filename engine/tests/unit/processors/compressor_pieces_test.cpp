// The compressor's in-place form and its lookahead across the pieces it works in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/engine_error.h"
#include "processors/compressor.h"

namespace velmar::dsp {
namespace {

// A constant full-scale signal with a threshold that moves every few thousand frames: the
// output samples are then the gains themselves (1.0 x gain is exact).
struct Fixture {
    AudioBuffer x;
    std::vector<double> threshold;
    explicit Fixture(std::size_t n) : x(2, n), threshold(n) {
        for (auto& ch : x.channels) std::fill(ch.begin(), ch.end(), 1.0);
        for (std::size_t i = 0; i < n; ++i) threshold[i] = -3.0 - 9.0 * static_cast<double>((i / 3001) % 4);
    }
};

TEST(CompressorPieces, LookaheadMovesTheGainEarlierAcrossPieceBoundaries) {
    const double fs = 44100.0;
    const Fixture f(3 * 65536 + 777);
    CompressorSettings s{.attack_ms = 1.0, .release_ms = 50.0, .knee_db = 4.0, .lookahead_ms = 3.0};
    const auto ahead = compress(f.x, fs, f.threshold, 4.0, s);
    s.lookahead_ms = 0.0;
    const auto now = compress(f.x, fs, f.threshold, 4.0, s);
    const std::size_t n = f.x.frames();
    const std::size_t lookahead = 132;  // nearbyint(3 ms x 44.1 kHz)
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(ahead.audio[c][i], now.audio[c][std::min(i + lookahead, n - 1)]) << c << " " << i;
        }
    }
    EXPECT_EQ(ahead.max_reduction_db, now.max_reduction_db);
    EXPECT_GT(now.max_reduction_db, 5.0);
}

TEST(CompressorPieces, InPlaceEqualsTheCopyingForm) {
    const double fs = 48000.0;
    Fixture f(100000);
    for (std::size_t i = 0; i < f.x.frames(); ++i) f.x[0][i] = std::sin(0.01 * static_cast<double>(i)) * 0.9;
    const CompressorSettings s{.detector = CompressorDetector::rms, .lookahead_ms = 2.0, .sidechain_hpf_hz = 80.0,
                               .processing_revision = 2};
    const auto copied = compress(f.x, fs, f.threshold, 3.0, s);
    AudioBuffer y = f.x;
    const double reduction = compress_in_place(y, fs, f.threshold, 3.0, s);
    EXPECT_EQ(reduction, copied.max_reduction_db);
    for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_EQ(std::memcmp(y[c].data(), copied.audio[c].data(), y.frames() * sizeof(double)), 0) << c;
    }
    EXPECT_THROW(compress_in_place(y, fs, std::vector<double>(3, 0.0), 3.0, s), EngineError);
}

}  // namespace
}  // namespace velmar::dsp
