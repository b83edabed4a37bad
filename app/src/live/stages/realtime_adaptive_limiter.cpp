#include "live/stages/realtime_adaptive_limiter.h"

#include <algorithm>
#include <cmath>

#include "live/dsp/realtime_crossovers.h"
#include "live/stages/classic_limiter.h"

namespace velmar::live {
namespace {

constexpr int64_t kRealtimeAdaptiveLimiterMaxLookahead = 1920;  // the lookahead at the highest accepted rate
constexpr double kCrossovers[3] = {120.0, 600.0, 4000.0};

}  // namespace

RealtimeAdaptiveLimiter::RealtimeAdaptiveLimiter()
    : averageCoefficient_(std::exp(-1.0 / (0.08 * 48000.0))) {
    const int64_t longest = kRealtimeAdaptiveLimiterMaxLookahead + limiterExtensionFrames(kMaximumLiveSampleRate, 0.025);
    const int64_t window = kRealtimeAdaptiveLimiterMaxLookahead + limiterExtensionFrames(kMaximumLiveSampleRate, 0.01);
    for (int k = 0; k < kBands; ++k) {
        windows_.emplace_back(0, window);
        extendedWindows_.emplace_back(0, longest);
        attackRamps_.emplace_back(0, kRealtimeAdaptiveLimiterMaxLookahead);
    }
    delayL_.assign(static_cast<size_t>(kBands * kRealtimeAdaptiveLimiterMaxLookahead), 0.0f);
    delayR_.assign(static_cast<size_t>(kBands * kRealtimeAdaptiveLimiterMaxLookahead), 0.0f);
}

void RealtimeAdaptiveLimiter::configure(double sampleRate) noexcept {
    if (sampleRate == rate_) return;
    rate_ = sampleRate;
    const double rate = std::min(sampleRate, kMaximumLiveSampleRate);
    averageCoefficient_ = std::exp(-1.0 / (0.08 * sampleRate));
    lookahead_ = limiterLookaheadFrames(rate);
    for (int k = 0; k < 3; ++k) {
        const auto [low, high] = butterworthCrossover(kCrossovers[k], sampleRate);
        coefficients_[static_cast<size_t>(2 * k)] = low;
        coefficients_[static_cast<size_t>(2 * k + 1)] = high;
    }
    for (int k = 0; k < kBands; ++k) {
        windows_[static_cast<size_t>(k)].setLookahead(lookahead_ + limiterExtensionFrames(rate, 0.01));
        extendedWindows_[static_cast<size_t>(k)].setLookahead(lookahead_ + limiterExtensionFrames(rate, 0.025));
        attackRamps_[static_cast<size_t>(k)].setLookahead(lookahead_);
    }
    recoveryCoefficients_ = LimiterRecoveryDetector::coefficients(sampleRate);
    reset();
}

void RealtimeAdaptiveLimiter::reset() noexcept {
    filters_ = {};
    for (auto& window : windows_) window.reset();
    for (auto& window : extendedWindows_) window.reset();
    for (auto& detector : recoveryDetectors_) detector.reset();
    for (auto& ramp : attackRamps_) ramp.reset();
    for (auto& detector : peakDetectors_) detector.reset();
    for (auto& release : releaseStates_) release.reset();
    gains_.fill(1.0f);
    linked_.fill(1.0f);
    delayedL_.fill(0.0f);
    delayedR_.fill(0.0f);
    std::fill(delayL_.begin(), delayL_.end(), 0.0f);
    std::fill(delayR_.begin(), delayR_.end(), 0.0f);
    index_ = 0;
}

RealtimeAdaptiveLimiter::Pair RealtimeAdaptiveLimiter::run(int filter, int coefficient, Pair input) noexcept {
    const auto& c = coefficients_[static_cast<size_t>(coefficient)];
    const double b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
    auto section = [&](Section& s, Pair x) {
        const double yl = s.l1 + b0 * x.first;
        s.l1 = s.l2 + b1 * x.first - a1 * yl;
        s.l2 = b2 * x.first - a2 * yl;
        const double yr = s.r1 + b0 * x.second;
        s.r1 = s.r2 + b1 * x.second - a1 * yr;
        s.r2 = b2 * x.second - a2 * yr;
        return Pair{yl, yr};
    };
    auto& lr4 = filters_[static_cast<size_t>(filter)];
    return section(lr4.second, section(lr4.first, input));
}

std::array<RealtimeAdaptiveLimiter::Pair, RealtimeAdaptiveLimiter::kBands> RealtimeAdaptiveLimiter::split(
    double left, double right) noexcept {
    const Pair input{left, right};
    const Pair band0Raw = run(0, 0, input);
    const Pair above0 = run(1, 1, input);
    const Pair band1Raw = run(2, 2, above0);
    const Pair above1 = run(3, 3, above0);
    const Pair band2 = run(4, 4, above1);
    const Pair band3 = run(5, 5, above1);
    const Pair a = run(6, 2, band0Raw);
    const Pair b = run(7, 3, band0Raw);
    const Pair aligned0{a.first + b.first, a.second + b.second};
    const Pair c = run(8, 4, aligned0);
    const Pair d = run(9, 5, aligned0);
    const Pair e = run(10, 4, band1Raw);
    const Pair f = run(11, 5, band1Raw);
    return {Pair{c.first + d.first, c.second + d.second}, Pair{e.first + f.first, e.second + f.second}, band2,
            band3};
}

std::array<float, RealtimeAdaptiveLimiter::kBands> RealtimeAdaptiveLimiter::link(
    const std::array<float, kBands>& g) noexcept {
    auto floor = [](float x) { return std::max(x, 1e-12f); };
    return {std::min(g[0], kLinkFactor * g[1]),
            std::min(g[1], kLinkFactor * std::sqrt(floor(g[0]) * floor(g[2]))),
            std::min(g[2], kLinkFactor * std::sqrt(floor(g[1]) * floor(g[3]))),
            std::min(g[3], kLinkFactor * g[2])};
}

std::pair<float, float> RealtimeAdaptiveLimiter::process(float left, float right, float ceiling, float release,
                                                         bool truePeak, int32_t processingRevision) noexcept {
    if (lookahead_ < 1) return {left, right};
    const auto bands = split(left, right);
    for (int k = 0; k < kBands; ++k) {
        const auto ks = static_cast<size_t>(k);
        const auto u = static_cast<float>(bands[ks].first);
        const auto v = static_cast<float>(bands[ks].second);
        // Only a peak above the ceiling sets a demand, so the estimate is asked only there.
        const float peak = truePeak ? peakDetectors_[ks].processAbove(u, v, ceiling)
                                    : (peakDetectors_[ks].record(u, v), std::max(std::fabs(u), std::fabs(v)));
        const float demand = peak > ceiling ? ceiling / std::max(peak, 1e-12f) : 1.0f;
        const float e = windows_[ks].process(demand);
        const float g = extendedWindows_[ks].process(demand);
        const float m = recoveryDetectors_[ks].process(u, v, recoveryCoefficients_, processingRevision);
        const float target = m > 0.0f ? e + (g - e) * m : e;
        const float released = releaseStates_[ks].process(target, release, averageCoefficient_);
        gains_[ks] = attackRamps_[ks].process(released);
        const auto slot = static_cast<size_t>(index_ * kBands + k);
        delayedL_[ks] = delayL_[slot];
        delayedR_[ks] = delayR_[slot];
        delayL_[slot] = u;
        delayR_[slot] = v;
    }
    index_ = index_ + 1 == lookahead_ ? 0 : index_ + 1;
    linked_ = link(gains_);
    float outL = 0.0f;
    float outR = 0.0f;
    for (int k = 0; k < kBands; ++k) {
        outL += linked_[static_cast<size_t>(k)] * delayedL_[static_cast<size_t>(k)];
        outR += linked_[static_cast<size_t>(k)] * delayedR_[static_cast<size_t>(k)];
    }
    return {outL, outR};
}

}  // namespace velmar::live
