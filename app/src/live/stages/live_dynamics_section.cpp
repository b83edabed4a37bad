#include "live/stages/live_dynamics_section.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "live/dsp/float_lanes.h"
#include "live/dsp/live_kernel.h"
#include "live/stages/bus_compressor_lanes.h"

namespace velmar::live {
namespace {

using Lanes = FloatLanes;

Lanes loadLanes(const std::array<float, 4>& values) noexcept {
    Lanes v;
    std::memcpy(&v, values.data(), sizeof v);
    return v;
}

void storeLanes(std::array<float, 4>& values, Lanes v) noexcept { std::memcpy(values.data(), &v, sizeof v); }

}  // namespace

void LiveDynamicsBandSplit::prepare(const RealtimeCrossovers& x) noexcept {
    const auto fill = [](auto& group, size_t at, const MasteringDSPMath::BiquadCoefficients& first,
                         const MasteringDSPMath::BiquadCoefficients& second) {
        const auto put = [at](auto& lanes, float a, float b) {
            lanes[at] = lanes[at + 1] = a;
            lanes[at + 2] = lanes[at + 3] = b;
        };
        put(group.b0, first.b0, second.b0);
        put(group.b1, first.b1, second.b1);
        put(group.b2, first.b2, second.b2);
        put(group.a1, first.a1, second.a1);
        put(group.a2, first.a2, second.a2);
    };
    fill(input_, 0, x.lp180, x.hp180);
    fill(alignRest_, 0, x.lp3500, x.hp3500);
    fill(alignRest_, 4, x.lp3500, x.hp3500);
}

// Inline into the section's sample step (each build its own): called, the split paid for a frame
// of its own and handed its bands back through memory.
[[gnu::always_inline]] inline BusCompressorStage::Bands LiveDynamicsBandSplit::splitLanes(Pair in) noexcept {
    // Two sections in series on each group's lanes: y = b0 x + z1; z1 <- z2 + b1 x - a1 y;
    // z2 <- b2 x - a2 y. The eight-lane group is written out here, not through a helper, so no
    // eight-lane vector crosses a call in a build without AVX.
    Lanes x = Lanes{in.first, in.second, in.first, in.second};
    {
        Group<4>& g = input_;
        const Lanes b0 = loadLanes(g.b0), b1 = loadLanes(g.b1), b2 = loadLanes(g.b2), a1 = loadLanes(g.a1),
                    a2 = loadLanes(g.a2);
        for (int section = 0; section < 2; ++section) {
            const Lanes z1 = loadLanes(g.z1[section]), z2 = loadLanes(g.z2[section]);
            const Lanes y = b0 * x + z1;
            storeLanes(g.z1[section], z2 + b1 * x - a1 * y);
            storeLanes(g.z2[section], b2 * x - a2 * y);
            x = y;
        }
    }
    const Lanes lowRest = x;
    typedef float Eight __attribute__((vector_size(32)));
    constexpr size_t E = sizeof(Eight);
    Group<8>& g = alignRest_;
    Eight b0, b1, b2, a1, a2;
    std::memcpy(&b0, g.b0.data(), E);
    std::memcpy(&b1, g.b1.data(), E);
    std::memcpy(&b2, g.b2.data(), E);
    std::memcpy(&a1, g.a1.data(), E);
    std::memcpy(&a2, g.a2.data(), E);
    Eight v = {lowRest[0], lowRest[1], lowRest[0], lowRest[1], lowRest[2], lowRest[3], lowRest[2], lowRest[3]};
    for (int section = 0; section < 2; ++section) {
        Eight z1, z2;
        std::memcpy(&z1, g.z1[section].data(), E);
        std::memcpy(&z2, g.z2[section].data(), E);
        const Eight y = b0 * v + z1;
        const Eight next1 = z2 + b1 * v - a1 * y, next2 = b2 * v - a2 * y;
        std::memcpy(g.z1[section].data(), &next1, E);
        std::memcpy(g.z2[section].data(), &next2, E);
        v = y;
    }
    return {Lanes{v[0] + v[2], v[4], v[6], 0.0f}, Lanes{v[1] + v[3], v[5], v[7], 0.0f}};
}

LiveDynamicsBandSplit::Bands LiveDynamicsBandSplit::split(Pair in) noexcept {
    const BusCompressorStage::Bands b = splitLanes(in);
    return {{b.left[0], b.right[0]}, {b.left[1], b.right[1]}, {b.left[2], b.right[2]}};
}

void LiveDynamicsBandSplit::reset() noexcept {
    for (int section = 0; section < 2; ++section) {
        input_.z1[section] = input_.z2[section] = {};
        alignRest_.z1[section] = alignRest_.z2[section] = {};
    }
}

int LiveDynamicsSection::lookaheadFrames(double sampleRate) noexcept {
    return static_cast<int>(std::clamp<long long>(std::llround(0.003 * sampleRate), 0, 1023));
}

void LiveDynamicsSection::beginBuffer(const Settings& s, double sampleRate, const RealtimeCrossovers& crossovers) noexcept {
    settings_ = s;
    split_.prepare(crossovers);
    wanted1_ = s.enabled && s.thresh > -59.0f;
    wanted2_ = s.enabled && s.comp2Thresh > -59.0f;
    const float amount1 = std::clamp((s.ratio - 1.0f) / (s.compRMS ? 0.75f : 1.05f), 0.0f, 1.0f);
    const float amount2 = std::clamp((s.comp2Ratio - 1.0f) / (s.comp2RMS ? 0.75f : 1.05f), 0.0f, 1.0f);
    float largestImpact = 0.0f;
    for (float a : s.impact) largestImpact = std::max(largestImpact, std::fabs(a));
    impactActive_ = s.enabled && largestImpact > 0.005f;
    sectionTarget_ = s.enabled && (wanted1_ || wanted2_ || impactActive_) ? 1.0f : 0.0f;
    runs_ = sectionTarget_ == 1.0f || (s.enabled && dynamicsWarm_);

    controlStep_ = static_cast<float>(1.0 - std::exp(-1.0 / (0.010 * sampleRate)));
    transitionStep_ = static_cast<float>(1.0 - std::exp(-1.0 / (0.025 * sampleRate)));
    timing_ = BusCompressorStage::Timing::live(sampleRate);
    sidechain_ = GlueSidechain::highpass80(sampleRate);
    referenceCoefficient_ = std::exp(-1.0 / (3.0 * sampleRate));
    if (impactActive_) {
        const float fastRise = static_cast<float>(std::exp(-1.0 / (0.0015 * sampleRate)));
        const float fastFall = static_cast<float>(std::exp(-1.0 / (0.025 * sampleRate)));
        const float slowRise = static_cast<float>(std::exp(-1.0 / (0.04 * sampleRate)));
        const float slowFall = static_cast<float>(std::exp(-1.0 / (0.3 * sampleRate)));
        impactRise_ = {fastRise, fastRise, fastRise, fastRise, slowRise, slowRise, slowRise, slowRise};
        impactFall_ = {fastFall, fastFall, fastFall, fastFall, slowFall, slowFall, slowFall, slowFall};
        impactStep_ = static_cast<float>(1.0 - std::exp(-1.0 / (0.003 * sampleRate)));
    }
    meterGain_ = 1.0f;
    impactMeter_ = {1.0f, 1.0f, 1.0f};
    const int lookahead = lookaheadFrames(sampleRate);
    controls1_ = {0.0f, amount1, wanted1_, s.compRMS, lookahead, controlStep_, transitionStep_, s.processingRevision};
    controls2_ = {0.0f, amount2, wanted2_, s.comp2RMS, lookahead, controlStep_, transitionStep_, s.processingRevision};
    rested1_ = rested2_ = false;
    amountRests1_ = BusCompressorStage::amountRestsAtZero(controls1_);
    amountRests2_ = BusCompressorStage::amountRestsAtZero(controls2_);
    if (!controlSmoothingReady_) {
        smoothCompThreshold_ = s.thresh;
        smoothComp2Threshold_ = s.comp2Thresh;
        controlSmoothingReady_ = true;
    }
}

VELMAR_LIVE_KERNEL
std::pair<float, float> LiveDynamicsSection::process(float left, float right) noexcept {
    if (settings_.enabled) {
        smoothCompThreshold_ += controlStep_ * (settings_.thresh - smoothCompThreshold_);
        smoothComp2Threshold_ += controlStep_ * (settings_.comp2Thresh - smoothComp2Threshold_);
    }
    if (!runs_) return {left, right};
    dynamicsWarm_ = true;
    dynamicsEngagement_ += transitionStep_ * (sectionTarget_ - dynamicsEngagement_);
    if (std::fabs(dynamicsEngagement_ - sectionTarget_) < 1e-4f) dynamicsEngagement_ = sectionTarget_;

    // A stage whose amount rests at 0 sets no knee, so its threshold is not needed: its level
    // reference still steps (its power is the stage's state), but takes no logarithm.
    if (!(amountRests1_ && busCompressor1_.thresholdUnread())) {
        const float ref1 = compReference_.process(left, right, settings_.compReferenceDB, referenceCoefficient_);
        controls1_.threshold = ref1 + smoothCompThreshold_ - settings_.compReferenceDB;
    } else {
        compReference_.advance(left, right, settings_.compReferenceDB, referenceCoefficient_);
    }

    const BusCompressorStage::Bands bands = split_.splitLanes({left, right});

    // Within a buffer only the thresholds of the controls change, so a stage whose controls
    // rested on one sample rests on the rest of the buffer. The idle fourth lane comes out of a
    // stage as the 0 it went in as (unit gains of no reduction on a zero and its zero history).
    const auto first = busCompressor1_.processBandsInline(bands, controls1_, timing_, sidechain_, rested1_);
    rested1_ = busCompressor1_.controlsRested();
    const Lanes firstL = first.bands.left, firstR = first.bands.right;
    const float sumL = firstL[0] + firstL[1] + firstL[2];
    const float sumR = firstR[0] + firstR[1] + firstR[2];
    if (!(amountRests2_ && busCompressor2_.thresholdUnread())) {
        const float ref2 = comp2Reference_.process(sumL, sumR, settings_.compReferenceDB, referenceCoefficient_);
        controls2_.threshold = ref2 + smoothComp2Threshold_ - settings_.compReferenceDB;
    } else {
        comp2Reference_.advance(sumL, sumR, settings_.compReferenceDB, referenceCoefficient_);
    }
    const auto second = busCompressor2_.processBandsInline(first.bands, controls2_, timing_, sidechain_, rested2_);
    rested2_ = busCompressor2_.controlsRested();

    if (wanted1_ || wanted2_) {
        const Lanes gains = first.gains * second.gains;
        meterGain_ = std::min({meterGain_, gains[0], gains[1], gains[2]});
    }

    // The three bands side by side (low, mid, high, an idle fourth lane), each lane the band's
    // own operations in their order, so each band keeps the bits it has stepped alone.
    Lanes bandsL = second.bands.left;
    Lanes bandsR = second.bands.right;
    if (impactActive_) {
        const Lanes one = {1.0f, 1.0f, 1.0f, 1.0f};
        // std::max of the magnitudes: the bandsL one unless it is below the bandsR one.
        const Lanes ml = magnitudes(bandsL), mr = magnitudes(bandsR);
        const Lanes level = chooseLanes(ml < mr, mr, ml);
        // The fast and the slow envelopes as one group of eight, each lane its own one-pole's
        // steps (written out here, so no eight-lane vector crosses a call without AVX).
        typedef float Eight __attribute__((vector_size(32)));
        constexpr size_t E = sizeof(Eight);
        Eight held, rise, fall;
        std::memcpy(&held, impactEnvelopes_.data(), E);
        std::memcpy(&rise, impactRise_.data(), E);
        std::memcpy(&fall, impactFall_.data(), E);
        const Eight levels = __builtin_shufflevector(level, level, 0, 1, 2, 3, 0, 1, 2, 3);
        const Eight k = held < levels ? rise : fall;
        const Eight unit = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
        const Eight envelopes = k * held + (unit - k) * levels;
        std::memcpy(impactEnvelopes_.data(), &envelopes, E);
        if (impactGainCounter_ == 0) {
            for (size_t b = 0; b < 3; ++b) {
                impactTarget_[b] = MasteringDSPMath::transientGain(impactEnvelopes_[b], impactEnvelopes_[4 + b],
                                                                   settings_.impact[2 * b], settings_.impact[2 * b + 1]);
            }
        }
        Lanes gain = loadLanes(impactGain_);
        gain += impactStep_ * (loadLanes(impactTarget_) - gain);
        storeLanes(impactGain_, gain);
        bandsL *= gain;
        bandsR *= gain;
        const Lanes meter = loadLanes(impactMeter_);
        storeLanes(impactMeter_, chooseLanes(magnitudes(gain - one) > magnitudes(meter - one), gain, meter));
        impactGainCounter_ = (impactGainCounter_ + 1) % 8;
    }

    const float outL = bandsL[0] + bandsL[1] + bandsL[2];
    const float outR = bandsR[0] + bandsR[1] + bandsR[2];
    return {left + dynamicsEngagement_ * (outL - left), right + dynamicsEngagement_ * (outR - right)};
}

LiveDynamicsSection::Reports LiveDynamicsSection::endBuffer() const noexcept {
    Reports reports;
    reports.compressionDB = meterGain_ < 0.9999f ? -20.0f * std::log10(meterGain_) : 0.0f;
    reports.impactActive = impactActive_;
    if (impactActive_) {
        for (size_t b = 0; b < 3; ++b) {
            const float g = impactMeter_[b];
            reports.impactDB[b] =
                g <= 1e-6f || std::fabs(g - 1.0f) <= 0.0005f ? 0.0f : std::clamp(20.0f * std::log10(g), -6.0f, 6.0f);
        }
    }
    return reports;
}

void LiveDynamicsSection::reset() noexcept {
    busCompressor1_.reset();
    busCompressor2_.reset();
    rested1_ = rested2_ = false;
    compReference_.reset();
    comp2Reference_.reset();
    dynamicsEngagement_ = 0.0f;
    dynamicsWarm_ = false;
    split_.reset();
    impactEnvelopes_ = {};
    impactTarget_ = {1.0f, 1.0f, 1.0f};
    impactGain_ = {1.0f, 1.0f, 1.0f};
    impactGainCounter_ = 0;
    controlSmoothingReady_ = false;
    smoothCompThreshold_ = -60.0f;
    smoothComp2Threshold_ = -60.0f;
}

double LiveDynamicsSection::latencyFrames() const noexcept {
    return (busCompressor1_.effectiveDelayFrames() + busCompressor2_.effectiveDelayFrames()) *
           static_cast<double>(dynamicsEngagement_);
}

}  // namespace velmar::live
