#include "playback/loading/resonance_learning.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velmar::playback {

namespace {

constexpr int RESONANCE_LEARN_BANDS = 9;
constexpr int64_t RESONANCE_LEARN_BLOCK = 4096;
constexpr double RESONANCE_LEARN_PI = 3.14159265358979323846;

// A constant 0 dB peak band-pass (Q 2) in 32-bit floats, transposed direct form II.
struct ResonanceLearnBandPass {
    float b0 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f;

    ResonanceLearnBandPass(double centre, double rate) {
        double omega = 0.0;
        if (rate < 8000.0) {
            omega = 2.0 * RESONANCE_LEARN_PI * std::min(std::max(centre, 10.0), 3920.0) / 8000.0;
        } else {
            omega = 2.0 * RESONANCE_LEARN_PI * std::max(std::min(centre, 0.49 * rate), 10.0) / rate;
        }
        const double alpha = std::sin(omega) / 4.0;
        const double a0 = std::max(1.0 + alpha, 1e-12);
        b0 = static_cast<float>(alpha / a0);
        b2 = static_cast<float>(-alpha / a0);
        a1 = static_cast<float>(-2.0 * std::cos(omega) / a0);
        a2 = static_cast<float>((1.0 - alpha) / a0);
    }

    float process(float x) {
        const float y = b0 * x + z1;
        z1 = -a1 * y + z2;  // b1 is 0
        z2 = b2 * x - a2 * y;
        return y;
    }
};

struct ResonanceLearnBlock {
    double rms = 0.0;
    std::array<double, RESONANCE_LEARN_BANDS> band{};
};

}  // namespace

ResonanceLearnResult learnResonanceProfile(const AudioData& audio) {
    if (audio.total <= 0 || audio.l == nullptr || audio.r == nullptr) return {};

    // Nine centres from 200 Hz to 8 kHz: 200 x 40^(k/8).
    std::array<double, RESONANCE_LEARN_BANDS> centre{};
    for (int k = 0; k < RESONANCE_LEARN_BANDS; ++k) centre[static_cast<size_t>(k)] = 200.0 * std::pow(40.0, k / 8.0);
    std::vector<ResonanceLearnBandPass> filters;
    filters.reserve(RESONANCE_LEARN_BANDS);
    for (double c : centre) filters.emplace_back(c, audio.sr);

    std::vector<ResonanceLearnBlock> blocks;
    blocks.reserve(static_cast<size_t>((audio.total + RESONANCE_LEARN_BLOCK - 1) / RESONANCE_LEARN_BLOCK));
    for (int64_t start = 0; start < audio.total; start += RESONANCE_LEARN_BLOCK) {
        const int64_t end = std::min(audio.total, start + RESONANCE_LEARN_BLOCK);
        double broad = 0.0;
        std::array<double, RESONANCE_LEARN_BANDS> sums{};
        for (int64_t n = start; n < end; ++n) {
            const float x = (audio.l[n] + audio.r[n]) * 0.5f;
            broad += double(x) * double(x);
            for (size_t k = 0; k < filters.size(); ++k) {
                const float y = filters[k].process(x);
                sums[k] += double(y) * double(y);
            }
        }
        const double frames = double(end - start);
        ResonanceLearnBlock block;
        block.rms = std::sqrt(broad / frames);
        for (size_t k = 0; k < sums.size(); ++k) block.band[k] = std::sqrt(sums[k] / frames);
        blocks.push_back(block);
    }

    // Loud blocks: at or above the 75th percentile of the broadband level, and not silent.
    std::vector<double> levels;
    levels.reserve(blocks.size());
    for (const auto& block : blocks) levels.push_back(block.rms);
    std::sort(levels.begin(), levels.end());
    const double threshold = levels[static_cast<size_t>(std::floor(double(levels.size() - 1) * 0.75))];

    std::array<double, RESONANCE_LEARN_BANDS> excessSum{};
    std::array<int, RESONANCE_LEARN_BANDS> excessCount{};
    std::vector<double> loud;
    for (const auto& block : blocks) {
        if (!(block.rms >= threshold && block.rms > 0.000001)) continue;
        loud.push_back(block.rms);
        double mean = 0.0;
        for (double v : block.band) mean += v;
        mean /= RESONANCE_LEARN_BANDS;
        for (size_t k = 0; k < block.band.size(); ++k) {
            const double e = 20.0 * std::log10((block.band[k] + 1e-12) / (mean + 1e-12));
            if (e > 1.0) {
                excessSum[k] += e;
                ++excessCount[k];
            }
        }
    }
    std::array<double, RESONANCE_LEARN_BANDS> excess{};
    double largest = 0.0;
    for (size_t k = 0; k < excess.size(); ++k) {
        excess[k] = excessCount[k] > 0 ? excessSum[k] / excessCount[k] : 0.0;
        largest = std::max(largest, excess[k]);
    }

    // The working range spans the prominent bands, from the midpoint below the first to the
    // midpoint above the last.
    const double prominence = std::max(2.0, 0.48 * largest);
    int first = -1, last = -1;
    for (int k = 0; k < RESONANCE_LEARN_BANDS; ++k) {
        if (excess[static_cast<size_t>(k)] >= prominence) {
            if (first < 0) first = k;
            last = k;
        }
    }
    double lowBase = 80.0, highBase = 12000.0;
    int span = 8;
    if (first >= 0) {
        const auto c = [&](int k) { return centre[static_cast<size_t>(k)]; };
        lowBase = first == 0 ? 80.0 : std::sqrt(c(first - 1) * c(first));
        highBase = last == RESONANCE_LEARN_BANDS - 1 ? 12000.0 : std::sqrt(c(last) * c(last + 1));
        span = last - first;
    }
    const int spanCount = std::max(span + 1, 1);

    ResonanceLearnResult result;
    result.response = "smooth";
    if (!loud.empty()) {
        double mean = 0.0;
        for (double v : loud) mean += v;
        mean /= double(loud.size());
        double variance = 0.0;
        for (double v : loud) variance += (v - mean) * (v - mean);
        const double deviation = std::sqrt(variance / double(loud.size()));
        if (mean > 1e-9) {
            const double spread = deviation / mean;
            result.response = spread > 0.42 ? "fast" : spread < 0.18 ? "smooth" : "natural";
        }
    }
    result.character = largest > 8.5 ? "gentle" : largest > 5.0 ? "balanced" : "deep";
    result.sensitivity = std::clamp(0.72 - 0.025 * largest, 0.34, 0.82);
    result.maxReductionDB = std::clamp(1.2 + 0.36 * largest, 1.5, 5.0);
    result.focus = std::clamp(0.82 - 0.1 * spanCount, 0.18, 0.88);
    result.lowHz = std::min(std::max(lowBase, 40.0), highBase * 0.5);
    result.highHz = std::max(std::min(highBase, 18000.0), lowBase * 2.0);
    return result;
}

}  // namespace velmar::playback
