#include "headphones/kemar_hrtf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <numeric>

#include "headphones/headphone_profile.h"

namespace velmar::headphones {

namespace {

uint16_t kemarU16(std::string_view bytes, std::size_t offset) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                 (static_cast<unsigned>(static_cast<unsigned char>(bytes[offset + 1])) << 8));
}

float kemarFloat(std::string_view bytes, std::size_t offset) {
    uint32_t bits = 0;
    for (int i = 3; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Linear interpolation at fractional index t; nothing before the start or from the end on.
double interpolatedAt(const std::vector<float>& x, double t) {
    const double q = std::floor(t);
    if (q < 0.0 || q >= static_cast<double>(x.size())) return 0.0;
    const auto i = static_cast<std::size_t>(q);
    const double next = i + 1 < x.size() ? x[i + 1] : 0.0;
    return x[i] + (t - q) * (next - x[i]);
}

std::size_t peakIndex(const std::vector<float>& x) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < x.size(); ++i)
        if (std::abs(x[i]) > std::abs(x[best])) best = i;
    return best;
}

std::vector<float> blendEar(const std::vector<const std::vector<float>*>& ears, const std::vector<double>& weights,
                            int taps) {
    double meanPeak = 0.0;
    std::vector<double> peaks;
    for (std::size_t i = 0; i < ears.size(); ++i) {
        peaks.push_back(static_cast<double>(peakIndex(*ears[i])));
        meanPeak += weights[i] * peaks.back();
    }
    std::vector<float> y(static_cast<std::size_t>(taps));
    for (int k = 0; k < taps; ++k) {
        double sum = 0.0;
        for (std::size_t i = 0; i < ears.size(); ++i) sum += weights[i] * interpolatedAt(*ears[i], k - meanPeak + peaks[i]);
        y[static_cast<std::size_t>(k)] = static_cast<float>(sum);
    }
    double target = 0.0;
    for (std::size_t i = 0; i < ears.size(); ++i) {
        double energy = 0.0;
        for (float v : *ears[i]) energy += static_cast<double>(v * v);
        target += weights[i] * energy;
    }
    double actual = 0.0;
    for (float v : y) actual += static_cast<double>(v * v);
    if (target > 1e-15 && actual > 1e-15) {
        const double g = std::clamp(std::sqrt(target / actual), 0.8, 1.25);
        for (float& v : y) v = static_cast<float>(v * g);
    }
    return y;
}

}  // namespace

std::optional<KemarHRTF> KemarHRTF::parse(std::string_view bytes) {
    if (bytes.size() <= 11 || bytes.substr(0, 5) != "VKMR1") return std::nullopt;
    const uint64_t count = kemarU16(bytes, 5);
    const uint64_t taps = kemarU16(bytes, 7);
    const uint64_t rate = kemarU16(bytes, 9);
    if (count == 0 || taps == 0 || rate == 0) return std::nullopt;
    const uint64_t entrySize = 4 + 8 * taps;
    if (static_cast<uint64_t>(bytes.size()) < 11 + count * entrySize) return std::nullopt;
    KemarHRTF table;
    table.taps = static_cast<int>(taps);
    table.sampleRate = static_cast<double>(rate);
    table.entries.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        const std::size_t at = static_cast<std::size_t>(11 + i * entrySize);
        Entry entry;
        entry.elevation = static_cast<int16_t>(kemarU16(bytes, at));
        entry.azimuth = kemarU16(bytes, at + 2);
        entry.left.resize(taps);
        entry.right.resize(taps);
        for (std::size_t k = 0; k < taps; ++k) {
            entry.left[k] = kemarFloat(bytes, at + 4 + 4 * k);
            entry.right[k] = kemarFloat(bytes, at + 4 + 4 * taps + 4 * k);
        }
        table.entries.push_back(std::move(entry));
    }
    return table;
}

std::optional<KemarHRTF> KemarHRTF::load(const std::vector<std::string>& resourceRoots) {
    for (const std::string& root : resourceRoots) {
        const std::filesystem::path path = std::filesystem::path(root) / KEMAR_HRTF_PATH;
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) continue;
        std::ifstream file(path, std::ios::binary);
        if (!file) return std::nullopt;
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (file.bad()) return std::nullopt;
        return parse(bytes);
    }
    return std::nullopt;
}

const KemarHRTF* KemarHRTF::shared() {
    // A function-local static is initialised once even when several threads arrive together.
    static const std::optional<KemarHRTF> table = load(headphoneResourceRoots());
    return table ? &*table : nullptr;
}

KemarHRTF::Response KemarHRTF::response(double azimuth, double elevation, std::optional<double> targetSampleRate) const {
    double a = std::fmod(azimuth, 360.0);
    if (a < 0.0) a += 360.0;
    const bool mirrored = a > 180.0;
    if (mirrored) a = 360.0 - a;
    const double e = std::clamp(elevation, -40.0, 40.0);
    if (entries.empty()) return {{1.0f}, {1.0f}};

    std::vector<double> distance(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const double da = entries[i].azimuth - a;
        const double de = 2.0 * (entries[i].elevation - e);
        distance[i] = std::sqrt(da * da + de * de);
    }
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&distance](std::size_t x, std::size_t y) { return distance[x] < distance[y]; });

    Response answer;
    if (distance[order[0]] < 0.001) {
        answer.left = entries[order[0]].left;
        answer.right = entries[order[0]].right;
    } else {
        const std::size_t count = std::min<std::size_t>(4, order.size());
        std::vector<double> weights;
        double total = 0.0;
        for (std::size_t i = 0; i < count; ++i) {
            const double d = distance[order[i]];
            weights.push_back(1.0 / std::max(d * d, 0.35));
            total += weights.back();
        }
        total = std::max(total, 1e-12);
        for (double& w : weights) w /= total;
        std::vector<const std::vector<float>*> lefts, rights;
        for (std::size_t i = 0; i < count; ++i) {
            lefts.push_back(&entries[order[i]].left);
            rights.push_back(&entries[order[i]].right);
        }
        answer.left = blendEar(lefts, weights, taps);
        answer.right = blendEar(rights, weights, taps);
    }
    if (mirrored) std::swap(answer.left, answer.right);
    if (targetSampleRate && *targetSampleRate > 0.0 && std::abs(*targetSampleRate - sampleRate) > 0.5)
        return resample(answer, *targetSampleRate);
    return answer;
}

KemarHRTF::Response KemarHRTF::resample(const Response& response, double target) const {
    const double s = sampleRate;
    const double r = target;
    const double kappa = std::min(r / s, 1.0);
    const auto convert = [&](const std::vector<float>& x) {
        const auto n = static_cast<int64_t>(x.size());
        const int64_t length = std::max<int64_t>(static_cast<int64_t>(std::round(static_cast<double>(n) * r / s)), 1);
        std::vector<float> y(static_cast<std::size_t>(length));
        for (int64_t i = 0; i < length; ++i) {
            const double t = static_cast<double>(i) * s / r;
            const auto q = static_cast<int64_t>(std::floor(t));
            double acc = 0.0;
            double weightSum = 0.0;
            for (int64_t j = std::max<int64_t>(q - 11, 0); j <= q + 12 && j < n; ++j) {
                const double d = t - static_cast<double>(j);
                const double x_ = std::numbers::pi * kappa * d;
                const double sinc = std::abs(kappa * d) < 1e-10 ? 1.0 : std::sin(x_) / x_;
                const double window = std::abs(d) / 12.0 < 1.0 ? 0.5 + 0.5 * std::cos(std::numbers::pi * std::abs(d) / 12.0) : 0.0;
                const double weight = kappa * sinc * window;
                acc += weight * x[static_cast<std::size_t>(j)];
                weightSum += weight;
            }
            y[static_cast<std::size_t>(i)] = std::abs(weightSum) > 1e-12 ? static_cast<float>(acc / weightSum) : 0.0f;
        }
        return y;
    };
    return {convert(response.left), convert(response.right)};
}

}  // namespace velmar::headphones
