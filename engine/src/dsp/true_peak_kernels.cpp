#include "dsp/true_peak_kernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "dsp/peak_floor.h"
#include "dsp/sos_lanes.h"

namespace velmar::dsp {
namespace {

// Interpolation kernels. Output sample k*F + p is the sum, in tap order t = 0 .. 20, of
// coefficient(p, t) * padded[k + t], each product rounded and then added (no fused
// multiply-add), starting from zero. The vector forms compute several consecutive frames
// side by side with exactly these operations per lane, so every width and the scalar tail
// give bit-identical samples, and results never depend on block or chunk boundaries.
typedef double VecD2 __attribute__((vector_size(16)));
typedef float VecF4 __attribute__((vector_size(16)));
#if defined(__x86_64__)
typedef double VecD4 __attribute__((vector_size(32)));
typedef float VecF8 __attribute__((vector_size(32)));
typedef double VecD8 __attribute__((vector_size(64)));
typedef float VecF16 __attribute__((vector_size(64)));
#endif
// Vectors of frames computed together (kept in registers across the 21 taps): eight, so that a
// tap's additions into one vector do not wait on its additions into the one before.
constexpr std::size_t VECTORS_PER_TILE = 8;

template <typename T, typename V>
inline __attribute__((always_inline)) void tile_sums(const T* padded, const T* c, V* acc) {
    constexpr std::size_t lanes = sizeof(V) / sizeof(T);
    for (std::size_t j = 0; j < VECTORS_PER_TILE; ++j) {
        acc[j] = V{};
    }
    for (std::size_t t = 0; t < PEAK_KERNEL_TAPS; ++t) {
        const T ct = c[t];
        for (std::size_t j = 0; j < VECTORS_PER_TILE; ++j) {
            V x;
            std::memcpy(&x, padded + t + lanes * j, sizeof x);
            acc[j] += ct * x;
        }
    }
}

template <typename T>
inline __attribute__((always_inline)) T frame_sum(const T* padded, const T* c) {
    T acc = T(0);
    for (std::size_t t = 0; t < PEAK_KERNEL_TAPS; ++t) {
        acc += c[t] * padded[t];
    }
    return acc;
}

// Interpolates `count` frames whose padded input starts at `padded` (frame k reads
// padded[k .. k + 20]) into out[k * F + p].
template <typename T, typename V>
inline __attribute__((always_inline)) void interpolate_kernel(const T* padded, std::size_t count, const T* bank,
                                                              std::size_t factor, T* out) {
    constexpr std::size_t lanes = sizeof(V) / sizeof(T);
    constexpr std::size_t tile = lanes * VECTORS_PER_TILE;
    std::size_t k = 0;
    for (; k + tile <= count; k += tile) {
        for (std::size_t p = 0; p < factor; ++p) {
            V acc[VECTORS_PER_TILE];
            tile_sums<T, V>(padded + k, bank + p * PEAK_KERNEL_TAPS, acc);
            for (std::size_t j = 0; j < VECTORS_PER_TILE; ++j) {
                for (std::size_t l = 0; l < lanes; ++l) {
                    out[(k + j * lanes + l) * factor + p] = acc[j][l];
                }
            }
        }
    }
    for (; k < count; ++k) {
        for (std::size_t p = 0; p < factor; ++p) {
            out[k * factor + p] = frame_sum(padded + k, bank + p * PEAK_KERNEL_TAPS);
        }
    }
}

// The largest absolute value of what interpolate_kernel would write.
template <typename T, typename V>
inline __attribute__((always_inline)) T peak_kernel(const T* padded, std::size_t count, const T* bank,
                                                    std::size_t factor) {
    constexpr std::size_t lanes = sizeof(V) / sizeof(T);
    constexpr std::size_t tile = lanes * VECTORS_PER_TILE;
    V peak = V{};
    std::size_t k = 0;
    for (; k + tile <= count; k += tile) {
        for (std::size_t p = 0; p < factor; ++p) {
            V acc[VECTORS_PER_TILE];
            tile_sums<T, V>(padded + k, bank + p * PEAK_KERNEL_TAPS, acc);
            for (std::size_t j = 0; j < VECTORS_PER_TILE; ++j) {
                const V a = acc[j];
                const V magnitude = a < V{} ? -a : a;
                peak = peak > magnitude ? peak : magnitude;
            }
        }
    }
    T result = T(0);
    for (std::size_t l = 0; l < lanes; ++l) {
        result = std::max(result, static_cast<T>(peak[l]));
    }
    for (; k < count; ++k) {
        for (std::size_t p = 0; p < factor; ++p) {
            result = std::max(result, std::abs(frame_sum(padded + k, bank + p * PEAK_KERNEL_TAPS)));
        }
    }
    return result;
}

// A second, sharper bound of a tile of double values: the tile interpolated once more in
// single precision, at twice the lanes per vector. With x and c rounded to float (a relative
// u = 2^-24 each) and the 21 products summed in order (gamma_21 of their magnitudes), the float
// sum lies within about 23 u of the exact one, and the double sum within 21 2^-53 of it, both
// relative to S = sum |c| |x|, which the tile's first bound (`first`, at least gain * max |x|)
// exceeds. COARSE_ERROR takes 32 u of that for every value, the rounding of the bound's own
// addition and the margin included; PEAK_BOUND_SLACK covers products below float's normal
// range. The first bound is near 1.3 to 1.7 times the tile's peak (the taps' magnitudes add up
// whatever the signal), this one within 2e-6 of it, so a tile held close to, but under, the
// running value is left out for half the work of interpolating it.
constexpr double COARSE_ERROR = 32.0 / 16777216.0;
// Tiles whose first bound is above this are never read coarsely: every float sum stays finite
// and normal-ranged far below it.
constexpr double COARSE_LIMIT = 1e30;
// The largest phase count whose taps the coarse reading holds on its stack.
constexpr std::size_t COARSE_MAX_FACTOR = 16;

// The float vector of the same width as the double vector V.
template <typename V>
struct SingleOf;
template <>
struct SingleOf<VecD2> {
    using type = VecF4;
};
#if defined(__x86_64__)
template <>
struct SingleOf<VecD4> {
    using type = VecF8;
};
template <>
struct SingleOf<VecD8> {
    using type = VecF16;
};
#endif

// The bank's taps rounded to float, for the coarse reading; false when it has more phases
// than the reading holds.
inline __attribute__((always_inline)) bool coarse_bank(const double* bank, std::size_t factor,
                                                       std::array<float, COARSE_MAX_FACTOR * PEAK_KERNEL_TAPS>& out) {
    if (factor > COARSE_MAX_FACTOR) return false;
    for (std::size_t i = 0; i < factor * PEAK_KERNEL_TAPS; ++i) out[i] = static_cast<float>(bank[i]);
    return true;
}

// The bound above of the tile of double-vector width V starting at `padded` (its frames read
// padded[0 .. tile + 20]): the largest float magnitude plus the error allowance of `first`.
template <typename V>
inline __attribute__((always_inline)) double coarse_tile_bound(const double* padded, const float* bank,
                                                               std::size_t factor, double first) {
    using VF = typename SingleOf<V>::type;
    constexpr std::size_t lanes = sizeof(VF) / sizeof(float);
    constexpr std::size_t vectors = VECTORS_PER_TILE / 2;
    constexpr std::size_t tile = lanes * vectors;
    float x[tile + 2 * PEAK_KERNEL_REACH];
    for (std::size_t i = 0; i < tile + 2 * PEAK_KERNEL_REACH; ++i) x[i] = static_cast<float>(padded[i]);
    VF peak = VF{};
    // Two phases a step, each vector of inputs read once for both: a phase at a time reads the
    // inputs for every product, and those reads, not the sums, bound the loop. Each sum is the
    // same operations in the same order either way.
    std::size_t p = 0;
    for (; p + 2 <= factor; p += 2) {
        VF acc[2 * vectors];
        for (std::size_t j = 0; j < 2 * vectors; ++j) acc[j] = VF{};
        for (std::size_t t = 0; t < PEAK_KERNEL_TAPS; ++t) {
            const float c0 = bank[p * PEAK_KERNEL_TAPS + t];
            const float c1 = bank[(p + 1) * PEAK_KERNEL_TAPS + t];
            for (std::size_t j = 0; j < vectors; ++j) {
                VF v;
                std::memcpy(&v, x + t + lanes * j, sizeof v);
#if defined(__x86_64__)
                // Held in a register for both products: the compiler would otherwise read it
                // from memory for each of them.
                __asm__("" : "+x"(v));
#endif
                acc[j] += c0 * v;
                acc[vectors + j] += c1 * v;
            }
        }
        for (std::size_t j = 0; j < 2 * vectors; ++j) {
            const VF a = acc[j];
            const VF magnitude = a < VF{} ? -a : a;
            peak = peak > magnitude ? peak : magnitude;
        }
    }
    for (; p < factor; ++p) {
        VF acc[vectors];
        for (std::size_t j = 0; j < vectors; ++j) acc[j] = VF{};
        for (std::size_t t = 0; t < PEAK_KERNEL_TAPS; ++t) {
            const float c = bank[p * PEAK_KERNEL_TAPS + t];
            for (std::size_t j = 0; j < vectors; ++j) {
                VF v;
                std::memcpy(&v, x + t + lanes * j, sizeof v);
                acc[j] += c * v;
            }
        }
        for (std::size_t j = 0; j < vectors; ++j) {
            const VF a = acc[j];
            const VF magnitude = a < VF{} ? -a : a;
            peak = peak > magnitude ? peak : magnitude;
        }
    }
    float largest = 0.0f;
    for (std::size_t l = 0; l < lanes; ++l) largest = std::max(largest, static_cast<float>(peak[l]));
    return static_cast<double>(largest) + COARSE_ERROR * first + PEAK_BOUND_SLACK;
}

// A cheaper bound of a tile of double values, taken before the single-precision one: the
// tile summed in 16-bit integers, two taps a step in the vector units' pairwise multiply-add.
// Every input x of the tile (all of magnitude at most L, the tile's largest) is scaled by
// S = R / L and cut toward zero to an integer q, so |q - x S| < 1 + 2^-37 (x S is rounded by
// u R at most, u = 2^-53, R < 2^15), and every tap c is c C rounded to an integer q_c, C the
// integer part of 32767 / (the bank's largest tap magnitude). The sum P = sum over t of
// q_c[t] q[t] is exact: |q| <= R, |q_c| <= 32767 (no pair of products leaves 32 bits) and R
// is chosen so that sum |q_c| R, which bounds every partial sum, fits in 32 bits.
// Then P / (C S) differs from the exact value by at most
//   L sum |c - q_c / C| + (sum |q_c| / C) (L / R) (1 + 2^-36)
// (the taps' rounding over inputs of at most L, the inputs' over taps of at most |q_c| / C),
// and the double sum from the exact value by 21 u / (1 - 21 u) sum |c| L, which 32 u of
// sum |q_c| / C covers (the two sums of tap magnitudes differ by 1e-4 relative at most).
// IntegerBank::error holds the largest of these per unit of L over the phases; the factor
// 1 + 2^-30 on it and 1 + 2^-40 on the bound cover the rounding of their own sums, of S and
// of 1 / (C S) (a few u each), and PEAK_BOUND_SLACK the products below the normal range. The
// bound lies within some 3e-4 L of the tile's peak; a tile that close to the running value
// goes on to the single-precision reading. Integer sums are the same in any lanes.
constexpr std::size_t INT_TAP_PAIRS = (PEAK_KERNEL_TAPS + 1) / 2;
// Outputs per step of the integer reading (four vectors of eight 32-bit sums).
constexpr std::size_t INT_SPAN = 32;
// Tiles whose largest input is below this are not scaled (S would leave double's range).
constexpr double INT_SMALLEST = 1e-280;

struct IntegerBank {
    // Per phase, its taps from the first whose integer is not 0 in pairs: q_c[s + 2 i] in the
    // low half, q_c[s + 2 i + 1] (0 past the last tap) in the high half, up to the last that is
    // not 0 (most phases of an interpolation bank have a first tap of 0, the phase on the input
    // frames a single tap that is not).
    std::array<std::int32_t, COARSE_MAX_FACTOR * INT_TAP_PAIRS> pairs{};
    std::array<std::size_t, COARSE_MAX_FACTOR> start{};  // s
    std::array<std::size_t, COARSE_MAX_FACTOR> count{};  // pairs of the phase
    double scale = 0.0;  // C
    double range = 0.0;  // R
    double error = 0.0;  // per unit of L, as above
    bool usable = false;
};

IntegerBank design_integer_bank(const double* bank, std::size_t factor) {
    IntegerBank b;
    if (factor > COARSE_MAX_FACTOR) return b;
    double largest = 0.0;
    for (std::size_t i = 0; i < factor * PEAK_KERNEL_TAPS; ++i) largest = std::max(largest, std::abs(bank[i]));
    if (!(largest > 0.0) || !std::isfinite(largest)) return b;
    b.scale = std::floor(32767.0 / largest);
    std::int64_t widest = 1;
    std::array<double, COARSE_MAX_FACTOR> tap_error{}, tap_sum{};
    for (std::size_t p = 0; p < factor; ++p) {
        std::int16_t q[PEAK_KERNEL_TAPS + 1] = {};
        std::int64_t int_sum = 0;
        std::size_t first = PEAK_KERNEL_TAPS, last = 0;
        for (std::size_t t = 0; t < PEAK_KERNEL_TAPS; ++t) {
            const double c = bank[p * PEAK_KERNEL_TAPS + t];
            const double scaled = std::nearbyint(c * b.scale);
            q[t] = static_cast<std::int16_t>(scaled);
            tap_error[p] += std::abs(scaled / b.scale - c);
            tap_sum[p] += std::abs(scaled) / b.scale;
            int_sum += std::abs(static_cast<std::int64_t>(q[t]));
            if (q[t] != 0) first = std::min(first, t), last = t;
        }
        widest = std::max(widest, int_sum);
        if (first == PEAK_KERNEL_TAPS) continue;  // every integer tap 0: P is 0
        b.start[p] = first;
        b.count[p] = (last - first) / 2 + 1;
        for (std::size_t i = 0; i < b.count[p]; ++i) {
            const std::int16_t pair[2] = {q[first + 2 * i], q[first + 2 * i + 1]};
            std::memcpy(&b.pairs[p * INT_TAP_PAIRS + i], pair, sizeof pair);
        }
    }
    b.range = static_cast<double>(std::min<std::int64_t>(32767, std::numeric_limits<std::int32_t>::max() / widest));
    constexpr double u = std::numeric_limits<double>::epsilon() / 2.0;
    for (std::size_t p = 0; p < factor; ++p) {
        b.error = std::max(b.error, tap_error[p] + tap_sum[p] / b.range * (1.0 + 0x1p-36) + 32.0 * u * tap_sum[p]);
    }
    b.error *= 1.0 + 0x1p-30;
    b.usable = true;
    return b;
}

// The integer bank of `bank`, designed once per thread for the bank it was last asked for:
// the callers read the same one or two banks block after block.
const IntegerBank& integer_bank(const double* bank, std::size_t factor) {
    thread_local std::array<double, COARSE_MAX_FACTOR * PEAK_KERNEL_TAPS> taps{};
    thread_local std::size_t taps_factor = 0;
    thread_local IntegerBank designed;
    const std::size_t n = std::min(factor, COARSE_MAX_FACTOR) * PEAK_KERNEL_TAPS;
    if (factor != taps_factor || std::memcmp(taps.data(), bank, n * sizeof(double)) != 0) {
        designed = design_integer_bank(bank, factor);
        std::memcpy(taps.data(), bank, n * sizeof(double));
        taps_factor = factor;
    }
    return designed;
}

#if defined(__x86_64__)
// The largest |P| over INT_SPAN outputs from q (the tile's inputs as 16-bit integers) and
// the taps of phases p and, with `both`, p + 1 (the same first tap and number of pairs), each
// load of inputs read for both. A 32-bit lane of the inputs loaded from q + i holds q[i + 2 l]
// and q[i + 2 l + 1], the pair outputs i + 2 l reads at a pair of taps: the four vectors take
// the even and odd outputs of either half of the span. The sums are exact, so the order they
// are taken in does not matter.
template <bool both>
__attribute__((target("avx2"))) inline __attribute__((always_inline)) __m256i integer_phase_peaks(
    const std::int16_t* q, const IntegerBank& b, std::size_t p, __m256i peak) {
    constexpr std::size_t base[4] = {0, 1, INT_SPAN / 2, INT_SPAN / 2 + 1};
    __m256i acc[8];
    for (__m256i& a : acc) a = _mm256_setzero_si256();
    const std::int32_t* taps = b.pairs.data() + p * INT_TAP_PAIRS;
    const std::int16_t* x = q + b.start[p];
    for (std::size_t i = 0; i < b.count[p]; ++i) {
        const __m256i c0 = _mm256_set1_epi32(taps[i]);
        const __m256i c1 = both ? _mm256_set1_epi32(taps[INT_TAP_PAIRS + i]) : c0;
        for (std::size_t j = 0; j < 4; ++j) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + base[j] + 2 * i));
            acc[j] = _mm256_add_epi32(acc[j], _mm256_madd_epi16(v, c0));
            if constexpr (both) acc[4 + j] = _mm256_add_epi32(acc[4 + j], _mm256_madd_epi16(v, c1));
        }
    }
    for (std::size_t j = 0; j < (both ? 8 : 4); ++j) peak = _mm256_max_epi32(peak, _mm256_abs_epi32(acc[j]));
    return peak;
}

// The integer bound of the `frames`-frame tile at `padded` (a multiple of INT_SPAN; its frames
// read padded[0 .. frames + 20]) whose largest input magnitude is `largest`, or +infinity
// where the tile is out of the integer reading's range.
template <std::size_t frames>
__attribute__((target("avx2"))) double integer_tile_bound(
    const double* padded, const IntegerBank& b, std::size_t factor, double largest) {
    static_assert(frames % INT_SPAN == 0);
    if (!b.usable || !(largest >= INT_SMALLEST && largest <= COARSE_LIMIT)) {
        return std::numeric_limits<double>::infinity();
    }
    constexpr std::size_t reads = frames + 2 * PEAK_KERNEL_REACH;
    const double s = b.range / largest;
    // q[reads] = 0 stands for the input the last pair of a phase reads past its frames (its
    // tap is 0).
    std::int16_t q[reads + 1];
    for (std::size_t i = 0; i < reads; ++i) q[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(padded[i] * s));
    q[reads] = 0;
    __m256i peak = _mm256_setzero_si256();
    for (std::size_t at = 0; at < frames; at += INT_SPAN) {
        for (std::size_t p = 0; p < factor; ++p) {
            if (b.count[p] == 0) continue;
            const bool both = p + 1 < factor && b.start[p + 1] == b.start[p] && b.count[p + 1] == b.count[p];
            peak = both ? integer_phase_peaks<true>(q + at, b, p, peak)
                        : integer_phase_peaks<false>(q + at, b, p, peak);
            if (both) ++p;
        }
    }
    alignas(32) std::int32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), peak);
    std::int32_t most = 0;
    for (const std::int32_t v : lanes) most = std::max(most, v);
    const double unit = 1.0 / (b.scale * s);
    return (static_cast<double>(most) * unit + b.error * largest) * (1.0 + 0x1p-40) + PEAK_BOUND_SLACK;
}
#endif

// The integer bound where the lanes take it (tiles of at least INT_SPAN frames, AVX2 and
// wider), else +infinity: narrower lanes go to the single-precision reading directly.
template <typename V>
inline __attribute__((always_inline)) double integer_bound(const double* padded, const IntegerBank& b,
                                                           std::size_t factor, double largest) {
#if defined(__x86_64__)
    constexpr std::size_t frames = sizeof(V) / sizeof(double) * VECTORS_PER_TILE;
    if constexpr (frames % INT_SPAN == 0) {
        return integer_tile_bound<frames>(padded, b, factor, largest);
    }
#endif
    (void)padded, (void)b, (void)factor, (void)largest;
    return std::numeric_limits<double>::infinity();
}

// peak_kernel's value, or `floor` when that is larger. A tile whose inputs bound every one of
// its values (`gain` times their largest magnitude, peak_floor.h) at or below the running
// value cannot raise it and is not interpolated; the tile with the highest bound goes first,
// so that the running value is near the block's peak early. A block whose bound is so large
// that a sum could overflow (where peak_kernel's lanes would carry a NaN from tile to tile)
// is left to peak_kernel whole. `count` is at most PEAK_KERNEL_BLOCK.
template <typename T, typename V>
inline __attribute__((always_inline)) double peak_above_kernel(const T* padded, std::size_t count, const T* bank,
                                                               std::size_t factor, double gain, double floor) {
    constexpr std::size_t lanes = sizeof(V) / sizeof(T);
    constexpr std::size_t tile = lanes * VECTORS_PER_TILE;
    const std::size_t tiles = std::min(count, PEAK_KERNEL_BLOCK) / tile;
    std::array<double, PEAK_KERNEL_BLOCK / tile> bound{}, largest{};
    std::size_t loudest = 0;
    for (std::size_t i = 0; i < tiles; ++i) {
        largest[i] = run_largest_magnitude<T, V>(padded + i * tile, tile + 2 * PEAK_KERNEL_REACH);
        bound[i] = largest[i] * gain + PEAK_BOUND_SLACK;
        if (bound[i] > bound[loudest]) loudest = i;
    }
    if (tiles > 0 && !(bound[loudest] <= static_cast<double>(std::numeric_limits<T>::max()) / 16.0)) {
        return std::max(floor, static_cast<double>(peak_kernel<T, V>(padded, count, bank, factor)));
    }
    // Double tiles the first bound cannot leave out are read in integers, then in single
    // precision, before they are interpolated in full.
    [[maybe_unused]] std::array<float, COARSE_MAX_FACTOR * PEAK_KERNEL_TAPS> single_bank;
    [[maybe_unused]] const IntegerBank* integers = nullptr;
    bool coarse = false;
    if constexpr (std::is_same_v<T, double>) {
        coarse = coarse_bank(bank, factor, single_bank);
        integers = &integer_bank(bank, factor);
    }
    double running = floor;
    const auto tile_peak = [&](std::size_t i) __attribute__((always_inline)) {
        if (bound[i] <= running) return;
        if constexpr (std::is_same_v<T, double>) {
            if (coarse && bound[i] <= COARSE_LIMIT &&
                (integer_bound<V>(padded + i * tile, *integers, factor, largest[i]) <= running ||
                 coarse_tile_bound<V>(padded + i * tile, single_bank.data(), factor, bound[i]) <= running)) {
                return;
            }
        }
        V peak = V{};
        for (std::size_t p = 0; p < factor; ++p) {
            V acc[VECTORS_PER_TILE];
            tile_sums<T, V>(padded + i * tile, bank + p * PEAK_KERNEL_TAPS, acc);
            for (std::size_t j = 0; j < VECTORS_PER_TILE; ++j) {
                const V a = acc[j];
                const V magnitude = a < V{} ? -a : a;
                peak = peak > magnitude ? peak : magnitude;
            }
        }
        T result = T(0);
        for (std::size_t l = 0; l < lanes; ++l) result = std::max(result, static_cast<T>(peak[l]));
        running = std::max(running, static_cast<double>(result));
    };
    if (tiles > 0) tile_peak(loudest);
    for (std::size_t i = 0; i < tiles; ++i) {
        if (i != loudest) tile_peak(i);
    }
    T result = T(0);
    for (std::size_t k = tiles * tile; k < count; ++k) {
        for (std::size_t p = 0; p < factor; ++p) {
            result = std::max(result, std::abs(frame_sum(padded + k, bank + p * PEAK_KERNEL_TAPS)));
        }
    }
    return std::max(running, static_cast<double>(result));
}

// Per input frame, the larger of `floor` and the largest absolute value among the `factor`
// values interpolate_kernel would write for it, kept in registers across the phases instead of
// written out and read back. As in a scalar running maximum m = max(m, |v|) from 0, a NaN
// value leaves m as it is. With a floor above zero, a tile whose inputs bound all its values
// (`gain` times their largest magnitude) at or below the floor reads the floor without being
// interpolated.
template <typename T, typename V>
inline __attribute__((always_inline)) void frame_peak_kernel(const T* padded, std::size_t count, const T* bank,
                                                             std::size_t factor, double gain, double floor,
                                                             double* out) {
    constexpr std::size_t lanes = sizeof(V) / sizeof(T);
    constexpr std::size_t tile = lanes * VECTORS_PER_TILE;
    [[maybe_unused]] std::array<float, COARSE_MAX_FACTOR * PEAK_KERNEL_TAPS> single_bank;
    [[maybe_unused]] const IntegerBank* integers = nullptr;
    bool coarse = false;
    if constexpr (std::is_same_v<T, double>) {
        coarse = floor > 0.0 && coarse_bank(bank, factor, single_bank);
        if (coarse) integers = &integer_bank(bank, factor);
    }
    std::size_t k = 0;
    for (; k + tile <= count; k += tile) {
        if (floor > 0.0) {
            const double largest = run_largest_magnitude<T, V>(padded + k, tile + 2 * PEAK_KERNEL_REACH);
            const double first = largest * gain + PEAK_BOUND_SLACK;
            bool below = first <= floor;
            if constexpr (std::is_same_v<T, double>) {
                // A tile whose own samples rise above the floor is all but sure to have values
                // above it too: it is interpolated in full without the coarse readings first.
                below = below || (coarse && first <= COARSE_LIMIT &&
                                  run_largest_magnitude<T, V>(padded + k + PEAK_KERNEL_REACH, tile) <= floor &&
                                  (integer_bound<V>(padded + k, *integers, factor, largest) <= floor ||
                                   coarse_tile_bound<V>(padded + k, single_bank.data(), factor, first) <= floor));
            }
            if (below) {
                for (std::size_t i = 0; i < tile; ++i) out[k + i] = floor;
                continue;
            }
        }
        V largest[VECTORS_PER_TILE];
        for (std::size_t j = 0; j < VECTORS_PER_TILE; ++j) largest[j] = V{};
        for (std::size_t p = 0; p < factor; ++p) {
            V acc[VECTORS_PER_TILE];
            tile_sums<T, V>(padded + k, bank + p * PEAK_KERNEL_TAPS, acc);
            for (std::size_t j = 0; j < VECTORS_PER_TILE; ++j) {
                const V a = acc[j];
                const V magnitude = a < V{} ? -a : a;
                largest[j] = largest[j] < magnitude ? magnitude : largest[j];
            }
        }
        for (std::size_t j = 0; j < VECTORS_PER_TILE; ++j) {
            for (std::size_t l = 0; l < lanes; ++l) {
                out[k + j * lanes + l] = std::max(floor, static_cast<double>(largest[j][l]));
            }
        }
    }
    for (; k < count; ++k) {
        T largest = T(0);
        for (std::size_t p = 0; p < factor; ++p) {
            largest = std::max(largest, std::abs(frame_sum(padded + k, bank + p * PEAK_KERNEL_TAPS)));
        }
        out[k] = std::max(floor, static_cast<double>(largest));
    }
}

void frame_peak_block_d(const double* padded, std::size_t count, const double* bank, std::size_t factor,
                        double gain, double floor, double* out) {
    frame_peak_kernel<double, VecD2>(padded, count, bank, factor, gain, floor, out);
}
void frame_peak_block_f(const float* padded, std::size_t count, const float* bank, std::size_t factor,
                        double gain, double floor, double* out) {
    frame_peak_kernel<float, VecF4>(padded, count, bank, factor, gain, floor, out);
}
double peak_above_block_d(const double* padded, std::size_t count, const double* bank, std::size_t factor,
                          double gain, double floor) {
    return peak_above_kernel<double, VecD2>(padded, count, bank, factor, gain, floor);
}
double peak_above_block_f(const float* padded, std::size_t count, const float* bank, std::size_t factor,
                          double gain, double floor) {
    return peak_above_kernel<float, VecF4>(padded, count, bank, factor, gain, floor);
}

void interpolate_block_d(const double* padded, std::size_t count, const double* bank, std::size_t factor,
                         double* out) {
    interpolate_kernel<double, VecD2>(padded, count, bank, factor, out);
}
void interpolate_block_f(const float* padded, std::size_t count, const float* bank, std::size_t factor,
                         float* out) {
    interpolate_kernel<float, VecF4>(padded, count, bank, factor, out);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void frame_peak_block_d_avx2(const double* padded, std::size_t count,
                                                             const double* bank, std::size_t factor, double gain,
                                                             double floor, double* out) {
    frame_peak_kernel<double, VecD4>(padded, count, bank, factor, gain, floor, out);
}
__attribute__((target("avx2"))) void frame_peak_block_f_avx2(const float* padded, std::size_t count,
                                                             const float* bank, std::size_t factor, double gain,
                                                             double floor, double* out) {
    frame_peak_kernel<float, VecF8>(padded, count, bank, factor, gain, floor, out);
}
__attribute__((target("avx2"))) double peak_above_block_d_avx2(const double* padded, std::size_t count,
                                                               const double* bank, std::size_t factor, double gain,
                                                               double floor) {
    return peak_above_kernel<double, VecD4>(padded, count, bank, factor, gain, floor);
}
__attribute__((target("avx2"))) double peak_above_block_f_avx2(const float* padded, std::size_t count,
                                                               const float* bank, std::size_t factor, double gain,
                                                               double floor) {
    return peak_above_kernel<float, VecF8>(padded, count, bank, factor, gain, floor);
}
__attribute__((target("avx2"))) void interpolate_block_d_avx2(const double* padded, std::size_t count,
                                                              const double* bank, std::size_t factor,
                                                              double* out) {
    interpolate_kernel<double, VecD4>(padded, count, bank, factor, out);
}
__attribute__((target("avx2"))) void interpolate_block_f_avx2(const float* padded, std::size_t count,
                                                              const float* bank, std::size_t factor, float* out) {
    interpolate_kernel<float, VecF8>(padded, count, bank, factor, out);
}
// The peak kernels in 512-bit lanes: the same operations per lane as every other width.
__attribute__((target("avx512f"))) void frame_peak_block_d_avx512(const double* padded, std::size_t count,
                                                             const double* bank, std::size_t factor, double gain,
                                                             double floor, double* out) {
    frame_peak_kernel<double, VecD8>(padded, count, bank, factor, gain, floor, out);
}
__attribute__((target("avx512f"))) void frame_peak_block_f_avx512(const float* padded, std::size_t count,
                                                             const float* bank, std::size_t factor, double gain,
                                                             double floor, double* out) {
    frame_peak_kernel<float, VecF16>(padded, count, bank, factor, gain, floor, out);
}
__attribute__((target("avx512f"))) double peak_above_block_d_avx512(const double* padded, std::size_t count,
                                                               const double* bank, std::size_t factor, double gain,
                                                               double floor) {
    return peak_above_kernel<double, VecD8>(padded, count, bank, factor, gain, floor);
}
__attribute__((target("avx512f"))) double peak_above_block_f_avx512(const float* padded, std::size_t count,
                                                               const float* bank, std::size_t factor, double gain,
                                                               double floor) {
    return peak_above_kernel<float, VecF16>(padded, count, bank, factor, gain, floor);
}
#endif

bool has_avx512() {
#if defined(__x86_64__)
    static const bool supported = __builtin_cpu_supports("avx512f");
    return supported;
#else
    return false;
#endif
}

bool has_avx2() { return lanes_have_avx2(); }

// The double or the float form of a kernel, for precision T.
template <typename T, typename D, typename F>
auto for_precision(D double_form, F float_form) {
    if constexpr (std::is_same_v<T, double>) {
        return double_form;
    } else {
        return float_form;
    }
}

// The AVX2 form of a kernel where the processor has it, else the portable one.
#if defined(__x86_64__)
#define VELMAR_PICK_KERNEL(T, name)                                                 \
    (has_avx2() ? for_precision<T>(name##_d_avx2, name##_f_avx2) : for_precision<T>(name##_d, name##_f))
#else
#define VELMAR_PICK_KERNEL(T, name) for_precision<T>(name##_d, name##_f)
#endif

// The peak kernels also have a 512-bit form.
#if defined(__x86_64__)
#define VELMAR_PICK_PEAK_KERNEL(T, name) \
    (has_avx512() ? for_precision<T>(name##_d_avx512, name##_f_avx512) : VELMAR_PICK_KERNEL(T, name))
#else
#define VELMAR_PICK_PEAK_KERNEL(T, name) VELMAR_PICK_KERNEL(T, name)
#endif

template <typename T>
double block_peak_above(const T* padded, std::size_t count, const T* bank, std::size_t factor, double gain,
                        double floor) {
    return VELMAR_PICK_PEAK_KERNEL(T, peak_above_block)(padded, count, bank, factor, gain, floor);
}

template <typename T>
void frame_peak_block(const T* padded, std::size_t count, const T* bank, std::size_t factor, double gain,
                      double floor, double* out) {
    VELMAR_PICK_PEAK_KERNEL(T, frame_peak_block)(padded, count, bank, factor, gain, floor, out);
}
#undef VELMAR_PICK_PEAK_KERNEL

template <typename T>
void interpolate_block(const T* padded, std::size_t count, const T* bank, std::size_t factor, T* out) {
    VELMAR_PICK_KERNEL(T, interpolate_block)(padded, count, bank, factor, out);
}

#undef VELMAR_PICK_KERNEL

}  // namespace

double peak_above_in_block(const double* padded, std::size_t count, const double* bank, std::size_t factor,
                           double gain, double floor) {
    return block_peak_above<double>(padded, count, bank, factor, gain, floor);
}
double peak_above_in_block(const float* padded, std::size_t count, const float* bank, std::size_t factor,
                           double gain, double floor) {
    return block_peak_above<float>(padded, count, bank, factor, gain, floor);
}
void frame_peaks_in_block(const double* padded, std::size_t count, const double* bank, std::size_t factor,
                          double gain, double floor, double* out) {
    frame_peak_block<double>(padded, count, bank, factor, gain, floor, out);
}
void frame_peaks_in_block(const float* padded, std::size_t count, const float* bank, std::size_t factor,
                          double gain, double floor, double* out) {
    frame_peak_block<float>(padded, count, bank, factor, gain, floor, out);
}
void interpolate_peak_block(const double* padded, std::size_t count, const double* bank, std::size_t factor,
                            double* out) {
    interpolate_block<double>(padded, count, bank, factor, out);
}
void interpolate_peak_block(const float* padded, std::size_t count, const float* bank, std::size_t factor,
                            float* out) {
    interpolate_block<float>(padded, count, bank, factor, out);
}

}  // namespace velmar::dsp
