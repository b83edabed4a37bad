#include "live/stages/input_stages.h"

#include <cmath>
#include <cstring>

namespace velmar::live {

namespace {

typedef float FloatLanes __attribute__((vector_size(16)));

FloatLanes load(const float* p) noexcept {
    FloatLanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

void LiveEQBank::process(float& l, float& r, const LiveEQBlock& block, int count, bool post, double kEQ) noexcept {
    double L = l, R = r;
    for (int i = 0; i < count; ++i) {
        const VelmarEQBand& band = block.bands[i];
        if ((band.postPlacement == 1) != post) continue;
        auto& c = coefficients[static_cast<size_t>(i)];
        c.b0 += (band.b0 - c.b0) * kEQ;
        c.b1 += (band.b1 - c.b1) * kEQ;
        c.b2 += (band.b2 - c.b2) * kEQ;
        c.a1 += (band.a1 - c.a1) * kEQ;
        c.a2 += (band.a2 - c.a2) * kEQ;
        const size_t k = static_cast<size_t>(i);
        if (band.routing == 1 || band.routing == 2) {
            double m = (L + R) / 2.0;
            double s = (L - R) / 2.0;
            if (band.routing == 1) m = runPreciseBiquad(c, mid[k], m);
            else s = runPreciseBiquad(c, side[k], s);
            L = m + s;
            R = m - s;
        } else {
            L = runPreciseBiquad(c, left[k], L);
            R = runPreciseBiquad(c, right[k], R);
        }
    }
    l = static_cast<float>(L);
    r = static_cast<float>(R);
}

void LiveEQBank::clearStates() noexcept {
    left = {};
    right = {};
    mid = {};
    side = {};
}

float dotProduct(const float* a, const float* b, int n) noexcept {
    // Four accumulators of four lanes: sixteen products per step, summed in a fixed tree.
    FloatLanes s0 = {0, 0, 0, 0}, s1 = s0, s2 = s0, s3 = s0;
    int k = 0;
    for (; k + 16 <= n; k += 16) {
        s0 += load(a + k) * load(b + k);
        s1 += load(a + k + 4) * load(b + k + 4);
        s2 += load(a + k + 8) * load(b + k + 8);
        s3 += load(a + k + 12) * load(b + k + 12);
    }
    for (; k + 4 <= n; k += 4) s0 += load(a + k) * load(b + k);
    const FloatLanes s = (s0 + s1) + (s2 + s3);
    float sum = (s[0] + s[1]) + (s[2] + s[3]);
    for (; k < n; ++k) sum += a[k] * b[k];
    return sum;
}

}  // namespace velmar::live
