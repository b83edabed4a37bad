#pragma once
// Two independent second-order-section filters run side by side in the two lanes of one
// vector: left and right channel through the same filter, or a low-pass and a high-pass of
// the same signal. Each lane performs exactly SosFilter's operations in SosFilter's order
// (transposed direct form II, no fused multiply-add), so each lane's samples equal what a
// SosFilter gives bit for bit; the two lanes just share instructions. Header-only so the
// per-sample step inlines into the caller's loop.
#include <cstddef>
#include <span>

#include "dsp/iir_filter.h"

namespace velmar::dsp {

typedef double DoublePair __attribute__((vector_size(16)));

// One second-order section per lane, with its state.
struct SectionPair {
    DoublePair b0, b1, b2, a1, a2;
    DoublePair z0{0.0, 0.0}, z1{0.0, 0.0};

    SectionPair() = default;
    // Lane 0 runs `first`, lane 1 runs `second` (both as SosFilter would normalise them).
    SectionPair(const SosSection& first, const SosSection& second) {
        const SosSection f = normalised_section(first), s = normalised_section(second);
        b0 = DoublePair{f[0], s[0]};
        b1 = DoublePair{f[1], s[1]};
        b2 = DoublePair{f[2], s[2]};
        a1 = DoublePair{f[4], s[4]};
        a2 = DoublePair{f[5], s[5]};
    }

    DoublePair step(DoublePair x) {
        const DoublePair y = b0 * x + z0;
        z0 = b1 * x - a1 * y + z1;
        z1 = b2 * x - a2 * y;
        return y;
    }
};

// A cascade of N sections per lane (both lanes the same length), state carried between calls.
template <std::size_t N>
struct CascadePair {
    SectionPair sections[N];

    CascadePair() = default;
    // Lane 0 runs the cascade `first`, lane 1 the cascade `second`; each must hold N sections.
    CascadePair(std::span<const SosSection> first, std::span<const SosSection> second) {
        for (std::size_t s = 0; s < N; ++s) sections[s] = SectionPair(first[s], second[s]);
    }

    DoublePair step(DoublePair x) {
        for (std::size_t s = 0; s < N; ++s) x = sections[s].step(x);
        return x;
    }
};

// Four lanes of one wider vector, for four filters that run side by side (a crossover's
// low-pass and high-pass on both lanes of a pair). The same operations per lane as
// SectionPair; on a processor with AVX2 a quad step is one instruction where two pairs take two.
// Kept at 16-byte alignment, so filters holding it need no over-aligned allocation (loads and
// stores of its members are then unaligned ones, which cost nothing extra on AVX2 processors).
typedef double DoubleQuad __attribute__((vector_size(32), aligned(16)));

struct SectionQuad {
    DoubleQuad b0, b1, b2, a1, a2;
    DoubleQuad z0{0.0, 0.0, 0.0, 0.0}, z1{0.0, 0.0, 0.0, 0.0};

    SectionQuad() = default;
    // Lane k runs section[k] (as SosFilter would normalise it).
    explicit SectionQuad(const SosSection (&section)[4]) {
        for (int k = 0; k < 4; ++k) {
            const SosSection f = normalised_section(section[k]);
            b0[k] = f[0];
            b1[k] = f[1];
            b2[k] = f[2];
            a1[k] = f[4];
            a2[k] = f[5];
        }
    }

    // Replaces x by the section's output (by reference: a 32-byte vector is never passed by
    // value, whose calling convention differs with and without AVX).
    __attribute__((always_inline)) void step(DoubleQuad& x) {
        const DoubleQuad y = b0 * x + z0;
        z0 = b1 * x - a1 * y + z1;
        z1 = b2 * x - a2 * y;
        x = y;
    }
};

// A cascade of N sections per lane, state carried between calls.
template <std::size_t N>
struct CascadeQuad {
    SectionQuad sections[N];

    CascadeQuad() = default;
    // Lane k runs the cascade lane[k]; each must hold N sections.
    explicit CascadeQuad(const std::span<const SosSection> (&lane)[4]) {
        for (std::size_t s = 0; s < N; ++s) {
            const SosSection row[4] = {lane[0][s], lane[1][s], lane[2][s], lane[3][s]};
            sections[s] = SectionQuad(row);
        }
    }

    __attribute__((always_inline)) void step(DoubleQuad& x) {
        for (std::size_t s = 0; s < N; ++s) sections[s].step(x);
    }
};

// True when the processor runs AVX2 (the wide form of the lane loops is picked then).
inline bool lanes_have_avx2() {
#if defined(__x86_64__)
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
#else
    return false;
#endif
}

}  // namespace velmar::dsp
