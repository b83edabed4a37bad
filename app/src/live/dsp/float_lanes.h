#pragma once
// Four float lanes and their comparison masks (GCC vector extensions): the live stages run bands
// side by side in them, each lane doing one band's plain operations in its order, so each gives
// the bits of its band alone. Any x86-64 (SSE2) and AArch64 target has registers for them.
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velmar::live {

typedef float FloatLanes __attribute__((vector_size(16)));
typedef int32_t FloatLaneMask __attribute__((vector_size(16)));

// Whether the target has registers for the lanes (else each lane is emulated and a stage's plain
// kernel is the faster one).
inline constexpr bool FLOAT_LANES_IN_REGISTERS =
#if defined(__x86_64__) || defined(__aarch64__)
    true;
#else
    false;
#endif

#if defined(__x86_64__)
// Whether this processor runs AVX: the live kernels built for it (four double lanes, eight float
// lanes, each lane with the plain kernel's operations in its order) are chosen only where it does.
inline bool processorHasAvx() noexcept {
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return available;
}
#endif

// The same lanes at a float's alignment: a plain unaligned vector load (a vector type may read
// the floats it is made of), one 16-byte read rather than a copied range.
typedef float UnalignedFloatLanes __attribute__((vector_size(16), aligned(alignof(float))));

// Four floats from memory at any alignment.
inline FloatLanes loadLanes(const float* p) noexcept { return *reinterpret_cast<const UnalignedFloatLanes*>(p); }

// The lanes' sum as (0 + 1) + (2 + 3): one fixed order, so the bits never depend on the target.
inline float laneSum(FloatLanes v) noexcept { return (v[0] + v[1]) + (v[2] + v[3]); }

// Bit i set where lane i of a comparison mask holds (each lane all ones or all zeros): one
// instruction on x86-64, where a lane-by-lane test is a handful for every lane.
inline uint32_t laneSigns(FloatLaneMask mask) noexcept {
#if defined(__x86_64__)
    return static_cast<uint32_t>(_mm_movemask_ps(reinterpret_cast<__m128>(mask)));
#else
    uint32_t bits = 0;
    for (int lane = 0; lane < 4; ++lane) bits |= static_cast<uint32_t>(mask[lane] != 0) << lane;
    return bits;
#endif
}

// std::fabs of each lane: the sign bit cleared, NaNs and infinities included.
inline FloatLanes magnitudes(FloatLanes x) noexcept {
    FloatLaneMask bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits &= 0x7fffffff;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// Lane by lane: where `mask` is set `a`, where clear `b` (by the bits: NaNs and signed zeros kept).
// Each lane of `mask` is all ones or all zeros, as a comparison (or bit operations on comparisons)
// makes it: then a choice by lane is the choice by bit, and an AVX build takes one blend for it
// where the bit operations were three instructions.
inline FloatLanes chooseLanes(FloatLaneMask mask, FloatLanes a, FloatLanes b) noexcept { return mask ? a : b; }

}  // namespace velmar::live
