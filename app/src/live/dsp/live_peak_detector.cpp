#include "live/dsp/live_peak_detector.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace velmar::live {
namespace {

using PhaseTable = std::array<std::array<double, LivePeakDetector::kTaps>, 3>;
// A left and right sample side by side, in vector lanes.
typedef double Pair __attribute__((vector_size(16)));

PhaseTable buildPhases() {
    PhaseTable table{};
    const double pi = std::numbers::pi;
    for (int i = 1; i <= 3; ++i) {
        auto& phase = table[static_cast<size_t>(i - 1)];
        double sum = 0.0;
        for (int j = 0; j < LivePeakDetector::kTaps; ++j) {
            const double x = j - 16 + 0.25 * i;
            const double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(pi * x) / (pi * x);
            const double window = 0.42 - 0.5 * std::cos(2.0 * pi * j / 32.0) + 0.08 * std::cos(4.0 * pi * j / 32.0);
            phase[static_cast<size_t>(j)] = sinc * window;
            sum += phase[static_cast<size_t>(j)];
        }
        for (double& tap : phase) tap /= sum;
    }
    return table;
}

// Built during static initialisation so the render thread never builds it.
const PhaseTable kPhases = buildPhases();

}  // namespace

const PhaseTable& LivePeakDetector::phases() noexcept { return kPhases; }

void LivePeakDetector::record(float left, float right) noexcept {
    // The newest pair goes one place before the previous newest; tap j then reads start_ + j.
    start_ = start_ == 0 ? kTaps - 1 : start_ - 1;
    const size_t at = static_cast<size_t>(start_);
    for (const size_t place : {2 * at, 2 * (at + kTaps)}) {
        ring_[place] = static_cast<double>(left);
        ring_[place + 1] = static_cast<double>(right);
    }
}

float LivePeakDetector::process(float left, float right) noexcept {
    record(left, right);
    const double* const x = ring_.data() + 2 * static_cast<size_t>(start_);
    // The three phases run side by side: three independent chains instead of one after another.
    const auto& p0 = kPhases[0];
    const auto& p1 = kPhases[1];
    const auto& p2 = kPhases[2];
    Pair s0 = {0.0, 0.0}, s1 = {0.0, 0.0}, s2 = {0.0, 0.0};
    for (size_t j = 0; j < kTaps; ++j) {
        Pair pair;
        std::memcpy(&pair, x + 2 * j, sizeof pair);
        s0 += p0[j] * pair;
        s1 += p1[j] * pair;
        s2 += p2[j] * pair;
    }
    double estimate = std::fmax(std::fabs(static_cast<double>(left)), std::fabs(static_cast<double>(right)));
    for (const Pair& sum : {s0, s1, s2}) estimate = std::fmax(estimate, std::fmax(std::fabs(sum[0]), std::fabs(sum[1])));
    return static_cast<float>(estimate);
}

void LivePeakDetector::reset() noexcept {
    ring_.fill(0.0);
    start_ = 0;
}

}  // namespace velmar::live
