#include "processors/dc_rumble_cleanup.h"

#include <gtest/gtest.h>

#include "unit/processors/signal_fixtures.h"

namespace velmar::dsp {
namespace dc_rumble_cleanup_test {

using fixtures::amplitude_at;
using fixtures::buffer_of;
using fixtures::sine;

TEST(RemoveDc, SubtractsEachChannelsOwnMean) {
    const AudioBuffer x = buffer_of({{1.0, 2.0, 3.0, 6.0}, {-1.0, -1.0, -1.0, -1.0}});
    const AudioBuffer y = remove_dc(x);
    EXPECT_EQ(y[0], (std::vector<double>{-2.0, -1.0, 0.0, 3.0}));
    EXPECT_EQ(y[1], (std::vector<double>{0.0, 0.0, 0.0, 0.0}));
    EXPECT_EQ(x[0][0], 1.0);  // the input is left alone
    EXPECT_TRUE(remove_dc(AudioBuffer(2, 0)).empty());
}

// An RBJ high-pass passes its corner at |H| = Q (here 0.707); two identical stages square it.
TEST(SubRumbleCleanup, CornerAndStageCountFollowTheAmount) {
    constexpr double fs = 44100.0;
    const std::size_t n = 8 * 44100;
    struct Case {
        double amount;
        double corner_hz;
        double gain_at_corner;
    };
    for (const Case c : {Case{0.55, 29.0, 0.707}, Case{0.56, 29.2, 0.707 * 0.707}, Case{1.0, 38.0, 0.707 * 0.707},
                         Case{0.2, 22.0, 0.707}}) {
        EXPECT_NEAR(sub_rumble_corner_hz(c.amount), c.corner_hz, 1e-12);
        const AudioBuffer x = buffer_of({sine(n, fs, c.corner_hz, 0.5)});
        const AudioBuffer y = sub_rumble_cleanup(x, fs, c.amount);
        EXPECT_NEAR(amplitude_at(y[0], fs, c.corner_hz, 4 * 44100, 4 * 44100) / 0.5, c.gain_at_corner, 2e-3)
            << c.amount;
        // Well above the corner the audio passes.
        const AudioBuffer mid = sub_rumble_cleanup(buffer_of({sine(44100, fs, 1000.0, 0.5)}), fs, c.amount);
        EXPECT_NEAR(amplitude_at(mid[0], fs, 1000.0, 22050, 22050), 0.5, 1e-3);
    }
    EXPECT_NEAR(sub_rumble_corner_hz(3.0), 38.0, 1e-12);
}

}  // namespace
}  // namespace velmar::dsp
