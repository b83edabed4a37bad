#include "live/stages/input_stages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "live/dsp/live_kernel.h"

namespace velmar::live {

namespace {

typedef float FloatLanes __attribute__((vector_size(16)));
// The same four lanes at a float's alignment: a plain unaligned vector load (a vector type may
// read the floats it is made of), which the race checker sees as one 16-byte read rather than
// as a copied range, the most of that checker's time in the linear-phase EQ's products.
typedef float UnalignedFloatLanes __attribute__((vector_size(16), aligned(alignof(float))));
static_assert(sizeof(MasteringDSPMath::PreciseBiquadCoefficients) == 5 * sizeof(double), "five values, no padding");

FloatLanes load(const float* p) noexcept { return *reinterpret_cast<const UnalignedFloatLanes*>(p); }

// One band on one frame: on the mid or side signal alone (routes 1 and 2, `one` its state), else on
// both channels as a pair.
inline PreciseEQPair eq_bank_run_band(int32_t route, const MasteringDSPMath::PreciseBiquadCoefficients& c,
                                      const PreciseBiquadPairCoefficients& pair, PreciseStereoEQState& both,
                                      PreciseEQState& one, PreciseEQPair x) noexcept {
    if (route != 1 && route != 2) return runPreciseBiquadPair(pair, both, x);
    double m = (x[0] + x[1]) / 2.0;
    double s = (x[0] - x[1]) / 2.0;
    if (route == 1) m = runPreciseBiquad(c, one, m);
    else s = runPreciseBiquad(c, one, s);
    return PreciseEQPair{m + s, m - s};
}

}  // namespace

void LiveEQBank::prepare(const LiveEQBlock& block, int count, bool post, double kEQ) noexcept {
    bandCount = 0;
    for (int i = 0; i < std::min(count, 8); ++i) {
        const VelmarEQBand& band = block.bands[i];
        if ((band.postPlacement == 1) != post) continue;
        const size_t k = static_cast<size_t>(i);
        const MasteringDSPMath::PreciseBiquadCoefficients published{band.b0, band.b1, band.b2, band.a1, band.a2};
        if (std::memcmp(&published, &target[k], sizeof published) != 0 || std::memcmp(&kEQ, &step[k], sizeof kEQ) != 0) {
            target[k] = published;
            step[k] = kEQ;
            settled[k] = false;
        }
        order[static_cast<size_t>(bandCount)] = i;
        routing[static_cast<size_t>(bandCount)] = band.routing;
        ++bandCount;
    }
}

void LiveEQBank::process(float& l, float& r) noexcept {
    PreciseEQPair x = {static_cast<double>(l), static_cast<double>(r)};
    for (int j = 0; j < bandCount; ++j) {
        const size_t k = static_cast<size_t>(order[static_cast<size_t>(j)]);
        auto& c = coefficients[k];
        if (!settled[k]) {
            settled[k] = MasteringDSPMath::glideTowards(c, target[k], step[k]);
            pairCoefficients[k] = PreciseBiquadPairCoefficients(c);
        }
        const int32_t route = routing[static_cast<size_t>(j)];
        x = eq_bank_run_band(route, c, pairCoefficients[k], stereo[k], route == 1 ? mid[k] : side[k], x);
    }
    l = static_cast<float>(x[0]);
    r = static_cast<float>(x[1]);
}

VELMAR_LIVE_KERNEL
void LiveEQBank::processBlock(float* l, float* r, size_t n, double* work) noexcept {
    for (size_t i = 0; i < n; ++i) {
        work[2 * i] = static_cast<double>(l[i]);
        work[2 * i + 1] = static_cast<double>(r[i]);
    }
    for (int j = 0; j < bandCount; ++j) {
        const size_t k = static_cast<size_t>(order[static_cast<size_t>(j)]);
        const int32_t route = routing[static_cast<size_t>(j)];
        if (j + 1 < bandCount && n > 0 && pairedBandsRunTogether(j)) {
            runTwoSettledBands(k, static_cast<size_t>(order[static_cast<size_t>(j + 1)]), work, n);
            ++j;
            continue;
        }
        // Local copies, which the stores into `work` cannot alias, so they live in registers.
        MasteringDSPMath::PreciseBiquadCoefficients c = coefficients[k];
        PreciseBiquadPairCoefficients pair = pairCoefficients[k];
        PreciseStereoEQState both = stereo[k];
        PreciseEQState one = route == 1 ? mid[k] : side[k];
        bool still = settled[k];
        const MasteringDSPMath::PreciseBiquadCoefficients t = target[k];
        const double kEQ = step[k];
        for (size_t i = 0; i < n; ++i) {
            if (!still) {
                still = MasteringDSPMath::glideTowards(c, t, kEQ);
                pair = PreciseBiquadPairCoefficients(c);
            }
            PreciseEQPair x;
            std::memcpy(&x, work + 2 * i, sizeof x);
            x = eq_bank_run_band(route, c, pair, both, one, x);
            std::memcpy(work + 2 * i, &x, sizeof x);
        }
        coefficients[k] = c;
        pairCoefficients[k] = pair;
        settled[k] = still;
        stereo[k] = both;
        if (route == 1) mid[k] = one;
        else if (route == 2) side[k] = one;
    }
    for (size_t i = 0; i < n; ++i) {
        l[i] = static_cast<float>(work[2 * i]);
        r[i] = static_cast<float>(work[2 * i + 1]);
    }
}

bool LiveEQBank::pairedBandsRunTogether(int j) const noexcept {
    const auto u = static_cast<size_t>(j);
    const int32_t first = routing[u], second = routing[u + 1];
    return first != 1 && first != 2 && second != 1 && second != 2 && settled[static_cast<size_t>(order[u])] &&
           settled[static_cast<size_t>(order[u + 1])];
}

VELMAR_LIVE_KERNEL
void LiveEQBank::runTwoSettledBands(size_t a, size_t b, double* work, size_t n) noexcept {
    // Each band's filter is one chain of dependent steps, so band after band the processor mostly
    // waits on it. The second band takes frame i - 1, which the first finished a step earlier,
    // while the first takes frame i: two chains side by side, each band still doing its own
    // operations on every frame in order, so every value keeps its bits. The two frames lie next
    // to each other in `work`, so both bands step in four double lanes (frame i - 1 through the
    // second band, frame i through the first): one read, one step and one write a frame, which
    // the AVX build takes in single registers.
    typedef double Quad __attribute__((vector_size(32)));
    typedef double UnalignedQuad __attribute__((vector_size(32), aligned(alignof(double))));
    const PreciseBiquadPairCoefficients pa = pairCoefficients[a], pb = pairCoefficients[b];
    PreciseStereoEQState sa = stereo[a], sb = stereo[b];
    PreciseEQPair x;
    std::memcpy(&x, work, sizeof x);
    x = runPreciseBiquadPair(pa, sa, x);
    std::memcpy(work, &x, sizeof x);
    if (n > 1) {
        // Written out, not through a helper: no 32-byte vector crosses a call in the plain build.
        const Quad b0 = {pb.b0[0], pb.b0[1], pa.b0[0], pa.b0[1]}, b1 = {pb.b1[0], pb.b1[1], pa.b1[0], pa.b1[1]},
                   b2 = {pb.b2[0], pb.b2[1], pa.b2[0], pa.b2[1]}, a1 = {pb.a1[0], pb.a1[1], pa.a1[0], pa.a1[1]},
                   a2 = {pb.a2[0], pb.a2[1], pa.a2[0], pa.a2[1]};
        Quad s1 = {sb.s1[0], sb.s1[1], sa.s1[0], sa.s1[1]}, s2 = {sb.s2[0], sb.s2[1], sa.s2[0], sa.s2[1]};
        for (size_t i = 1; i < n; ++i) {
            UnalignedQuad* frames = reinterpret_cast<UnalignedQuad*>(work + 2 * (i - 1));
            const Quad in = *frames;
            const Quad y = b0 * in + s1;
            s1 = s2 + b1 * in - a1 * y;
            s2 = b2 * in - a2 * y;
            *frames = y;
        }
        sb = {{s1[0], s1[1]}, {s2[0], s2[1]}};
        sa = {{s1[2], s1[3]}, {s2[2], s2[3]}};
    }
    std::memcpy(&x, work + 2 * (n - 1), sizeof x);
    x = runPreciseBiquadPair(pb, sb, x);
    std::memcpy(work + 2 * (n - 1), &x, sizeof x);
    stereo[a] = sa;
    stereo[b] = sb;
}

void LiveEQBank::clearStates() noexcept {
    stereo = {};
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
