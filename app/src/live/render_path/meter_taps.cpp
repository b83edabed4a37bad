#include "live/render_path/meter_taps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "live/dsp/float_lanes.h"
#include "live/dsp/live_kernel.h"
#include "live/dsp/realtime_crossovers.h"

namespace velmar::live {

namespace {

constexpr float HALF_SQRT2 = 0.70710677f;

}  // namespace

RelaxedFloatRing::RelaxedFloatRing(size_t size) : slots_(new std::atomic<float>[size]), size_(size) { fill(0.0f); }

void RelaxedFloatRing::fill(float value) noexcept {
    for (size_t i = 0; i < size_; ++i) slots_[i].store(value, std::memory_order_relaxed);
}

RingProgress ringProgress(int64_t lastTotal, int64_t total, int64_t ringLength) noexcept {
    if (lastTotal < 0) return {std::min(std::max<int64_t>(total, 0), ringLength), total > ringLength};
    const int64_t written = total - lastTotal;
    if (written <= 0) return {};
    return {std::min(written, ringLength), written > ringLength};
}

void copyBehind(const RelaxedFloatRing& ring, int64_t writeIndex, std::span<float> out, size_t ringOffset,
                size_t ringLength) noexcept {
    const auto length = static_cast<int64_t>(ringLength == 0 ? ring.size() - ringOffset : ringLength);
    const auto count = std::min<int64_t>(static_cast<int64_t>(out.size()), length);
    int64_t slot = ((writeIndex - count) % length + length) % length;
    for (int64_t i = 0; i < count; ++i) {
        out[static_cast<size_t>(i)] = ring.load(ringOffset + static_cast<size_t>(slot));
        if (++slot == length) slot = 0;
    }
}

void StemMeterAccumulators::fill(StageMeterReports& reports) const noexcept {
    const int stems = std::clamp(count, 0, MAX_STEMS);
    reports.stemCount = stems;
    for (int s = 0; s < stems; ++s) {
        const size_t i = index(s);
        reports.stemGR[i] = LiveMeterTaps::reductionDB(smallestGain[i]);
        reports.stemPeak[i] = largestLevel[i];
        reports.stemResonance[i] = largestResonanceDB[i];
        reports.stemBand[i] = bandReductionDB[i];
    }
}

RingPosition LiveMeterTaps::analyzerPosition(const RealtimeState* state) noexcept {
    RingPosition p;
    p.total = velmar_realtime_get_analyzer_total_writes(state);
    p.writeIndex = velmar_realtime_get_analyzer_write_index(state);
    return p;
}

RingPosition LiveMeterTaps::scopePosition(const RealtimeState* state) noexcept {
    RingPosition p;
    p.total = velmar_realtime_get_scope_total_writes(state);
    p.writeIndex = velmar_realtime_get_scope_write_index(state);
    return p;
}

LiveMeterTaps::LiveMeterTaps() {
    for (size_t ring = 0; ring < analyzer_.size(); ++ring) {
        analyzer_[ring] = std::make_unique<RelaxedFloatRing>(ANALYZER_LENGTH);
        analyzerSlots_[ring] = analyzer_[ring]->writableSlots();
    }
    design(44100.0);
}

int LiveMeterTaps::scopeDecimation(double sampleRate) noexcept {
    const double ratio = sampleRate / 7500.0;
    if (!(ratio >= 1.0)) return 1;
    return static_cast<int>(std::min(ratio, 1.0e6));
}

float LiveMeterTaps::reductionDB(float gain) noexcept {
    if (!(gain < 0.9999f)) return 0.0f;
    return -20.0f * std::log10(std::max(gain, 1e-6f));
}

float LiveMeterTaps::dynamicEQMeterDB(float gain) noexcept {
    if (!(std::fabs(gain - 1.0f) > 1e-4f)) return 0.0f;
    return -20.0f * std::log10(std::max(gain, 0.001f));
}

void LiveMeterTaps::design(double sampleRate) noexcept {
    designedRate_ = sampleRate;
    std::tie(lp180_, hp180_) = butterworthCrossover(180.0, sampleRate);
    std::tie(lp1k_, hp1k_) = butterworthCrossover(1000.0, sampleRate);
    std::tie(lp5k_, hp5k_) = butterworthCrossover(5000.0, sampleRate);
    const auto k = MasteringDSPMath::kWeightingCoefficients(sampleRate);
    kShelf_ = k.shelf;
    kHighpass_ = k.highpass;
    scopeSplit_.design({&lp180_, &hp180_, &hp1k_, &hp5k_});
    scopeBandPasses_.design({&lp1k_, &lp5k_, &lp1k_, &lp5k_});
}

void LiveMeterTaps::beginBuffer(RealtimeState* state, double sampleRate) noexcept {
    state_ = state;
    if (std::fabs(sampleRate - designedRate_) > 0.5) design(sampleRate);
    analyzerOn_ = velmar_realtime_get_analyzer_enabled(state);
    analyzerWrite_ = velmar_realtime_get_analyzer_write_index(state);
    analyzerTotal_ = velmar_realtime_get_analyzer_total_writes(state);
    if (analyzerWrite_ < 0 || analyzerWrite_ >= ANALYZER_LENGTH) analyzerWrite_ = 0;
    scopeOn_ = velmar_realtime_get_scope_enabled(state);
    decimation_ = scopeDecimation(sampleRate);
    samplePeak_ = truePeak_ = 0.0f;
    sumLR2_ = sumMS2_ = sumEK_ = {};
    sumLR_ = 0.0;
}

void LiveMeterTaps::writeAnalyzer(const AnalyzerTapFrame& f) noexcept {
    const auto at = static_cast<size_t>(analyzerWrite_);
    constexpr auto relaxed = std::memory_order_relaxed;
    analyzerSlots_[PRE_L][at].store(f.preL, relaxed);
    analyzerSlots_[PRE_R][at].store(f.preR, relaxed);
    analyzerSlots_[POST_L][at].store(f.postL, relaxed);
    analyzerSlots_[POST_R][at].store(f.postR, relaxed);
    analyzerSlots_[COLOUR_INPUT_L][at].store(f.colourInputL, relaxed);
    analyzerSlots_[COLOUR_INPUT_R][at].store(f.colourInputR, relaxed);
    analyzerSlots_[COLOUR_ADDED_L][at].store(f.colourAddedL, relaxed);
    analyzerSlots_[COLOUR_ADDED_R][at].store(f.colourAddedR, relaxed);
    analyzerWrite_ = analyzerWrite_ + 1 == ANALYZER_LENGTH ? 0 : analyzerWrite_ + 1;
    ++analyzerTotal_;
}

namespace {

// Two sections in series on the lanes of V, x in place: y = b0 x + z1; z1 <- z2 + b1 x - a1 y;
// z2 <- b2 x - a2 y. (By reference: a vector of eight passed by value would take another calling
// convention in the plain build.)
template <typename V, typename Lanes>
__attribute__((always_inline)) inline void scopeCascade(Lanes& g, V& x) noexcept {
    V b0, b1, b2, a1, a2;
    std::memcpy(&b0, g.b0.data(), sizeof b0);
    std::memcpy(&b1, g.b1.data(), sizeof b1);
    std::memcpy(&b2, g.b2.data(), sizeof b2);
    std::memcpy(&a1, g.a1.data(), sizeof a1);
    std::memcpy(&a2, g.a2.data(), sizeof a2);
    for (int section = 0; section < 2; ++section) {
        V z1, z2;
        std::memcpy(&z1, g.z1[section].data(), sizeof z1);
        std::memcpy(&z2, g.z2[section].data(), sizeof z2);
        const V y = b0 * x + z1;
        const V next1 = z2 + b1 * x - a1 * y, next2 = b2 * x - a2 * y;
        std::memcpy(g.z1[section].data(), &next1, sizeof next1);
        std::memcpy(g.z2[section].data(), &next2, sizeof next2);
        x = y;
    }
}

}  // namespace

// Built into the output tap (one of the live kernels), so its steps take that build's instructions.
__attribute__((always_inline)) inline LiveMeterTaps::ScopeBands LiveMeterTaps::scopeBands(float mid,
                                                                                           float side) noexcept {
    // Twelve cascades one by one were most of the taps' work while the scope was on; the first
    // eight run as one group of eight lanes, the last four as one of four.
    typedef float EightLanes __attribute__((vector_size(32)));
    EightLanes split = {mid, mid, mid, mid, side, side, side, side};
    scopeCascade(scopeSplit_, split);
    FloatLanes passes = __builtin_shufflevector(split, split, 1, 2, 5, 6);
    scopeCascade(scopeBandPasses_, passes);
    return {{split[0], passes[0], passes[1], split[3]}, {split[4], passes[2], passes[3], split[7]}};
}

std::pair<float, float> LiveMeterTaps::kWeighted(float left, float right) noexcept {
    // Both channels a step, lane for lane the transposed direct form II of LiveBiquadState: one
    // channel after the other, the four sections were most of the taps' own steps.
    const auto section = [](FloatLanes x, const MasteringDSPMath::BiquadCoefficients& c, std::array<float, 4>& z1,
                            std::array<float, 4>& z2) {
        const FloatLanes b0 = {c.b0, c.b0, c.b0, c.b0}, b1 = {c.b1, c.b1, c.b1, c.b1}, b2 = {c.b2, c.b2, c.b2, c.b2},
                         a1 = {c.a1, c.a1, c.a1, c.a1}, a2 = {c.a2, c.a2, c.a2, c.a2};
        const FloatLanes y = b0 * x + loadLanes(z1.data());
        const FloatLanes next1 = loadLanes(z2.data()) + b1 * x - a1 * y, next2 = b2 * x - a2 * y;
        std::memcpy(z1.data(), &next1, sizeof next1);
        std::memcpy(z2.data(), &next2, sizeof next2);
        return y;
    };
    KWeightingLanes& k = kWeighting_;
    const FloatLanes shelved = section(FloatLanes{left, right, 0.0f, 0.0f}, kShelf_, k.shelfZ1, k.shelfZ2);
    const FloatLanes weighted = section(shelved, kHighpass_, k.highpassZ1, k.highpassZ2);
    return {weighted[0], weighted[1]};
}

VELMAR_LIVE_KERNEL
void LiveMeterTaps::tapOutput(float left, float right, uint32_t frameInBuffer) noexcept {
    // A non-finite pair reaches this buffer's sums (the drain then drops them) but never the
    // filter and detector memories, which would otherwise stay non-finite until a chain reset.
    const bool finite = std::isfinite(left) && std::isfinite(right);
    const float fl = finite ? left : 0.0f, fr = finite ? right : 0.0f;
    float kL = left, kR = right;
    if (finite) std::tie(kL, kR) = kWeighted(fl, fr);
    // Only an estimate above the buffer's largest so far can raise it: the detector settles most
    // pairs under that without its sums (and gives 0, which leaves the largest as it was).
    truePeak_ = std::max(truePeak_, meterPeakDetector_.processAbove(fl, fr, truePeak_));
    const float mid = (fl + fr) * HALF_SQRT2;
    const float side = (fl - fr) * HALF_SQRT2;

    if (scopeOn_) {
        const auto [midBands, sideBands] = scopeBands(mid, side);
        if (frameInBuffer % static_cast<uint32_t>(decimation_) == 0) {
            int64_t j = velmar_realtime_get_scope_write_index(state_);
            const int64_t u = velmar_realtime_get_scope_total_writes(state_);
            if (j < 0 || j >= SCOPE_LENGTH) j = 0;
            const auto at = static_cast<size_t>(j);
            scopeMid_.store(at, mid);
            scopeSide_.store(at, side);
            for (size_t b = 0; b < SCOPE_BANDS; ++b) {
                scopeBandMid_.store(SCOPE_LENGTH * b + at, midBands[b]);
                scopeBandSide_.store(SCOPE_LENGTH * b + at, sideBands[b]);
            }
            velmar_realtime_publish_scope(state_, (j + 1) % SCOPE_LENGTH, u + 1);
        }
    }

    const double l = left, r = right, m = finite ? mid : left, s = finite ? side : right, kl = kL, kr = kR;
    // Two sums a step, each lane the plain sum's steps: l l and r r, m m and s s, then
    // (l l + r r) and (kl kl + kr kr).
    typedef double Pair __attribute__((vector_size(16)));
    const auto add = [](std::array<double, 2>& sums, Pair terms) {
        Pair v;
        std::memcpy(&v, sums.data(), sizeof v);
        v += terms;
        std::memcpy(sums.data(), &v, sizeof v);
    };
    const Pair squares = Pair{l, r} * Pair{l, r}, weighted = Pair{kl, kr} * Pair{kl, kr};
    add(sumLR2_, squares);
    add(sumMS2_, Pair{m, s} * Pair{m, s});
    add(sumEK_, __builtin_shufflevector(squares, weighted, 0, 2) + __builtin_shufflevector(squares, weighted, 1, 3));
    sumLR_ += l * r;
}

void LiveMeterTaps::tapHeard(float left, float right) noexcept {
    samplePeak_ = std::max({samplePeak_, std::fabs(left), std::fabs(right)});
}

BufferMeters LiveMeterTaps::bufferMeters(const StageGainAccumulators& gains) const noexcept {
    BufferMeters m{};
    m[0] = reductionDB(gains.compressorGain);
    m[1] = reductionDB(gains.bassGain);
    m[2] = reductionDB(gains.smoothingGain);
    for (size_t b = 0; b < 6; ++b) m[3 + b] = dynamicEQMeterDB(gains.dynamicEQGain[b]);
    m[9] = samplePeak_;
    m[10] = truePeak_;
    m[11] = static_cast<float>(sumEK_[0]);
    m[12] = static_cast<float>(sumLR2_[0]);
    m[13] = static_cast<float>(sumLR2_[1]);
    m[14] = static_cast<float>(sumLR_);
    m[15] = static_cast<float>(sumMS2_[0]);
    m[16] = static_cast<float>(sumMS2_[1]);
    m[17] = static_cast<float>(sumEK_[1]);
    return m;
}

void LiveMeterTaps::endBuffer(uint64_t frameCount, const StageGainAccumulators& gains,
                              const StageMeterReports& reports) noexcept {
    RealtimeState* const state = state_;
    const int stems = std::clamp(reports.stemCount, 0, StageMeterReports::MAX_STEMS);
    for (int s = 0; s < stems; ++s) {
        const auto i = static_cast<size_t>(s);
        velmar_realtime_report_stem_gr(state, s, reports.stemGR[i]);
        velmar_realtime_report_stem_peak(state, s, reports.stemPeak[i]);
        velmar_realtime_report_stem_resonance(state, s, reports.stemResonance[i]);
        for (int b = 0; b < StageMeterReports::STEM_BANDS; ++b) {
            velmar_realtime_report_stem_band(state, s, b, reports.stemBand[i][static_cast<size_t>(b)]);
        }
    }
    const BufferMeters meters = bufferMeters(gains);
    if (reports.smoothingActive) {
        for (int b = 0; b < StageMeterReports::SMOOTHING_BANDS; ++b) {
            velmar_realtime_report_soothe_band(state, b, reports.smoothingBandDB[static_cast<size_t>(b)]);
        }
    }
    if (reports.clarityReported) {
        for (int b = 0; b < StageMeterReports::CLARITY_BANDS; ++b) {
            velmar_realtime_report_clarity_band(state, b, reports.clarityBandDB[static_cast<size_t>(b)]);
        }
    }
    if (reports.airReported) velmar_realtime_report_air(state, reports.airReductionDB);
    if (reports.colourCount >= 1) velmar_realtime_report_color(state, reports.colourDensity);
    if (reports.analogDepthCount >= 1) {
        velmar_realtime_report_analog_depth(state, reports.analogDepthAddedRatio, reports.analogDepthMotionDB);
    }
    if (reports.saturationCount >= 1) {
        for (int b = 0; b < 3; ++b) velmar_realtime_report_sat_band(state, b, reports.saturationDensity[static_cast<size_t>(b)]);
    }
    if (reports.impactActive) {
        for (int b = 0; b < 3; ++b) velmar_realtime_report_impact(state, b, reports.impactDB[static_cast<size_t>(b)]);
    }
    velmar_realtime_accumulate_meters(state, frameCount, meters[0], meters[1], meters[2], meters[3], meters[4],
                                      meters[5], meters[6], meters[7], meters[8], meters[9], meters[10], meters[11],
                                      meters[12], meters[13], meters[14], meters[15], meters[16], meters[17]);
    if (analyzerOn_) velmar_realtime_publish_analyzer(state, analyzerWrite_, analyzerTotal_);
}

void LiveMeterTaps::reset() noexcept {
    scopeSplit_.reset();
    scopeBandPasses_.reset();
    kWeighting_ = KWeightingLanes{};
    meterPeakDetector_.reset();
}

void LiveMeterTaps::clearScopeRings() noexcept {
    scopeMid_.fill(0.0f);
    scopeSide_.fill(0.0f);
    scopeBandMid_.fill(0.0f);
    scopeBandSide_.fill(0.0f);
}

}  // namespace velmar::live
