#include "live/stages/classic_limiter.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::live {
namespace classic_limiter_test {

constexpr double kRate = 48000.0;

float cleanRelease(double rate) { return static_cast<float>(std::exp(-1.0 / (0.09 * rate))); }

ClassicLimiter configured(double rate) {
    ClassicLimiter limiter;
    limiter.configure(rate);
    limiter.beginBuffer(rate);
    return limiter;
}

TEST(LimiterDemandWindow, ReturnsTheMinimumOfTheLastLookaheadPlusOneDemands) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> demand(0.1f, 1.0f);
    // 100 fills the ring to its last place, where the wrap of the newest entry is tightest.
    for (int64_t lookahead : {0, 1, 5, 37, 100}) {
        LimiterDemandWindow window(lookahead, 100);
        std::vector<float> pushed;
        for (int i = 0; i < 500; ++i) {
            // Runs of equal values exercise the tie rule.
            const float value = i % 7 < 3 ? 0.5f : demand(random);
            pushed.push_back(value);
            const auto first = pushed.end() - std::min<ptrdiff_t>(lookahead + 1, static_cast<ptrdiff_t>(pushed.size()));
            ASSERT_EQ(window.process(value), *std::min_element(first, pushed.end())) << lookahead << " " << i;
        }
    }
}

TEST(LimiterDemandWindow, NegativeLookaheadActsAsZeroAndResetEmpties) {
    LimiterDemandWindow window(-4);
    EXPECT_EQ(window.lookahead(), 0);
    EXPECT_EQ(window.process(0.3f), 0.3f);
    EXPECT_EQ(window.process(0.9f), 0.9f);
    LimiterDemandWindow longer(10);
    longer.process(0.2f);
    longer.reset();
    EXPECT_EQ(longer.process(0.8f), 0.8f);
}

TEST(LimiterDemandWindows, EachMinimumIsThatOfItsOwnLastLookaheadPlusOneDemands) {
    // The definition for both windows at once: the smallest of the last shorter + 1 and of the
    // last longer + 1 demands. Equal lookaheads, a shorter of 0, and a longer one that fills the
    // ring to its last place; runs of equal values and deep dips that leave the shorter window
    // while the longer still holds them.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> demand(0.1f, 1.0f);
    const struct {
        int64_t shorter, longer;
    } cases[] = {{0, 0}, {0, 7}, {3, 3}, {5, 37}, {37, 100}, {99, 100}};
    for (const auto& c : cases) {
        LimiterDemandWindows windows(c.shorter, c.longer, 100);
        std::vector<float> pushed;
        for (int i = 0; i < 600; ++i) {
            const float value = i % 7 < 3 ? 0.5f : i % 53 == 0 ? 0.05f : demand(random);
            pushed.push_back(value);
            const auto minimumOver = [&](int64_t lookahead) {
                const auto from = pushed.end() - std::min<ptrdiff_t>(lookahead + 1, static_cast<ptrdiff_t>(pushed.size()));
                return *std::min_element(from, pushed.end());
            };
            const LimiterDemandWindows::Minimums m = windows.process(value);
            ASSERT_EQ(m.shorter, minimumOver(c.shorter)) << c.shorter << "/" << c.longer << " " << i;
            ASSERT_EQ(m.longer, minimumOver(c.longer)) << c.shorter << "/" << c.longer << " " << i;
        }
    }
}

TEST(LimiterDemandWindows, NewLookaheadsAndResetStartAfresh) {
    LimiterDemandWindows windows(2, 6, 50);
    for (const float v : {0.2f, 0.9f, 0.9f}) windows.process(v);
    windows.setLookaheads(1, 4);
    EXPECT_EQ(windows.shorterLookahead(), 1);
    EXPECT_EQ(windows.longerLookahead(), 4);
    LimiterDemandWindows::Minimums m = windows.process(0.7f);
    EXPECT_EQ(m.shorter, 0.7f);
    EXPECT_EQ(m.longer, 0.7f);
    windows.process(0.3f);
    windows.reset();
    m = windows.process(0.8f);
    EXPECT_EQ(m.shorter, 0.8f);
    EXPECT_EQ(m.longer, 0.8f);
    // A shorter window longer than the longer one is held to it; negative lookaheads act as 0.
    windows.setLookaheads(9, 3);
    EXPECT_EQ(windows.shorterLookahead(), 3);
    windows.setLookaheads(-2, -1);
    EXPECT_EQ(windows.longerLookahead(), 0);
    EXPECT_EQ(windows.process(0.6f).shorter, 0.6f);
    EXPECT_EQ(windows.process(0.9f).longer, 0.9f);
}

TEST(LimiterAttackRamp, TurnsAStepIntoALinearRampAcrossTheLookahead) {
    LimiterAttackRamp ramp(4, 64);
    // Steps to 0.5: the ramp goes 1 - 0.5 k / 5 for k = 1..5 and then stays.
    const float expected[] = {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.5f};
    for (float value : expected) EXPECT_NEAR(ramp.process(0.5f), value, 1e-7);
    ramp.reset();
    EXPECT_EQ(ramp.process(1.0f), 1.0f);
    EXPECT_EQ(ramp.process(2.0f), 1.0f);   // gains above 1 count as 1
    EXPECT_NEAR(ramp.process(-1.0f), 0.8f, 1e-7);  // below 0 counts as 0
}

TEST(LivePeakDetector, FindsTheInterSamplePeakOfAQuarterRateSine) {
    // sin(pi n / 2 + pi / 4): every sample is +-0.7071, the waveform peaks at 1 between samples.
    LivePeakDetector detector;
    float estimate = 0.0f;
    for (int n = 0; n < 200; ++n) {
        const auto x = static_cast<float>(std::sin(std::numbers::pi * n / 2.0 + std::numbers::pi / 4.0));
        // The interpolated points fall between samples 16 and 15 back; the peaks sit on every
        // second midpoint, so the estimate is taken over the last few samples.
        const float value = detector.process(x, 0.5f * x);
        if (n >= 196) estimate = std::max(estimate, value);
    }
    EXPECT_NEAR(estimate, 1.0f, 0.01f);
    for (const auto& phase : LivePeakDetector::phases()) {
        double sum = 0.0;
        for (double tap : phase) sum += tap;
        EXPECT_NEAR(sum, 1.0, 1e-12);
    }
    detector.reset();
    EXPECT_EQ(detector.process(0.0f, -0.25f), 0.25f);
}

// The sample-peak limiter only records into the detector: when the estimate is asked for later
// (the true-peak lock switched on mid-song) it must read the same history as a detector that
// estimated every sample, across the ring's wrap.
TEST(LivePeakDetector, RecordingKeepsTheSameHistoryAsEstimating) {
    LivePeakDetector estimating, recording;
    for (int n = 0; n < 100; ++n) {
        const auto x = static_cast<float>(std::sin(0.9 * n));
        const auto y = static_cast<float>(0.6 * std::cos(1.7 * n));
        const float reference = estimating.process(x, y);
        if (n % 40 < 35) recording.record(x, y);
        else EXPECT_EQ(recording.process(x, y), reference) << "sample " << n;
    }
}

// The estimate by its definition: each phase's taps times the history, newest first (zeros before
// the first sample), added one tap after another in double; the largest magnitude among those and
// the newest pair. Both kernels must give these bits exactly.
TEST(LivePeakDetector, BothKernelsGiveTheBitsOfTheDirectSums) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    std::vector<std::pair<float, float>> input;
    for (int n = 0; n < 150; ++n) input.emplace_back(sample(random), 0.3f * sample(random));
    // An impulse, very small and very large samples, a silent stretch and a full-scale square;
    // then a NaN and an infinity, whose sums are NaN (ignored beside numbers) until they leave.
    input.emplace_back(1.0f, -1.0f);
    for (float v : {1e-30f, -3e-39f, 7e20f, -7e20f}) input.emplace_back(v, -v);
    for (int n = 0; n < 40; ++n) input.emplace_back(0.0f, 0.0f);
    for (int n = 0; n < 40; ++n) input.emplace_back(n % 2 ? 1.0f : -1.0f, 1.0f);
    input.emplace_back(std::numeric_limits<float>::quiet_NaN(), 0.5f);
    for (int n = 0; n < 40; ++n) input.emplace_back(0.25f, -0.125f);
    input.emplace_back(0.5f, std::numeric_limits<float>::infinity());
    for (int n = 0; n < 40; ++n) input.emplace_back(-0.25f, 0.0f);
    std::vector<float> expected;
    for (size_t n = 0; n < input.size(); ++n) {
        // fmax: the larger number, a NaN counting only when both are.
        double estimate = std::fmax(std::fabs(double(input[n].first)), std::fabs(double(input[n].second)));
        for (const auto& phase : LivePeakDetector::phases()) {
            double left = 0.0, right = 0.0;
            for (size_t j = 0; j < phase.size() && j <= n; ++j) {
                left += phase[j] * double(input[n - j].first);
                right += phase[j] * double(input[n - j].second);
            }
            estimate = std::fmax(std::fmax(estimate, std::fabs(left)), std::fabs(right));
        }
        expected.push_back(float(estimate));
    }
    using Kernel = LivePeakDetector::Kernel;
    std::vector<Kernel> kernels = {Kernel::portable};
    if (LivePeakDetector::bestKernel() == Kernel::wide) kernels.push_back(Kernel::wide);
    for (Kernel kernel : kernels) {
        LivePeakDetector detector(kernel);
        EXPECT_EQ(detector.kernel(), kernel);
        for (size_t n = 0; n < input.size(); ++n) {
            const float got = detector.process(input[n].first, input[n].second);
            ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(expected[n]))
                << "kernel " << int(kernel) << ", sample " << n;
        }
    }
    if (kernels.size() == 1) GTEST_SKIP() << "this processor has no AVX: only the portable kernel ran";
}

// Asked for the estimate above a level, the detector gives the direct sums' bits wherever they
// exceed the level (a level one step under the estimate is the boundary) and never anything above
// a level the estimate does not exceed (the estimate itself, or 0), so a limiter comparing it with
// its ceiling decides as with the whole estimate. The history stays the one `process` keeps.
TEST(LivePeakDetector, TheEstimateAboveALevelIsTheWholeOneWhereItExceedsTheLevel) {
    std::mt19937 random(23);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    std::vector<std::pair<float, float>> input;
    for (int n = 0; n < 120; ++n) input.emplace_back(sample(random), 0.5f * sample(random));
    // Samples signed as the taps of the phase with the most weight, so its sum is the largest any
    // history of these magnitudes can give: the estimate stands at the bound itself.
    const auto weight = [](const auto& phase) {
        double sum = 0.0;
        for (double tap : phase) sum += std::fabs(tap);
        return sum;
    };
    const auto& phases = LivePeakDetector::phases();
    const auto& heaviest = *std::max_element(phases.begin(), phases.end(),
                                             [&](const auto& a, const auto& b) { return weight(a) < weight(b); });
    for (size_t k = 0; k < heaviest.size(); ++k) {
        const float v = heaviest[heaviest.size() - 1 - k] < 0.0 ? -0.6f : 0.6f;
        input.emplace_back(v, -v);
    }
    for (int n = 0; n < 40; ++n) input.emplace_back(0.0f, 0.0f);
    input.emplace_back(0.9f, -0.9f);  // an impulse whose ringing peaks between samples
    for (int n = 0; n < 40; ++n) input.emplace_back(1e-3f * sample(random), 0.0f);
    input.emplace_back(std::numeric_limits<float>::quiet_NaN(), 0.5f);
    for (int n = 0; n < 40; ++n) input.emplace_back(0.25f, -0.125f);
    input.emplace_back(0.5f, std::numeric_limits<float>::infinity());
    for (int n = 0; n < 40; ++n) input.emplace_back(-0.25f, 0.0f);

    using Kernel = LivePeakDetector::Kernel;
    std::vector<Kernel> kernels = {Kernel::portable};
    if (LivePeakDetector::bestKernel() == Kernel::wide) kernels.push_back(Kernel::wide);
    for (Kernel kernel : kernels) {
        LivePeakDetector whole(kernel), above(kernel), under(kernel), fixed(kernel);
        for (size_t n = 0; n < input.size(); ++n) {
            const auto [l, r] = input[n];
            const float expected = whole.process(l, r);
            const auto context = [&] { return "kernel " + std::to_string(int(kernel)) + ", sample " + std::to_string(n); };
            if (std::isfinite(expected) && expected > 0.0f) {
                // One step under the estimate: it exceeds the level, so it comes whole.
                const float below = std::nextafter(expected, 0.0f);
                ASSERT_EQ(std::bit_cast<uint32_t>(above.processAbove(l, r, below)), std::bit_cast<uint32_t>(expected))
                    << context();
                // At the estimate itself: nothing above the level.
                const float at = under.processAbove(l, r, expected);
                ASSERT_TRUE(at == expected || at == 0.0f) << context() << ": " << at;
            } else {
                above.processAbove(l, r, 0.5f);
                under.processAbove(l, r, 0.5f);
            }
            // Now and then a pair only recorded (as a limiter does while the estimate is off).
            if (n % 50 == 7) {
                fixed.record(l, r);
                continue;
            }
            // A fixed ceiling: either side of it, as a comparison with the whole estimate decides.
            const float got = fixed.processAbove(l, r, 0.95f);
            ASSERT_EQ(0.95f < got, 0.95f < expected) << context();
            if (0.95f < expected) {
                ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(expected)) << context();
            }
        }
        // Every way of asking left the same history.
        for (LivePeakDetector* d : {&above, &under, &fixed}) {
            LivePeakDetector reference = whole;
            EXPECT_EQ(std::bit_cast<uint32_t>(d->process(0.7f, -0.2f)), std::bit_cast<uint32_t>(reference.process(0.7f, -0.2f)));
        }
    }
    if (kernels.size() == 1) GTEST_SKIP() << "this processor has no AVX: only the portable kernel ran";
}

// A history whose loud pairs sit only on the outer taps, signed as one phase's taps, with the
// middle and the newest pair silent: that phase's sum is made of the window's edges alone. At a
// level one step under the estimate it must still come whole, however little of it the edges
// weigh; one step above it, nothing above the level comes back (0, or the estimate itself).
TEST(LivePeakDetector, PairsOnTheOuterTapsAloneStillRaiseTheEstimateAboveALevel) {
    using Kernel = LivePeakDetector::Kernel;
    std::vector<Kernel> kernels = {Kernel::portable};
    if (LivePeakDetector::bestKernel() == Kernel::wide) kernels.push_back(Kernel::wide);
    const auto& phases = LivePeakDetector::phases();
    constexpr int kTaps = LivePeakDetector::kTaps;
    // How many taps from each end carry the loud pairs: the outermost one only, then more.
    for (const int outer : {2, 5, 9, 12}) {
        for (size_t phase = 0; phase < phases.size(); ++phase) {
            for (Kernel kernel : kernels) {
                LivePeakDetector whole(kernel), above(kernel), under(kernel);
                float expected = 0.0f;
                // Oldest first: the pair pushed k pairs before the newest is read by tap k.
                for (int j = kTaps - 1; j >= 0; --j) {
                    const bool loud = j != 0 && (j < outer || j >= kTaps - outer);
                    const float v = !loud ? 0.0f : (phases[phase][static_cast<size_t>(j)] < 0.0 ? -0.5f : 0.5f);
                    expected = whole.process(v, -v);
                    if (j > 0) {
                        above.processAbove(v, -v, 0.9f);
                        under.processAbove(v, -v, 0.9f);
                    } else {
                        const std::string context = "outer " + std::to_string(outer) + ", phase " +
                                                    std::to_string(phase) + ", kernel " + std::to_string(int(kernel));
                        ASSERT_GT(expected, 0.0f) << context;
                        EXPECT_EQ(std::bit_cast<uint32_t>(above.processAbove(v, -v, std::nextafter(expected, 0.0f))),
                                  std::bit_cast<uint32_t>(expected))
                            << context;
                        const float at = under.processAbove(v, -v, std::nextafter(expected, 1.0f));
                        EXPECT_TRUE(at == 0.0f || at == expected) << context << ": " << at;
                    }
                }
            }
        }
    }
    if (kernels.size() == 1) GTEST_SKIP() << "this processor has no AVX: only the portable kernel ran";
}

TEST(LimiterRecoveryDetector, CountsDeepBassOnlyFromRevisionTwo) {
    const auto c = LimiterRecoveryDetector::coefficients(kRate);
    LimiterRecoveryDetector first;
    LimiterRecoveryDetector second;
    LimiterRecoveryDetector treble;
    float blendFirst = 1.0f, blendSecond = 0.0f, blendTreble = 1.0f;
    for (int n = 0; n < 48000; ++n) {
        const auto bass = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 15.0 * n / kRate));
        const auto high = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 2000.0 * n / kRate));
        blendFirst = first.process(bass, bass, c, 1);
        blendSecond = second.process(bass, bass, c, 2);
        blendTreble = treble.process(high, high, c, 3);
    }
    EXPECT_EQ(blendFirst, 0.0f);
    EXPECT_GT(blendSecond, 0.9f);
    EXPECT_EQ(blendTreble, 0.0f);
}

// The detector against its steps written out, channel by channel: two one-pole low-passes per
// channel, the deep-bass and the full powers, the shaped blend and the revision's fade. Distinct
// channels (deep bass of different levels and phases, treble on one side and then the other), so
// a value taken for the other channel or the other power shows; the bass is deep enough for the
// blend to rise.
TEST(LimiterRecoveryDetector, GivesTheBitsOfItsStepsWrittenOut) {
    const auto c = LimiterRecoveryDetector::coefficients(kRate);
    LimiterRecoveryDetector detector;
    double lowL1 = 0.0, lowL2 = 0.0, lowR1 = 0.0, lowR2 = 0.0, lowPower = 0.0, fullPower = 0.0, blend = 0.0;
    double mix = 1.0;  // revision 2 from the start: the fade's seed is its target
    for (int n = 0; n < 6000; ++n) {
        const double t = 2.0 * std::numbers::pi * n / kRate;
        const double high = 0.1 * std::sin(3000.0 * t);
        const float left = static_cast<float>(0.5 * std::sin(15.0 * t) + (n < 3000 ? high : 0.0));
        const float right = static_cast<float>(0.3 * std::sin(15.0 * t + 1.0) + (n < 3000 ? 0.0 : high));
        const double l = left, r = right;
        lowL1 = (1.0 - c.lowpass) * l + c.lowpass * lowL1;
        lowL2 = (1.0 - c.lowpass) * lowL1 + c.lowpass * lowL2;
        lowR1 = (1.0 - c.lowpass) * r + c.lowpass * lowR1;
        lowR2 = (1.0 - c.lowpass) * lowR1 + c.lowpass * lowR2;
        lowPower = (1.0 - c.energy) * 0.5 * (lowL2 * lowL2 + lowR2 * lowR2) + c.energy * lowPower;
        fullPower = (1.0 - c.energy) * 0.5 * (l * l + r * r) + c.energy * fullPower;
        blend = c.blend * blend + (1.0 - c.blend) * laws::recovery_target(fullPower > 1e-8 ? lowPower / fullPower : 0.0);
        mix = (1.0 - c.revision) * 1.0 + c.revision * mix;
        if (std::fabs(mix - 1.0) < 1e-5) mix = 1.0;
        const float wanted = static_cast<float>(std::clamp(mix * blend, 0.0, 1.0));
        ASSERT_EQ(std::bit_cast<uint32_t>(detector.process(left, right, c, 2)), std::bit_cast<uint32_t>(wanted)) << n;
        ASSERT_EQ(std::bit_cast<uint64_t>(detector.lowPower), std::bit_cast<uint64_t>(lowPower)) << n;
        ASSERT_EQ(std::bit_cast<uint64_t>(detector.fullPower), std::bit_cast<uint64_t>(fullPower)) << n;
    }
    EXPECT_GT(blend, 0.5);
}

TEST(ClassicLimiter, CeilingAboveEveryPeakDelaysByTheLookaheadWithUnitGain) {
    auto limiter = configured(kRate);
    EXPECT_EQ(limiter.lookaheadSamples(), 120);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    std::vector<float> left(2000), right(2000);
    for (size_t i = 0; i < left.size(); ++i) left[i] = sample(random), right[i] = sample(random);
    const ClassicLimiter::Settings settings{1.0f, cleanRelease(kRate), true, true, 3};
    for (size_t i = 0; i < left.size(); ++i) {
        const auto [l, r] = limiter.process(left[i], right[i], settings);
        ASSERT_EQ(l, i < 120 ? 0.0f : left[i - 120]) << i;
        ASSERT_EQ(r, i < 120 ? 0.0f : right[i - 120]) << i;
        ASSERT_EQ(limiter.gain(), 1.0f);
    }
}

TEST(ClassicLimiter, UnconfiguredPassesUndelayedAndLoudnessOffOnlyDelays) {
    ClassicLimiter fresh;
    EXPECT_EQ(fresh.process(0.5f, -0.25f, {0.1f, 0.5f, false, false, 1}), std::make_pair(0.5f, -0.25f));
    auto limiter = configured(44100.0);
    EXPECT_EQ(limiter.lookaheadSamples(), 110);
    const ClassicLimiter::Settings off{0.1f, cleanRelease(44100.0), false, true, 1};
    for (int i = 0; i < 400; ++i) {
        const float x = i % 2 ? 1.0f : -1.0f;
        const auto [l, r] = limiter.process(x, x, off);
        ASSERT_EQ(l, i < 110 ? 0.0f : (i - 110) % 2 ? 1.0f : -1.0f);
        ASSERT_EQ(limiter.gain(), 1.0f);
    }
}

TEST(ClassicLimiter, ImpulseRampsLinearlyToTheCeilingHoldsThenReleases) {
    auto limiter = configured(kRate);
    const float ceiling = static_cast<float>(std::pow(10.0, -1.0 / 20.0));
    const ClassicLimiter::Settings settings{ceiling, cleanRelease(kRate), true, false, 1};
    std::vector<float> gains, outputs;
    for (int i = 0; i < 48000; ++i) {
        const auto [l, r] = limiter.process(i == 0 ? 1.0f : 0.0f, 0.0f, settings);
        gains.push_back(limiter.gain());
        outputs.push_back(l);
    }
    // Linear ramp of 121 equal steps (lookahead 120 + the current sample).
    const double depth = 1.0 - ceiling;
    for (int k = 0; k <= 120; ++k) EXPECT_NEAR(gains[k], 1.0 - depth * (k + 1) / 121.0, 2e-7) << k;
    EXPECT_NEAR(outputs[120], ceiling, 1e-6);
    for (int k = 0; k < 48000; ++k)
        if (k != 120) {
            ASSERT_EQ(outputs[k], 0.0f);
        }
    // Held for the 10 ms window extension (480 samples) after the impulse left the delay line.
    for (int k = 120; k <= 600; ++k) ASSERT_NEAR(gains[k], ceiling, 1e-6) << k;
    EXPECT_GT(gains[601], gains[600]);
    for (int k = 602; k < 48000; ++k) ASSERT_GE(gains[k], gains[k - 1]);
    EXPECT_GT(gains[47999], 0.999f);
}

TEST(ClassicLimiter, SustainedSubBassHoldsTheLongerWindowFromRevisionTwo) {
    const float ceiling = static_cast<float>(std::pow(10.0, -1.0 / 20.0));
    const double depth = 1.0 - ceiling;
    for (int revision : {1, 2}) {
        auto limiter = configured(kRate);
        const ClassicLimiter::Settings settings{ceiling, cleanRelease(kRate), true, false, revision};
        // One second of a 15 Hz tone under the ceiling, then a full-scale impulse on the other channel.
        const int impulseAt = 48000;
        float gainAfterTwentyMs = 0.0f;
        for (int n = 0; n <= impulseAt + 120 + 900; ++n) {
            const auto tone = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 15.0 * n / kRate));
            limiter.process(n == impulseAt ? 1.0f : 0.0f, tone, settings);
            gainAfterTwentyMs = limiter.gain();
        }
        // 18.75 ms after the impulse left the delay line: past the 10 ms window, inside the 25 ms one.
        if (revision == 1) {
            EXPECT_GT(gainAfterTwentyMs, ceiling + 0.1 * depth);
        } else {
            EXPECT_LT(gainAfterTwentyMs, ceiling + 0.02 * depth);
        }
    }
}

TEST(ClassicLimiter, TruePeakLockReducesASineWhoseSamplesStayUnderTheCeiling) {
    for (bool truePeak : {false, true}) {
        auto limiter = configured(kRate);
        const ClassicLimiter::Settings settings{0.9f, cleanRelease(kRate), true, truePeak, 1};
        float minimum = 1.0f;
        for (int n = 0; n < 4800; ++n) {
            const auto x = static_cast<float>(std::sin(std::numbers::pi * n / 2.0 + std::numbers::pi / 4.0));
            limiter.process(x, x, settings);
            minimum = std::min(minimum, limiter.gain());
        }
        if (truePeak) {
            EXPECT_LT(minimum, 0.92f);
            EXPECT_GT(minimum, 0.88f);
        } else {
            EXPECT_EQ(minimum, 1.0f);
        }
    }
}

TEST(ClassicLimiter, RateChangeRebuildsAndResetClears) {
    auto limiter = configured(kRate);
    const ClassicLimiter::Settings settings{0.5f, cleanRelease(kRate), true, false, 1};
    for (int i = 0; i < 50; ++i) limiter.process(1.0f, 1.0f, settings);
    EXPECT_LT(limiter.gain(), 1.0f);
    limiter.reset();
    EXPECT_EQ(limiter.gain(), 1.0f);
    EXPECT_EQ(limiter.process(0.0f, 0.0f, settings), std::make_pair(0.0f, 0.0f));
    limiter.configure(96000.0);
    EXPECT_EQ(limiter.lookaheadSamples(), 240);
    limiter.configure(768000.0);
    EXPECT_EQ(limiter.lookaheadSamples(), 1920);
    limiter.beginBuffer(768000.0);
    const ClassicLimiter::Settings open{1.0f, cleanRelease(768000.0), true, false, 1};
    for (int i = 0; i < 1920; ++i) ASSERT_EQ(limiter.process(0.25f, 0.25f, open).first, 0.0f);
    EXPECT_EQ(limiter.process(0.25f, 0.25f, open).first, 0.25f);
}

}  // namespace
}  // namespace velmar::live
