#include "live/render_path/stem_path.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "laws/saturator_shelf_glide.h"
#include "live/dsp/realtime_crossovers.h"

namespace velmar::live {

namespace {

constexpr int S_MAX = STEM_MAX;
constexpr int EQ = STEM_EQ_SLOTS;
constexpr int RB = STEM_RESONANCE_BANDS;
constexpr std::array<float, 3> BAND_OFFSETS = {-2.5f, -6.0f, -15.0f};
constexpr int32_t REVISION = 1;  // the stem oversamplers and shapers always run as revision 1

// Two identical biquads in series per channel.
struct StereoCascadeState {
    LiveBiquadState l1, l2, r1, r2;
    void process(float& l, float& r, const MasteringDSPMath::BiquadCoefficients& c) noexcept {
        l = l2.process(l1.process(l, c), c);
        r = r2.process(r1.process(r, c), c);
    }
};

float glideTo(float value, float target, float step, float snap) noexcept {
    value += step * (target - value);
    return std::abs(value - target) <= snap ? target : value;
}

// Whether 20 log10(level) lies surely below `floorDB`, from the binary exponent alone: a normal
// level is below 2^e with e its exponent plus one, so 20 log10(level) < 6.0206 e (the margin
// covers the rounding of the logarithm the exact form would take).
bool surelyBelowDB(float level, float floorDB) noexcept {
    uint32_t bits;
    std::memcpy(&bits, &level, sizeof bits);
    const int exponent = static_cast<int>((bits >> 23) & 0xffu) - 126;
    return 6.0206f * static_cast<float>(exponent) < floorDB - 0.01f;
}

float demand(float level, float threshold, float ratio, float halfKnee, float kneeDivisor) noexcept {
    // Below the knee the demand is 0; most quiet bands are found so without a logarithm.
    if (surelyBelowDB(level, threshold - halfKnee)) return 0.0f;
    const float u = 20.0f * std::log10(level) - threshold;
    const float slope = 1.0f / ratio - 1.0f;
    if (std::abs(u) < halfKnee) return slope * (u + halfKnee) * (u + halfKnee) / kneeDivisor;
    if (u >= halfKnee) return slope * u;
    return 0.0f;
}

}  // namespace

// The lookahead line of one stem with its glides and held gains.
struct StemPath::Delay {
    std::vector<float> samples = std::vector<float>(static_cast<size_t>(LOOKAHEAD_CAPACITY * LINE_FRAME), 0.0f);
    int index = 0;
    float lookaheadBlend = 0.0f;
    float engagement = 0.0f;
    std::array<float, 3> heldPeakGains{1.0f, 1.0f, 1.0f};
    std::array<float, 3> heldRMSGains{1.0f, 1.0f, 1.0f};
    bool heldLookahead = false;
    float amount = 0.0f;
    bool amountReady = false;
    float mix = 1.0f;
    bool mixReady = false;

    void reset() noexcept {
        std::fill(samples.begin(), samples.end(), 0.0f);
        index = 0;
        lookaheadBlend = engagement = 0.0f;
        heldPeakGains = heldRMSGains = {1.0f, 1.0f, 1.0f};
        heldLookahead = false;
        amount = 0.0f;
        amountReady = false;
        mix = 1.0f;
        mixReady = false;
    }
};

struct StemPath::State {
    // EQ
    std::array<MasteringDSPMath::PreciseBiquadCoefficients, S_MAX * EQ> eqCoefficients{};
    std::array<PreciseEQState, S_MAX * EQ> eqLeft{}, eqRight{};
    // Resonance detectors (never reset)
    std::array<LiveBiquadState, S_MAX * RB> resBandL{}, resBandR{};
    std::array<float, S_MAX * RB> resEnvRise{}, resEnvFall{};
    std::array<float, RB + 1> resPrefix{};
    // Compressor
    std::array<StereoCascadeState, S_MAX> compLow{}, compAlignLow{}, compAlignHigh{}, compRest{}, compMid{}, compHigh{};
    std::array<float, S_MAX * 3> peakEnv{}, rmsEnv{}, peakGR{}, rmsGR{};
    std::array<CompressorLevelReference, S_MAX> reference{};
    std::array<GlueSidechain, S_MAX * 3> sidechain{};
    std::array<Delay, S_MAX> delay;
    // Saturation
    std::array<ColorOversampler, S_MAX> oversampleL{}, oversampleR{};
    std::array<SaturatorMath::ADAAState, S_MAX> adaaL{}, adaaR{};
    std::array<SaturatorMath::BiquadState, S_MAX> hpL{}, hpR{}, lpL{}, lpR{};
    std::array<CorrectionDCBlock, S_MAX> dcL{}, dcR{};
    std::array<LiveBiquadState, S_MAX> shelfL{}, shelfR{};
    std::array<MasteringDSPMath::BiquadCoefficients, S_MAX> shelfCurrent{};
    std::array<bool, S_MAX> wasActive{};
    std::array<float, S_MAX> inEnergy{}, outEnergy{};
    std::array<float, S_MAX> compGain{}, compTarget{};
    std::array<int, S_MAX> compCounter{};
    // Analyzer rings
    std::unique_ptr<std::atomic<float>[]> analyzerL, analyzerR;
    std::array<std::atomic<int32_t>, S_MAX> analyzerWrite{};
    std::array<std::atomic<int64_t>, S_MAX> analyzerTotal{};

    State()
        : analyzerL(new std::atomic<float>[static_cast<size_t>(S_MAX * ANALYZER_RING)]),
          analyzerR(new std::atomic<float>[static_cast<size_t>(S_MAX * ANALYZER_RING)]) {
        for (size_t k = 0; k < static_cast<size_t>(S_MAX * ANALYZER_RING); ++k) {
            analyzerL[k].store(0.0f, std::memory_order_relaxed);
            analyzerR[k].store(0.0f, std::memory_order_relaxed);
        }
        for (auto& w : analyzerWrite) w.store(0, std::memory_order_relaxed);
        for (auto& t : analyzerTotal) t.store(0, std::memory_order_relaxed);
        compGain.fill(1.0f);
        compTarget.fill(1.0f);
    }
};

int StemPath::lookaheadFrames(double sampleRate) noexcept {
    const double frames = std::round(0.003 * sampleRate);
    return static_cast<int>(std::clamp(frames, 0.0, static_cast<double>(LOOKAHEAD_CAPACITY - 1)));
}

StemPath::StemPath() : state_(std::make_unique<State>()) {}
StemPath::~StemPath() = default;

void StemPath::prepare(const StemBufferInput& input) noexcept {
    input_ = input;
    stemCount_ = std::clamp(input.stemCount, 0, S_MAX);
    report_.stemCount = stemCount_;
    report_.smallestGain.fill(1.0f);
    report_.peak.fill(0.0f);
    report_.resonanceDB.fill(0.0f);
    report_.bandDB.fill(0.0f);

    const double fs = input.sampleRate;
    const float fsf = static_cast<float>(fs);
    lookahead_ = lookaheadFrames(fs);
    const StemCompressor::Constants punchy = StemCompressor::constants(0.0, "punchy", -20.0);
    const StemCompressor::Constants glue = StemCompressor::constants(0.0, "glue", -20.0);
    const auto coefficient = [fsf](float ms) { return std::exp(-1.0f / (ms * fsf / 1000.0f)); };
    for (size_t b = 0; b < 3; ++b) {
        peakAttack_[b] = coefficient(punchy.attack[b]);
        peakRelease_[b] = coefficient(punchy.release[b]);
        rmsAttack_[b] = coefficient(glue.attack[b]);
        rmsRelease_[b] = coefficient(glue.release[b]);
    }
    k4_ = 1.0 - std::exp(-1.0 / (0.004 * fs));
    k4f_ = 1.0f - std::exp(-1.0f / (0.004f * fsf));
    k10_ = 1.0f - std::exp(-1.0f / (0.010f * fsf));
    k25_ = 1.0f - std::exp(-1.0f / (0.025f * fsf));
    k12_ = laws::saturator_shelf_glide_step(fsf);
    k15_ = 1.0f - std::exp(-1.0f / (0.015f * fsf));
    referenceCoefficient_ = std::exp(-1.0 / (3.0 * fs));
    dcPole_ = static_cast<float>(std::exp(-2.0 * 3.14159265358979323846 * 5.0 / fs));
    if (fs != designedRate_) {
        std::tie(lp180_, hp180_) = butterworthCrossover(180.0, fs);
        std::tie(lp3500_, hp3500_) = butterworthCrossover(3500.0, fs);
        sidechain_ = GlueSidechain::highpass80(fs);
        designedRate_ = fs;
    }

    static const VelmarStemEQSnapshot empty{};
    loadedListenMask_ = cache_.load(input.snapshot != nullptr ? *input.snapshot : empty, stemCount_);
    // The resonance stage's fixed values of this buffer, per stem.
    for (int s = 0; s < stemCount_; ++s) {
        const StemRenderControls& c = cache_.controls(s);
        ResonanceLimits& limits = resonanceLimits_[static_cast<size_t>(s)];
        limits.threshold = c.resonanceThreshold * (1.0f - 0.45f * std::clamp(c.resonanceAmount, 0.0f, 1.0f));
        limits.thresholdLinear = std::pow(10.0f, limits.threshold / 20.0f);
        limits.largestCut = std::max(0.0f, c.resonanceMaximumReduction);
        limits.largestFraction = 1.0f - std::pow(10.0f, -limits.largestCut / 20.0f);
    }
    largestFraction_.fill(0.0f);
    if (loadedListenMask_ != 0) {
        resListenHeldMask_ = loadedListenMask_;
        listenTarget_ = 1.0f;
        bufferListenMask_ = loadedListenMask_;
    } else {
        listenTarget_ = 0.0f;
        bufferListenMask_ = resListenHeldMask_;
    }
}

StemPath::Frame StemPath::process(int64_t position, bool valid, float songL, float songR) noexcept {
    State& st = *state_;
    float sumL = 0.0f, sumR = 0.0f, removedSumL = 0.0f, removedSumR = 0.0f;
    float deltaL = 0.0f, deltaR = 0.0f, soloL = 0.0f, soloR = 0.0f;
    const bool stereoEQ = input_.stereoEQ;
    for (int s = 0; s < stemCount_; ++s) {
        const StemSourceView& source = input_.stems[static_cast<size_t>(s)];
        const size_t si = static_cast<size_t>(s);
        float xL = 0.0f, xR = 0.0f;
        if (valid && position >= 0 && position < source.length && source.l != nullptr && source.r != nullptr) {
            xL = source.l[position];
            xR = source.r[position];
        }
        if (!stereoEQ) {
            xL *= source.gain;
            xR *= source.gain;
        }

        // EQ: the coefficients glide toward their targets in double precision.
        const StemRenderControls& c = cache_.controls(s);
        float eL = xL, eR = xR;
        for (int j = 0; j < c.eqBandCount; ++j) {
            const size_t at = static_cast<size_t>(s * EQ + j);
            MasteringDSPMath::PreciseBiquadCoefficients& k = st.eqCoefficients[at];
            const MasteringDSPMath::PreciseBiquadCoefficients& t = cache_.eqTarget(s, j);
            k.b0 += k4_ * (t.b0 - k.b0);
            k.b1 += k4_ * (t.b1 - k.b1);
            k.b2 += k4_ * (t.b2 - k.b2);
            k.a1 += k4_ * (t.a1 - k.a1);
            k.a2 += k4_ * (t.a2 - k.a2);
            eL = static_cast<float>(runPreciseBiquad(k, st.eqLeft[at], eL));
            eR = static_cast<float>(runPreciseBiquad(k, st.eqRight[at], eR));
        }

        if ((input_.analyzedMask >> s) & 1u) {
            const int32_t w = st.analyzerWrite[si].load(std::memory_order_relaxed);
            const size_t slot = si * ANALYZER_RING + static_cast<size_t>(w);
            st.analyzerL[slot].store(eL, std::memory_order_relaxed);
            st.analyzerR[slot].store(eR, std::memory_order_relaxed);
            st.analyzerWrite[si].store((w + 1) % ANALYZER_RING, std::memory_order_release);
            st.analyzerTotal[si].fetch_add(1, std::memory_order_release);
        }

        if (stereoEQ) {
            deltaL += eL - xL;
            deltaR += eR - xR;
            if (s <= 3) {
                float& g = stereoEQSoloGains_[si];
                g += k4f_ * (source.gain - g);
                soloL += eL * g;
                soloR += eR * g;
            }
            continue;
        }

        float removedL = 0.0f, removedR = 0.0f;
        if (c.resonanceAmount > 0.005f) {
            processResonance(s, eL, eR, removedL, removedR);
            if ((bufferListenMask_ >> s) & 1u) {
                removedSumL += removedL;
                removedSumR += removedR;
            }
        }
        processCompressor(s, eL, eR);
        processSaturation(s, eL, eR);
        report_.peak[si] = std::max(report_.peak[si], std::max(std::abs(eL), std::abs(eR)));
        sumL += eL;
        sumR += eR;
    }

    Frame frame;
    if (stereoEQ) {
        const int mode = input_.auditionMode;
        stereoEQMixWeight_ += k4f_ * ((mode == 0 ? 1.0f : 0.0f) - stereoEQMixWeight_);
        stereoEQSoloWeight_ += k4f_ * ((mode == 1 ? 1.0f : 0.0f) - stereoEQSoloWeight_);
        stereoEQDeltaWeight_ += k4f_ * ((mode == 2 ? 1.0f : 0.0f) - stereoEQDeltaWeight_);
        const float yL = valid ? songL : 0.0f, yR = valid ? songR : 0.0f;
        frame.l = stereoEQMixWeight_ * (yL + deltaL) + stereoEQDeltaWeight_ * deltaL + stereoEQSoloWeight_ * soloL;
        frame.r = stereoEQMixWeight_ * (yR + deltaR) + stereoEQDeltaWeight_ * deltaR + stereoEQSoloWeight_ * soloR;
    } else {
        frame.l = sumL * input_.headroom;
        frame.r = sumR * input_.headroom;
    }
    frame.listenL = removedSumL * input_.headroom;
    frame.listenR = removedSumR * input_.headroom;
    return frame;
}

void StemPath::processResonance(int s, float& l, float& r, float& removedL, float& removedR) noexcept {
    State& st = *state_;
    const StemRenderControls& c = cache_.controls(s);
    std::array<float, RB> bandL{}, bandR{}, e{}, f{};
    const float a = c.resonanceAttack, rel = c.resonanceRelease;
    const size_t base = static_cast<size_t>(s * RB);
    float total = 0.0f;
    for (int k = 0; k < RB; ++k) {
        const size_t i = base + static_cast<size_t>(k);
        const MasteringDSPMath::BiquadCoefficients& coefficients = cache_.resonanceTarget(s, k);
        bandL[static_cast<size_t>(k)] = st.resBandL[i].process(l, coefficients);
        bandR[static_cast<size_t>(k)] = st.resBandR[i].process(r, coefficients);
        const float v = std::max(std::abs(bandL[static_cast<size_t>(k)]), std::abs(bandR[static_cast<size_t>(k)]));
        st.resEnvRise[i] = a * st.resEnvRise[i] + (1.0f - a) * v;
        st.resEnvFall[i] = rel * st.resEnvFall[i] + (1.0f - rel) * v;
        e[static_cast<size_t>(k)] = std::max(st.resEnvRise[i], st.resEnvFall[i]);
    }
    st.resPrefix[0] = 0.0f;
    for (size_t k = 0; k < RB; ++k) st.resPrefix[k + 1] = st.resPrefix[k] + e[k];
    total = st.resPrefix[RB];
    const float floor = std::max(1e-6f, 0.035f * total / 9.0f);
    const float amount = c.resonanceAmount;
    const ResonanceLimits& limits = resonanceLimits_[static_cast<size_t>(s)];
    const float T = limits.threshold;
    const float tLinear = limits.thresholdLinear;
    const float C = limits.largestCut;

    // Mean of e over k - reach .. k + reach inside the bands, without band k itself.
    const auto neighbours = [&](int k, int reach) {
        const int lo = std::max(0, k - reach), hi = std::min(RB - 1, k + reach);
        const int count = hi - lo;
        if (count <= 0) return e[static_cast<size_t>(k)];
        const float sum = st.resPrefix[static_cast<size_t>(hi + 1)] - st.resPrefix[static_cast<size_t>(lo)] -
                          e[static_cast<size_t>(k)];
        return sum / static_cast<float>(count);
    };
    float fSum = 0.0f;
    for (int k = 0; k < RB; ++k) {
        const size_t kk = static_cast<size_t>(k);
        const double centre = STEM_RESONANCE_CENTRES[kk];
        if (centre < static_cast<double>(c.resonanceLowHz) || centre > static_cast<double>(c.resonanceHighHz)) continue;
        const float ref = std::max(floor, 0.72f * neighbours(k, 1) + 0.28f * neighbours(k, 3));
        if (e[kk] + 1e-12f > tLinear * (ref + 1e-12f)) {
            const float over = 20.0f * std::log10((e[kk] + 1e-12f) / (ref + 1e-12f)) - T;
            const float cut = std::min(C, std::max(0.0f, amount * over));
            // A cut held at the largest reduction is that reduction's fraction.
            f[kk] = cut > 1e-4f ? (cut == C ? limits.largestFraction : 1.0f - std::pow(10.0f, -cut / 20.0f)) : 0.0f;
            fSum += f[kk];
        }
    }
    const float fMax = limits.largestFraction;
    if (fSum > fMax && fSum > 0.0f) {
        const float scale = fMax / fSum;
        for (float& value : f) value *= scale;
    }
    for (size_t k = 0; k < RB; ++k) {
        if (f[k] <= 0.0f) continue;
        const float rl = f[k] * bandL[k], rr = f[k] * bandR[k];
        l -= rl;
        r -= rr;
        removedL += rl;
        removedR += rr;
        // The cut in dB grows with the fraction: the meters take the buffer's largest fraction.
        largestFraction_[base + k] = std::max(largestFraction_[base + k], f[k]);
    }
}

void StemPath::processCompressor(int s, float& l, float& r) noexcept {
    State& st = *state_;
    const size_t si = static_cast<size_t>(s);
    const StemRenderControls& c = cache_.controls(s);
    Delay& d = st.delay[si];

    if (d.amountReady) {
        d.amount = glideTo(d.amount, c.compressorAmount, k10_, 1e-6f);
    } else {
        d.amount = c.compressorAmount;
        d.amountReady = true;
    }
    if (d.mixReady) {
        d.mix = glideTo(d.mix, c.compressorMix, k10_, 1e-6f);
    } else {
        d.mix = c.compressorMix;
        d.mixReady = true;
    }
    const float reference = st.reference[si].process(l, r, c.compressorReferenceSeed, referenceCoefficient_);
    const float threshold = 12.0f - 20.0f * d.amount + reference;

    // Split: low + mid + high is an all-pass of the input.
    float lowL = l, lowR = r;
    st.compLow[si].process(lowL, lowR, lp180_);
    float lowLowL = lowL, lowLowR = lowR, lowHighL = lowL, lowHighR = lowR;
    st.compAlignLow[si].process(lowLowL, lowLowR, lp3500_);
    st.compAlignHigh[si].process(lowHighL, lowHighR, hp3500_);
    float restL = l, restR = r;
    st.compRest[si].process(restL, restR, hp180_);
    float midL = restL, midR = restR, highL = restL, highR = restR;
    st.compMid[si].process(midL, midR, lp3500_);
    st.compHigh[si].process(highL, highR, hp3500_);
    const std::array<float, 3> bandL = {lowLowL + lowHighL, midL, highL};
    const std::array<float, 3> bandR = {lowLowR + lowHighR, midR, highR};

    std::array<float, 3> peakGains{}, rmsGains{};
    const float rp = 1.0f + 1.05f * d.amount, rr = 1.0f + 0.75f * d.amount;
    for (size_t b = 0; b < 3; ++b) {
        const size_t i = si * 3 + b;
        const auto [yL, yR] = st.sidechain[i].process({bandL[b], bandR[b]}, sidechain_);
        st.peakEnv[i] = peakAttack_[b] * st.peakEnv[i] + (1.0f - peakAttack_[b]) * std::max(std::abs(bandL[b]), std::abs(bandR[b]));
        const float side = std::max(std::abs(yL), std::abs(yR));
        st.rmsEnv[i] = rmsAttack_[b] * st.rmsEnv[i] + (1.0f - rmsAttack_[b]) * side * side;
        const float F = threshold + BAND_OFFSETS[b];
        float peakDemand = 0.0f, rmsDemand = 0.0f;
        if (st.peakEnv[i] > 1e-9f && rp > 1.0f) peakDemand = demand(st.peakEnv[i], F, rp, 1.5f, 6.0f);
        const float level = std::sqrt(std::max(st.rmsEnv[i], 0.0f));
        if (level > 1e-9f && rr > 1.0f) rmsDemand = demand(level, F, rr, 4.5f, 18.0f);
        st.peakGR[i] = std::min(peakRelease_[b] * st.peakGR[i], peakDemand);
        st.rmsGR[i] = std::min(rmsRelease_[b] * st.rmsGR[i], rmsDemand);
        const float gp = st.peakGR[i] < 0.0f ? std::exp2(st.peakGR[i] * 0.1660964f) : 1.0f;
        const float gr = st.rmsGR[i] < 0.0f ? std::exp2(st.rmsGR[i] * 0.1660964f) : 1.0f;
        peakGains[b] = 1.0f + d.mix * (gp - 1.0f);
        rmsGains[b] = 1.0f + d.mix * (gr - 1.0f);
    }

    const bool on = c.compressorAmount > 0.01f;
    if (on) {
        const std::array<float, 3>& metered = c.compressorRMS ? rmsGains : peakGains;
        report_.smallestGain[si] =
            std::min(report_.smallestGain[si], std::min(metered[0], std::min(metered[1], metered[2])));
        d.heldPeakGains = peakGains;
        d.heldRMSGains = rmsGains;
        d.heldLookahead = c.compressorRMS;
    }
    const std::array<float, 3>& peakInUse = d.heldPeakGains;
    const std::array<float, 3>& rmsInUse = d.heldRMSGains;

    float* const line = d.samples.data();
    float* const w = line + static_cast<size_t>(d.index) * LINE_FRAME;
    w[0] = bandL[0];
    w[1] = bandR[0];
    w[2] = bandL[1];
    w[3] = bandR[1];
    w[4] = bandL[2];
    w[5] = bandR[2];
    w[6] = peakInUse[0];
    w[7] = peakInUse[1];
    w[8] = peakInUse[2];
    w[9] = l;
    w[10] = r;
    const int readIndex = (d.index - lookahead_ + LOOKAHEAD_CAPACITY) % LOOKAHEAD_CAPACITY;
    const float* const rd = line + static_cast<size_t>(readIndex) * LINE_FRAME;
    d.index = (d.index + 1) % LOOKAHEAD_CAPACITY;

    d.lookaheadBlend = glideTo(d.lookaheadBlend, d.heldLookahead ? 1.0f : 0.0f, k25_, 1e-4f);
    d.engagement = glideTo(d.engagement, on ? 1.0f : 0.0f, k25_, 1e-4f);

    float wetL = 0.0f, wetR = 0.0f;
    for (size_t b = 0; b < 3; ++b) {
        const float delayedPeak = rd[6 + b];
        const float g = delayedPeak + (rmsInUse[b] - delayedPeak) * d.lookaheadBlend;
        wetL += rd[2 * b] * g;
        wetR += rd[2 * b + 1] * g;
    }
    l = rd[9] + (wetL - rd[9]) * d.engagement;
    r = rd[10] + (wetR - rd[10]) * d.engagement;
}

void StemPath::processSaturation(int s, float& l, float& r) noexcept {
    State& st = *state_;
    const size_t si = static_cast<size_t>(s);
    const StemRenderControls& c = cache_.controls(s);
    ColorOversampler& osL = st.oversampleL[si];
    ColorOversampler& osR = st.oversampleR[si];
    if (!c.saturationActive) {
        st.wasActive[si] = false;
        st.adaaL[si].reset();
        st.adaaR[si].reset();
        l = osL.delayDry(l, REVISION);
        r = osR.delayDry(r, REVISION);
        // The oversamplers keep running on silence, so the latency never changes.
        ColorOversampler::upsamplePair(osL, osR, 0.0f, 0.0f, REVISION);
        ColorOversampler::downsamplePair(osL, osR, 0.0f, 0.0f, 0.0f, 0.0f, REVISION);
        return;
    }
    const float xL = l, xR = r;
    const float bandL = st.lpL[si].process(st.hpL[si].process(xL, c.saturationHP), c.saturationLP);
    const float bandR = st.lpR[si].process(st.hpR[si].process(xR, c.saturationHP), c.saturationLP);
    // Both channels through the 2x shaper; each channel's steps keep their order.
    const float dryL = osL.delayDry(xL, REVISION);
    const float dryR = osR.delayDry(xR, REVISION);
    const ColorOversampler::PairUpsample up = ColorOversampler::upsamplePair(osL, osR, bandL, bandR, REVISION);
    const SaturatorMath::BandShaper& shaper = c.saturationShaper;
    const float s1L = shaper.shapeCorrection(up.l.first, st.adaaL[si], REVISION);
    const float s2L = shaper.shapeCorrection(up.l.second, st.adaaL[si], REVISION);
    const float s1R = shaper.shapeCorrection(up.r.first, st.adaaR[si], REVISION);
    const float s2R = shaper.shapeCorrection(up.r.second, st.adaaR[si], REVISION);
    const auto [downL, downR] = ColorOversampler::downsamplePair(osL, osR, s1L, s2L, s1R, s2R, REVISION);
    float outL = dryL + st.dcL[si].process(downL, dcPole_);
    float outR = dryR + st.dcR[si].process(downR, dcPole_);

    MasteringDSPMath::BiquadCoefficients& shelf = st.shelfCurrent[si];
    if (!st.wasActive[si]) {
        st.shelfL[si].reset();
        st.shelfR[si].reset();
        shelf = c.saturationShelf;
        st.wasActive[si] = true;
    }
    glideCoefficients(shelf, c.saturationShelf, k12_);
    outL = st.shelfL[si].process(outL, shelf);
    outR = st.shelfR[si].process(outR, shelf);

    if (c.saturationAutoGain) {
        const float e = input_.energyCoefficient;
        st.inEnergy[si] = e * st.inEnergy[si] + (1.0f - e) * 0.5f * (xL * xL + xR * xR);
        st.outEnergy[si] = e * st.outEnergy[si] + (1.0f - e) * 0.5f * (outL * outL + outR * outR);
        if (++st.compCounter[si] >= 64) {
            st.compCounter[si] = 0;
            st.compTarget[si] = st.inEnergy[si] > 1e-12f && st.outEnergy[si] > 1e-12f
                                    ? std::clamp(std::sqrt(st.inEnergy[si] / st.outEnergy[si]), 0.5f, 2.0f)
                                    : 1.0f;
        }
        st.compGain[si] += input_.gainStep * (st.compTarget[si] - st.compGain[si]);
        outL *= st.compGain[si];
        outR *= st.compGain[si];
    }
    if (c.saturationTrim != 1.0f) {
        outL *= c.saturationTrim;
        outR *= c.saturationTrim;
    }
    l = outL;
    r = outR;
}

void StemPath::crossfadeListen(float& left, float& right, const Frame& frame, float fade) noexcept {
    resListenBlend_ += k15_ * (listenTarget_ - resListenBlend_);
    left += resListenBlend_ * (frame.listenL * fade - left);
    right += resListenBlend_ * (frame.listenR * fade - right);
}

const StemBufferReport& StemPath::finishBuffer() noexcept {
    for (int s = 0; s < stemCount_; ++s) {
        for (int k = 0; k < RB; ++k) {
            const size_t i = static_cast<size_t>(s * RB + k);
            if (largestFraction_[i] <= 0.0f) continue;
            const float cutDB = -20.0f * std::log10(std::max(1e-12f, 1.0f - largestFraction_[i]));
            report_.bandDB[i] = cutDB;
            report_.resonanceDB[static_cast<size_t>(s)] = std::max(report_.resonanceDB[static_cast<size_t>(s)], cutDB);
        }
    }
    if (loadedListenMask_ == 0 && resListenBlend_ < 1e-4f) {
        resListenBlend_ = 0.0f;
        resListenHeldMask_ = 0;
    }
    return report_;
}

void StemPath::reset() noexcept {
    State& st = *state_;
    st.eqCoefficients.fill(MasteringDSPMath::PreciseBiquadCoefficients{});
    st.eqLeft.fill(PreciseEQState{});
    st.eqRight.fill(PreciseEQState{});
    st.compLow.fill({});
    st.compAlignLow.fill({});
    st.compAlignHigh.fill({});
    st.compRest.fill({});
    st.compMid.fill({});
    st.compHigh.fill({});
    st.peakEnv.fill(0.0f);
    st.rmsEnv.fill(0.0f);
    st.peakGR.fill(0.0f);
    st.rmsGR.fill(0.0f);
    for (auto& reference : st.reference) reference.reset();
    st.sidechain.fill(GlueSidechain{});
    for (Delay& d : st.delay) d.reset();
    for (auto& os : st.oversampleL) os.reset();
    for (auto& os : st.oversampleR) os.reset();
    for (auto& a : st.adaaL) a.reset();
    for (auto& a : st.adaaR) a.reset();
    st.hpL.fill({});
    st.hpR.fill({});
    st.lpL.fill({});
    st.lpR.fill({});
    st.dcL.fill({});
    st.dcR.fill({});
    st.shelfL.fill({});
    st.shelfR.fill({});
    st.shelfCurrent.fill(MasteringDSPMath::BiquadCoefficients{});
    st.wasActive.fill(false);
    st.inEnergy.fill(0.0f);
    st.outEnergy.fill(0.0f);
    st.compGain.fill(1.0f);
    st.compTarget.fill(1.0f);
    st.compCounter.fill(0);
    resListenBlend_ = 0.0f;
    resListenHeldMask_ = 0;
}

const std::atomic<float>* StemPath::analyzerLeft(int stem) const noexcept {
    return state_->analyzerL.get() + static_cast<size_t>(stem) * ANALYZER_RING;
}
const std::atomic<float>* StemPath::analyzerRight(int stem) const noexcept {
    return state_->analyzerR.get() + static_cast<size_t>(stem) * ANALYZER_RING;
}
int32_t StemPath::analyzerWrite(int stem) const noexcept {
    return state_->analyzerWrite[static_cast<size_t>(stem)].load(std::memory_order_acquire);
}
int64_t StemPath::analyzerTotal(int stem) const noexcept {
    return state_->analyzerTotal[static_cast<size_t>(stem)].load(std::memory_order_acquire);
}
float StemPath::resonanceEnvelopeRise(int stem, int band) const noexcept {
    return state_->resEnvRise[static_cast<size_t>(stem * RB + band)];
}

}  // namespace velmar::live
