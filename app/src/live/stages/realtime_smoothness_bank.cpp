#include "live/stages/realtime_smoothness_bank.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>

#include "live/dsp/float_lanes.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include "live/dsp/live_kernel.h"
#endif

namespace velmar::live {
namespace {

constexpr float LOWEST_CENTRE_HZ = 120.0f;
constexpr float HIGHEST_CENTRE_HZ = 18000.0f;
constexpr double CENTRE_RATIO = 1.2434051;
constexpr float LOG_SPAN = 5.0106354f;  // ln(18000 / 120)

// The bands' centres, computed once when the program starts: the render thread compares every
// band's centre with the band limits on every sample, and a power each time was a tenth of the
// chain's time.
std::array<float, RealtimeSmoothnessBank::BANDS> centreTable() {
    std::array<float, RealtimeSmoothnessBank::BANDS> table{};
    for (int k = 0; k < RealtimeSmoothnessBank::BANDS; ++k)
        table[static_cast<size_t>(k)] = static_cast<float>(120.0 * std::pow(CENTRE_RATIO, k));
    return table;
}
const std::array<float, RealtimeSmoothnessBank::BANDS> kCentres = centreTable();

// Position of band k between 120 Hz (0) and 18 kHz (1) on a log axis.
float bandPosition(int band) {
    return std::log(RealtimeSmoothnessBank::centreHz(band) / LOWEST_CENTRE_HZ) / LOG_SPAN;
}

}  // namespace

namespace {

using Lanes = FloatLanes;
static_assert(RealtimeSmoothnessBank::BANDS % 4 == 0, "the bands run four at a time");
using LaneBits = FloatLaneMask;

Lanes load(const std::array<float, RealtimeSmoothnessBank::BANDS>& values, size_t k) {
    Lanes lanes;
    std::memcpy(&lanes, values.data() + k, sizeof lanes);
    return lanes;
}

void store(std::array<float, RealtimeSmoothnessBank::BANDS>& values, size_t k, Lanes lanes) {
    std::memcpy(values.data() + k, &lanes, sizeof lanes);
}

// How many other bands lie within `radius` of each band (fewer at the ends), as the divisor of
// their mean.
std::array<float, RealtimeSmoothnessBank::BANDS> othersWithin(int radius) {
    std::array<float, RealtimeSmoothnessBank::BANDS> table{};
    for (int j = 0; j < RealtimeSmoothnessBank::BANDS; ++j)
        table[static_cast<size_t>(j)] =
            static_cast<float>(std::min(RealtimeSmoothnessBank::BANDS - 1, j + radius) - std::max(0, j - radius));
    return table;
}
const std::array<float, RealtimeSmoothnessBank::BANDS> kOthersWithin2 = othersWithin(2);
const std::array<float, RealtimeSmoothnessBank::BANDS> kOthersWithin6 = othersWithin(6);

// The filter and envelope step of `process` for eight bands at a time: lane for lane the four-band
// code's operations in its order. Kept in one function (no helpers, no lambdas) so that no 32-byte
// vector crosses a call without AVX.
#if defined(__x86_64__)
#define VELMAR_SMOOTHNESS_WIDE_LANES 1
typedef float WideLanes __attribute__((vector_size(32)));
typedef int32_t WideLaneBits __attribute__((vector_size(32)));

__attribute__((target("avx2"))) void smoothness_wide_step(RealtimeSmoothnessBank& bank, float a, float b,
                                                          bool linked) noexcept {
    constexpr size_t W = sizeof(WideLanes);
    static_assert(RealtimeSmoothnessBank::BANDS % 8 == 0, "the bands run eight at a time");
    const WideLanes av = {a, a, a, a, a, a, a, a};
    const WideLanes bv = {b, b, b, b, b, b, b, b};
    const WideLanes one = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    for (size_t k = 0; k < RealtimeSmoothnessBank::BANDS; k += 8) {
        WideLanes cb0, cb1, cb2, ca1, ca2, z1, z2;
        std::memcpy(&cb0, bank.b0.data() + k, W);
        std::memcpy(&cb1, bank.b1.data() + k, W);
        std::memcpy(&cb2, bank.b2.data() + k, W);
        std::memcpy(&ca1, bank.a1.data() + k, W);
        std::memcpy(&ca2, bank.a2.data() + k, W);
        std::memcpy(&z1, bank.z1L.data() + k, W);
        std::memcpy(&z2, bank.z2L.data() + k, W);
        const WideLanes yL = z1 + cb0 * av;
        const WideLanes nextZ1L = z2 + cb1 * av - ca1 * yL;
        const WideLanes nextZ2L = cb2 * av - ca2 * yL;
        std::memcpy(bank.z1L.data() + k, &nextZ1L, W);
        std::memcpy(bank.z2L.data() + k, &nextZ2L, W);
        WideLanes yR = yL;
        if (linked) {
            std::memcpy(&z1, bank.z1R.data() + k, W);
            std::memcpy(&z2, bank.z2R.data() + k, W);
            yR = z1 + cb0 * bv;
            const WideLanes nextZ1R = z2 + cb1 * bv - ca1 * yR;
            const WideLanes nextZ2R = cb2 * bv - ca2 * yR;
            std::memcpy(bank.z1R.data() + k, &nextZ1R, W);
            std::memcpy(bank.z2R.data() + k, &nextZ2R, W);
        }
        std::memcpy(bank.bandL.data() + k, &yL, W);
        std::memcpy(bank.bandR.data() + k, &yR, W);
        WideLaneBits bitsL, bitsR;
        std::memcpy(&bitsL, &yL, W);
        std::memcpy(&bitsR, &yR, W);
        bitsL &= 0x7fffffff;
        bitsR &= 0x7fffffff;
        WideLanes absL, absR;
        std::memcpy(&absL, &bitsL, W);
        std::memcpy(&absR, &bitsR, W);
        const WideLanes p = absL < absR ? absR : absL;
        WideLanes attack, release, rise, fall;
        std::memcpy(&attack, bank.attackCoeff.data() + k, W);
        std::memcpy(&release, bank.releaseCoeff.data() + k, W);
        std::memcpy(&rise, bank.rise.data() + k, W);
        std::memcpy(&fall, bank.fall.data() + k, W);
        const WideLanes r = p * (one - attack) + attack * rise;
        const WideLanes f = p * (one - release) + release * fall;
        const WideLanes envelope = r < f ? f : r;
        std::memcpy(bank.rise.data() + k, &r, W);
        std::memcpy(bank.fall.data() + k, &f, W);
        std::memcpy(bank.envelope.data() + k, &envelope, W);
    }
}

// The neighbourhood step of `process` for eight bands at a time: lane for lane the four-band
// loop's operations in its order. Returns the candidate bits.
__attribute__((target("avx2"))) uint32_t smoothness_wide_neighbourhood(RealtimeSmoothnessBank& bank, float floor,
                                                                      float lowHz, float highHz) noexcept {
    constexpr size_t W = sizeof(WideLanes);
    constexpr size_t P = RealtimeSmoothnessBank::PREFIX_PAD;
    const WideLanes floorV = {floor, floor, floor, floor, floor, floor, floor, floor};
    const WideLanes lowV = {lowHz, lowHz, lowHz, lowHz, lowHz, lowHz, lowHz, lowHz};
    const WideLanes highV = {highHz, highHz, highHz, highHz, highHz, highHz, highHz, highHz};
    const WideLanes tiny = {1e-12f, 1e-12f, 1e-12f, 1e-12f, 1e-12f, 1e-12f, 1e-12f, 1e-12f};
    const WideLanes nearShare = {0.72f, 0.72f, 0.72f, 0.72f, 0.72f, 0.72f, 0.72f, 0.72f};
    const WideLanes farShare = {0.28f, 0.28f, 0.28f, 0.28f, 0.28f, 0.28f, 0.28f, 0.28f};
    uint32_t candidateBits = 0;
    for (size_t k = 0; k < RealtimeSmoothnessBank::BANDS; k += 8) {
        WideLanes hi2, lo2, hi6, lo6, env, within2, within6, centre, kneeFoot;
        std::memcpy(&hi2, bank.prefix.data() + P + k + 3, W);
        std::memcpy(&lo2, bank.prefix.data() + P + k - 2, W);
        std::memcpy(&hi6, bank.prefix.data() + P + k + 7, W);
        std::memcpy(&lo6, bank.prefix.data() + P + k - 6, W);
        std::memcpy(&env, bank.envelope.data() + k, W);
        std::memcpy(&within2, kOthersWithin2.data() + k, W);
        std::memcpy(&within6, kOthersWithin6.data() + k, W);
        const WideLanes n2 = (hi2 - lo2 - env) / within2;
        const WideLanes n6 = (hi6 - lo6 - env) / within6;
        const WideLanes reference = nearShare * n2 + farShare * n6;
        const WideLanes ratio = (env + tiny) / ((floorV < reference ? reference : floorV) + tiny);
        std::memcpy(bank.ratios.data() + k, &ratio, W);
        std::memcpy(&centre, kCentres.data() + k, W);
        std::memcpy(&kneeFoot, bank.belowKneeFoot.data() + k, W);
        const WideLaneBits candidate = ~(centre < lowV) & ~(centre > highV) & (env > floorV) & ~(ratio < kneeFoot);
        // Each lane is all ones or all zeros, so its sign bit says it; one instruction gathers the
        // eight, where a lane-by-lane test was a sixth of the bank's time.
        candidateBits |= static_cast<uint32_t>(_mm256_movemask_ps(reinterpret_cast<__m256>(candidate))) << k;
    }
    return candidateBits;
}
#endif

}  // namespace

bool RealtimeSmoothnessBank::wideLanesAvailable() noexcept {
#if VELMAR_SMOOTHNESS_WIDE_LANES
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return available;
#else
    return false;
#endif
}

RealtimeSmoothnessBank::Stereo RealtimeSmoothnessBank::parseStereo(std::string_view text) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "mid") return Stereo::mid;
    if (lower == "side") return Stereo::side;
    return Stereo::linked;
}

std::string_view RealtimeSmoothnessBank::rawValue(Stereo stereo) {
    switch (stereo) {
        case Stereo::mid: return "mid";
        case Stereo::side: return "side";
        case Stereo::linked: break;
    }
    return "linked";
}

RealtimeSmoothnessBank::Stereo RealtimeSmoothnessBank::stereoFromCode(float code) {
    if (code > 1.5f) return Stereo::side;
    if (code > 0.5f) return Stereo::mid;
    return Stereo::linked;
}

float RealtimeSmoothnessBank::centreHz(int band) {
    if (band >= 0 && band < BANDS) return kCentres[static_cast<size_t>(band)];
    return static_cast<float>(120.0 * std::pow(CENTRE_RATIO, band));
}

int RealtimeSmoothnessBank::nearestBand(float hz) {
    const float f = std::isnan(hz) ? LOWEST_CENTRE_HZ : std::clamp(hz, LOWEST_CENTRE_HZ, HIGHEST_CENTRE_HZ);
    const long k = std::lround(std::log(f / LOWEST_CENTRE_HZ) / LOG_SPAN * 23.0f);
    return static_cast<int>(std::clamp(k, 0L, 23L));
}

MasteringDSPMath::BiquadCoefficients RealtimeSmoothnessBank::designBand(int band, float selectivity,
                                                                         double sampleRate) {
    const double q = selectivity < 1.0f ? 1.35 + 6.65 * std::clamp(double(selectivity), 0.0, 1.0) : 8.0;
    const double w = MasteringDSPMath::angularFrequency(centreHz(band), sampleRate);
    const double alpha = q >= 100.0 ? std::sin(w) / 200.0 : std::sin(w) / (2.0 * std::max(q, 0.3));
    const double m = 1.0 / std::max(1.0 + alpha, 1e-12);
    return {static_cast<float>(alpha * m), 0.0f, static_cast<float>(-alpha * m),
            static_cast<float>(-2.0 * std::cos(w) * m), static_cast<float>((1.0 - alpha) * m)};
}

void RealtimeSmoothnessBank::prepare(float sampleRate, float amountValue, float threshold, float maximumReduction,
                                     float low, float high, float selectivity, float attackSeconds,
                                     float releaseSeconds, Stereo mode, bool listenValue, int solo) noexcept {
    if (!hasCoefficients) {
        for (int k = 0; k < BANDS; ++k) coefficients[static_cast<size_t>(k)] = designBand(k, selectivity, sampleRate);
    }
    hasCoefficients = true;
    for (size_t k = 0; k < BANDS; ++k) {
        b0[k] = coefficients[k].b0;
        b1[k] = coefficients[k].b1;
        b2[k] = coefficients[k].b2;
        a1[k] = coefficients[k].a1;
        a2[k] = coefficients[k].a2;
    }
    if (mode != stereo) {
        reset();
        stereo = mode;
    }
    amount = std::clamp(amountValue, 0.0f, 1.0f);
    thresholdDB = std::max(threshold, 0.5f) * (1.0f - 0.45f * amount);
    thresholdRatio = std::pow(10.0f, thresholdDB / 20.0f);
    const float r = std::max(sampleRate, 1.0f);
    onsetCoeff = std::exp(-1.0f / (0.04f * r));
    detectCoeff = std::exp(-1.0f / (0.008f * r));
    for (int k = 0; k < BANDS; ++k) {
        const size_t i = static_cast<size_t>(k);
        const float x = bandPosition(k);
        bandThresholdDB[i] = thresholdDB * (1.0f - 0.35f * x);
        bandThresholdRatio[i] = std::pow(10.0f, bandThresholdDB[i] / 20.0f);
        const float T = bandThresholdDB[i];
        if (!(T == kneeFootFor[i])) {
            kneeFootFor[i] = T;
            belowKneeFoot[i] = std::pow(10.0f, (T - 2.0f - 0.05f) / 20.0f);
        }
        attackCoeff[i] = std::exp(-1.0f / (r * std::max(attackSeconds * (1.7f - 1.25f * x), 0.001f)));
        releaseCoeff[i] = std::exp(-1.0f / (r * std::max(releaseSeconds * (1.55f - 0.95f * x), 0.015f)));
    }
    maximumReductionDB = std::clamp(maximumReduction, 0.0f, 12.0f);
    largestCutGain = std::pow(10.0f, -maximumReductionDB / 20.0f);
    lowHz = std::max(low, 120.0f);
    highHz = std::min(std::max(high, 1.5f * lowHz), 18000.0f);
    listen = listenValue;
    soloBand = solo >= 0 && solo < BANDS ? solo : -1;
}

void RealtimeSmoothnessBank::filterBands(float a, float b, bool linked) noexcept {
    const Lanes av = {a, a, a, a};
    const Lanes bv = {b, b, b, b};
    const Lanes one = {1.0f, 1.0f, 1.0f, 1.0f};
    for (size_t k = 0; k < BANDS; k += 4) {
        const Lanes cb0 = load(b0, k), cb1 = load(b1, k), cb2 = load(b2, k), ca1 = load(a1, k), ca2 = load(a2, k);
        const Lanes yL = load(z1L, k) + cb0 * av;
        store(z1L, k, load(z2L, k) + cb1 * av - ca1 * yL);
        store(z2L, k, cb2 * av - ca2 * yL);
        Lanes yR = yL;
        if (linked) {
            yR = load(z1R, k) + cb0 * bv;
            store(z1R, k, load(z2R, k) + cb1 * bv - ca1 * yR);
            store(z2R, k, cb2 * bv - ca2 * yR);
        }
        store(bandL, k, yL);
        store(bandR, k, yR);
        const Lanes absL = magnitudes(yL), absR = magnitudes(yR);
        const Lanes p = absL < absR ? absR : absL;
        const Lanes attack = load(attackCoeff, k), release = load(releaseCoeff, k);
        const Lanes r = p * (one - attack) + attack * load(rise, k);
        const Lanes f = p * (one - release) + release * load(fall, k);
        store(rise, k, r);
        store(fall, k, f);
        store(envelope, k, r < f ? f : r);
    }
}

VELMAR_LIVE_KERNEL
RealtimeSmoothnessBank::Output RealtimeSmoothnessBank::process(float left, float right) noexcept {
    const float mid = (left + right) / 2.0f;
    const float side = (left - right) / 2.0f;
    const bool linked = stereo == Stereo::linked;
    const float a = linked ? left : (stereo == Stereo::mid ? mid : side);
    const float b = linked ? right : a;

    const float level = detectCoeff * smoothBB + (1.0f - detectCoeff) * std::max(std::fabs(a), std::fabs(b));
    smoothBB = level;
    onsetBaseline = onsetCoeff * onsetBaseline + (1.0f - onsetCoeff) * level;
    const float ratio = (level / std::max(onsetBaseline, 1e-6f) - 1.5f) / 1.5f;
    const float transientScale = 1.0f - 0.85f * std::clamp(ratio, 0.0f, 1.0f);

    // The band filters and envelopes, four bands a step; each lane does what one band's plain
    // code does (std::max(x, y) is y when x < y, else x), so every value is the same.
#if VELMAR_SMOOTHNESS_WIDE_LANES
    if (wideLanes) smoothness_wide_step(*this, a, b, linked);
    else
#endif
        filterBands(a, b, linked);
    // The running sums; their last is the sum of every envelope, added in the same order. Written
    // out whole, each an add and a store: the adds are one dependent chain, and counting the bands
    // was more instructions than the chain. The stores go through a volatile view, which keeps the
    // compiler from gathering them into vectors (dearer than the chain itself).
    constexpr size_t P = PREFIX_PAD;
    volatile float* const sums = prefix.data() + P + 1;
    float running = prefix[P];
#pragma GCC unroll 24
    for (size_t k = 0; k < BANDS; ++k) {
        running = running + envelope[k];
        sums[k] = running;
    }
    const float sum = running;
    for (size_t k = P + BANDS + 1; k < prefix.size(); ++k) prefix[k] = sum;
    const float floor = std::max(0.035f * sum / 24.0f, 1e-6f);

    // Each band's level against the mean envelope of the other bands within 2 and 6 of it, four
    // bands a step, lane for lane the plain steps: (sum of the window − its own) / how many others.
    const Lanes floorV = {floor, floor, floor, floor};
    const Lanes lowV = {lowHz, lowHz, lowHz, lowHz};
    const Lanes highV = {highHz, highHz, highHz, highHz};
    const Lanes tiny = {1e-12f, 1e-12f, 1e-12f, 1e-12f};
    const Lanes nearShare = {0.72f, 0.72f, 0.72f, 0.72f};
    const Lanes farShare = {0.28f, 0.28f, 0.28f, 0.28f};
    // Bit k: band k may need a cut. Most bands of most samples need none, so the loops below visit
    // only the bands whose bits are set, in the same ascending order as a loop over every band.
    uint32_t candidateBits = 0;
#if VELMAR_SMOOTHNESS_WIDE_LANES
    // Eight bands a step where the processor has it, else the four-band loop below.
    if (wideLanes) candidateBits = smoothness_wide_neighbourhood(*this, floor, lowHz, highHz);
    else
#endif
    for (size_t k = 0; k < BANDS; k += 4) {
        Lanes hi2, lo2, hi6, lo6;
        std::memcpy(&hi2, prefix.data() + P + k + 3, sizeof hi2);
        std::memcpy(&lo2, prefix.data() + P + k - 2, sizeof lo2);
        std::memcpy(&hi6, prefix.data() + P + k + 7, sizeof hi6);
        std::memcpy(&lo6, prefix.data() + P + k - 6, sizeof lo6);
        const Lanes env = load(envelope, k);
        const Lanes n2 = (hi2 - lo2 - env) / load(kOthersWithin2, k);
        const Lanes n6 = (hi6 - lo6 - env) / load(kOthersWithin6, k);
        const Lanes reference = nearShare * n2 + farShare * n6;
        const Lanes ratio = (env + tiny) / ((floorV < reference ? reference : floorV) + tiny);
        store(ratios, k, ratio);
        const Lanes centre = load(kCentres, k);
        const LaneBits candidate = ~(centre < lowV) & ~(centre > highV) & (env > floorV) &
                                   ~(ratio < load(belowKneeFoot, k));
        candidateBits |= laneSigns(candidate) << k;
    }

    float smallestGain = 1.0f;
    float weightSum = 0.0f;
    // Only the weights the last sample set are cleared: a fill of all of them was a string store
    // whose start-up cost was a visible share of the bank.
    for (uint32_t rest = weightsSet; rest != 0; rest &= rest - 1) weights[static_cast<size_t>(std::countr_zero(rest))] = 0.0f;
    weightsSet = 0;
    uint32_t weightedBits = 0;
    for (uint32_t rest = candidateBits; rest != 0; rest &= rest - 1) {
        const int j = std::countr_zero(rest);
        const size_t i = static_cast<size_t>(j);
        const float T = bandThresholdDB[i];
        const float excess = 20.0f * std::log10(ratios[i]);
        if (!(excess > T - 2.0f)) continue;
        const float knee = excess >= T + 2.0f ? excess - T : (excess - T + 2.0f) * (excess - T + 2.0f) / 8.0f;
        const float reduction = std::clamp(transientScale * amount * knee, 0.0f, maximumReductionDB);
        if (!(reduction > 1e-4f)) continue;
        const float gain = std::pow(10.0f, -reduction / 20.0f);
        weights[i] = 1.0f - gain;
        weightsSet |= 1u << j;
        if (weights[i] > 0.0f) weightedBits |= 1u << j;
        bandReductionDB[i] = std::max(bandReductionDB[i], reduction);
        smallestGain = std::min(smallestGain, gain);
        weightSum += weights[i];
    }

    const float gMax = largestCutGain;
    float f = weightSum > 1.0f - gMax ? (1.0f - gMax) / weightSum : 1.0f;
    if (maximumReductionDB == 0.0f) f = 0.0f;

    if (soloBand >= 0) {
        const size_t s = static_cast<size_t>(soloBand);
        const float factor = listen ? f * weights[s] : 1.0f - f * weights[s];
        if (linked) return {factor * bandL[s], factor * bandR[s], smallestGain};
        return {factor * bandL[s], factor * bandL[s], smallestGain};
    }

    float removedL = 0.0f, removedR = 0.0f;
    for (uint32_t rest = weightedBits; rest != 0; rest &= rest - 1) {
        const size_t k = static_cast<size_t>(std::countr_zero(rest));
        removedL += f * weights[k] * bandL[k];
        removedR += f * weights[k] * bandR[k];
    }
    switch (stereo) {
        case Stereo::linked:
            if (listen) return {removedL, removedR, smallestGain};
            return {left - removedL, right - removedR, smallestGain};
        case Stereo::mid:
            if (listen) return {removedL, removedL, smallestGain};
            return {(mid - removedL) + side, (mid - removedL) - side, smallestGain};
        case Stereo::side:
            if (listen) return {removedL, -removedL, smallestGain};
            return {mid + (side - removedL), mid - (side - removedL), smallestGain};
    }
    return {left, right, smallestGain};
}

void RealtimeSmoothnessBank::reset() noexcept {
    z1L.fill(0.0f);
    z2L.fill(0.0f);
    z1R.fill(0.0f);
    z2R.fill(0.0f);
    bandL.fill(0.0f);
    bandR.fill(0.0f);
    rise.fill(0.0f);
    fall.fill(0.0f);
    envelope.fill(0.0f);
    weights.fill(0.0f);
    weightsSet = 0;
    prefix.fill(0.0f);
    onsetBaseline = 0.0f;
    smoothBB = 0.0f;
}

}  // namespace velmar::live

#undef VELMAR_SMOOTHNESS_WIDE_LANES
