#include "advice/input_gain.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace velmar::master {
namespace input_gain_test {

struct GainCase {
    double lufs;
    double peak_db;
    double expected_db;
};

TEST(InputGain, FollowsLoudnessAndPeak) {
    const GainCase cases[] = {
        {-20.0, -6.0, 2.48},   // -20..-17 row: 0.62 x 4
        {-30.0, -10.0, 7.8},   // quiet, capped by the -2.2 dBFS room
        {-30.0, -3.0, 0.8},    // quiet but hot: the room is small
        {-10.0, -3.0, -1.2},   // loud: towards the -4.2 dBFS peak
        {-13.0, -1.0, -3.2},   // hot peak row comes first
        {-15.0, -12.0, 2.25},  // low boost 0.45 x 5
        {-13.0, -6.0, 0.0},    // already in the -14..-12 window
        {-25.0, -12.0, 7.65},  // -26..-24 row: 0.85 x 9
        {-22.0, -12.0, 4.32},  // -24..-20 row: 0.72 x 6
        {-15.0, -8.0888888888888889, 0.0},  // raw trim 0.49 dB drops to 0
        {-11.0, -3.71, 0.0},                // raw trim -0.49 dB drops to 0
        {-60.0, -40.0, 12.0},  // held at the upper limit
        {-6.0, 10.0, -12.0},   // held at the lower limit
    };
    for (const GainCase& c : cases) {
        EXPECT_NEAR(recommended_input_gain_db(c.lufs, c.peak_db), c.expected_db, 1e-9)
            << c.lufs << " LUFS, " << c.peak_db << " dBFS";
    }
}

TEST(InputGain, RecordFormUsesDefaultsForMissingOrNonFiniteValues) {
    const double defaults = recommended_input_gain_db(-18.0, -6.0);
    EXPECT_NEAR(defaults, 1.24, 1e-12);
    EXPECT_EQ(recommended_input_gain_db(text::Json::object()), defaults);
    EXPECT_EQ(recommended_input_gain_db(text::Json{{"lufs", std::numeric_limits<double>::quiet_NaN()},
                                                 {"sample_peak_db", nullptr}}),
              defaults);
    EXPECT_NEAR(recommended_input_gain_db(text::Json{{"lufs", -20}, {"sample_peak_db", -6}}), 2.48, 1e-12);
}

}  // namespace
}  // namespace velmar::master
