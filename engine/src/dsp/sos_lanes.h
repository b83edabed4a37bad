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

}  // namespace velmar::dsp
