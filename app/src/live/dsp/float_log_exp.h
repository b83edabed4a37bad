#pragma once
// Base-2 logarithm and power of floats without libm: plain IEEE additions, multiplications and
// one division in a fixed order (the build contracts nothing into FMAs), so every x86-64 and
// AArch64 machine gives the same bits, and the lane forms give each lane the scalar form's bits.
// The detectors and gain computers of the live dynamics take them once per band per sample, where
// a libm call per band cost more than the rest of the band's work.
//
// log2Float(x), x a positive normal or subnormal float: x = m 2^e with m in [sqrt(1/2), sqrt(2)),
// log2 m = 2/ln 2 (t + t^3/3 + ... + t^9/9) with t = (m - 1)/(m + 1), |t| <= 0.1716; the series'
// remainder is below 3e-10 of t. The result is within 2.5e-7 of the exact logarithm, or within
// 2^-22 of it relative where that is larger. log2Float(+-0) is -inf, a negative argument gives
// NaN, +inf gives +inf and NaN stays NaN, as std::log2 does.
//
// exp2Float(y): y = n + f with n the nearest integer and |f| <= 1/2, 2^f from its degree-7 Taylor
// polynomial (remainder below 6e-9 relative), scaled by 2^n through the exponent bits. The result
// is within 4e-7 of 2^y relative for y in [-126, 127.5). Below -126 it is 0 (the audio thread
// flushes such results to zero anyway), from 127.5 on +inf (it rounds to 2^128), NaN stays NaN.
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "live/dsp/float_lanes.h"

namespace velmar::live {
namespace float_log_exp_detail {

// 2 / (k ln 2) for the odd powers of the logarithm's series.
inline constexpr float kLog2C1 = 2.8853900817779268f;
inline constexpr float kLog2C3 = 0.96179669392597560f;
inline constexpr float kLog2C5 = 0.57707801635558536f;
inline constexpr float kLog2C7 = 0.41219858311113240f;
inline constexpr float kLog2C9 = 0.32059889797532520f;
// (ln 2)^k / k! for the power's Taylor polynomial.
inline constexpr float kExp2C1 = 0.69314718055994531f;
inline constexpr float kExp2C2 = 0.24022650695910071f;
inline constexpr float kExp2C3 = 0.055504108664821580f;
inline constexpr float kExp2C4 = 0.0096181291076284772f;
inline constexpr float kExp2C5 = 0.0013333558146428443f;
inline constexpr float kExp2C6 = 0.00015403530393381609f;
inline constexpr float kExp2C7 = 0.000015252733804059841f;
// The bits of sqrt(1/2) rounded down to a float: mantissas are folded into [sqrt(1/2), sqrt(2)).
inline constexpr uint32_t kSqrtHalfBits = 0x3f3504f3u;
// 1.5 x 2^23: adding and subtracting it rounds a float below 2^22 to the nearest integer.
inline constexpr float kRoundingShift = 12582912.0f;
inline constexpr float kSmallestNormal = 1.17549435e-38f;  // 2^-126
inline constexpr float kSubnormalScale = 8388608.0f;       // 2^23

typedef uint32_t UintLanes __attribute__((vector_size(16)));

inline FloatLanes lanesOfBits(FloatLaneMask bits) noexcept {
    FloatLanes v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
inline FloatLaneMask bitsOfLanes(FloatLanes v) noexcept {
    FloatLaneMask bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}
// Lane by lane: `mask` set takes `a`, clear takes `b`. Every mask here is a comparison's (or
// made of them), each lane all ones or all zeros, so picking by lane is picking by bit; written
// as a choice, an AVX build takes one blend where the bit operations were three instructions.
inline FloatLanes select(FloatLaneMask mask, FloatLanes a, FloatLanes b) noexcept { return mask ? a : b; }
inline FloatLanes splat(float v) noexcept { return FloatLanes{v, v, v, v}; }

}  // namespace float_log_exp_detail

inline float log2Float(float x) noexcept {
    using namespace float_log_exp_detail;
    if (!(x < std::numeric_limits<float>::infinity())) return x;  // +inf and NaN
    if (x == 0.0f) return -std::numeric_limits<float>::infinity();
    if (x < 0.0f) return std::numeric_limits<float>::quiet_NaN();
    const bool subnormal = x < kSmallestNormal;
    const float scaled = subnormal ? x * kSubnormalScale : x;
    const uint32_t folded = std::bit_cast<uint32_t>(scaled) - kSqrtHalfBits;
    const auto e = static_cast<int32_t>(folded) >> 23;
    const float m = std::bit_cast<float>((folded & 0x7fffffu) + kSqrtHalfBits);
    const float exponent = static_cast<float>(e) - (subnormal ? 23.0f : 0.0f);
    const float t = (m - 1.0f) / (m + 1.0f);
    const float t2 = t * t;
    const float p = t * (kLog2C1 + t2 * (kLog2C3 + t2 * (kLog2C5 + t2 * (kLog2C7 + t2 * kLog2C9))));
    return exponent + p;
}

inline float exp2Float(float y) noexcept {
    using namespace float_log_exp_detail;
    if (y != y) return y;
    if (y < -126.0f) return 0.0f;
    const float yc = y > 128.0f ? 128.0f : y;
    const float r = (yc + kRoundingShift) - kRoundingShift;
    const float f = yc - r;
    const float p =
        1.0f + f * (kExp2C1 + f * (kExp2C2 + f * (kExp2C3 + f * (kExp2C4 + f * (kExp2C5 + f * (kExp2C6 + f * kExp2C7))))));
    const auto n = static_cast<int32_t>(r);
    return p * std::bit_cast<float>(static_cast<uint32_t>(n + 127) << 23);
}

// log2Float of each lane.
inline FloatLanes log2Lanes(FloatLanes x) noexcept {
    using namespace float_log_exp_detail;
    using Mask = FloatLaneMask;
    const FloatLanes one = splat(1.0f);
    const Mask subnormal = x < splat(kSmallestNormal);
    const FloatLanes scaled = select(subnormal, x * splat(kSubnormalScale), x);
    const UintLanes folded = std::bit_cast<UintLanes>(scaled) - kSqrtHalfBits;
    const Mask e = std::bit_cast<Mask>(folded) >> 23;
    const UintLanes mBits = (folded & 0x7fffffu) + kSqrtHalfBits;
    const FloatLanes m = std::bit_cast<FloatLanes>(mBits);
    const FloatLanes exponent = __builtin_convertvector(e, FloatLanes) - select(subnormal, splat(23.0f), splat(0.0f));
    const FloatLanes t = (m - one) / (m + one);
    const FloatLanes t2 = t * t;
    const FloatLanes p =
        t * (kLog2C1 + t2 * (kLog2C3 + t2 * (kLog2C5 + t2 * (kLog2C7 + t2 * kLog2C9))));
    FloatLanes result = exponent + p;
    const FloatLanes zero = splat(0.0f);
    result = select(x < zero, splat(std::numeric_limits<float>::quiet_NaN()), result);
    result = select(x == zero, splat(-std::numeric_limits<float>::infinity()), result);
    return select(x < splat(std::numeric_limits<float>::infinity()), result, x);
}

// exp2Float of each lane.
inline FloatLanes exp2Lanes(FloatLanes y) noexcept {
    using namespace float_log_exp_detail;
    using Mask = FloatLaneMask;
    const Mask number = y == y;
    const Mask underflow = y < splat(-126.0f);
    // NaN and underflowing lanes compute 2^0 and are replaced at the end.
    FloatLanes yc = select(number & ~underflow, y, splat(0.0f));
    yc = select(yc > splat(128.0f), splat(128.0f), yc);
    const FloatLanes r = (yc + kRoundingShift) - kRoundingShift;
    const FloatLanes f = yc - r;
    const FloatLanes p =
        1.0f + f * (kExp2C1 + f * (kExp2C2 + f * (kExp2C3 + f * (kExp2C4 + f * (kExp2C5 + f * (kExp2C6 + f * kExp2C7))))));
    const Mask n = __builtin_convertvector(r, Mask);
    const FloatLanes result = p * lanesOfBits((n + 127) << 23);
    return select(number, select(underflow, splat(0.0f), result), y);
}

}  // namespace velmar::live
