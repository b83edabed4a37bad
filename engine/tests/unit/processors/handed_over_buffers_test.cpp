// The limiters' forms that take their input over must give exactly the copying forms' result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "processors/adaptive_limiter.h"
#include "processors/limiter.h"

namespace velmar::dsp {
namespace handed_over_buffers_test {

// A loud two-tone mix with a bass burst, well over the ceilings used below.
AudioBuffer loud_mix(std::size_t n, double fs) {
    AudioBuffer x(2, n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / fs;
        const double bass = (i / 4410) % 3 == 0 ? 1.4 * std::sin(2.0 * 3.141592653589793 * 55.0 * t) : 0.0;
        x[0][i] = bass + 0.9 * std::sin(2.0 * 3.141592653589793 * 1234.0 * t);
        x[1][i] = bass - 0.8 * std::sin(2.0 * 3.141592653589793 * 5678.0 * t);
    }
    return x;
}

bool same_audio(const AudioBuffer& a, const AudioBuffer& b) {
    if (a.channel_count() != b.channel_count() || a.frames() != b.frames()) return false;
    for (std::size_t c = 0; c < a.channel_count(); ++c) {
        if (std::memcmp(a[c].data(), b[c].data(), a.frames() * sizeof(double)) != 0) return false;
    }
    return true;
}

TEST(HandedOverBuffers, LimiterGivesTheCopyingFormsResult) {
    const double fs = 44100.0;
    const AudioBuffer x = loud_mix(30000, fs);
    const LimiterSettings s{.lookahead_ms = 2.5, .release_ms = 90.0, .return_gain = true, .processing_revision = 2};
    const LimitResult copied = limit(x, fs, s);
    AudioBuffer handed = x;
    const LimitResult taken = limit(std::move(handed), fs, s);
    EXPECT_TRUE(same_audio(copied.audio, taken.audio));
    EXPECT_EQ(copied.gain, taken.gain);
    EXPECT_EQ(copied.average_reduction_db, taken.average_reduction_db);
    EXPECT_GT(copied.average_reduction_db, 1.0);
}

TEST(HandedOverBuffers, AdaptiveLimiterGivesTheCopyingFormsResult) {
    const double fs = 48000.0;
    const AudioBuffer x = loud_mix(30000, fs);
    const AdaptiveLimitResult copied = adaptive_limit(x, fs, {.processing_revision = 2});
    const AdaptiveLimitResult taken = adaptive_limit(AudioBuffer(x), fs, {.processing_revision = 2});
    EXPECT_TRUE(same_audio(copied.audio, taken.audio));
    EXPECT_EQ(copied.reduction_db, taken.reduction_db);
    EXPECT_EQ(copied.band_reductions_db, taken.band_reductions_db);
    EXPECT_GT(copied.reduction_db, 1.0);
    EXPECT_TRUE(adaptive_limit(AudioBuffer(2, 0), fs).audio.empty());
}

}  // namespace
}  // namespace velmar::dsp
