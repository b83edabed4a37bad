// The repair spectrogram: grid size rules, silence, the window length for short regions,
// an impulse that lands in exactly one STFT frame (a flat spectrum there and nothing
// elsewhere), interpolation rather than averaging over time, and the row of a tone.
#include "restore/repair_spectrogram.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine_error.h"

namespace velmar::restore {
namespace repair_spectrogram_test {

std::uint8_t cell(const SpectrogramGrid& grid, std::size_t row, std::size_t column) {
    return grid.levels[row * grid.n_time + column];
}

TEST(RepairSpectrogram, SizesAreRaisedToSixteenAndBounded) {
    EXPECT_EQ(spectrogram_rows(8), 16u);
    EXPECT_EQ(spectrogram_rows(140), 140u);
    EXPECT_EQ(spectrogram_rows(2048), 2048u);
    EXPECT_EQ(spectrogram_columns(1), 16u);
    EXPECT_EQ(spectrogram_columns(8192), 8192u);
    for (const std::int64_t bad : {std::int64_t{0}, std::int64_t{-3}, std::int64_t{2049},
                                   std::int64_t{1} << 62}) {
        EXPECT_THROW(spectrogram_rows(bad), EngineError) << bad;
    }
    EXPECT_THROW(spectrogram_columns(0), EngineError);
    EXPECT_THROW(spectrogram_columns(8193), EngineError);
    try {
        spectrogram_rows(0);
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), "ValueError");
        EXPECT_NE(error.message().find("--n-freq"), std::string::npos);
    }
}

TEST(RepairSpectrogram, SilenceIsEveryCellAtTheTop) {
    const std::vector<double> silence(44100, 0.0);
    const SpectrogramGrid grid = region_spectrogram(silence, 44100);
    EXPECT_EQ(grid.n_freq, 140u);
    EXPECT_EQ(grid.n_time, 320u);
    ASSERT_EQ(grid.levels.size(), 44800u);
    EXPECT_EQ(grid.max_db, -140.0);
    EXPECT_EQ(grid.min_db, -218.0);
    EXPECT_TRUE(std::all_of(grid.levels.begin(), grid.levels.end(), [](std::uint8_t v) { return v == 255; }));
}

TEST(RepairSpectrogram, FewerThanThirtyTwoSamplesGiveAnEmptyGrid) {
    const std::vector<double> tiny(31, 0.5);
    const SpectrogramGrid grid = region_spectrogram(tiny, 44100, 8, 20);
    EXPECT_EQ(grid.n_freq, 16u);
    EXPECT_EQ(grid.n_time, 20u);
    EXPECT_EQ(grid.levels, std::vector<std::uint8_t>(320, 0));
    EXPECT_EQ(grid.min_db, -90.0);
    EXPECT_EQ(grid.max_db, 0.0);
    // 32 to 63 samples still give the requested size.
    const SpectrogramGrid small = region_spectrogram(std::vector<double>(40, 0.5), 44100, 16, 16);
    EXPECT_EQ(small.levels.size(), 256u);
}

TEST(RepairSpectrogram, WindowLengthFollowsTheRegion) {
    EXPECT_EQ(spectrogram_window_length(48000), 1024u);
    EXPECT_EQ(spectrogram_window_length(2048), 1024u);
    EXPECT_EQ(spectrogram_window_length(2047), 512u);
    EXPECT_EQ(spectrogram_window_length(1000), 256u);
    EXPECT_EQ(spectrogram_window_length(40), 64u);
}

TEST(RepairSpectrogram, ImpulseOnAFrameCentreLightsExactlyOneColumn) {
    // 7680 samples, window 1024, hop 512: 16 centred frames, so with 16 columns the frames are
    // the columns. An impulse on sample 7 x 512 sits on the window's peak in frame 7 and on
    // its zero ends in frames 6 and 8: frame 7 reads 1 / 512 in every bin, the others 0.
    std::vector<double> x(7680, 0.0);
    x[7 * 512] = 1.0;
    const SpectrogramGrid grid = region_spectrogram(x, 44100, 16, 16);
    EXPECT_NEAR(grid.max_db, 20.0 * std::log10(1.0 / 512.0 + 1e-7), 1e-9);
    for (std::size_t row = 0; row < 16; ++row) {
        for (std::size_t column = 0; column < 16; ++column) {
            EXPECT_EQ(cell(grid, row, column), column == 7 ? 255 : 0) << row << " " << column;
        }
    }
}

TEST(RepairSpectrogram, ColumnsSampleFramesRatherThanAverageThem) {
    // 2 s at 44.1 kHz: 174 frames read at 16 columns (frame positions 0, 11.53, 23.07, ...).
    // A burst in frames 4 to 6 lies between the first two columns and does not show.
    std::vector<double> x(88200, 0.0);
    for (std::size_t i = 5 * 512 - 32; i < 5 * 512 + 32; ++i) x[i] = 0.5;
    const SpectrogramGrid grid = region_spectrogram(x, 44100, 16, 16);
    EXPECT_EQ(grid.max_db, -140.0);
    EXPECT_TRUE(std::all_of(grid.levels.begin(), grid.levels.end(), [](std::uint8_t v) { return v == 255; }));
}

TEST(RepairSpectrogram, AToneLightsTheRowNearestItsFrequency) {
    const int rate = 48000;
    std::vector<double> x(rate);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / rate);
    const SpectrogramGrid grid = region_spectrogram(x, rate);
    // Rows from 46.875 Hz (rate / 1024) to 24 kHz in geometric steps.
    const double lo = 46.875, hi = 24000.0;
    std::size_t nearest = 0;
    double best = 1e9;
    for (std::size_t r = 0; r < grid.n_freq; ++r) {
        const double f = lo * std::pow(hi / lo, static_cast<double>(r) / (grid.n_freq - 1));
        if (std::abs(std::log(f / 1000.0)) < best) best = std::abs(std::log(f / 1000.0)), nearest = r;
    }
    const std::size_t middle = grid.n_time / 2;
    std::size_t brightest = 0;
    for (std::size_t r = 0; r < grid.n_freq; ++r) {
        if (cell(grid, r, middle) > cell(grid, brightest, middle)) brightest = r;
    }
    EXPECT_EQ(brightest, nearest);
    EXPECT_EQ(cell(grid, brightest, middle), 255);
    EXPECT_EQ(cell(grid, 0, middle), 0);
}

}  // namespace
}  // namespace velmar::restore
