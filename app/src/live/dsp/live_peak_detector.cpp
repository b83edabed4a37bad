#include "live/dsp/live_peak_detector.h"

#include <cmath>
#include <numbers>

namespace velmar::live {
namespace {

using PhaseTable = std::array<std::array<double, LivePeakDetector::kTaps>, 3>;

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

float LivePeakDetector::process(float left, float right) noexcept {
    // The newest sample goes one place before the previous newest; tap j then reads start_ + j.
    start_ = start_ == 0 ? kTaps - 1 : start_ - 1;
    const size_t at = static_cast<size_t>(start_);
    left_[at] = left_[at + kTaps] = left;
    right_[at] = right_[at + kTaps] = right;
    const double* const l = left_.data() + at;
    const double* const r = right_.data() + at;
    double estimate = std::fmax(std::fabs(static_cast<double>(left)), std::fabs(static_cast<double>(right)));
    for (const auto& phase : kPhases) {
        double sumL = 0.0;
        double sumR = 0.0;
        for (size_t j = 0; j < kTaps; ++j) {
            sumL += phase[j] * l[j];
            sumR += phase[j] * r[j];
        }
        estimate = std::fmax(estimate, std::fmax(std::fabs(sumL), std::fabs(sumR)));
    }
    return static_cast<float>(estimate);
}

void LivePeakDetector::reset() noexcept {
    left_.fill(0.0);
    right_.fill(0.0);
    start_ = 0;
}

}  // namespace velmar::live
