#include "processors/fades.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "unit/processors/signal_fixtures.h"

namespace velmar::dsp {
namespace fades_test {

using fixtures::buffer_of;

AudioBuffer ones(std::size_t frames) {
    AudioBuffer x(2, frames);
    for (auto& ch : x.channels) std::fill(ch.begin(), ch.end(), 1.0);
    return x;
}

// With a rate of 1 Hz the seconds are frames.
AudioBuffer fade(std::size_t frames, FadeSettings s) { return apply_fades(ones(frames), 1.0, s); }

TEST(ApplyFades, ThreePointCurvesFollowTheShapeExponent) {
    // Fade-in over three points: sin(0), sin(pi/4), sin(pi/2) raised to 4^shape; the fade-out
    // runs the same points backwards with 4^-shape.
    const double s = std::sqrt(0.5);
    struct Case {
        double shape;
        double in_exponent;
    };
    for (const Case c : {Case{0.0, 1.0}, Case{-1.0, 0.25}, Case{1.0, 4.0}, Case{0.5, 2.0}, Case{-7.0, 0.25},
                         Case{9.0, 4.0}}) {
        const AudioBuffer in = fade(3, {.fade_in_sec = 3.0, .fade_in_shape = c.shape});
        EXPECT_EQ(in[0][0], 0.0);
        EXPECT_NEAR(in[0][1], std::pow(s, c.in_exponent), 1e-15) << c.shape;
        EXPECT_EQ(in[0][2], 1.0);
        const AudioBuffer out = fade(3, {.fade_out_sec = 3.0, .fade_out_shape = c.shape});
        EXPECT_EQ(out[1][0], 1.0);
        EXPECT_NEAR(out[1][1], std::pow(s, 1.0 / c.in_exponent), 1e-15) << c.shape;
        EXPECT_EQ(out[1][2], 0.0);
    }
}

TEST(ApplyFades, EndPointsAreExactAndOtherFramesUntouched) {
    AudioBuffer x(2, 1000);
    for (std::size_t i = 0; i < 1000; ++i) x[0][i] = x[1][i] = 0.3 + 1e-4 * static_cast<double>(i);
    const AudioBuffer y = apply_fades(x, 100.0, {.fade_in_sec = 1.0, .fade_out_sec = 2.5, .fade_in_shape = 0.3,
                                                .fade_out_shape = -0.6});
    EXPECT_EQ(y[0][0], 0.0);
    EXPECT_EQ(y[1][0], 0.0);
    EXPECT_EQ(y[0][99], x[0][99]);  // the fade-in's last point is sin(pi/2) = 1
    EXPECT_EQ(y[0][750], x[0][750]);  // the fade-out's first point likewise
    EXPECT_EQ(y[0][999], 0.0);
    for (std::size_t i = 100; i < 750; ++i) ASSERT_EQ(y[0][i], x[0][i]) << i;
    EXPECT_LT(y[0][50], x[0][50]);
    EXPECT_LT(y[0][800], x[0][800]);
}

TEST(ApplyFades, SingleFrameAndOverlongFades) {
    EXPECT_EQ(fade(5, {.fade_in_sec = 1.0})[0], (std::vector<double>{0.0, 1.0, 1.0, 1.0, 1.0}));
    EXPECT_EQ(fade(5, {.fade_out_sec = 1.9})[0], (std::vector<double>{1.0, 1.0, 1.0, 1.0, 1.0}));
    // Longer than the song: the fade covers all of it.
    const AudioBuffer whole = fade(3, {.fade_in_sec = 100.0});
    EXPECT_EQ(whole[0][0], 0.0);
    EXPECT_NEAR(whole[0][1], std::sqrt(0.5), 1e-15);
    EXPECT_EQ(whole[0][2], 1.0);
    // Overlapping fades multiply: sin(pi/4)^2 in the middle.
    const AudioBuffer both = fade(3, {.fade_in_sec = 3.0, .fade_out_sec = 3.0});
    EXPECT_EQ(both[0][0], 0.0);
    EXPECT_NEAR(both[0][1], 0.5, 1e-15);
    EXPECT_EQ(both[0][2], 0.0);
}

TEST(ApplyFades, NegativeOrMissingTimesDoNothing) {
    const AudioBuffer x = ones(10);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(apply_fades(x, 1.0, {.fade_in_sec = -2.0, .fade_out_sec = nan}).channels, x.channels);
    EXPECT_EQ(apply_fades(x, 44100.0, {.fade_in_sec = 0.00002}).channels, x.channels);  // 0.88 frames
    EXPECT_EQ(fade_length_frames(0.5, 44100.0, 100000), 22050u);
    EXPECT_EQ(fade_length_frames(std::numeric_limits<double>::infinity(), 44100.0, 100), 100u);
    EXPECT_TRUE(apply_fades(AudioBuffer(2, 0), 1.0, {.fade_in_sec = 3.0}).empty());
}

}  // namespace
}  // namespace velmar::dsp
