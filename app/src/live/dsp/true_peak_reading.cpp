#include "live/dsp/true_peak_reading.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace velmar::live {

namespace {

// Kaiser window shape: sidelobes near -80 dB, so the reconstruction errs by well under a
// hundredth of a dB on content up to about nine tenths of the Nyquist frequency.
constexpr double KAISER_BETA = 8.0;
// Interpolated points lie above both frames they fall between by at most this factor on any
// music-like content (a full-scale square wave overshoots by 1.18); frames whose neighbourhood
// stays below the reading divided by it cannot raise the reading and are skipped.
constexpr double OVERSHOOT_BOUND = 2.0;

double readingBesselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < 1e-17 * sum) break;
    }
    return sum;
}

}  // namespace

TruePeakReading::TruePeakReading() {
    for (auto& lanes : taps_) {
        for (float& tap : lanes) tap = 0.0f;
    }
    const double reach = kReach;
    const double norm = readingBesselI0(KAISER_BETA);
    for (int p = 1; p < kOversample; ++p) {
        const double frac = static_cast<double>(p) / kOversample;
        for (int j = 0; j < 2 * kReach; ++j) {
            // Frame n - kReach + 1 + j lies t frames from the point n + frac.
            const double t = static_cast<double>(j - kReach + 1) - frac;
            const double sinc = std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
            const double r = t / reach;
            const double window = r * r < 1.0 ? readingBesselI0(KAISER_BETA * std::sqrt(1.0 - r * r)) / norm : 0.0;
            taps_[j][p - 1] = static_cast<float>(sinc * window);
        }
    }
}

void TruePeakReading::add(std::span<const float> left, std::span<const float> right, Edges edges) {
    float sampleMax = 0.0f;
    for (const float v : left) sampleMax = std::max(sampleMax, std::fabs(v));
    for (const float v : right) sampleMax = std::max(sampleMax, std::fabs(v));
    peak_ = std::max(peak_, static_cast<double>(sampleMax));
    const float floor = static_cast<float>(peak_ / OVERSHOOT_BOUND);
    addChannel(left, floor, edges);
    addChannel(right, floor, edges);
}

void TruePeakReading::addChannel(std::span<const float> x, float floor, Edges edges) {
    // The channel with kReach silent frames either side, so that every point reads whole runs.
    padded_.assign(x.size() + 2 * kReach, 0.0f);
    std::copy(x.begin(), x.end(), padded_.begin() + kReach);
    const size_t frames = x.size();
    const size_t first = edges == Edges::open ? kReach - 1 : 0;
    const size_t last = edges == Edges::open ? (frames > kReach ? frames - kReach : 0) : frames - 1;
    for (size_t n = first; n < last && n + 1 < frames; ++n) {
        if (std::fabs(x[n]) < floor && std::fabs(x[n + 1]) < floor) continue;
        // Frames n - kReach + 1 .. n + kReach of the channel.
        const float* run = padded_.data() + n + 1;
        float sums[kLanes] = {};
        for (int j = 0; j < 2 * kReach; ++j) {
            const float frame = run[j];
            for (int lane = 0; lane < kLanes; ++lane) sums[lane] += taps_[j][lane] * frame;
        }
        for (const float sum : sums) peak_ = std::max(peak_, static_cast<double>(std::fabs(sum)));
    }
}

double TruePeakReading::peakDB() const noexcept { return 20.0 * std::log10(std::max(peak_, 1e-12)); }

}  // namespace velmar::live
