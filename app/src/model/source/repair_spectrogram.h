#pragma once
// The spectrogram of a repair region: its picture, the frequency and level ranges it was drawn
// over and the region it covers.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmar::model {

struct RepairSpectrogram {
    // 8-bit RGBA, row after row from the top (the highest frequency), alpha always opaque.
    struct Image {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> rgba;

        bool operator==(const Image&) const = default;
    };

    Image image;
    double fMin = 0.0;         // Hz
    double fMax = 0.0;         // Hz
    double minDB = 0.0;
    double maxDB = 0.0;
    double regionStart = 0.0;  // seconds
    double regionEnd = 0.0;    // seconds

    bool operator==(const RepairSpectrogram&) const = default;

    // A ramp position 0...1 (below 0 or not a number counts as 0, above 1 as 1) on a dark violet to
    // pale pink heat scale, linear between its stops; a position on a stop takes that stop's colour.
    // Each channel is truncated to its byte, so the ends are exactly (8, 7, 17) and (255, 224, 237).
    static std::array<std::uint8_t, 3> color(double position) {
        struct Stop {
            double at;
            double r, g, b;
        };
        static constexpr Stop STOPS[] = {
            {0.0, 0.035, 0.03, 0.07}, {0.32, 0.15, 0.08, 0.30},  {0.55, 0.47, 0.13, 0.52},
            {0.75, 0.88, 0.25, 0.56}, {0.9, 0.98, 0.47, 0.52},   {1.0, 1.0, 0.88, 0.93},
        };
        const double x = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
        std::size_t i = 1;
        while (i + 1 < std::size(STOPS) && x > STOPS[i].at) ++i;
        const Stop& a = STOPS[i - 1];
        const Stop& b = STOPS[i];
        const double t = (x - a.at) / std::max(b.at - a.at, 0.000001);
        const auto channel = [t](double lower, double upper) {
            return static_cast<std::uint8_t>(std::clamp((lower + (upper - lower) * t) * 255.0, 0.0, 255.0));
        };
        return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
    }

    // The picture of an nFreq x nTime grid (row 0 the lowest frequency, each row in time order):
    // nTime wide, nFreq high, the lowest row at the bottom; none for an empty or mis-sized grid.
    // The ramp is evaluated once per byte value, so each cell is one table look-up.
    static std::optional<Image> makeImage(int nFreq, int nTime, const std::vector<std::uint8_t>& cells) {
        if (nFreq <= 0 || nTime <= 0) return std::nullopt;
        const auto rows = static_cast<std::size_t>(nFreq);
        const auto columns = static_cast<std::size_t>(nTime);
        if (cells.size() != rows * columns) return std::nullopt;
        std::array<std::array<std::uint8_t, 3>, 256> palette{};
        for (std::size_t v = 0; v < palette.size(); ++v) palette[v] = color(static_cast<double>(v) / 255.0);
        Image image;
        image.width = nTime;
        image.height = nFreq;
        image.rgba.resize(rows * columns * 4);
        for (std::size_t y = 0; y < rows; ++y) {
            const std::size_t row = rows - 1 - y;  // top pixel row: the highest frequency
            for (std::size_t x = 0; x < columns; ++x) {
                const std::array<std::uint8_t, 3>& c = palette[cells[row * columns + x]];
                std::uint8_t* px = &image.rgba[(y * columns + x) * 4];
                px[0] = c[0];
                px[1] = c[1];
                px[2] = c[2];
                px[3] = 255;
            }
        }
        return image;
    }
};

}  // namespace velmar::model
