#include "headphones/room_acoustics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace velmar::headphones {

using Surface = RoomAcoustics::Surface;
using Boundaries = RoomAcoustics::Boundaries;

Surface Surface::hardWall() { return {{0.10, 0.06, 0.05, 0.06}}; }
Surface Surface::carpet() { return {{0.08, 0.25, 0.55, 0.65}}; }
Surface Surface::ceilingTile() { return {{0.20, 0.65, 0.75, 0.80}}; }
Surface Surface::absorber() { return {{0.25, 0.80, 0.90, 0.85}}; }
Surface Surface::softFurnishing() { return {{0.15, 0.40, 0.55, 0.70}}; }

Surface Surface::blend(const Surface& a, const Surface& b, double t) {
    const std::size_t count = std::min(a.coefficients.size(), b.coefficients.size());
    Surface result;
    result.coefficients.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        result.coefficients.push_back(a.coefficients[i] + t * (b.coefficients[i] - a.coefficients[i]));
    return result;
}

std::vector<double> Surface::reflectionDB() const {
    std::vector<double> result;
    result.reserve(coefficients.size());
    for (double a : coefficients) result.push_back(20.0 * std::log10(1.0 - std::clamp(a, 0.0, 0.99)));
    return result;
}

Boundaries Boundaries::forDeadness(double d) {
    const double t = std::clamp(d, 0.0, 1.0);
    Boundaries result;
    result.sideWalls = Surface::blend(Surface::hardWall(), Surface::absorber(), t);
    result.endWalls = Surface::blend(Surface::hardWall(), Surface::absorber(), 0.85 * t);
    result.floor = Surface::blend(Surface::carpet(), Surface::softFurnishing(), 0.35 * t);
    result.ceiling = Surface::blend(Surface::blend(Surface::hardWall(), Surface::ceilingTile(), 0.55),
                                    Surface::absorber(), t);
    return result;
}

Surface Boundaries::average() const {
    Surface result;
    const std::size_t count = sideWalls.coefficients.size();
    const auto at = [](const Surface& s, std::size_t i) { return i < s.coefficients.size() ? s.coefficients[i] : 0.0; };
    for (std::size_t i = 0; i < count; ++i)
        result.coefficients.push_back((at(sideWalls, i) + at(endWalls, i) + at(floor, i) + at(ceiling, i)) * 0.25);
    return result;
}

std::vector<double> Boundaries::reflectionDB(int ix, int iy, int iz) const {
    std::vector<double> result(4, 0.0);
    const auto add = [&result](const std::vector<double>& db) {
        for (std::size_t i = 0; i < result.size() && i < db.size(); ++i) result[i] += db[i];
    };
    const std::vector<double> side = sideWalls.reflectionDB();
    const std::vector<double> end = endWalls.reflectionDB();
    const std::vector<double> below = floor.reflectionDB();
    const std::vector<double> above = ceiling.reflectionDB();
    for (int i = 0; i < std::abs(ix); ++i) add(side);
    for (int i = 0; i < std::abs(iy); ++i) add(end);
    bool onFloor = iz >= 0;
    for (int i = 0; i < std::abs(iz); ++i) {
        add(onFloor ? below : above);
        onFloor = !onFloor;
    }
    return result;
}

std::vector<double> RoomAcoustics::directivityDB(double offAxisDegrees) {
    const double angle = std::abs(offAxisDegrees);
    const double s = angle < 180.0 ? (1.0 - std::cos(angle * std::numbers::pi / 180.0)) / 2.0 : 1.0;
    return {-0.5 * s, -2.0 * s, -6.0 * s, -12.0 * s};
}

std::pair<double, std::vector<double>> RoomAcoustics::split(const std::vector<double>& bandGainsDB) {
    if (bandGainsDB.empty()) return {0.0, {}};
    const double broadband = bandGainsDB.front();
    std::vector<double> shape;
    shape.reserve(bandGainsDB.size());
    for (double gain : bandGainsDB) shape.push_back(gain - broadband);
    return {broadband, std::move(shape)};
}

std::vector<float> RoomAcoustics::shapingFilter(const std::vector<double>& bandGainsDB, double sampleRate, int taps) {
    // Even or too-short lengths are not asked for; they are raised to the next valid odd length.
    if (taps < 3) taps = 3;
    if (taps % 2 == 0) ++taps;
    constexpr int points = 64;
    std::array<double, points> magnitude{};
    for (int k = 0; k < points; ++k) {
        const double f = (sampleRate / 2.0) * k / 63.0;
        double g = 0.0;
        if (bandGainsDB.size() == 4) {
            if (f <= bandCentres[0]) g = bandGainsDB[0];
            else if (f >= bandCentres[3]) g = bandGainsDB[3];
            else {
                const std::size_t lo = f <= bandCentres[1] ? 0 : f <= bandCentres[2] ? 1 : 2;
                const double cLo = bandCentres[lo];
                const double cHi = bandCentres[lo + 1];
                g = bandGainsDB[lo] + (std::log(f / cLo) / std::log(cHi / cLo)) * (bandGainsDB[lo + 1] - bandGainsDB[lo]);
            }
        }
        magnitude[static_cast<std::size_t>(k)] = std::pow(10.0, g / 20.0);
    }
    const int centre = (taps - 1) / 2;
    std::vector<float> h(static_cast<std::size_t>(taps));
    for (int n = 0; n < taps; ++n) {
        const double c = n - centre;
        double sum = 0.5 * magnitude[0];
        for (int k = 1; k <= 62; ++k) sum += magnitude[static_cast<std::size_t>(k)] * std::cos(std::numbers::pi * k * c / 63.0);
        sum += 0.5 * magnitude[63] * std::cos(std::numbers::pi * c);
        const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / (taps - 1));
        h[static_cast<std::size_t>(n)] = static_cast<float>(window * sum / 63.0);
    }
    float total = 0.0f;
    for (float v : h) total += v;
    if (std::abs(total) > 0.000000001f)
        for (float& v : h) v /= total;
    return h;
}

std::vector<double> RoomAcoustics::rt60PerBand(double volume, double surfaceArea, const Surface& surface) {
    std::vector<double> result;
    result.reserve(surface.coefficients.size());
    for (double alpha : surface.coefficients) {
        const double a = alpha < 0.95 ? -std::log(1.0 - std::max(alpha, 0.01)) : 2.99573227355399;
        result.push_back(std::max(0.161 * volume / (surfaceArea * a), 0.05));
    }
    return result;
}

}  // namespace velmar::headphones
