// The acoustics synthesised rooms are built from: surfaces, reflections, directivity,
// reverberation times and the band-shaping filter.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "headphones/room_acoustics.h"

namespace velmar::headphones {
namespace room_acoustics_test {

using Surface = RoomAcoustics::Surface;
using Boundaries = RoomAcoustics::Boundaries;

void expectBands(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance,
                 const char* what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " band " << i;
}

TEST(RoomAcoustics, DeadnessBlendsTheSurfacesAndIsClamped) {
    const Boundaries live = Boundaries::forDeadness(0.0);
    expectBands(live.sideWalls.coefficients, {0.10, 0.06, 0.05, 0.06}, 1e-12, "live side");
    expectBands(live.endWalls.coefficients, {0.10, 0.06, 0.05, 0.06}, 1e-12, "live end");
    expectBands(live.floor.coefficients, {0.08, 0.25, 0.55, 0.65}, 1e-12, "live floor");
    expectBands(live.ceiling.coefficients, {0.155, 0.3845, 0.435, 0.467}, 1e-12, "live ceiling");
    const Boundaries dead = Boundaries::forDeadness(1.0);
    expectBands(dead.sideWalls.coefficients, {0.25, 0.80, 0.90, 0.85}, 1e-12, "dead side");
    expectBands(dead.endWalls.coefficients, {0.2275, 0.689, 0.7725, 0.7315}, 1e-12, "dead end");
    expectBands(dead.floor.coefficients, {0.1045, 0.3025, 0.55, 0.6675}, 1e-12, "dead floor");
    expectBands(dead.ceiling.coefficients, {0.25, 0.80, 0.90, 0.85}, 1e-12, "dead ceiling");
    EXPECT_EQ(Boundaries::forDeadness(-0.5).ceiling, live.ceiling);
    EXPECT_EQ(Boundaries::forDeadness(3.0).endWalls, dead.endWalls);
    // The mean of the four live surfaces, band by band.
    expectBands(live.average().coefficients,
                {(0.1 + 0.1 + 0.08 + 0.155) / 4, (0.06 + 0.06 + 0.25 + 0.3845) / 4, (0.05 + 0.05 + 0.55 + 0.435) / 4,
                 (0.06 + 0.06 + 0.65 + 0.467) / 4},
                1e-12, "average");
}

TEST(RoomAcoustics, ReflectionLevelsCountEveryWallMet) {
    EXPECT_EQ(Surface::blend(Surface::hardWall(), Surface{{1.0, 1.0}}, 2.0).coefficients.size(), 2u);
    // 20 log10(1 - a), a clamped to 0..0.99.
    expectBands(Surface{{0.5, 0.99, 1.5, -0.2}}.reflectionDB(), {-6.020599913, -40.0, -40.0, 0.0}, 1e-8, "clamp");
    const Boundaries room = Boundaries::forDeadness(0.0);
    const std::vector<double> side = room.sideWalls.reflectionDB();
    const std::vector<double> end = room.endWalls.reflectionDB();
    const std::vector<double> floor = room.floor.reflectionDB();
    const std::vector<double> ceiling = room.ceiling.reflectionDB();
    expectBands(room.reflectionDB(0, 0, 0), {0, 0, 0, 0}, 0.0, "direct");
    std::vector<double> twoSides, mixed, up, down;
    for (std::size_t b = 0; b < 4; ++b) {
        twoSides.push_back(2 * side[b]);
        mixed.push_back(side[b] + 2 * end[b]);
        up.push_back(floor[b] + ceiling[b] + floor[b]);
        down.push_back(ceiling[b] + floor[b] + ceiling[b]);
    }
    expectBands(room.reflectionDB(-2, 0, 0), twoSides, 1e-12, "two sides");
    expectBands(room.reflectionDB(1, -2, 0), mixed, 1e-12, "side and ends");
    expectBands(room.reflectionDB(0, 0, 3), up, 1e-12, "floor first");
    expectBands(room.reflectionDB(0, 0, -3), down, 1e-12, "ceiling first");
    // The hard wall's 125 Hz loss by hand: 20 log10(0.9).
    EXPECT_NEAR(side[0], -0.915149811, 1e-8);
}

TEST(RoomAcoustics, DirectivityFallsOffTowardsTheBack) {
    expectBands(RoomAcoustics::directivityDB(0), {0, 0, 0, 0}, 1e-12, "on axis");
    expectBands(RoomAcoustics::directivityDB(90), {-0.25, -1, -3, -6}, 1e-12, "90");
    expectBands(RoomAcoustics::directivityDB(-90), {-0.25, -1, -3, -6}, 1e-12, "-90");
    expectBands(RoomAcoustics::directivityDB(180), {-0.5, -2, -6, -12}, 0.0, "180");
    expectBands(RoomAcoustics::directivityDB(250), {-0.5, -2, -6, -12}, 0.0, "beyond");
    expectBands(RoomAcoustics::directivityDB(60), {-0.125, -0.5, -1.5, -3}, 1e-12, "60");
    const auto [broadband, shape] = RoomAcoustics::split({-3, -1, -6, 2});
    EXPECT_EQ(broadband, -3);
    EXPECT_EQ(shape, (std::vector<double>{0, 2, -3, 5}));
    EXPECT_EQ(RoomAcoustics::split({}).first, 0.0);
}

TEST(RoomAcoustics, ReverberationTimesOfAHardRoom) {
    // 0.161 V / (S * -ln(1 - a)) for V = 50, S = 85, worked by hand.
    expectBands(RoomAcoustics::rt60PerBand(50, 85, Surface::hardWall()), {0.8989, 1.5306, 1.8464, 1.5306}, 1e-4, "hard");
    // Coefficients at 0.95 and above use -ln 0.05; tiny ones count as 0.01; the floor is 0.05 s.
    expectBands(RoomAcoustics::rt60PerBand(500, 85, Surface{{0.95, 0.0, 0.949}}),
                {0.161 * 500 / (85 * 2.99573227355399), 0.161 * 500 / (85 * 0.01005033585), 0.161 * 500 / (85 * 2.97592964625781)},
                1e-6, "limits");
    expectBands(RoomAcoustics::rt60PerBand(1, 1000, Surface::absorber()), {0.05, 0.05, 0.05, 0.05}, 0.0, "floor");
}

double magnitudeDB(const std::vector<float>& h, double frequency, double sampleRate) {
    std::complex<double> sum = 0;
    for (std::size_t n = 0; n < h.size(); ++n)
        sum += static_cast<double>(h[n]) * std::polar(1.0, -2.0 * std::numbers::pi * frequency * n / sampleRate);
    return 20.0 * std::log10(std::abs(sum));
}

TEST(RoomAcoustics, ShapingFilterFollowsTheBandsWithUnitDC) {
    for (const double gain : {0.0, -6.0, 9.0}) {
        const std::vector<float> flat = RoomAcoustics::shapingFilter({gain, gain, gain, gain}, 48000, 129);
        ASSERT_EQ(flat.size(), 129u);
        for (std::size_t n = 0; n < flat.size(); ++n) EXPECT_NEAR(flat[n], n == 64 ? 1.0 : 0.0, 1e-6) << gain << " " << n;
    }
    EXPECT_EQ(RoomAcoustics::shapingFilter({3, 1, 2}, 48000, 129), RoomAcoustics::shapingFilter({0, 0, 0, 0}, 48000, 129));
    const std::vector<float> cut = RoomAcoustics::shapingFilter({0, 0, 0, -12}, 48000, 129);
    float sum = 0;
    for (float v : cut) sum += v;
    EXPECT_NEAR(sum, 1.0f, 1e-6);
    for (std::size_t n = 0; n < 64; ++n) EXPECT_EQ(cut[n], cut[128 - n]) << n;
    EXPECT_NEAR(magnitudeDB(cut, 300, 48000), 0.0, 0.5);
    EXPECT_NEAR(magnitudeDB(cut, 1500, 48000), 0.0, 0.5);
    EXPECT_LT(magnitudeDB(cut, 12000, 48000), -10.0);
    EXPECT_LT(magnitudeDB(cut, 5000, 48000), -3.0);
}

}  // namespace room_acoustics_test
}  // namespace velmar::headphones
