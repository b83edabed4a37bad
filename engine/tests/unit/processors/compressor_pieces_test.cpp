// The compressor's in-place form and its lookahead across the pieces it works in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <cstring>
#include <vector>

#include "core/engine_error.h"
#include "processors/compressor.h"

namespace velmar::dsp {
namespace compressor_pieces_test {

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

// A signal whose level swells and falls, so the gain keeps moving across run boundaries.
AudioBuffer swelling(std::size_t channels, std::size_t n) {
    AudioBuffer x(channels, n);
    for (std::size_t c = 0; c < channels; ++c) {
        for (std::size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i);
            x[c][i] = (0.2 + 0.75 * std::abs(std::sin(1.3e-4 * t + c))) * std::sin(0.031 * t * (1.0 + 0.3 * c)) +
                      0.1 * std::sin(0.0007 * t);
        }
    }
    return x;
}

TEST(CompressorPieces, GainRunsEqualTheWholeBufferGainAppliedInPlace) {
    const double fs = 44100.0;
    // Long enough for several runs, the last one partial, with the lookahead reaching across.
    const std::size_t n = 700001;
    std::vector<double> threshold(n);
    for (std::size_t i = 0; i < n; ++i) threshold[i] = -6.0 - 10.0 * static_cast<double>((i / 50021) % 3);
    const auto threshold_at = [&threshold](std::size_t i) { return threshold[i]; };
    struct Case {
        const char* name;
        std::size_t channels;
        CompressorSettings settings;
    };
    const Case cases[] = {
        {"stereo rms side-chain lookahead", 2,
         {.attack_ms = 30.0, .release_ms = 380.0, .knee_db = 9.0, .detector = CompressorDetector::rms,
          .lookahead_ms = 3.0, .sidechain_hpf_hz = 80.0, .processing_revision = 2}},
        {"stereo peak held release", 2,
         {.attack_ms = 6.0, .release_ms = 90.0, .knee_db = 3.0, .makeup_db = 1.5, .processing_revision = 1}},
        {"mono side-chain", 1, {.attack_ms = 12.0, .release_ms = 115.0, .lookahead_ms = 1.0, .sidechain_hpf_hz = 120.0}},
        {"three channels side-chain", 3,
         {.attack_ms = 9.0, .release_ms = 105.0, .knee_db = 6.0, .detector = CompressorDetector::rms,
          .lookahead_ms = 5.0, .sidechain_hpf_hz = 80.0, .processing_revision = 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AudioBuffer x = swelling(c.channels, n);
        std::vector<double> whole;
        compressor_gain(x, fs, threshold_at, 2.5, c.settings, whole);
        ASSERT_EQ(whole.size(), n);
        ASSERT_LT(*std::min_element(whole.begin(), whole.end()), 0.9);  // the compressor really works

        // The runs change the buffer they are computed from, as a caller applying them does.
        AudioBuffer y = x;
        std::size_t next = 0;
        std::size_t runs = 0;
        compressor_gain_runs(y, fs, threshold_at, 2.5, c.settings, [&](std::size_t begin, std::span<const double> gain) {
            ASSERT_EQ(begin, next);
            ASSERT_FALSE(gain.empty());
            for (std::size_t ch = 0; ch < y.channel_count(); ++ch) {
                for (std::size_t i = 0; i < gain.size(); ++i) y[ch][begin + i] *= gain[i];
            }
            next = begin + gain.size();
            ++runs;
        });
        EXPECT_EQ(next, n);
        EXPECT_GE(runs, 3u);
        for (std::size_t ch = 0; ch < x.channel_count(); ++ch) {
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_EQ(y[ch][i], x[ch][i] * whole[i]) << "channel " << ch << " frame " << i;
            }
        }
    }
    std::size_t calls = 0;
    compressor_gain_runs(AudioBuffer(2, 0), fs, threshold_at, 2.5, {}, [&](std::size_t, std::span<const double>) { ++calls; });
    EXPECT_EQ(calls, 0u);
}

}  // namespace
}  // namespace velmar::dsp
