#include "dsp/reconstruction_peak.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/engine_error.h"
#include "dsp/fir_design.h"
#include "dsp/sos_lanes.h"

namespace velmar::dsp {
namespace {

constexpr std::size_t HALF_REACH = RECONSTRUCTION_HALF_BAND_REACH;
// The 4x stage reads ten doubled frames (five input frames) on either side.
constexpr std::size_t QUARTER_REACH = 10;
constexpr std::size_t QUARTER_TAPS = 2 * QUARTER_REACH + 1;
// Kaiser betas: the half-band's stopband and ripple near -80 dB; the 4x stage's passband is
// flat (ripple near 1e-4) up to three quarters of its band, where the doubled signal stops at
// half of it, and its images are 80 dB down.
constexpr double HALF_BAND_BETA = 8.0;
constexpr double QUARTER_BETA = 8.0;
// Input frames per block of the evaluation.
constexpr std::size_t RECONSTRUCTION_BLOCK = 2048;
// Half-way values needed beyond a block on each side: the 4x stage reaches ten doubled
// frames, five of them half-way values, on either side of the block's own.
constexpr std::size_t HALF_MARGIN = QUARTER_REACH / 2 + 1;

double sinc(double d) { return d == 0.0 ? 1.0 : std::sin(std::numbers::pi * d) / (std::numbers::pi * d); }

// Taps of a half-way sum taken before it is known whether its value is needed in full (even:
// they are summed in pairs). Past three quarters of the reach the taps' magnitudes add less
// than 0.6 % of the largest frame, about what their integer sum is off by: a shorter prefix
// lets many more tiles through to the 4x reading, a longer one costs more than it keeps out.
constexpr std::size_t HALF_PREFIX_TAPS = 3 * HALF_REACH / 4;
static_assert(HALF_PREFIX_TAPS % 2 == 0 && HALF_PREFIX_TAPS <= HALF_REACH);

struct Filters {
    std::array<double, HALF_REACH> half{};
    std::array<std::array<double, QUARTER_TAPS>, 3> quarter{};
    // The same taps rounded to float, for the coarse reading of a tile.
    std::array<std::array<float, QUARTER_TAPS>, 3> quarter_single{};
    // The sum of 2 |c[j]| past the prefix, with the margin (peak_floor.h): what the rest of a
    // half-way sum adds at most, per unit of the largest frame it reads.
    double half_rest = 0.0;
    // The prefix's taps as 16-bit integers, c[j] times half_int_scale rounded (the largest at
    // most 32767), and in pairs (c[2p] in the low half, c[2p + 1] in the high half) for the
    // pairwise multiply-add of the vector units; the magnitude the largest frame of a block is
    // scaled to; and how far a prefix summed in integers may lie from the exact one, per unit
    // of the largest frame it reads (design_filters).
    std::array<std::int16_t, HALF_PREFIX_TAPS> half_int{};
    std::array<std::int32_t, HALF_PREFIX_TAPS / 2> half_int_pairs{};
    double half_int_scale = 0.0;
    double half_int_range = 0.0;
    double half_prefix_error = 0.0;
};

// A half-way prefix summed in integers: every frame x within reach of the block is scaled by
// S = half_int_range / L (L the largest of their magnitudes) and cut toward zero to a 16-bit q,
// so |q - x S| < 1 (x S itself is rounded by 2^-39 at most; with L = 0 every q is 0), and the taps are
// c[j] C rounded, C = half_int_scale, so |q_c[j] - c[j] C| <= 1/2. The sum
// P = sum over j of q_c[j] (q[k - j] + q[k + 1 + j]) is exact (design_filters chooses the range
// so that no pair sum leaves 16 bits and no sum 32), and P / (C S) differs from the exact
// prefix by at most
//   sum |q_c[j] / C - c[j]| 2 L + sum |q_c[j]| / C 2 L / half_int_range
// (the taps' rounding over frames of at most L, the frames' over taps of at most |q_c[j]| / C);
// HALF_PREFIX_SLACK covers the rounding of x S and of the division, far below both terms. An
// integer sum is the same whatever lanes take it, so every processor reads the same bounds.
constexpr double HALF_PREFIX_SLACK = 1e-9;
// Frames smaller than this throughout a block are not scaled (S would leave double's range);
// its half-way values are all summed in full at once.
constexpr double HALF_INT_SMALLEST = 1e-280;

Filters design_filters() {
    Filters f;
    // Half-band: the distance of frame k - j (and k + 1 + j) to the half-way point is j + 0.5;
    // the window spans the reach, sampled at half frames (index 2R + 2j + 1 of 4R + 1 points).
    const std::vector<double> half_window = kaiser_window(4 * HALF_REACH + 1, HALF_BAND_BETA);
    double sum = 0.0;
    for (std::size_t j = 0; j < HALF_REACH; ++j) {
        f.half[j] = sinc(static_cast<double>(j) + 0.5) * half_window[2 * HALF_REACH + 2 * j + 1];
        sum += 2.0 * f.half[j];
    }
    for (double& c : f.half) c /= sum;  // unit gain at 0 Hz
    for (std::size_t j = HALF_PREFIX_TAPS; j < HALF_REACH; ++j) f.half_rest += 2.0 * std::abs(f.half[j]);
    f.half_rest *= 1.0 + PEAK_BOUND_MARGIN;
    double largest_tap = 0.0;
    for (std::size_t j = 0; j < HALF_PREFIX_TAPS; ++j) largest_tap = std::max(largest_tap, std::abs(f.half[j]));
    f.half_int_scale = std::floor(32767.0 / largest_tap);
    double tap_error = 0.0, tap_sum = 0.0;
    std::int64_t int_sum = 0;
    for (std::size_t j = 0; j < HALF_PREFIX_TAPS; ++j) {
        const double scaled = std::nearbyint(f.half[j] * f.half_int_scale);
        f.half_int[j] = static_cast<std::int16_t>(scaled);
        tap_error += std::abs(scaled / f.half_int_scale - f.half[j]);
        tap_sum += std::abs(scaled) / f.half_int_scale;
        int_sum += std::abs(static_cast<std::int64_t>(f.half_int[j]));
    }
    for (std::size_t p = 0; p < HALF_PREFIX_TAPS / 2; ++p) {
        const std::int16_t pair[2] = {f.half_int[2 * p], f.half_int[2 * p + 1]};
        std::memcpy(&f.half_int_pairs[p], pair, sizeof pair);
    }
    // The frames' range: a pair of them (2 q) stays within 16 bits, and every partial sum,
    // at most sum |q_c[j]| 2 q, within 32.
    const std::int64_t by_sum = (std::int64_t{1} << 31) / (2 * int_sum) - 1;
    f.half_int_range = static_cast<double>(std::min<std::int64_t>(16383, by_sum));
    f.half_prefix_error =
        (2.0 * tap_error + 2.0 * tap_sum / f.half_int_range) * (1.0 + PEAK_BOUND_MARGIN) + HALF_PREFIX_SLACK;
    // 4x of the doubled signal: tap t at distance t - 10 - p/4 from the position, the window
    // over +-11 doubled frames sampled at quarters (index 44 + 4 (t - 10) - p of 89 points).
    const std::vector<double> quarter_window = kaiser_window(4 * 2 * (QUARTER_REACH + 1) + 1, QUARTER_BETA);
    for (std::size_t p = 1; p <= 3; ++p) {
        double phase_sum = 0.0;
        for (std::size_t t = 0; t < QUARTER_TAPS; ++t) {
            const double d = static_cast<double>(t) - static_cast<double>(QUARTER_REACH) - static_cast<double>(p) / 4.0;
            const double c = sinc(d) * quarter_window[4 + 4 * t - p];
            f.quarter[p - 1][t] = c;
            phase_sum += c;
        }
        for (double& c : f.quarter[p - 1]) c /= phase_sum;
        for (std::size_t t = 0; t < QUARTER_TAPS; ++t) f.quarter_single[p - 1][t] = static_cast<float>(f.quarter[p - 1][t]);
    }
    return f;
}

const Filters& filters() {
    static const Filters f = design_filters();
    return f;
}

// Lanes of the kernels below (GCC vector extensions). A vector form computes several
// consecutive values side by side with exactly the operations of one value per lane.
typedef double ReconVecD2 __attribute__((vector_size(16)));
#if defined(__x86_64__)
typedef double ReconVecD4 __attribute__((vector_size(32)));
typedef double ReconVecD8 __attribute__((vector_size(64)));
#endif
// Vectors of values kept in registers across all the taps of a filter.
constexpr std::size_t RECON_VECTORS_PER_TILE = 8;

// The float vector of the same width as a double vector: a tile of doubles fills half as many.
typedef float ReconVecF4 __attribute__((vector_size(16)));
#if defined(__x86_64__)
typedef float ReconVecF8 __attribute__((vector_size(32)));
typedef float ReconVecF16 __attribute__((vector_size(64)));
#endif
template <typename V>
struct ReconSingleOf;
template <>
struct ReconSingleOf<ReconVecD2> {
    using type = ReconVecF4;
};
#if defined(__x86_64__)
template <>
struct ReconSingleOf<ReconVecD4> {
    using type = ReconVecF8;
};
template <>
struct ReconSingleOf<ReconVecD8> {
    using type = ReconVecF16;
};
#endif

// A sharper bound of a tile's 4x values: the three phases summed once more in single
// precision, from the doubled values as far as they are summed (coarse_bound below adds what
// an unfinished half-way value may still change). With the doubled values and the taps rounded to
// float (u = 2^-24 each) and the 21 products summed in order (gamma_21 of their magnitudes),
// a float sum lies within about 23 u of the exact one, and the double sum within 21 2^-53 of
// it, both relative to sum |c| |d|, which `first` (quarter_gain times the largest doubled
// magnitude the tile reads) exceeds. RECON_COARSE_ERROR takes 32 u of `first` for every value,
// the bound's own rounding included; PEAK_BOUND_SLACK covers products below float's normal
// range. Once finished, the tile's values lie within some 2e-5 of this bound, where the first
// bound is twice their peak and more, so a tile held close to, but under, the running value is
// left out for half the work of its 4x sums (and, read from the prefixes, without finishing
// its half-way values where it lies lower).
constexpr double RECON_COARSE_ERROR = 32.0 / 16777216.0;
// Tiles whose first bound is above this are never read coarsely: every float sum stays finite
// and normal-ranged far below it.
constexpr double RECON_COARSE_LIMIT = 1e30;

template <typename V, typename T>
inline __attribute__((always_inline)) void load_lanes(V& v, const T* p) {
    std::memcpy(&v, p, sizeof v);
}

// largest = the larger of it and |a| per lane; like std::max(largest, |a|), it passes over a NaN.
template <typename V>
inline __attribute__((always_inline)) void keep_largest(V& largest, const V& a) {
    const V magnitude = a < V{} ? -a : a;
    largest = largest < magnitude ? magnitude : largest;
}

// The integer prefix of half-way value h (HALF_PREFIX_SLACK) from the scaled frames q, which
// the value reads at q[h + HALF_REACH - 1 - j] and q[h + HALF_REACH + j].
inline std::int32_t integer_prefix_one(const std::int16_t* q, std::size_t h) {
    const Filters& f = filters();
    std::int32_t acc = 0;
    for (std::size_t j = 0; j < HALF_PREFIX_TAPS; ++j) {
        acc += static_cast<std::int32_t>(f.half_int[j]) *
               (static_cast<std::int32_t>(q[h + HALF_REACH - 1 - j]) + static_cast<std::int32_t>(q[h + HALF_REACH + j]));
    }
    return acc;
}

#if defined(__x86_64__)
// The same integer prefixes, out[h] for h < count, in the vector units: the frame pairs that
// two taps read (`left`, `right`: pairs of 16-bit frames, see block_peak_body) added, then
// multiplied by the pair of taps and the two products added, in one step per pair. No sum
// leaves its range, so they are exact and equal integer_prefix_one's.
__attribute__((target("avx2"))) inline __attribute__((always_inline)) __m256i integer_pair_term(
    const std::int16_t* l, const std::int16_t* r, __m256i taps) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r));
    return _mm256_madd_epi16(_mm256_add_epi16(a, b), taps);
}

__attribute__((target("avx2"))) void integer_prefixes_avx2(const std::int16_t* q, const std::int16_t* left,
                                                           const std::int16_t* right, std::size_t count,
                                                           std::int32_t* out) {
    const Filters& f = filters();
    constexpr std::size_t lanes = 8, step = 4 * lanes;
    std::size_t h = 0;
    for (; h + step <= count; h += step) {
        __m256i a0 = _mm256_setzero_si256(), a1 = a0, a2 = a0, a3 = a0;
        for (std::size_t p = 0; p < HALF_PREFIX_TAPS / 2; ++p) {
            const __m256i taps = _mm256_set1_epi32(f.half_int_pairs[p]);
            const std::int16_t* l = left + 2 * (h + HALF_REACH - 1 - 2 * p);
            const std::int16_t* r = right + 2 * (h + HALF_REACH + 2 * p);
            a0 = _mm256_add_epi32(a0, integer_pair_term(l, r, taps));
            a1 = _mm256_add_epi32(a1, integer_pair_term(l + 2 * lanes, r + 2 * lanes, taps));
            a2 = _mm256_add_epi32(a2, integer_pair_term(l + 4 * lanes, r + 4 * lanes, taps));
            a3 = _mm256_add_epi32(a3, integer_pair_term(l + 6 * lanes, r + 6 * lanes, taps));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + h), a0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + h + lanes), a1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + h + 2 * lanes), a2);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + h + 3 * lanes), a3);
    }
    for (; h < count; ++h) out[h] = integer_prefix_one(q, h);
}

inline __attribute__((always_inline)) __m128i integer_pair_term(const std::int16_t* l, const std::int16_t* r,
                                                                __m128i taps) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r));
    return _mm_madd_epi16(_mm_add_epi16(a, b), taps);
}

void integer_prefixes_sse2(const std::int16_t* q, const std::int16_t* left, const std::int16_t* right,
                           std::size_t count, std::int32_t* out) {
    const Filters& f = filters();
    constexpr std::size_t lanes = 4, step = 4 * lanes;
    std::size_t h = 0;
    for (; h + step <= count; h += step) {
        __m128i a0 = _mm_setzero_si128(), a1 = a0, a2 = a0, a3 = a0;
        for (std::size_t p = 0; p < HALF_PREFIX_TAPS / 2; ++p) {
            const __m128i taps = _mm_set1_epi32(f.half_int_pairs[p]);
            const std::int16_t* l = left + 2 * (h + HALF_REACH - 1 - 2 * p);
            const std::int16_t* r = right + 2 * (h + HALF_REACH + 2 * p);
            a0 = _mm_add_epi32(a0, integer_pair_term(l, r, taps));
            a1 = _mm_add_epi32(a1, integer_pair_term(l + 2 * lanes, r + 2 * lanes, taps));
            a2 = _mm_add_epi32(a2, integer_pair_term(l + 4 * lanes, r + 4 * lanes, taps));
            a3 = _mm_add_epi32(a3, integer_pair_term(l + 6 * lanes, r + 6 * lanes, taps));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + h), a0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + h + lanes), a1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + h + 2 * lanes), a2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + h + 3 * lanes), a3);
    }
    for (; h < count; ++h) out[h] = integer_prefix_one(q, h);
}
#endif

// One block: input frames [first, first + count) of `channel` (count <= RECONSTRUCTION_BLOCK):
// the larger of `floor` and the block's peak, NaN when a frame within reach is NaN or infinite.
// Every sum runs in tap order from zero, one value at a time per lane, so a value never
// depends on the block it is computed in nor on the lane width: tiles of consecutive values
// are summed in registers over all the taps, the values past the last whole tile one by one
// in the same order.
template <typename V>
inline __attribute__((always_inline)) double block_peak_body(std::span<const double> channel, std::size_t first,
                                                            std::size_t count, double* padded, double* half,
                                                            double* doubled, double* bound, double quarter_gain,
                                                            double floor) {
    constexpr std::size_t lanes = sizeof(V) / sizeof(double);
    constexpr std::size_t tile = lanes * RECON_VECTORS_PER_TILE;
    const Filters& f = filters();
    const std::size_t n = channel.size();
    // input[i] = x[first - HALF_REACH - HALF_MARGIN + 1 + i] (zero outside the signal).
    const std::size_t lead = HALF_REACH + HALF_MARGIN - 1;
    const std::size_t padded_count = count + 2 * lead + 2;
    // Read in place where the frames all lie inside the signal, else copied with zeros.
    const double* input = padded;
    if (first >= lead && first - lead + padded_count <= n) {
        input = channel.data() + (first - lead);
    } else {
        for (std::size_t i = 0; i < padded_count; ++i) {
            const std::size_t pos = first + i;  // signal index + lead
            padded[i] = (pos >= lead && pos - lead < n) ? channel[pos - lead] : 0.0;
        }
    }
    count = std::min(count, RECONSTRUCTION_BLOCK);  // as the caller cuts it (a bound the compiler sees)
    // The largest magnitude the half-way sums can reach, which bounds their unfinished rest
    // below, is +infinity exactly when a frame within reach is NaN or infinite: the same scan
    // tells both.
    const double largest_input = run_largest_magnitude<double, V>(input, count + 2 * lead + 2);
    if (!(largest_input < std::numeric_limits<double>::infinity())) return std::numeric_limits<double>::quiet_NaN();
    // half[h] = the half-way value between frames first - HALF_MARGIN + h and the next one,
    // for h < count + 2 HALF_MARGIN: the sum over j of c[j] (x[k - j] + x[k + 1 + j]), j from 0.
    // Frame first - HALF_MARGIN + h - j sits at input[h + HALF_REACH - 1 - j], its mirror
    // first - HALF_MARGIN + h + 1 + j at input[h + HALF_REACH + j]. Every value is first read
    // from its HALF_PREFIX_TAPS nearest taps summed in 16-bit integers (four times the lanes
    // of the double sums, two taps a step), which with the rest those taps leave out bounds
    // it; only where the 4x
    // stage needs it is it summed in full, over every tap from zero in double precision.
    // Chunk c holds the values h in [c tile, (c + 1) tile), the values past the last whole
    // chunk form one more chunk, taken one by one.
    const std::size_t halves = count + 2 * HALF_MARGIN;
    const std::size_t chunks = halves / tile;
    // Inlined, as coarse_bound and tile_peak below are, so that it is compiled for the lanes of
    // the body it stands in.
    const auto sum_chunk = [&](std::size_t c) __attribute__((always_inline)) {
        if (c < chunks) {
            const std::size_t h = c * tile;
            V acc[RECON_VECTORS_PER_TILE];
            for (std::size_t v = 0; v < RECON_VECTORS_PER_TILE; ++v) acc[v] = V{};
            const double* left = input + h + HALF_REACH - 1;
            const double* right = input + h + HALF_REACH;
            for (std::size_t j = 0; j < HALF_REACH; ++j) {
                const double c_j = f.half[j];
                for (std::size_t v = 0; v < RECON_VECTORS_PER_TILE; ++v) {
                    V l, r;
                    load_lanes(l, left - j + v * lanes);
                    load_lanes(r, right + j + v * lanes);
                    acc[v] += c_j * (l + r);
                }
            }
            std::memcpy(half + h, acc, sizeof acc);
            return;
        }
        for (std::size_t h = chunks * tile; h < halves; ++h) {
            double acc = 0.0;
            for (std::size_t j = 0; j < HALF_REACH; ++j) {
                acc += f.half[j] * (input[h + HALF_REACH - 1 - j] + input[h + HALF_REACH + j]);
            }
            half[h] = acc;
        }
    };
    std::array<bool, (RECONSTRUCTION_BLOCK + 2 * HALF_MARGIN) / tile + 1> finished{};
    // The integer prefixes (HALF_PREFIX_SLACK); frames too large for float's range (far beyond
    // any audio), which the coarse reading below cannot take, or too small to scale, are summed
    // in full at once.
    if (largest_input <= RECON_COARSE_LIMIT && (largest_input == 0.0 || largest_input >= HALF_INT_SMALLEST)) {
        constexpr std::size_t most = RECONSTRUCTION_BLOCK + 2 * (HALF_REACH + HALF_MARGIN) + 2;
        const double scale = largest_input > 0.0 ? f.half_int_range / largest_input : 1.0;
        // q, and the frames in pairs: left[i] = (q[i], q[i - 1]), right[i] = (q[i], q[i + 1]),
        // two 16-bit halves each, as the pairs of taps take them.
        std::int16_t q[most];
        std::int16_t left[2 * most], right[2 * most];
        std::int32_t sums[RECONSTRUCTION_BLOCK + 2 * HALF_MARGIN];
        for (std::size_t i = 0; i < padded_count; ++i) {
            q[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(input[i] * scale));
        }
        left[0] = 0;  // no pair reads frame 0 with the one before it
        left[1] = 0;
        for (std::size_t i = 1; i < padded_count; ++i) {
            left[2 * i] = q[i];
            left[2 * i + 1] = q[i - 1];
        }
        for (std::size_t i = 0; i + 1 < padded_count; ++i) {
            right[2 * i] = q[i];
            right[2 * i + 1] = q[i + 1];
        }
#if defined(__x86_64__)
        if constexpr (lanes >= 4) {
            integer_prefixes_avx2(q, left, right, halves, sums);
        } else {
            integer_prefixes_sse2(q, left, right, halves, sums);
        }
#else
        for (std::size_t h = 0; h < halves; ++h) sums[h] = integer_prefix_one(q, h);
#endif
        const double unit = 1.0 / (f.half_int_scale * scale);
        for (std::size_t h = 0; h < halves; ++h) half[h] = static_cast<double>(sums[h]) * unit;
    } else {
        for (std::size_t c = 0; c <= chunks; ++c) {
            sum_chunk(c);
            finished[c] = true;
        }
    }
    // doubled[2 i] = frame first - HALF_MARGIN + i, doubled[2 i + 1] = the half-way value after
    // it; bound[m] bounds |doubled[m]|: the frame's own magnitude, and for a half-way value not
    // yet finished its prefix's magnitude plus the prefix's own rounding and the rest's largest
    // possible sum (the taps' magnitudes past the prefix times the largest frame they can
    // reach), with the rounding margin of the additions in full (peak_floor.h).
    const double rest = f.half_rest * largest_input + f.half_prefix_error * largest_input;
    if (finished[0]) {
        for (std::size_t i = 0; i < halves; ++i) {
            doubled[2 * i] = input[i + HALF_REACH - 1];
            doubled[2 * i + 1] = half[i];
            bound[2 * i] = std::abs(input[i + HALF_REACH - 1]);
            bound[2 * i + 1] = std::abs(half[i]);
        }
    } else {
        // An unfinished half-way value stands in the doubled signal as its prefix.
        for (std::size_t i = 0; i < halves; ++i) {
            doubled[2 * i] = input[i + HALF_REACH - 1];
            doubled[2 * i + 1] = half[i];
            bound[2 * i] = std::abs(input[i + HALF_REACH - 1]);
            bound[2 * i + 1] = (std::abs(half[i]) + rest) * (1.0 + PEAK_BOUND_MARGIN) + 2.0 * PEAK_BOUND_SLACK;
        }
    }
    // Finishes every half-way value that doubled[from .. to) holds.
    const auto finish = [&](std::size_t from, std::size_t to) __attribute__((always_inline)) {
        const std::size_t first_half = from / 2, last_half = std::min(halves, (to + 1) / 2);
        if (first_half >= last_half) return;
        for (std::size_t c = first_half / tile; c <= std::min(chunks, (last_half - 1) / tile); ++c) {
            if (finished[c]) continue;
            finished[c] = true;
            sum_chunk(c);
            const std::size_t end_half = c < chunks ? (c + 1) * tile : halves;
            for (std::size_t i = c * tile; i < end_half; ++i) {
                doubled[2 * i + 1] = half[i];
                bound[2 * i + 1] = std::abs(half[i]);
            }
        }
    };
    // The block's own doubled frames start at 2 HALF_MARGIN; the 4x stage reads QUARTER_REACH
    // on either side of them. Its three phases of each tile are summed in registers, tap by
    // tap from zero, and their magnitudes (and those of the doubled frames) kept as a maximum
    // that, like std::max(peak, v), passes over a NaN. A tile whose doubled frames bound all
    // its values (`quarter_gain` times the largest bound of its doubled frames, peak_floor.h)
    // at or below the running value cannot raise it and is left out; the tile with the highest
    // bound goes first.
    const std::size_t own = 2 * count;
    const std::size_t at = 2 * HALF_MARGIN - QUARTER_REACH;  // doubled index of base[0]
    const double* base = doubled + at;
    const std::size_t tiles = own / tile;
    const auto tile_bound = [&](std::size_t i) __attribute__((always_inline)) {
        return run_largest_magnitude<double, V>(bound + at + i * tile, tile + 2 * QUARTER_REACH) * quarter_gain +
               PEAK_BOUND_SLACK;
    };
    std::size_t loudest = 0;
    double loudest_bound = -1.0;
    // Each tile's bound, taken once: the order and the screening both read it.
    std::array<double, 2 * RECONSTRUCTION_BLOCK / tile> tile_bounds;
    for (std::size_t i = 0; i < tiles; ++i) {
        const double b = tile_bound(i);
        tile_bounds[i] = b;
        if (b > loudest_bound) loudest = i, loudest_bound = b;
    }
    // The tile's bound from its doubled values as far as they are summed: the larger of the
    // bounds of its own doubled values and the coarse reading of its 4x values. A half-way
    // value not yet finished reads as its prefix, and the rest it may still add (its bound less
    // the prefix's magnitude, `rest` in all but the margin) is added times the 4x stage's gain;
    // a finished one reads as it is. `summed` tells whether every value it read was finished.
    // This and tile_peak are inlined, so that they are compiled for the lanes of the body they
    // stand in (a lambda of its own is compiled for the plain processor).
    const auto coarse_bound = [&](std::size_t m, bool& summed) __attribute__((always_inline)) {
        using VF = typename ReconSingleOf<V>::type;
        constexpr std::size_t single_lanes = sizeof(VF) / sizeof(float);
        constexpr std::size_t vectors = tile / single_lanes;
        constexpr std::size_t reads = tile + 2 * QUARTER_REACH;
        // Too large to read in single precision: no bound, and the tile is finished and read in
        // full.
        summed = false;
        const double first = run_largest_magnitude<double, V>(bound + at + m, reads) * quarter_gain + PEAK_BOUND_SLACK;
        if (!(first <= RECON_COARSE_LIMIT)) return std::numeric_limits<double>::infinity();
        // base[m + t] is a frame for even t (`at` and m are even), a half-way value for odd t,
        // its prefix while unfinished. A frame's bound and a finished value's are their own
        // magnitudes, so the rest still to add is the largest bound over its value.
        float d[reads];
        for (std::size_t t = 0; t < reads; ++t) d[t] = static_cast<float>(base[m + t]);
        // The largest of bound - |value| in lanes, then over the lanes (every difference is
        // finite here, so the order a maximum is taken in does not matter).
        constexpr std::size_t whole_reads = reads / lanes * lanes;
        V rest_left = V{};
        for (std::size_t t = 0; t < whole_reads; t += lanes) {
            V b, v;
            load_lanes(b, bound + at + m + t);
            load_lanes(v, base + m + t);
            const V diff = b - (v < V{} ? -v : v);
            rest_left = rest_left < diff ? diff : rest_left;
        }
        double unsummed = 0.0;
        for (std::size_t l = 0; l < lanes; ++l) unsummed = std::max(unsummed, static_cast<double>(rest_left[l]));
        if constexpr (whole_reads < reads) {
            for (std::size_t t = whole_reads; t < reads; ++t) {
                unsummed = std::max(unsummed, bound[at + m + t] - std::abs(base[m + t]));
            }
        }
        summed = unsummed == 0.0;
        VF peak = VF{};
        for (std::size_t p = 0; p < 3; ++p) {
            VF acc[vectors];
            for (std::size_t v = 0; v < vectors; ++v) acc[v] = VF{};
            for (std::size_t t = 0; t < QUARTER_TAPS; ++t) {
                const float c = f.quarter_single[p][t];
                for (std::size_t v = 0; v < vectors; ++v) {
                    VF x;
                    std::memcpy(&x, d + t + v * single_lanes, sizeof x);
                    acc[v] += c * x;
                }
            }
            for (std::size_t v = 0; v < vectors; ++v) {
                const VF a = acc[v];
                const VF magnitude = a < VF{} ? -a : a;
                peak = peak > magnitude ? peak : magnitude;
            }
        }
        float largest = 0.0f;
        for (std::size_t l = 0; l < single_lanes; ++l) largest = std::max(largest, static_cast<float>(peak[l]));
        const double own = run_largest_magnitude<double, V>(bound + at + m + QUARTER_REACH, tile);
        return std::max(own, static_cast<double>(largest) + quarter_gain * unsummed + RECON_COARSE_ERROR * first +
                                 PEAK_BOUND_SLACK);
    };
    double running = floor;
    const auto tile_peak = [&](std::size_t i) __attribute__((always_inline)) {
        if (tile_bounds[i] <= running) return;
        const std::size_t m = i * tile;
        // First from the prefixes, then, where that cannot leave the tile out, finished.
        bool summed = false;
        if (coarse_bound(m, summed) <= running) return;
        if (!summed) {
            finish(at + m, at + m + tile + 2 * QUARTER_REACH);
            if (coarse_bound(m, summed) <= running) return;
        }
        V largest = V{};
        for (std::size_t v = 0; v < RECON_VECTORS_PER_TILE; ++v) {
            V frame;
            load_lanes(frame, base + m + QUARTER_REACH + v * lanes);
            keep_largest(largest, frame);
        }
        for (std::size_t p = 0; p < 3; ++p) {
            V acc[RECON_VECTORS_PER_TILE];
            for (std::size_t v = 0; v < RECON_VECTORS_PER_TILE; ++v) acc[v] = V{};
            for (std::size_t t = 0; t < QUARTER_TAPS; ++t) {
                const double c = f.quarter[p][t];
                for (std::size_t v = 0; v < RECON_VECTORS_PER_TILE; ++v) {
                    V x;
                    load_lanes(x, base + m + t + v * lanes);
                    acc[v] += c * x;
                }
            }
            for (std::size_t v = 0; v < RECON_VECTORS_PER_TILE; ++v) keep_largest(largest, acc[v]);
        }
        for (std::size_t l = 0; l < lanes; ++l) running = std::max(running, static_cast<double>(largest[l]));
    };
    if (tiles > 0) tile_peak(loudest);
    for (std::size_t i = 0; i < tiles; ++i) {
        if (i != loudest) tile_peak(i);
    }
    if (tiles * tile < own) finish(at + tiles * tile, at + own + 2 * QUARTER_REACH);
    for (std::size_t m = tiles * tile; m < own; ++m) {
        running = std::max(running, std::abs(base[m + QUARTER_REACH]));
        for (std::size_t p = 0; p < 3; ++p) {
            double acc = 0.0;
            for (std::size_t t = 0; t < QUARTER_TAPS; ++t) acc += f.quarter[p][t] * base[m + t];
            running = std::max(running, std::abs(acc));
        }
    }
    return running;
}

double block_peak_portable(std::span<const double> channel, std::size_t first, std::size_t count, double* padded,
                           double* half, double* doubled, double* bound, double quarter_gain, double floor) {
    return block_peak_body<ReconVecD2>(channel, first, count, padded, half, doubled, bound, quarter_gain, floor);
}

#if defined(__x86_64__)
// The same operations in wider lanes: every value is summed in the same order either way.
__attribute__((target("avx2"))) double block_peak_avx2(std::span<const double> channel, std::size_t first,
                                                       std::size_t count, double* padded, double* half,
                                                       double* doubled, double* bound, double quarter_gain,
                                                       double floor) {
    return block_peak_body<ReconVecD4>(channel, first, count, padded, half, doubled, bound, quarter_gain, floor);
}
__attribute__((target("avx512f"))) double block_peak_avx512(std::span<const double> channel, std::size_t first,
                                                           std::size_t count, double* padded, double* half,
                                                           double* doubled, double* bound, double quarter_gain,
                                                       double floor) {
    return block_peak_body<ReconVecD8>(channel, first, count, padded, half, doubled, bound, quarter_gain, floor);
}

bool reconstruction_has_avx512() {
    static const bool supported = __builtin_cpu_supports("avx512f");
    return supported;
}
#endif

double block_peak(std::span<const double> channel, std::size_t first, std::size_t count, double* padded,
                  double* half, double* doubled, double* bound, double quarter_gain, double floor) {
#if defined(__x86_64__)
    if (reconstruction_has_avx512())
        return block_peak_avx512(channel, first, count, padded, half, doubled, bound, quarter_gain, floor);
    if (lanes_have_avx2()) return block_peak_avx2(channel, first, count, padded, half, doubled, bound, quarter_gain, floor);
#endif
    return block_peak_portable(channel, first, count, padded, half, doubled, bound, quarter_gain, floor);
}

}  // namespace

bool raise_to_reconstruction_peak(std::span<const double> channel, std::size_t begin, std::size_t end,
                                  PeakFloor& floor) {
    if (begin > end || end > channel.size()) throw value_error("Invalid peak measurement range.");
    if (begin == end) return true;
    constexpr std::size_t padded_size = RECONSTRUCTION_BLOCK + 2 * (HALF_REACH + HALF_MARGIN) + 2;
    constexpr std::size_t halves = RECONSTRUCTION_BLOCK + 2 * HALF_MARGIN;
    // Kept by each thread from call to call: the measurement runs in pieces by the hundred.
    thread_local std::vector<double> work;
    work.resize(padded_size + halves + 4 * halves);
    double* padded = work.data();
    double* half = padded + padded_size;
    double* doubled = half + halves;
    double* bound = doubled + 2 * halves;
    const Filters& f = filters();
    std::vector<double> quarter;
    for (const auto& phase : f.quarter) quarter.insert(quarter.end(), phase.begin(), phase.end());
    const double quarter_gain = peak_gain_bound(std::span<const double>(quarter), QUARTER_TAPS);
    double running = floor.value();
    for (std::size_t first = begin; first < end; first += RECONSTRUCTION_BLOCK) {
        const std::size_t count = std::min(RECONSTRUCTION_BLOCK, end - first);
        running = block_peak(channel, first, count, padded, half, doubled, bound, quarter_gain,
                             std::max(running, floor.value()));
        if (std::isnan(running)) return false;
        floor.raise(running);
    }
    return true;
}

double reconstruction_peak(std::span<const double> channel, std::size_t begin, std::size_t end) {
    PeakFloor floor;
    if (!raise_to_reconstruction_peak(channel, begin, end, floor)) return std::numeric_limits<double>::quiet_NaN();
    return floor.value();
}

std::vector<double> reconstruction_half_band() {
    const Filters& f = filters();
    return {f.half.begin(), f.half.end()};
}

std::vector<std::vector<double>> reconstruction_quarter_phases() {
    const Filters& f = filters();
    std::vector<std::vector<double>> phases;
    for (const auto& phase : f.quarter) phases.emplace_back(phase.begin(), phase.end());
    return phases;
}

}  // namespace velmar::dsp
