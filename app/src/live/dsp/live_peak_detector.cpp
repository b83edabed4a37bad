#include "live/dsp/live_peak_detector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "live/dsp/float_lanes.h"
#include "live/dsp/live_kernel.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define VELMAR_PEAK_DETECTOR_WIDE 1
#endif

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

// Each sum is 33 products added in turn, so it exceeds the sum of its products' magnitudes by at
// most 34 roundings of 2^-53 (under 4e-15); the margin of 1e-9 also covers the multiplication of
// the bound itself. The newest pair is in the history and the taps of a phase sum to 1, so the
// newest magnitude is under the bound too.
double buildBoundFactor() {
    double largest = 0.0;
    for (const auto& phase : kPhases) {
        double sum = 0.0;
        for (double tap : phase) sum += std::fabs(tap);
        largest = std::max(largest, sum);
    }
    return largest * (1.0 + 1e-9);
}

const double kBoundFactor = buildBoundFactor();

// The largest magnitude among the newest pair and the six interpolated sums.
double peak_detector_estimate(float left, float right, const double* sums) noexcept {
    double estimate = std::fmax(std::fabs(static_cast<double>(left)), std::fabs(static_cast<double>(right)));
    for (int i = 0; i < 6; ++i) estimate = std::fmax(estimate, std::fabs(sums[i]));
    return estimate;
}

// Two lanes (left, right) per phase, the three phases side by side: three independent chains.
double peak_detector_portable(const double* x, float left, float right) noexcept {
    const auto& p0 = kPhases[0];
    const auto& p1 = kPhases[1];
    const auto& p2 = kPhases[2];
    Pair s0 = {0.0, 0.0}, s1 = {0.0, 0.0}, s2 = {0.0, 0.0};
    for (size_t j = 0; j < LivePeakDetector::kTaps; ++j) {
        Pair pair;
        std::memcpy(&pair, x + 2 * j, sizeof pair);
        s0 += p0[j] * pair;
        s1 += p1[j] * pair;
        s2 += p2[j] * pair;
    }
    const double sums[6] = {s0[0], s0[1], s1[0], s1[1], s2[0], s2[1]};
    return peak_detector_estimate(left, right, sums);
}

#if VELMAR_PEAK_DETECTOR_WIDE
// Each tap's coefficients as the wide kernel reads them: phase 0 and phase 1 for the 256-bit
// lanes (left, right, left, right), phase 2 for the 128-bit ones, each repeated per channel.
using WidePhaseTable = std::array<double, 6 * LivePeakDetector::kTaps>;

WidePhaseTable buildWidePhases() {
    WidePhaseTable table{};
    for (size_t j = 0; j < LivePeakDetector::kTaps; ++j) {
        for (size_t phase = 0; phase < 3; ++phase) {
            table[6 * j + 2 * phase] = kPhases[phase][j];
            table[6 * j + 2 * phase + 1] = kPhases[phase][j];
        }
    }
    return table;
}

const WidePhaseTable kWidePhases = buildWidePhases();

// The same products and the same additions, lane for lane, as the portable kernel: lanes 0–3 hold
// phases 0 and 1 of (left, right), the 128-bit sum phase 2. Multiply and add stay two
// instructions (the target adds no FMA, so nothing is contracted).
__attribute__((target("avx"))) double peak_detector_wide(const float* window, float left, float right) noexcept {
    const double* c = kWidePhases.data();
    __m256d s01 = _mm256_setzero_pd();
    __m128d s2 = _mm_setzero_pd();
#pragma GCC unroll 33
    for (size_t j = 0; j < LivePeakDetector::kTaps; ++j) {
        // The pair (left, right) at the head of its history entry, widened exactly to doubles.
        const __m128d pair =
            _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(window + 8 * j))));
        const __m256d pairs = _mm256_insertf128_pd(_mm256_castpd128_pd256(pair), pair, 1);
        s01 = _mm256_add_pd(s01, _mm256_mul_pd(_mm256_loadu_pd(c + 6 * j), pairs));
        s2 = _mm_add_pd(s2, _mm_mul_pd(_mm_loadu_pd(c + 6 * j + 4), _mm256_castpd256_pd128(pairs)));
    }
    // Magnitudes: the sign bits cleared, so no value is -0 and equal values have equal bits.
    const __m256d signless = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
    const __m256d m01 = _mm256_and_pd(s01, signless);
    const __m128d m2 = _mm_and_pd(s2, _mm256_castpd256_pd128(signless));
    const __m128d newest = _mm_and_pd(_mm_set_pd(static_cast<double>(right), static_cast<double>(left)),
                                      _mm256_castpd256_pd128(signless));
    const __m128d low = _mm256_castpd256_pd128(m01);
    const __m128d high = _mm256_extractf128_pd(m01, 1);
    const __m128d unordered = _mm_or_pd(_mm_cmpunord_pd(low, high), _mm_cmpunord_pd(m2, newest));
    if (_mm_movemask_pd(unordered) == 0) {
        // No NaN among them: the plain maximum is the value fmax's chain picks.
        const __m128d m = _mm_max_pd(_mm_max_pd(low, high), _mm_max_pd(m2, newest));
        return _mm_cvtsd_f64(_mm_max_sd(m, _mm_unpackhi_pd(m, m)));
    }
    // A NaN anywhere: fmax's own rules, one value after another, as the portable kernel.
    alignas(32) double sums[6];
    _mm256_store_pd(sums, s01);
    _mm_store_pd(sums + 4, s2);
    return peak_detector_estimate(left, right, sums);
}

// The screen reads the middle taps only: the six at each end (the window's edges, each under 4e-3
// of a sample, 1.3e-2 together) add to each sum at most their weight times the history's largest
// magnitude, and the screen adds that much to its margin. Skipping them spares over a third of its
// products; a pair within that margin of the level takes the exact sums instead.
constexpr size_t kScreenFirst = 6;
constexpr size_t kScreenTapCount = LivePeakDetector::kTaps - 2 * kScreenFirst;

// The screen's taps, eight floats a tap in the order of a screen entry: phases 0, 1 and 2 for
// (left, right), each rounded to a float, then for both magnitudes the largest of the three
// phases' tap magnitudes rounded up, so the last two lanes' sums bound each phase's sum of tap
// times sample magnitudes over the middle taps.
using ScreenTapTable = std::array<float, 8 * kScreenTapCount>;

float roundedUp(double value) {
    float up = static_cast<float>(value);
    if (static_cast<double>(up) < value) up = std::nextafter(up, std::numeric_limits<float>::infinity());
    return up;
}

double largestTapMagnitude(size_t j) {
    double largest = 0.0;
    for (size_t phase = 0; phase < 3; ++phase) largest = std::max(largest, std::fabs(kPhases[phase][j]));
    return largest;
}

ScreenTapTable buildScreenTaps() {
    ScreenTapTable table{};
    for (size_t k = 0; k < kScreenTapCount; ++k) {
        const size_t j = kScreenFirst + k;
        for (size_t phase = 0; phase < 3; ++phase) {
            const float tap = static_cast<float>(kPhases[phase][j]);
            table[8 * k + 2 * phase] = tap;
            table[8 * k + 2 * phase + 1] = tap;
        }
        const float up = roundedUp(largestTapMagnitude(j));
        table[8 * k + 6] = up;
        table[8 * k + 7] = up;
    }
    return table;
}

const ScreenTapTable kScreenTaps = buildScreenTaps();

// The end taps' largest magnitudes summed, widened by 1e-5 (which also covers their share of the
// double sums' rounding and the rounding of its product with the largest magnitude), rounded up.
float buildScreenEndWeight() {
    double sum = 0.0;
    for (size_t j = 0; j < kScreenFirst; ++j)
        sum += largestTapMagnitude(j) + largestTapMagnitude(LivePeakDetector::kTaps - 1 - j);
    return roundedUp(sum * (1.0 + 1e-5));
}

const float kScreenEndWeight = buildScreenEndWeight();

// Whether every one of the six double sums is certainly below `level`, from their single-precision
// forms over the middle taps and `largest`, a bound of every magnitude in the window. Each float
// sum (21 products added in any order, each tap rounded to a float) is within 23 roundings of
// 2^-24 of the exact sum of those taps, under 1.4e-6 of the bound lanes' sum (itself at most as
// much low), and the double sums are within 4e-15 of the exact ones; 8e-6 of the bound covers all
// of them and the rounding of this test, and the end taps add at most their weight times
// `largest`. The 1e-30 covers products and samples flushed to zero (the render thread runs with
// FTZ and DAZ) or rounded as subnormals, each under 2^-126. A NaN or an infinity anywhere fails
// the comparison, so the exact sums decide.
__attribute__((target("avx"))) bool peak_detector_screen_under(const float* window, float level,
                                                              float largest) noexcept {
    const float* c = kScreenTaps.data();
    const float* x = window + 8 * kScreenFirst;
    // Four partial sums, taps j, j + 4, ...: a bound needs no tap order, and four short chains of
    // adds wait less on one another than one long one (the rounding bound holds for any order).
    __m256 part[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
#pragma GCC unroll 21
    for (size_t j = 0; j < kScreenTapCount; ++j)
        part[j % 4] = _mm256_add_ps(part[j % 4], _mm256_mul_ps(_mm256_loadu_ps(c + 8 * j), _mm256_loadu_ps(x + 8 * j)));
    const __m256 sums = _mm256_add_ps(_mm256_add_ps(part[0], part[1]), _mm256_add_ps(part[2], part[3]));
    const __m256 magnitudes = _mm256_and_ps(sums, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)));
    // Each channel's bound (lanes 6 and 7) beside that channel's sums.
    const __m256 upper = _mm256_permute_ps(sums, 0xEE);
    const __m256 bounds = _mm256_permute2f128_ps(upper, upper, 0x11);
    const __m256 ends = _mm256_set1_ps(kScreenEndWeight * largest + 1e-30f);
    const __m256 margins = _mm256_add_ps(_mm256_mul_ps(bounds, _mm256_set1_ps(8e-6f)), ends);
    const __m256 under = _mm256_cmp_ps(_mm256_add_ps(magnitudes, margins), _mm256_set1_ps(level), _CMP_LT_OQ);
    return (_mm256_movemask_ps(under) & 0x3f) == 0x3f;
}

#endif

}  // namespace

const PhaseTable& LivePeakDetector::phases() noexcept { return kPhases; }

LivePeakDetector::Kernel LivePeakDetector::bestKernel() noexcept {
#if VELMAR_PEAK_DETECTOR_WIDE
    if (processorHasAvx()) return Kernel::wide;
#endif
    return Kernel::portable;
}

VELMAR_LIVE_KERNEL
void LivePeakDetector::record(float left, float right) noexcept {
    push(left, right);
    historyPeakKnown_ = false;
}

float LivePeakDetector::process(float left, float right) noexcept {
    record(left, right);
#if VELMAR_PEAK_DETECTOR_WIDE
    if (kernel_ == Kernel::wide)
        return static_cast<float>(peak_detector_wide(screen_.data() + 8 * static_cast<size_t>(start_), left, right));
#endif
    return static_cast<float>(peak_detector_portable(ring_.data() + 2 * static_cast<size_t>(start_), left, right));
}

double LivePeakDetector::boundFactor() noexcept { return kBoundFactor; }

const double LivePeakDetector::kBoundFactor_ = kBoundFactor;

#if VELMAR_PEAK_DETECTOR_WIDE
__attribute__((target("avx"))) bool LivePeakDetector::screenUnder(const float* window, float level,
                                                                  float largest) noexcept {
    return peak_detector_screen_under(window, level, largest);
}

__attribute__((target("avx"))) double LivePeakDetector::wideEstimate(const float* window, float left,
                                                                    float right) noexcept {
    return peak_detector_wide(window, left, right);
}
#endif

void LivePeakDetector::scanHistoryPeak() noexcept {
    // Oldest to newest, so the holder kept is the newest of equal ones (the one that stays
    // longest); a NaN, which no comparison passes, stands until the newest NaN leaves.
    const double* const x = ring_.data() + 2 * static_cast<size_t>(start_);
    double largest = 0.0;
    int age = kTaps - 1;
    for (int j = kTaps - 1; j >= 0; --j) {
        const double l = std::fabs(x[2 * j]), r = std::fabs(x[2 * j + 1]);
        if (std::isnan(l) || std::isnan(r)) {
            largest = std::numeric_limits<double>::quiet_NaN();
            age = j;
            continue;
        }
        if (!std::isnan(largest) && std::max(l, r) >= largest) {
            largest = std::max(l, r);
            age = j;
        }
    }
    historyPeak_ = largest;
    historyPeakAge_ = age;
    historyPeakKnown_ = true;
}

float LivePeakDetector::processAbovePortable(float left, float right, float level) noexcept {
    push(left, right);
    ++historyPeakAge_;
    if (!historyPeakKnown_ || historyPeakAge_ >= kTaps) {
        // The pair that held the largest magnitude has left, or pairs came another way.
        scanHistoryPeak();
    } else {
        const double l = std::fabs(static_cast<double>(left)), r = std::fabs(static_cast<double>(right));
        if (std::isnan(l) || std::isnan(r)) {
            historyPeak_ = std::numeric_limits<double>::quiet_NaN();
            historyPeakAge_ = 0;
        } else if (!std::isnan(historyPeak_) && std::max(l, r) >= historyPeak_) {
            historyPeak_ = std::max(l, r);
            historyPeakAge_ = 0;
        }
    }
    const double* const x = ring_.data() + 2 * static_cast<size_t>(start_);
    const double largest = historyPeak_;
    // Under the level as a double, the estimate rounds to a float no larger than the level.
    if (largest * kBoundFactor < static_cast<double>(level)) return 0.0f;
    return static_cast<float>(peak_detector_portable(x, left, right));
}

void LivePeakDetector::reset() noexcept {
    ring_.fill(0.0);
    screen_.fill(0.0f);
    openRunPeak_ = closedRunPeak_ = 0.0f;
    openRunLength_ = 0;
    start_ = 0;
    historyPeakKnown_ = false;
}

}  // namespace velmar::live

#undef VELMAR_PEAK_DETECTOR_WIDE
