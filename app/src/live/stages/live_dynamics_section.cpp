#include "live/stages/live_dynamics_section.h"

#include <algorithm>
#include <cmath>

namespace velmar::live {

int LiveDynamicsSection::lookaheadFrames(double sampleRate) noexcept {
    return static_cast<int>(std::clamp<long long>(std::llround(0.003 * sampleRate), 0, 1023));
}

void LiveDynamicsSection::beginBuffer(const Settings& s, double sampleRate, const RealtimeCrossovers& crossovers) noexcept {
    settings_ = s;
    crossovers_ = &crossovers;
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
        fastRise_ = static_cast<float>(std::exp(-1.0 / (0.0015 * sampleRate)));
        fastFall_ = static_cast<float>(std::exp(-1.0 / (0.025 * sampleRate)));
        slowRise_ = static_cast<float>(std::exp(-1.0 / (0.04 * sampleRate)));
        slowFall_ = static_cast<float>(std::exp(-1.0 / (0.3 * sampleRate)));
        impactStep_ = static_cast<float>(1.0 - std::exp(-1.0 / (0.003 * sampleRate)));
    }
    meterGain_ = 1.0f;
    impactMeter_ = {1.0f, 1.0f, 1.0f};
    const int lookahead = lookaheadFrames(sampleRate);
    controls1_ = {0.0f, amount1, wanted1_, s.compRMS, lookahead, controlStep_, transitionStep_, s.processingRevision};
    controls2_ = {0.0f, amount2, wanted2_, s.comp2RMS, lookahead, controlStep_, transitionStep_, s.processingRevision};
    if (!controlSmoothingReady_) {
        smoothCompThreshold_ = s.thresh;
        smoothComp2Threshold_ = s.comp2Thresh;
        controlSmoothingReady_ = true;
    }
}

LiveDynamicsSection::Pair LiveDynamicsSection::cascade(StereoCascade& state,
                                                       const MasteringDSPMath::BiquadCoefficients& c,
                                                       Pair x) noexcept {
    auto run = [&c](Section& s, float in) {
        const float y = c.b0 * in + s.z1;
        s.z1 = s.z2 + c.b1 * in - c.a1 * y;
        s.z2 = c.b2 * in - c.a2 * y;
        return y;
    };
    return {run(state.left[1], run(state.left[0], x.first)), run(state.right[1], run(state.right[0], x.second))};
}

std::pair<float, float> LiveDynamicsSection::process(float left, float right) noexcept {
    if (settings_.enabled) {
        smoothCompThreshold_ += controlStep_ * (settings_.thresh - smoothCompThreshold_);
        smoothComp2Threshold_ += controlStep_ * (settings_.comp2Thresh - smoothComp2Threshold_);
    }
    if (!runs_) return {left, right};
    dynamicsWarm_ = true;
    dynamicsEngagement_ += transitionStep_ * (sectionTarget_ - dynamicsEngagement_);
    if (std::fabs(dynamicsEngagement_ - sectionTarget_) < 1e-4f) dynamicsEngagement_ = sectionTarget_;

    const RealtimeCrossovers& x = *crossovers_;
    const float ref1 = compReference_.process(left, right, settings_.compReferenceDB, referenceCoefficient_);
    controls1_.threshold = ref1 + smoothCompThreshold_ - settings_.compReferenceDB;

    const Pair input{left, right};
    Pair low = cascade(compLowState_, x.lp180, input);
    const Pair alignLow = cascade(compAlignLow_, x.lp3500, low);
    const Pair alignHigh = cascade(compAlignHigh_, x.hp3500, low);
    low = {alignLow.first + alignHigh.first, alignLow.second + alignHigh.second};
    const Pair rest = cascade(compRestState_, x.hp180, input);
    const Pair mid = cascade(compMidState_, x.lp3500, rest);
    const Pair high = cascade(compHighState_, x.hp3500, rest);

    const auto first = busCompressor1_.process(low, mid, high, controls1_, timing_, sidechain_);
    const float sumL = first.low.first + first.mid.first + first.high.first;
    const float sumR = first.low.second + first.mid.second + first.high.second;
    const float ref2 = comp2Reference_.process(sumL, sumR, settings_.compReferenceDB, referenceCoefficient_);
    controls2_.threshold = ref2 + smoothComp2Threshold_ - settings_.compReferenceDB;
    const auto second = busCompressor2_.process(first.low, first.mid, first.high, controls2_, timing_, sidechain_);

    if (wanted1_ || wanted2_) {
        meterGain_ = std::min({meterGain_, first.lowGain * second.lowGain, first.midGain * second.midGain,
                               first.highGain * second.highGain});
    }

    std::array<Pair, 3> bands = {second.low, second.mid, second.high};
    if (impactActive_) {
        const bool refresh = impactGainCounter_ == 0;
        for (size_t b = 0; b < 3; ++b) {
            const float level = std::max(std::fabs(bands[b].first), std::fabs(bands[b].second));
            const float kf = impactFast_[b] < level ? fastRise_ : fastFall_;
            impactFast_[b] = kf * impactFast_[b] + (1.0f - kf) * level;
            const float ks = impactSlow_[b] < level ? slowRise_ : slowFall_;
            impactSlow_[b] = ks * impactSlow_[b] + (1.0f - ks) * level;
            if (refresh) {
                impactTarget_[b] = MasteringDSPMath::transientGain(impactFast_[b], impactSlow_[b],
                                                                   settings_.impact[2 * b], settings_.impact[2 * b + 1]);
            }
            impactGain_[b] += impactStep_ * (impactTarget_[b] - impactGain_[b]);
            bands[b].first *= impactGain_[b];
            bands[b].second *= impactGain_[b];
            if (std::fabs(impactGain_[b] - 1.0f) > std::fabs(impactMeter_[b] - 1.0f)) impactMeter_[b] = impactGain_[b];
        }
        impactGainCounter_ = (impactGainCounter_ + 1) % 8;
    }

    const float outL = bands[0].first + bands[1].first + bands[2].first;
    const float outR = bands[0].second + bands[1].second + bands[2].second;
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
    compReference_.reset();
    comp2Reference_.reset();
    dynamicsEngagement_ = 0.0f;
    dynamicsWarm_ = false;
    compLowState_ = compAlignLow_ = compAlignHigh_ = compRestState_ = compMidState_ = compHighState_ = {};
    impactFast_ = {};
    impactSlow_ = {};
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
