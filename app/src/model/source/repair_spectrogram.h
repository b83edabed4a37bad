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

    // A level 0...1 (clamped; not a number counts as 0) on a dark-to-bright heat scale,
    // linear between its stops, so quiet cells recede and loud ones stand out.
    static std::array<std::uint8_t, 3> color(double level) {
        struct Stop {
            double at;
            double r, g, b;
        };
        static constexpr Stop STOPS[] = {
            {0.0, 6.0, 6.0, 18.0},     {0.32, 52.0, 22.0, 110.0}, {0.55, 170.0, 40.0, 110.0},
            {0.75, 240.0, 110.0, 40.0}, {0.9, 252.0, 200.0, 70.0}, {1.0, 255.0, 250.0, 220.0},
        };
        const double v = std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 1.0);
        std::size_t i = 1;
        while (i + 1 < std::size(STOPS) && v > STOPS[i].at) ++i;
        const Stop& a = STOPS[i - 1];
        const Stop& b = STOPS[i];
        const double t = (v - a.at) / (b.at - a.at);
        const auto mix = [t](double x, double y) {
            return static_cast<std::uint8_t>(std::lround(std::clamp(x + (y - x) * t, 0.0, 255.0)));
        };
        return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
    }

    // The picture of an nFreq x nTime grid (row 0 the lowest frequency, each row in time order):
    // nTime wide, nFreq high, the lowest row at the bottom; none for an empty or mis-sized grid.
    static std::optional<Image> makeImage(int nFreq, int nTime, const std::vector<std::uint8_t>& cells) {
        if (nFreq <= 0 || nTime <= 0) return std::nullopt;
        const auto rows = static_cast<std::size_t>(nFreq);
        const auto columns = static_cast<std::size_t>(nTime);
        if (cells.size() != rows * columns) return std::nullopt;
        Image image;
        image.width = nTime;
        image.height = nFreq;
        image.rgba.resize(rows * columns * 4);
        for (std::size_t y = 0; y < rows; ++y) {
            const std::size_t row = rows - 1 - y;  // top pixel row: the highest frequency
            for (std::size_t x = 0; x < columns; ++x) {
                const std::array<std::uint8_t, 3> c = color(cells[row * columns + x] / 255.0);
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
