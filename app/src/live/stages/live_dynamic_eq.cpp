#include "live/stages/live_dynamic_eq.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <tuple>

#include "live/dsp/float_lanes.h"
#include "live/dsp/live_kernel.h"

namespace velmar::live {

namespace {

constexpr double PI = std::numbers::pi;
constexpr double MIN_SHELF_GAIN = 0.251188643150958;   // -12 dB
constexpr double MAX_SHELF_GAIN = 1.4125375446227544;  // +3 dB

template <typename C>
bool dynamic_eq_same_bits(const C& a, const C& b) noexcept {
    static_assert(sizeof(C) == 5 * sizeof(double), "five values, no padding");
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Four float lanes; two double lanes (left, right).
using Floats = FloatLanes;
typedef double DoublePair __attribute__((vector_size(16)));

// The six bands and the two idle lanes as one group of eight, and their comparison masks. They
// are read, written and handed on by reference only, so that no 32-byte vector crosses a call
// in a build without AVX.
typedef float Wide __attribute__((vector_size(32)));
typedef int32_t WideBits __attribute__((vector_size(32)));

template <typename Lanes, typename Array>
[[gnu::always_inline]] inline void loadWide(Lanes& v, const Array& values) noexcept {
    static_assert(sizeof(Lanes) == sizeof(Wide) && sizeof(Array) == sizeof(Wide), "eight lanes of a band array");
    std::memcpy(&v, values.data(), sizeof v);
}
template <typename Array, typename Lanes>
[[gnu::always_inline]] inline void storeWide(Array& values, const Lanes& v) noexcept {
    static_assert(sizeof(Lanes) == sizeof(Wide) && sizeof(Array) == sizeof(Wide), "eight lanes of a band array");
    std::memcpy(values.data(), &v, sizeof v);
}

// std::fabs of each lane, in place: the sign bit cleared.
[[gnu::always_inline]] inline void clearSigns(Wide& x) noexcept {
    WideBits bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits &= 0x7fffffff;
    std::memcpy(&x, &bits, sizeof x);
}

// Bit i set where lane i of an eight-lane mask holds.
[[gnu::always_inline]] inline uint32_t wideSigns(const WideBits& mask) noexcept {
    return laneSigns(__builtin_shufflevector(mask, mask, 0, 1, 2, 3)) |
           laneSigns(__builtin_shufflevector(mask, mask, 4, 5, 6, 7)) << 4;
}

// glideOnePole lane for lane, in place: the step is skipped where `resting` allows and x holds
// the target's bits.
[[gnu::always_inline]] inline void glideWide(Wide& x, const Wide& target, float step, const WideBits& resting) noexcept {
    WideBits xBits, targetBits;
    std::memcpy(&xBits, &x, sizeof xBits);
    std::memcpy(&targetBits, &target, sizeof targetBits);
    const Wide stepped = x + (target - x) * step;
    x = (resting & (xBits == targetBits)) ? x : stepped;
}

#if defined(__x86_64__)
#define VELMAR_DYNAMIC_EQ_WIDE_DETECTORS 1
typedef double DoubleQuad __attribute__((vector_size(32)));

// `runPreciseBiquadPair` for bands 2k and 2k + 1 at once, k = 0, 1, 2: lanes 0 and 1 hold band
// 2k's left and right, lanes 2 and 3 band 2k + 1's, each lane with the two-lane step's operations
// in its order (the target adds no FMA, so nothing is contracted). The states stay in their
// two-lane layout (s1 then s2 of each band), so either step reads what the other left. Kept in one
// function so that no 32-byte vector crosses a call without AVX.
template <typename Quads>
__attribute__((target("avx"))) void dynamic_eq_detectors_wide(const Quads& quads, PreciseStereoEQState* states,
                                                                 double left, double right, float* bandL,
                                                                 float* bandR) noexcept {
    constexpr size_t W = sizeof(DoubleQuad);
    static_assert(sizeof(PreciseStereoEQState) == W, "s1 and s2 of a band fill one quad");
    const DoubleQuad x = {left, right, left, right};
    for (size_t k = 0; k < 3; ++k) {
        DoubleQuad b0, b1, b2, a1, a2, first, second;
        std::memcpy(&b0, quads[k].b0, W);
        std::memcpy(&b1, quads[k].b1, W);
        std::memcpy(&b2, quads[k].b2, W);
        std::memcpy(&a1, quads[k].a1, W);
        std::memcpy(&a2, quads[k].a2, W);
        std::memcpy(&first, &states[2 * k], W);
        std::memcpy(&second, &states[2 * k + 1], W);
        DoubleQuad s1 = __builtin_shufflevector(first, second, 0, 1, 4, 5);
        DoubleQuad s2 = __builtin_shufflevector(first, second, 2, 3, 6, 7);
        const DoubleQuad y = b0 * x + s1;
        s1 = s2 + b1 * x - a1 * y;
        s2 = b2 * x - a2 * y;
        first = __builtin_shufflevector(s1, s2, 0, 1, 4, 5);
        second = __builtin_shufflevector(s1, s2, 2, 3, 6, 7);
        std::memcpy(static_cast<void*>(&states[2 * k]), &first, W);
        std::memcpy(static_cast<void*>(&states[2 * k + 1]), &second, W);
        // Each lane rounded to a float as a cast of it would be, the four in one instruction.
        const FloatLanes band = __builtin_convertvector(y, FloatLanes);
        bandL[2 * k] = band[0];
        bandR[2 * k] = band[1];
        bandL[2 * k + 1] = band[2];
        bandR[2 * k + 1] = band[3];
    }
}

#endif

}  // namespace

// ---- Shelf ------------------------------------------------------------------------------------

double DynamicEQShelf::Coefficients::deviation() const noexcept {
    return std::max({std::abs(b0 - 1.0), std::abs(b1), std::abs(b2), std::abs(a1), std::abs(a2)});
}

void DynamicEQShelf::Coefficients::approach(const Coefficients& to, double fraction) noexcept {
    b0 += (to.b0 - b0) * fraction;
    b1 += (to.b1 - b1) * fraction;
    b2 += (to.b2 - b2) * fraction;
    a1 += (to.a1 - a1) * fraction;
    a2 += (to.a2 - a2) * fraction;
}

DynamicEQShelf::Coefficients DynamicEQShelf::coefficients(double gain, double frequency, bool high,
                                                          double sampleRate) noexcept {
    if (!std::isfinite(sampleRate) || sampleRate < 8000.0 || !std::isfinite(gain)) return {};
    gain = std::clamp(gain, MIN_SHELF_GAIN, MAX_SHELF_GAIN);
    if (std::abs(gain - 1.0) <= 1e-12) return {};
    double f = std::isfinite(frequency) ? frequency : 100.0;
    f = std::max(std::min(f, 0.49 * sampleRate), 10.0);
    const double A = std::sqrt(gain);
    const double w = 2.0 * PI * f / sampleRate;
    const double cw = std::cos(w);
    const double u = std::sqrt(2.0 * A) * std::sin(w);
    double b0, b1, b2, a0, a1, a2;
    if (high) {
        b0 = A * ((A + 1.0) + (A - 1.0) * cw + u);
        b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cw);
        b2 = A * ((A + 1.0) + (A - 1.0) * cw - u);
        a0 = (A + 1.0) - (A - 1.0) * cw + u;
        a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cw);
        a2 = (A + 1.0) - (A - 1.0) * cw - u;
    } else {
        b0 = A * ((A + 1.0) - (A - 1.0) * cw + u);
        b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cw);
        b2 = A * ((A + 1.0) - (A - 1.0) * cw - u);
        a0 = (A + 1.0) + (A - 1.0) * cw + u;
        a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cw);
        a2 = (A + 1.0) + (A - 1.0) * cw - u;
    }
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

double DynamicEQShelf::magnitudeDB(const Coefficients& c, double frequency, double sampleRate) noexcept {
    const double f = std::clamp(frequency, 0.0, sampleRate / 2.0);
    const double w = 2.0 * PI * f / sampleRate;
    const double nr = c.b0 + c.b1 * std::cos(w) + c.b2 * std::cos(2.0 * w);
    const double ni = -(c.b1 * std::sin(w) + c.b2 * std::sin(2.0 * w));
    const double dr = 1.0 + c.a1 * std::cos(w) + c.a2 * std::cos(2.0 * w);
    const double di = -(c.a1 * std::sin(w) + c.a2 * std::sin(2.0 * w));
    const double power = (nr * nr + ni * ni) / std::max(dr * dr + di * di, 1e-30);
    return 10.0 * std::log10(std::max(power, 1e-30));
}

std::pair<float, float> DynamicEQShelf::processFully(float l, float r, double gain, double frequency, bool high,
                                                     double sampleRate) noexcept {
    if (!std::isfinite(sampleRate) || sampleRate < 8000.0) {
        reset();
        return {l, r};
    }
    if (sampleRate != configuredRate) {
        current = target = Coefficients{};
        history = History{};
        settled = false;
        counter = 0;
        configuredRate = sampleRate;
        step = 1.0 - std::exp(-1.0 / (0.004 * sampleRate));
    }
    if (counter == 0) {
        const Coefficients next = coefficients(gain, frequency, high, sampleRate);
        if (!dynamic_eq_same_bits(next, target)) {
            target = next;
            settled = false;
        }
    }
    counter = (counter + 1) % 16;
    // The glide and the snap are a fixed function of the coefficients in use while the target and
    // the step stay: once a sample leaves every bit as it was, so would every later one.
    if (!settled) {
        const Coefficients before = current;
        current.approach(target, step);
        if (target.deviation() == 0.0 && current.deviation() < 1e-12) current = Coefficients{};
        settled = dynamic_eq_same_bits(current, before);
        identity = dynamic_eq_same_bits(current, Coefficients{});
        currentPair = PreciseBiquadPairCoefficients({current.b0, current.b1, current.b2, current.a1, current.a2});
    }
    return filter(l, r);
}

// ---- Laws ---------------------------------------------------------------------------------------

float DynamicEQLaw::fixedReduction(float amount, float rangeDB, float maximumReduction) {
    if (!(amount > 0.0f)) return 0.0f;
    const float r = amount < 1.0f ? std::clamp(rangeDB * amount, 0.0f, 12.0f) : std::clamp(rangeDB, 0.0f, 12.0f);
    return std::min(1.0f - std::pow(10.0f, -r / 20.0f), maximumReduction);
}

float DynamicEQLaw::sensitivityFactor(float sensitivity) {
    const float s = std::clamp(sensitivity, 0.0f, 1.0f);
    return std::pow(10.0f, (0.5f - s) * 12.0f / 20.0f);
}

float DynamicEQLaw::rangeDepth(float rangeDB) { return 1.0f - std::pow(10.0f, -std::clamp(rangeDB, 0.0f, 12.0f) / 20.0f); }

float DynamicEQLaw::reductionOverDepth(float level, float threshold, float amount, float depth,
                                       float maximumReduction) {
    if (!(level > threshold)) return 0.0f;
    const float a = std::min(amount, 1.0f);
    const float over = (level - threshold) / (level > 1e-6f ? level : 1e-6f);
    return std::min(over * a * 0.82f, a * std::min(depth, maximumReduction));
}

float DynamicEQLaw::reductionOver(float level, float threshold, float amount, float rangeDB, float maximumReduction) {
    if (!(level > threshold)) return 0.0f;
    return reductionOverDepth(level, threshold, amount, rangeDepth(rangeDB), maximumReduction);
}

float DynamicEQLaw::gainFraction(float reduction, float direction) {
    // No reduction: the logarithm and the power below give exactly 0 (a cut of -0 dB), signed
    // by the direction as the full form signs it.
    if (reduction == 0.0f) return direction * (direction > 0.0f ? 0.0f : reduction);
    // A cut applies the reduction as it is: the decibels are only a boost's.
    if (!(direction > 0.0f)) return direction * reduction;
    const float cutDB = std::min(3.0f, -20.0f * std::log10(std::max(0.001f, 1.0f - reduction)));
    return direction * (std::pow(10.0f, cutDB / 20.0f) - 1.0f);
}

// ---- Stage --------------------------------------------------------------------------------------

void LiveDynamicEQ::prepare(const DSPParameterBlock& p, double sampleRate,
                            const std::array<DynamicEQTiming, 6>& timing, bool chainActive) noexcept {
    // Last buffer's resting shelves first take their histories back: what follows reads the shelves.
    releaseRestingShelves();
    block_ = &p;
    rate_ = sampleRate;
    timing_ = timing;

    bool redesign = std::abs(sampleRate - cacheRate_) > 0.5;
    for (size_t b = 0; b < 6 && !redesign; ++b) {
        redesign = p.dynEqQ[b] != cacheQ_[b] || p.dynEqType[b] != cacheType_[b] || p.dynEqFreq[b] != cacheFreq_[b];
    }
    for (size_t b = 0; b < 6; ++b) {
        frequency_[b] = p.dynEqFreq[b] > 0.0f ? p.dynEqFreq[b] : DEFAULT_FREQUENCIES[b];
    }
    if (redesign) {
        const bool first = cacheRate_ == 0.0;
        for (size_t b = 0; b < 6; ++b) {
            const double f = frequency_[b];
            switch (p.dynEqType[b]) {
                case 1: bandTarget_[b] = MasteringDSPMath::eqCoefficientsPrecise(EQBandType::lowpass, f, 0.0, std::nullopt, sampleRate); break;
                case 2: bandTarget_[b] = MasteringDSPMath::eqCoefficientsPrecise(EQBandType::highpass, f, 0.0, std::nullopt, sampleRate); break;
                default: bandTarget_[b] = MasteringDSPMath::bandpassCoefficientsPrecise(f, p.dynEqQ[b], sampleRate); break;
            }
            glideSettled_[b] = false;
            if (first) shelfBlend_[b] = p.dynEqType[b] == 0 ? 0.0f : 1.0f;
            cacheQ_[b] = p.dynEqQ[b];
            cacheType_[b] = p.dynEqType[b];
            cacheFreq_[b] = p.dynEqFreq[b];
        }
        cacheRate_ = sampleRate;
    }

    movementTracking_ = false;
    bool anyAmount = false;
    for (size_t b = 0; b < 6; ++b) {
        const auto& circuit = dynEqCircuits[b];
        fixed_[b] = p.dynEqMode[b] == 1 ? DynamicEQLaw::fixedReduction(p.dynEqAmount[b], p.dynEqRangeDB[b],
                                                                        circuit.maximum)
                                        : -1.0f;
        movementTracking_ = movementTracking_ || p.dynEqMode[b] == 2;
        anyAmount = anyAmount || p.dynEqAmount[b] > 0.005f;
    }
    bool shelvesActive = false;
    if (p.processingRevision >= 3) {
        for (const DynamicEQShelf& shelf : shelves_) {
            shelvesActive = shelvesActive || shelf.target.deviation() != 0.0 || shelf.current.deviation() >= 1e-12;
        }
    }
    running_ = chainActive && (anyAmount || p.dynEqAuditionMode != 0 || auditionCurrent_ != 0 || shelvesActive);
    const double kEQ = 1.0 - std::exp(-1.0 / (0.004 * sampleRate));
    if (std::memcmp(&kEQ, &kEQ_, sizeof kEQ) != 0) glideSettled_.fill(false);
    detectorsSettled_ = false;
    kEQ_ = kEQ;
    kC_ = static_cast<float>(1.0 - std::exp(-1.0 / (0.01 * sampleRate)));
    stepsFinite_ = std::isfinite(kC_) && std::isfinite(kEQ_);
    auditionStep_ = static_cast<float>(1.0 / std::max(1.0, 0.012 * sampleRate));
    keptGain_.fill(1.0f);
    keptAbsLog_.fill(0.0f);
    lastMeteredGain_.fill(kNone);
    smallestCut_.fill(1.0f);
    meteredSamples_ = 0;

    // The lanes kernel's settings: the values the plain form reaches from the block on each sample.
    LaneSettings& L = lanes_;
    for (size_t b = 0; b < 6; ++b) {
        const auto& circuit = dynEqCircuits[b];
        const float amount = p.dynEqAmount[b];
        const float limited = std::min(amount, 1.0f);
        L.fixed[b] = fixed_[b];
        L.amount[b] = amount;
        L.factor[b] = DynamicEQLaw::sensitivityFactor(p.dynEqSensitivity[b]);
        L.limitedAmount[b] = limited;
        L.deepest[b] = limited * std::min(DynamicEQLaw::rangeDepth(p.dynEqRangeDB[b]), circuit.maximum);
        L.floor[b] = circuit.floor;
        L.trigger[b] = circuit.trigger;
        L.balance[b] = p.dynEqMode[b] == 2 ? -1 : 0;
        L.directionTarget[b] = p.dynEqDirection[b] > 0 ? 1.0f : -1.0f;
        L.midTarget[b] = p.dynEqRouting[b] == 2 ? 0.0f : 1.0f;
        L.sideTarget[b] = p.dynEqRouting[b] == 1 ? 0.0f : 1.0f;
        L.blendEnd[b] = p.dynEqType[b] == 0 ? 0.0f : 1.0f;
        L.attack[b] = timing_[b].attack;
        L.release[b] = timing_[b].release;
        L.baselineRise[b] = timing_[b].baselineRise;
        L.baselineFall[b] = timing_[b].baselineFall;
        L.midRouted[b] = p.dynEqRouting[b] == 1 ? -1 : 0;
        L.sideRouted[b] = p.dynEqRouting[b] == 2 ? -1 : 0;
    }
    // The idle lanes' floor keeps their movement 0 / 1 rather than 0 / 0.
    L.floor[6] = L.floor[7] = 1.0f;
    // The gain the lanes kernel's shelves of bell bands get on every sample of this buffer; the
    // shelf bands take theirs sample by sample.
    shelfBands_ = 0;
    for (size_t b = 0; b < 6; ++b) {
        if (L.blendEnd[b] == 0.0f) shelfGains_[b] = 1.0;
        else shelfBands_ |= 1u << b;
    }
    glidesRest_ = stepsFinite_ && std::memcmp(direction_.data(), L.directionTarget.data(), sizeof direction_) == 0 &&
                  std::memcmp(midWeight_.data(), L.midTarget.data(), sizeof midWeight_) == 0 &&
                  std::memcmp(sideWeight_.data(), L.sideTarget.data(), sizeof sideWeight_) == 0;
    blendsRest_ = stepsFinite_ && std::memcmp(shelfBlend_.data(), L.blendEnd.data(), sizeof shelfBlend_) == 0;
    gatherRestingShelves(p);
}

void LiveDynamicEQ::gatherRestingShelves(const DSPParameterBlock& p) noexcept {
    if (kernel_ != Kernel::lanes || p.processingRevision < 3 || !glidesRest_) return;
    // A bell band's shelf is given a gain of exactly 1 on every sample (its target stays the
    // identity); with the glides at rest its weights hold for the buffer.
    const auto rests = [&](size_t b) {
        return lanes_.blendEnd[b] == 0.0f && std::isfinite(midWeight_[b]) && std::isfinite(sideWeight_[b]) &&
               shelves_[b].restsAtIdentity(rate_);
    };
    size_t bestFirst = 0, bestLength = 0;
    for (size_t first = 0; first < 6;) {
        size_t end = first;
        while (end < 6 && rests(end)) ++end;
        if (end - first > bestLength) {
            bestFirst = first;
            bestLength = end - first;
        }
        first = end + 1;
    }
    // One shelf alone saves nothing over passing it on by itself.
    if (bestLength < 2) return;
    restFirst_ = bestFirst;
    restEnd_ = bestFirst + bestLength;
    restPassed_ = 0;
}

void LiveDynamicEQ::releaseRestingShelves() noexcept {
    for (size_t b = restFirst_; b < restEnd_; ++b) shelves_[b].takeBackHistory(restNewest_, restBefore_, restPassed_);
    restFirst_ = restEnd_ = 0;
    restPassed_ = 0;
}

LiveDynamicEQ::LiveDynamicEQ(Kernel kernel) noexcept : kernel_(kernel) {
#if VELMAR_DYNAMIC_EQ_WIDE_DETECTORS
    wideDetectors_ = kernel == Kernel::lanes && processorHasAvx();
#endif
}

LiveDynamicEQ::Kernel LiveDynamicEQ::bestKernel() noexcept {
    return FLOAT_LANES_IN_REGISTERS ? Kernel::lanes : Kernel::plain;
}

std::pair<float, float> LiveDynamicEQ::auditionPair(int32_t mode, float inL, float inR, float outL,
                                                    float outR) const noexcept {
    if (mode == 1) return {inL - outL, inR - outR};
    if (mode >= 2 && mode <= 7) return {sampleBandL_[static_cast<size_t>(mode - 2)], sampleBandR_[static_cast<size_t>(mode - 2)]};
    return {outL, outR};
}

// The lanes kernel's two passes go inline into each build of the sample step: called, each pass
// paid for its own frame and the step's values went through memory.
[[gnu::always_inline]] inline void LiveDynamicEQ::detectLanes() noexcept {
    const LaneSettings& L = lanes_;
    const Wide zero = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const Wide one = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    Wide bL, bR, mid, side, absL, absR;
    loadWide(bL, sampleBandL_);
    loadWide(bR, sampleBandR_);
    absL = bL;
    absR = bR;
    clearSigns(absL);
    clearSigns(absR);
    mid = (bL + bR) / 2.0f;
    side = (bL - bR) / 2.0f;
    clearSigns(mid);
    clearSigns(side);
    WideBits midRouted, sideRouted;
    loadWide(midRouted, L.midRouted);
    loadWide(sideRouted, L.sideRouted);
    const Wide level = midRouted ? mid : sideRouted ? side : (absL < absR ? absR : absL);
    Wide env, attack, release, floor, base, rise, fall;
    loadWide(env, env_);
    loadWide(attack, L.attack);
    loadWide(release, L.release);
    const Wide envCoeff = level > env ? attack : release;
    env = envCoeff * env + (one - envCoeff) * level;
    loadWide(floor, L.floor);
    loadWide(base, base_);
    base = base <= zero ? (floor < env ? env : floor) : base;
    loadWide(rise, L.baselineRise);
    loadWide(fall, L.baselineFall);
    const Wide baseCoeff = base < env ? rise : fall;
    base = baseCoeff * base + (one - baseCoeff) * env;
    storeWide(env_, env);
    storeWide(base_, base);
    if (movementTracking_) storeWide(movement_, env / (base < floor ? floor : base));
}

[[gnu::always_inline]] inline void LiveDynamicEQ::bandGainsLanes(bool shelves, double& deltaL,
                                                                   double& deltaR) noexcept {
    const LaneSettings& L = lanes_;
    ++meteredSamples_;
    LaneFloats neighbours{};
    if (movementTracking_) {
        for (size_t b = 0; b < 6; ++b)
            neighbours[b] = b == 0 ? movement_[1] : b == 5 ? movement_[4] : (movement_[b - 1] + movement_[b + 1]) / 2.0f;
    }
    const Wide zero = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const Wide one = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    const Wide tiny = {1e-6f, 1e-6f, 1e-6f, 1e-6f, 1e-6f, 1e-6f, 1e-6f, 1e-6f};
    // Without a finite step every glide steps, as the plain one does.
    const WideBits resting = stepsFinite_ ? WideBits{-1, -1, -1, -1, -1, -1, -1, -1} : WideBits{};

    // The reduction: a fixed one, else the level over its threshold (the band's envelope over its
    // baseline's trigger, or in balance mode its movement over its neighbours').
    Wide e, factor, floor, trigger, base, movement, around, limitedAmount, deepest, fixed, amount;
    loadWide(e, env_);
    loadWide(factor, L.factor);
    loadWide(floor, L.floor);
    loadWide(trigger, L.trigger);
    loadWide(base, base_);
    loadWide(movement, movement_);
    loadWide(around, neighbours);
    loadWide(limitedAmount, L.limitedAmount);
    loadWide(deepest, L.deepest);
    loadWide(fixed, L.fixed);
    loadWide(amount, L.amount);
    WideBits balance;
    loadWide(balance, L.balance);
    const Wide triggered = trigger * base;
    const Wide level = balance ? movement : e;
    const Wide threshold = balance ? factor * around * 1.18f : factor * (floor < triggered ? triggered : floor);
    const Wide over = (level - threshold) / (level > tiny ? level : tiny);
    const Wide proportional = over * limitedAmount * 0.82f;
    const Wide dynamic = level > threshold ? (deepest < proportional ? deepest : proportional) : zero;
    const WideBits listens = (amount > zero) & (e > zero);
    const Wide reduction = fixed >= zero ? fixed : (listens ? dynamic : zero);

    Wide direction, midWeight, sideWeight;
    loadWide(direction, direction_);
    loadWide(midWeight, midWeight_);
    loadWide(sideWeight, sideWeight_);
    if (!glidesRest_) {
        Wide directionTarget, midTarget, sideTarget;
        loadWide(directionTarget, L.directionTarget);
        loadWide(midTarget, L.midTarget);
        loadWide(sideTarget, L.sideTarget);
        glideWide(direction, directionTarget, kC_, resting);
        glideWide(midWeight, midTarget, kC_, resting);
        glideWide(sideWeight, sideTarget, kC_, resting);
        storeWide(direction_, direction);
        storeWide(midWeight_, midWeight);
        storeWide(sideWeight_, sideWeight);
    }
    // A cut's fraction (and no reduction's signed 0); a boost's is the law's, below.
    const WideBits boost = direction > zero;
    Wide gains = direction * (boost ? zero : reduction);
    const uint32_t boosts = wideSigns(boost & ~(reduction == zero)) & 0x3fu;
    for (uint32_t rest = boosts; rest != 0; rest &= rest - 1) {
        const int b = std::countr_zero(rest);
        gains[b] = DynamicEQLaw::gainFraction(reduction[b], direction[b]);
    }
    Wide scale = one;
    if (shelves) {
        // Each blend's step is skipped once at its end (1 or +0): it would give the same bits.
        if (!blendsRest_) {
            Wide blend, end;
            loadWide(blend, shelfBlend_);
            loadWide(end, L.blendEnd);
            WideBits blendBits, endBits;
            std::memcpy(&blendBits, &blend, sizeof blendBits);
            std::memcpy(&endBits, &end, sizeof endBits);
            if (wideSigns(~(resting & (blendBits == endBits))) != 0) {
                for (size_t b = 0; b < 6; ++b) {
                    const float end = L.blendEnd[b];
                    if (!(stepsFinite_ && std::memcmp(&shelfBlend_[b], &end, sizeof end) == 0))
                        shelfBlend_[b] += static_cast<float>((static_cast<double>(end) - shelfBlend_[b]) * kEQ_);
                }
            }
        }
        // A bell band's shelf gain is 1 all buffer, set by `prepare`; only the shelf bands (their
        // bits found there) take this sample's.
        for (uint32_t rest = shelfBands_; rest != 0; rest &= rest - 1) {
            const size_t b = static_cast<size_t>(std::countr_zero(rest));
            shelfGains_[b] = 1.0 + double(gains[b]);
        }
        Wide blend;
        loadWide(blend, shelfBlend_);
        scale = one - blend;
    }
    // Both channels' sums side by side, band after band: each lane adds its band terms, widened
    // to doubles, in band order, as two running sums would. Summed here and handed over once:
    // through the references every term was a load and a store.
    const uint32_t movedBits = wideSigns(one + gains != one);
    Wide bL, bR;
    loadWide(bL, sampleBandL_);
    loadWide(bR, sampleBandR_);
    const Wide m = midWeight * (bL + bR) / 2.0f;
    const Wide s = sideWeight * (bL - bR) / 2.0f;
    const Wide termsL = (m + s) * -gains * scale, termsR = (m - s) * -gains * scale;
    // (left, right) of bands 0 and 1, of 2 and 3, of 4 and 5.
    DoublePair sums = {deltaL, deltaR};
    const Floats first = __builtin_shufflevector(termsL, termsR, 0, 8, 1, 9);
    const Floats second = __builtin_shufflevector(termsL, termsR, 2, 10, 3, 11);
    const Floats third = __builtin_shufflevector(termsL, termsR, 4, 12, 5, 13);
    sums += __builtin_convertvector(__builtin_shufflevector(first, first, 0, 1), DoublePair);
    sums += __builtin_convertvector(__builtin_shufflevector(first, first, 2, 3), DoublePair);
    sums += __builtin_convertvector(__builtin_shufflevector(second, second, 0, 1), DoublePair);
    sums += __builtin_convertvector(__builtin_shufflevector(second, second, 2, 3), DoublePair);
    sums += __builtin_convertvector(__builtin_shufflevector(third, third, 0, 1), DoublePair);
    sums += __builtin_convertvector(__builtin_shufflevector(third, third, 2, 3), DoublePair);
    deltaL = sums[0];
    deltaR = sums[1];
    // Only the bands whose gain moved, in band order: a gain of 1 never beats the kept one (its
    // logarithm is 0).
    for (uint32_t rest = movedBits & 0x3fu; rest != 0; rest &= rest - 1) {
        const size_t b = static_cast<size_t>(std::countr_zero(rest));
        keepGainUnlessRepeated(b, 1.0f + gains[b]);
    }
}

// Inline too: the step runs it for every band whose shelf does not rest.
[[gnu::always_inline]] inline void LiveDynamicEQ::runShelf(size_t b, bool high, float& mid, float& side) noexcept {
    // A shelf that hands both values back leaves them as they were after the weighting too (a
    // difference of +0 times a finite weight, added to a non-zero value).
    if (std::isfinite(midWeight_[b]) && std::isfinite(sideWeight_[b]) && shelves_[b].passUnchanged(mid, side, rate_))
        return;
    const auto [m2, s2] = shelves_[b].process(mid, side, shelfGains_[b], frequency_[b], high, rate_);
    mid += (m2 - mid) * midWeight_[b];
    side += (s2 - side) * sideWeight_[b];
}

VELMAR_LIVE_WIDE_KERNEL
void LiveDynamicEQ::process(float& l, float& r) noexcept {
    const DSPParameterBlock& p = *block_;
    const float inL = l, inR = r;
    const PreciseEQPair input = {static_cast<double>(inL), static_cast<double>(inR)};

    // First pass: detectors, envelopes, baselines.
    if (kernel_ == Kernel::lanes) {
        if (!detectorsSettled_) {
            bool settled = true;
            for (size_t b = 0; b < 6; ++b) {
                glideDetector(b);
                settled = settled && glideSettled_[b];
            }
            detectorsSettled_ = settled;
        }
#if VELMAR_DYNAMIC_EQ_WIDE_DETECTORS
        if (wideDetectors_) {
            dynamic_eq_detectors_wide(detectorQuads_, bandStereo_.data(), input[0], input[1], sampleBandL_.data(),
                                      sampleBandR_.data());
        } else
#endif
        {
            for (size_t b = 0; b < 6; ++b) {
                const PreciseEQPair band = runPreciseBiquadPair(bandPair_[b], bandStereo_[b], input);
                sampleBandL_[b] = static_cast<float>(band[0]);
                sampleBandR_[b] = static_cast<float>(band[1]);
            }
        }
        detectLanes();
    } else {
        detectPlain(p, input);
    }

    // Second pass: each band's gain, added in parallel (or through its shelf).
    double deltaL = 0.0, deltaR = 0.0;
    const bool shelves = p.processingRevision >= 3;
    if (kernel_ == Kernel::lanes) bandGainsLanes(shelves, deltaL, deltaR);
    else bandGainsPlain(p, shelves, deltaL, deltaR);
    float outL = static_cast<float>(inL - deltaL);
    float outR = static_cast<float>(inR - deltaR);

    if (shelves) {
        float mid = (outL + outR) / 2.0f, side = (outL - outR) / 2.0f;
        size_t b = 0;
        if (restEnd_ > restFirst_) {
            for (; b < restFirst_; ++b) runShelf(b, p.dynEqType[b] == 2, mid, side);
            if (DynamicEQShelf::nonZeroFinite(mid) && DynamicEQShelf::nonZeroFinite(side)) {
                // Every shelf of the resting run hands the pair back.
                std::memcpy(restBefore_, restNewest_, sizeof restBefore_);
                restNewest_[0] = static_cast<double>(mid);
                restNewest_[1] = static_cast<double>(side);
                ++restPassed_;
                b = restEnd_;
            } else {
                // A pair the shelves must filter: each runs by itself for the rest of the buffer.
                releaseRestingShelves();
            }
        }
        for (; b < 6; ++b) runShelf(b, p.dynEqType[b] == 2, mid, side);
        outL = mid + side;
        outR = mid - side;
    }

    // Audition: crossfade from the current pair to the requested one over 12 ms.
    const int32_t requested = p.dynEqAuditionMode;
    if (requested == auditionCurrent_) {
        auditionBlend_ = 0.0f;
        std::tie(l, r) = auditionPair(auditionCurrent_, inL, inR, outL, outR);
        return;
    }
    auditionBlend_ = std::min(1.0f, auditionBlend_ + auditionStep_);
    const auto [cL, cR] = auditionPair(auditionCurrent_, inL, inR, outL, outR);
    const auto [qL, qR] = auditionPair(requested, inL, inR, outL, outR);
    const float w = smoothstep(auditionBlend_);
    l = cL + w * (qL - cL);
    r = cR + w * (qR - cR);
    if (auditionBlend_ >= 1.0f) {
        auditionCurrent_ = requested;
        auditionBlend_ = 0.0f;
    }
}

void LiveDynamicEQ::glideDetector(size_t b) noexcept {
    if (glideSettled_[b]) return;
    glideSettled_[b] = MasteringDSPMath::glideTowards(bandCoeff_[b], bandTarget_[b], kEQ_);
    const PreciseBiquadPairCoefficients& pair = bandPair_[b] = PreciseBiquadPairCoefficients(bandCoeff_[b]);
    DetectorQuads& quads = detectorQuads_[b / 2];
    const size_t at = 2 * (b % 2);
    for (const auto& [to, from] : {std::pair{quads.b0, pair.b0}, std::pair{quads.b1, pair.b1},
                                   std::pair{quads.b2, pair.b2}, std::pair{quads.a1, pair.a1},
                                   std::pair{quads.a2, pair.a2}})
        std::memcpy(to + at, from, 2 * sizeof(double));
}

void LiveDynamicEQ::detectPlain(const DSPParameterBlock& p, const PreciseEQPair& input) noexcept {
    for (size_t b = 0; b < 6; ++b) {
        glideDetector(b);
        const PreciseEQPair band = runPreciseBiquadPair(bandPair_[b], bandStereo_[b], input);
        const float bL = static_cast<float>(band[0]);
        const float bR = static_cast<float>(band[1]);
        sampleBandL_[b] = bL;
        sampleBandR_[b] = bR;
        float level;
        switch (p.dynEqRouting[b]) {
            case 1: level = std::abs((bL + bR) / 2.0f); break;
            case 2: level = std::abs((bL - bR) / 2.0f); break;
            default: level = std::max(std::abs(bL), std::abs(bR)); break;
        }
        const DynamicEQTiming& timing = timing_[b];
        const float envCoeff = level > env_[b] ? timing.attack : timing.release;
        env_[b] = envCoeff * env_[b] + (1.0f - envCoeff) * level;
        const float floor = dynEqCircuits[b].floor;
        if (base_[b] <= 0.0f) base_[b] = std::max(floor, env_[b]);
        const float baseCoeff = base_[b] < env_[b] ? timing.baselineRise : timing.baselineFall;
        base_[b] = baseCoeff * base_[b] + (1.0f - baseCoeff) * env_[b];
        if (movementTracking_) movement_[b] = env_[b] / std::max(base_[b], floor);
    }
}

void LiveDynamicEQ::keepGain(size_t b, float gain) noexcept {
    const float absLog = std::abs(std::log(gain));
    if (absLog > keptAbsLog_[b]) {
        keptGain_[b] = gain;
        keptAbsLog_[b] = absLog;
        keptAt_[b] = meteredSamples_;
    }
}

void LiveDynamicEQ::keepGainUnlessRepeated(size_t b, float gain) noexcept {
    if (gain == lastMeteredGain_[b]) return;
    lastMeteredGain_[b] = gain;
    if (gain >= METER_CUTS_MONOTONE_FROM && gain < 1.0f) {
        if (gain < smallestCut_[b]) {
            smallestCut_[b] = gain;
            smallestCutAt_[b] = meteredSamples_;
        }
        return;
    }
    keepGain(b, gain);
}

void LiveDynamicEQ::bandGainsPlain(const DSPParameterBlock& p, bool shelves, double& deltaL, double& deltaR) noexcept {
    for (size_t b = 0; b < 6; ++b) {
        const auto& circuit = dynEqCircuits[b];
        const float amount = p.dynEqAmount[b];
        float reduction = 0.0f;
        if (fixed_[b] >= 0.0f) {
            reduction = fixed_[b];
        } else if (amount > 0.0f && env_[b] > 0.0f) {
            if (!(factorSensitivity_[b] == p.dynEqSensitivity[b])) {
                factorSensitivity_[b] = p.dynEqSensitivity[b];
                factor_[b] = DynamicEQLaw::sensitivityFactor(p.dynEqSensitivity[b]);
            }
            if (!(depthRangeDB_[b] == p.dynEqRangeDB[b])) {
                depthRangeDB_[b] = p.dynEqRangeDB[b];
                depth_[b] = DynamicEQLaw::rangeDepth(p.dynEqRangeDB[b]);
            }
            const float factor = factor_[b];
            if (p.dynEqMode[b] == 2) {
                const float neighbours = b == 0 ? movement_[1] : b == 5 ? movement_[4] : (movement_[b - 1] + movement_[b + 1]) / 2.0f;
                reduction = DynamicEQLaw::reductionOverDepth(movement_[b], factor * neighbours * 1.18f, amount,
                                                             depth_[b], circuit.maximum);
            } else {
                const float threshold = factor * std::max(circuit.floor, circuit.trigger * base_[b]);
                reduction = DynamicEQLaw::reductionOverDepth(env_[b], threshold, amount, depth_[b], circuit.maximum);
            }
        }
        const float target = p.dynEqDirection[b] > 0 ? 1.0f : -1.0f;
        direction_[b] = glideOnePole(direction_[b], target, kC_, stepsFinite_);
        const float G = DynamicEQLaw::gainFraction(reduction, direction_[b]);
        const int32_t routing = p.dynEqRouting[b];
        midWeight_[b] = glideOnePole(midWeight_[b], routing == 2 ? 0.0f : 1.0f, kC_, stepsFinite_);
        sideWeight_[b] = glideOnePole(sideWeight_[b], routing == 1 ? 0.0f : 1.0f, kC_, stepsFinite_);
        const float gain = 1.0f + G;
        // A gain of 1 never beats the kept one (its logarithm is 0).
        if (gain != 1.0f) keepGain(b, gain);

        const float m = midWeight_[b] * (sampleBandL_[b] + sampleBandR_[b]) / 2.0f;
        const float s = sideWeight_[b] * (sampleBandL_[b] - sampleBandR_[b]) / 2.0f;
        float scale = 1.0f;
        if (shelves) {
            const bool bell = p.dynEqType[b] == 0;
            // Skipped once at its end (1 or +0): the step would give the same bits.
            const float end = bell ? 0.0f : 1.0f;
            if (!(stepsFinite_ && std::memcmp(&shelfBlend_[b], &end, sizeof end) == 0))
                shelfBlend_[b] += static_cast<float>(((bell ? 0.0 : 1.0) - shelfBlend_[b]) * kEQ_);
            shelfGains_[b] = bell ? 1.0 : 1.0 + G;
            scale = 1.0f - shelfBlend_[b];
        }
        deltaL += double((m + s) * -G * scale);
        deltaR += double((m - s) * -G * scale);
    }
}

void LiveDynamicEQ::reset(const DSPParameterBlock& p) noexcept {
    for (size_t b = 0; b < 6; ++b) {
        direction_[b] = p.dynEqDirection[b] > 0 ? 1.0f : -1.0f;
        midWeight_[b] = p.dynEqRouting[b] == 2 ? 0.0f : 1.0f;
        sideWeight_[b] = p.dynEqRouting[b] == 1 ? 0.0f : 1.0f;
        shelfBlend_[b] = p.dynEqType[b] == 0 ? 0.0f : 1.0f;
    }
    bandStereo_ = {};
    bandCoeff_ = {};
    bandPair_ = {};
    detectorQuads_ = {};
    bandTarget_ = {};
    glideSettled_.fill(false);
    detectorsSettled_ = false;
    for (DynamicEQShelf& shelf : shelves_) shelf.reset();
    restFirst_ = restEnd_ = 0;
    restPassed_ = 0;
    shelfGains_.fill(1.0);
    sampleBandL_ = {};
    sampleBandR_ = {};
    movement_ = {};
    cacheQ_.fill(-1.0f);
    cacheFreq_.fill(-1.0f);
    cacheType_ = {};
    env_ = {};
    base_ = {};
    auditionCurrent_ = 0;
    auditionBlend_ = 0.0f;
    keptGain_.fill(1.0f);
    keptAbsLog_.fill(0.0f);
    lastMeteredGain_.fill(kNone);
    smallestCut_.fill(1.0f);
    meteredSamples_ = 0;
    // The glides start again from the published block's values: the next buffer looks again.
    glidesRest_ = blendsRest_ = false;
}

std::array<float, 6> LiveDynamicEQ::keptGains() const noexcept {
    std::array<float, 6> kept = keptGain_;
    for (size_t b = 0; b < 6; ++b) {
        const float cut = smallestCut_[b];
        if (!(cut < 1.0f)) continue;
        // Against the gain kept from the others: the larger change, or the earlier of two alike.
        const float absLog = std::abs(std::log(cut));
        if (absLog > keptAbsLog_[b] || (absLog == keptAbsLog_[b] && smallestCutAt_[b] < keptAt_[b])) kept[b] = cut;
    }
    return kept;
}

std::array<float, 6> LiveDynamicEQ::meterDB() const noexcept {
    const std::array<float, 6> kept = keptGains();
    std::array<float, 6> out{};
    for (size_t b = 0; b < 6; ++b) {
        const float g = kept[b];
        out[b] = std::abs(g - 1.0f) <= 1e-4f ? 0.0f : -20.0f * std::log10(std::max(g, 0.001f));
    }
    return out;
}

}  // namespace velmar::live

#undef VELMAR_DYNAMIC_EQ_WIDE_DETECTORS
