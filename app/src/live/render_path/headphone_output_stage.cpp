#include "live/render_path/headphone_output_stage.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <tuple>

#include "live/dsp/fftwf_planner.h"
#include "live/dsp/live_kernel.h"

namespace velmar::live {

using MasteringDSPMath::BiquadCoefficients;

namespace {

float headphoneOutputStageClampedUnit(float value) { return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f; }
float headphoneFiniteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

// Transposed direct form II, in single precision.
template <typename State>
inline float runHeadphoneBiquad(const BiquadCoefficients& c, State& s, float x) noexcept {
    const float y = c.b0 * x + s.z1;
    s.z1 = s.z2 + c.b1 * x - c.a1 * y;
    s.z2 = c.b2 * x - c.a2 * y;
    return y;
}

BiquadCoefficients headphoneNormalised(double b0, double b1, double b2, double a0, double a1, double a2) {
    const double norm = std::max(a0, 1e-12);
    return {static_cast<float>(b0 / norm), static_cast<float>(b1 / norm), static_cast<float>(b2 / norm),
            static_cast<float>(a1 / norm), static_cast<float>(a2 / norm)};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Designs

BiquadCoefficients headphoneBandCoefficients(const HeadphoneFilterBand& band, double gainFactor, double sampleRate) {
    const double fd = sampleRate >= 8000.0 ? sampleRate : 8000.0;
    const double top = 0.49 * fd;
    const double fc = std::isnan(band.frequency) ? top : std::max(std::min(band.frequency, top), 10.0);
    const double w0 = 2.0 * std::numbers::pi * fc / fd;
    const double scaled = band.gainDB * gainFactor;
    const double g = std::clamp(std::isnan(scaled) ? 0.0 : scaled, -24.0, 24.0);
    const double A = std::pow(10.0, g / 40.0);
    const double qc = std::clamp(std::isnan(band.q) ? 0.05 : band.q, 0.05, 100.0);
    const double alpha = std::sin(w0) / (2.0 * qc);
    const double c = std::cos(w0);
    const double s = 2.0 * std::sqrt(A) * alpha;
    switch (band.type) {
        case EQBandType::highpass:
        case EQBandType::lowpass: {
            const double passAlpha = std::sin(w0) / 1.41421356236;
            if (band.type == EQBandType::highpass) {
                return headphoneNormalised((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + passAlpha, -2.0 * c,
                                  1.0 - passAlpha);
            }
            return headphoneNormalised((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + passAlpha, -2.0 * c, 1.0 - passAlpha);
        }
        case EQBandType::bell:
            return headphoneNormalised(1.0 + alpha * A, -2.0 * c, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * c, 1.0 - alpha / A);
        case EQBandType::lowShelf:
            return headphoneNormalised(A * ((A + 1) - (A - 1) * c + s), 2 * A * ((A - 1) - (A + 1) * c),
                              A * ((A + 1) - (A - 1) * c - s), (A + 1) + (A - 1) * c + s,
                              -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - s);
        case EQBandType::highShelf:
            return headphoneNormalised(A * ((A + 1) + (A - 1) * c + s), -2 * A * ((A - 1) + (A + 1) * c),
                              A * ((A + 1) + (A - 1) * c - s), (A + 1) - (A - 1) * c + s,
                              2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - s);
    }
    return {};
}

BiquadCoefficients headphoneShadowCoefficients(double sampleRate) {
    double w0 = 2.0 * std::numbers::pi * 1100.0 / 8000.0;
    if (sampleRate >= 8000.0) {
        const double f0 = std::min(1100.0, std::max(0.49 * sampleRate, 10.0));
        w0 = 2.0 * std::numbers::pi * f0 / sampleRate;
    }
    const double A = 0.7079457843841379;  // 10^(-6/40)
    const double alpha = std::sin(w0) / 1.41421356;
    const double c = std::cos(w0);
    const double s = 2.0 * std::sqrt(A) * alpha;
    return headphoneNormalised(A * ((A + 1) + (A - 1) * c + s), -2 * A * ((A - 1) + (A + 1) * c),
                      A * ((A + 1) + (A - 1) * c - s), (A + 1) - (A - 1) * c + s, 2 * ((A - 1) - (A + 1) * c),
                      (A + 1) - (A - 1) * c - s);
}

// ---------------------------------------------------------------------------------------------
// Reference delay

HeadphoneReferenceDelay::HeadphoneReferenceDelay(int lengthFrames)
    : left(static_cast<size_t>(std::max(lengthFrames, 0)), 0.0f),
      right(static_cast<size_t>(std::max(lengthFrames, 0)), 0.0f) {}

std::pair<float, float> HeadphoneReferenceDelay::process(float inLeft, float inRight) noexcept {
    if (left.empty()) return {inLeft, inRight};
    const size_t at = static_cast<size_t>(writePosition);
    const std::pair<float, float> out{left[at], right[at]};
    left[at] = inLeft;
    right[at] = inRight;
    writePosition = writePosition + 1 == static_cast<int>(left.size()) ? 0 : writePosition + 1;
    return out;
}

void HeadphoneReferenceDelay::reset() noexcept {
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    writePosition = 0;
}

// ---------------------------------------------------------------------------------------------
// Programme match

void HeadphoneProgramMatch::prepare(double sampleRate, bool enable, float trim) {
    inputShelfL = inputShelfR = inputHighL = inputHighR = Filter{};
    outputShelfL = outputShelfR = outputHighL = outputHighR = Filter{};
    blockCount = 0;
    acceptedBlocks = 0;
    inputEnergy = outputEnergy = 0.0;
    blockInput = blockOutput = 0.0;
    dryPeak = wetPeak = blockDryPeak = blockWetPeak = 0.0f;
    targetGain = targetReserve = gain = reserveGain = 1.0f;
    additionalDB = reserveDB = 0.0f;
    enabled = enable;
    trimGain = trim;
    const MasteringDSPMath::KWeighting weighting = MasteringDSPMath::kWeightingCoefficients(sampleRate);
    shelf = weighting.shelf;
    highpass = weighting.highpass;
    blockLength = std::max(static_cast<int>(0.1 * sampleRate), 800);
    settlingSamples = static_cast<int>(0.3 * sampleRate);
    smoothing = 1.0f - std::exp(-1.0f / (0.2f * static_cast<float>(sampleRate)));
}

void HeadphoneProgramMatch::freeze(float gainDB, float reserve) {
    enabled = true;
    acceptedBlocks = BLOCKS;
    additionalDB = std::isfinite(gainDB) ? std::clamp(gainDB, -12.0f, 12.0f) : 0.0f;
    reserveDB = std::isfinite(reserve) ? std::clamp(reserve, 0.0f, 60.0f) : 0.0f;
    targetGain = gain = std::pow(10.0f, additionalDB / 20.0f);
    targetReserve = reserveGain = std::pow(10.0f, -reserveDB / 20.0f);
}

void HeadphoneProgramMatch::clearBlock() noexcept {
    blockCount = 0;
    blockDryPeak = blockWetPeak = 0.0f;
    blockInput = blockOutput = 0.0;
}

void HeadphoneProgramMatch::resetHistory() noexcept {
    clearBlock();
    inputShelfL = inputShelfR = inputHighL = inputHighR = Filter{};
    outputShelfL = outputShelfR = outputHighL = outputHighR = Filter{};
    if (acceptedBlocks >= BLOCKS) return;
    acceptedBlocks = 0;
    dryPeak = wetPeak = 0.0f;
    inputEnergy = outputEnergy = 0.0;
    settlingSamples = 3 * blockLength;
}

void HeadphoneProgramMatch::process(float dryL, float dryR, float wetL, float wetR, bool capture) noexcept {
    if (!enabled) return;
    if (gain != targetGain) {
        const float next = gain + (targetGain - gain) * smoothing;
        gain = next == gain ? targetGain : next;
    }
    if (reserveGain != targetReserve) {
        const float next = reserveGain + (targetReserve - reserveGain) * smoothing;
        reserveGain = next == reserveGain ? targetReserve : next;
    }
    if (acceptedBlocks >= BLOCKS || !capture) return;

    const float wdl = runHeadphoneBiquad(highpass, inputHighL, runHeadphoneBiquad(shelf, inputShelfL, dryL));
    const float wdr = runHeadphoneBiquad(highpass, inputHighR, runHeadphoneBiquad(shelf, inputShelfR, dryR));
    const float wwl = runHeadphoneBiquad(highpass, outputHighL, runHeadphoneBiquad(shelf, outputShelfL, wetL));
    const float wwr = runHeadphoneBiquad(highpass, outputHighR, runHeadphoneBiquad(shelf, outputShelfR, wetR));
    if (settlingSamples > 0) {
        --settlingSamples;
        return;
    }
    blockInput += static_cast<double>(wdl * wdl + wdr * wdr);
    blockOutput += static_cast<double>(wwl * wwl + wwr * wwr);
    blockDryPeak = std::max({blockDryPeak, std::fabs(dryL), std::fabs(dryR)});
    blockWetPeak = std::max({blockWetPeak, std::fabs(wetL), std::fabs(wetR)});
    if (++blockCount < blockLength) return;

    const double mi = blockInput / blockLength;
    const double mo = blockOutput / blockLength;
    if (!(mi > 1e-8 && mo > 1e-12)) {
        clearBlock();
        return;
    }
    inputEnergy += blockInput;
    outputEnergy += blockOutput;
    dryPeak = std::max(dryPeak, blockDryPeak);
    wetPeak = std::max(wetPeak, blockWetPeak);
    clearBlock();
    if (++acceptedBlocks < BLOCKS) return;

    additionalDB = static_cast<float>(std::clamp(10.0 * std::log10(inputEnergy / outputEnergy), -12.0, 12.0));
    targetGain = std::pow(10.0f, additionalDB / 20.0f);
    const float p = std::max(dryPeak, trimGain * targetGain * wetPeak) * 1.2589254f;
    targetReserve = p < 1e-9f ? 1.0f : std::min(0.8f / p, 1.0f);
    reserveDB = -20.0f * std::log10(targetReserve);
}

// ---------------------------------------------------------------------------------------------
// Monitor

// The 1024-point real transform pair and its buffers, made under the planner lock.
struct HeadphoneMonitorFFT {
    float* real = nullptr;
    fftwf_complex* bins = nullptr;
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;

    HeadphoneMonitorFFT() {
        real = static_cast<float*>(fftwf_malloc(sizeof(float) * HeadphoneMonitor::FFT_SIZE));
        bins = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (HeadphoneMonitor::FFT_SIZE / 2 + 1)));
        if (real == nullptr || bins == nullptr) return;
        std::lock_guard<std::mutex> lock(fftwfPlannerMutex());
        // Estimated plans: the same algorithm on every machine, so the same samples.
        forward = fftwf_plan_dft_r2c_1d(HeadphoneMonitor::FFT_SIZE, real, bins, FFTW_ESTIMATE);
        inverse = fftwf_plan_dft_c2r_1d(HeadphoneMonitor::FFT_SIZE, bins, real, FFTW_ESTIMATE);
    }
    ~HeadphoneMonitorFFT() {
        {
            std::lock_guard<std::mutex> lock(fftwfPlannerMutex());
            if (forward != nullptr) fftwf_destroy_plan(forward);
            if (inverse != nullptr) fftwf_destroy_plan(inverse);
        }
        fftwf_free(real);
        fftwf_free(bins);
    }
    bool usable() const { return forward != nullptr && inverse != nullptr; }

    // Forward transform of `count` samples zero-padded to 1024, stored packed: element 0 holds
    // DC (real) and Nyquist (imaginary).
    void forwardPacked(const float* samples, int count, float* outReal, float* outImag) noexcept {
        std::fill(real, real + HeadphoneMonitor::FFT_SIZE, 0.0f);
        std::copy(samples, samples + count, real);
        fftwf_execute(forward);
        outReal[0] = bins[0][0];
        outImag[0] = bins[HeadphoneMonitor::BLOCK][0];
        for (int i = 1; i < HeadphoneMonitor::BLOCK; ++i) {
            outReal[i] = bins[i][0];
            outImag[i] = bins[i][1];
        }
    }
};

HeadphoneMonitor::HeadphoneMonitor() : meter(velmar_headphone_meter_create()) {
    // The meter is twenty bytes: without it nothing else could be had either.
    if (meter == nullptr) std::abort();
    auto fft = std::make_unique<HeadphoneMonitorFFT>();
    if (fft->usable()) fft_ = std::move(fft);
}

HeadphoneMonitor::~HeadphoneMonitor() { velmar_headphone_meter_destroy(meter); }

void HeadphoneMonitor::loadRoom(std::span<const float> leftToLeft, std::span<const float> leftToRight,
                                std::span<const float> rightToLeft, std::span<const float> rightToRight) {
    if (!fft_ || leftToLeft.empty()) {
        partitions = 0;
        return;
    }
    const int64_t maxTaps = static_cast<int64_t>(sampleRate * 32768.0 / 48000.0);
    const int64_t taps = std::min<int64_t>(static_cast<int64_t>(leftToLeft.size()), std::clamp<int64_t>(maxTaps, 1, 131072));
    partitions = static_cast<int>((taps + BLOCK - 1) / BLOCK);
    const size_t size = static_cast<size_t>(partitions) * BLOCK;
    const auto build = [&](std::span<const float> path, std::vector<float>& re, std::vector<float>& im) {
        re.assign(size, 0.0f);
        im.assign(size, 0.0f);
        for (int p = 0; p < partitions; ++p) {
            const size_t from = static_cast<size_t>(p) * BLOCK;
            const int count = from >= path.size() ? 0 : static_cast<int>(std::min<size_t>(BLOCK, path.size() - from));
            fft_->forwardPacked(path.data() + (count > 0 ? from : 0), count, re.data() + from, im.data() + from);
        }
    };
    build(leftToLeft, pathLLReal_, pathLLImag_);
    build(leftToRight, pathLRReal_, pathLRImag_);
    build(rightToLeft, pathRLReal_, pathRLImag_);
    build(rightToRight, pathRRReal_, pathRRImag_);
    for (std::vector<float>* history : {&histLReal_, &histLImag_, &histRReal_, &histRImag_}) history->assign(size, 0.0f);
    histWrite_ = 0;
}

void HeadphoneMonitor::setCrossfeed(float amount) {
    crossfeedAmount = std::isfinite(amount) ? std::clamp(amount, 0.0f, 1.0f) : 0.0f;
    crossDelaySamples = std::clamp(static_cast<int>(std::round(sampleRate * 0.00026)), 1, CROSS_LINE - 1);
    shadowCoefficients = headphoneShadowCoefficients(sampleRate);
}

void HeadphoneMonitor::setEQ(const std::vector<HeadphoneFilterBand>& correction,
                             const std::vector<HeadphoneFilterBand>& targets) {
    correctionBandCount = std::min(static_cast<int>(correction.size()), HEADPHONE_MAX_CORRECTION_BANDS);
    const int targetCount = std::min(static_cast<int>(targets.size()), HEADPHONE_MAX_FILTERS - HEADPHONE_MAX_CORRECTION_BANDS);
    activeEQBands = correctionBandCount + targetCount;
    for (int i = 0; i < correctionBandCount; ++i) profileBands[static_cast<size_t>(i)] = correction[static_cast<size_t>(i)];
    for (int i = 0; i < targetCount; ++i) {
        profileBands[static_cast<size_t>(correctionBandCount + i)] = targets[static_cast<size_t>(i)];
    }
    appliedCorrectionAmount = -1.0f;
    eqRampRemaining = 0;
    for (int i = 0; i < HEADPHONE_MAX_FILTERS; ++i) {
        eqCoefficients[static_cast<size_t>(i)] =
            i < activeEQBands ? headphoneBandCoefficients(profileBands[static_cast<size_t>(i)], 1.0, sampleRate)
                              : BiquadCoefficients{};
    }
}

void HeadphoneMonitor::designTargets(float amount) noexcept {
    for (int i = 0; i < activeEQBands; ++i) {
        const double factor = i < correctionBandCount ? static_cast<double>(amount) : 1.0;
        eqTargets[static_cast<size_t>(i)] = headphoneBandCoefficients(profileBands[static_cast<size_t>(i)], factor, sampleRate);
    }
}

void HeadphoneMonitor::reset() noexcept {
    processedSamples = 0;
    std::fill(histLReal_.begin(), histLReal_.end(), 0.0f);
    std::fill(histLImag_.begin(), histLImag_.end(), 0.0f);
    std::fill(histRReal_.begin(), histRReal_.end(), 0.0f);
    std::fill(histRImag_.begin(), histRImag_.end(), 0.0f);
    outRingL_.fill(0.0f);
    outRingR_.fill(0.0f);
    crossDelayL_.fill(0.0f);
    crossDelayR_.fill(0.0f);
    dryDelayL_.fill(0.0f);
    dryDelayR_.fill(0.0f);
    inBlockL_.fill(0.0f);
    inBlockR_.fill(0.0f);
    blockFill_ = outRead_ = histWrite_ = crossDelayWrite_ = dryDelayWrite_ = 0;
    shadowL_ = shadowR_ = BiquadState{};
    eqStateL_.fill(BiquadState{});
    eqStateR_.fill(BiquadState{});
    autoLevelGain = 1.0f;
    programMatch.resetHistory();
    meterSamples_ = 0;
    meterPeak_ = meterProtection_ = 0.0f;
}

void HeadphoneMonitor::inverse(const float* re, const float* im, float* ring) noexcept {
    fftwf_complex* bins = fft_->bins;
    bins[0][0] = re[0];
    bins[0][1] = 0.0f;
    bins[BLOCK][0] = im[0];
    bins[BLOCK][1] = 0.0f;
    for (int i = 1; i < BLOCK; ++i) {
        bins[i][0] = re[i];
        bins[i][1] = im[i];
    }
    fftwf_execute(fft_->inverse);
    // FFTW's transforms are unscaled: the round trip gains the transform length.
    constexpr float scale = 1.0f / static_cast<float>(FFT_SIZE);
    const float* y = fft_->real;
    for (int i = 0; i < BLOCK; ++i) {
        ring[i] = y[i] * scale + ring[BLOCK + i];
        ring[BLOCK + i] = y[BLOCK + i] * scale;
    }
}

void HeadphoneMonitor::convolveBlock() noexcept {
    if (!fft_ || partitions < 1) return;
    const size_t write = static_cast<size_t>(histWrite_) * BLOCK;
    fft_->forwardPacked(inBlockL_.data(), BLOCK, histLReal_.data() + write, histLImag_.data() + write);
    fft_->forwardPacked(inBlockR_.data(), BLOCK, histRReal_.data() + write, histRImag_.data() + write);
    accLReal_.fill(0.0f);
    accLImag_.fill(0.0f);
    accRReal_.fill(0.0f);
    accRImag_.fill(0.0f);
    for (int l = 0; l < partitions; ++l) {
        const size_t k = static_cast<size_t>((histWrite_ - l + partitions) % partitions) * BLOCK;
        const size_t p = static_cast<size_t>(l) * BLOCK;
        const float* xlr = histLReal_.data() + k;
        const float* xli = histLImag_.data() + k;
        const float* xrr = histRReal_.data() + k;
        const float* xri = histRImag_.data() + k;
        const float* llr = pathLLReal_.data() + p;
        const float* lli = pathLLImag_.data() + p;
        const float* lrr = pathLRReal_.data() + p;
        const float* lri = pathLRImag_.data() + p;
        const float* rlr = pathRLReal_.data() + p;
        const float* rli = pathRLImag_.data() + p;
        const float* rrr = pathRRReal_.data() + p;
        const float* rri = pathRRImag_.data() + p;
        // DC and Nyquist are real: element 0 multiplies part by part.
        accLReal_[0] += xlr[0] * llr[0] + xrr[0] * rlr[0];
        accLImag_[0] += xli[0] * lli[0] + xri[0] * rli[0];
        accRReal_[0] += xlr[0] * lrr[0] + xrr[0] * rrr[0];
        accRImag_[0] += xli[0] * lri[0] + xri[0] * rri[0];
        for (int i = 1; i < BLOCK; ++i) {
            accLReal_[i] += xlr[i] * llr[i] - xli[i] * lli[i];
            accLImag_[i] += xlr[i] * lli[i] + xli[i] * llr[i];
            accLReal_[i] += xrr[i] * rlr[i] - xri[i] * rli[i];
            accLImag_[i] += xrr[i] * rli[i] + xri[i] * rlr[i];
            accRReal_[i] += xlr[i] * lrr[i] - xli[i] * lri[i];
            accRImag_[i] += xlr[i] * lri[i] + xli[i] * lrr[i];
            accRReal_[i] += xrr[i] * rrr[i] - xri[i] * rri[i];
            accRImag_[i] += xrr[i] * rri[i] + xri[i] * rrr[i];
        }
    }
    histWrite_ = (histWrite_ + 1) % partitions;
    inverse(accLReal_.data(), accLImag_.data(), outRingL_.data());
    inverse(accRReal_.data(), accRImag_.data(), outRingR_.data());
}

void HeadphoneMonitor::process(float& left, float& right, float liveAmount, float liveRoomMix) noexcept {
    const float inL = left, inR = right;
    const size_t dryAt = static_cast<size_t>(dryDelayWrite_);
    const bool delayed = partitions > 0 || fixedLatency;
    const float dryRefL = delayed ? dryDelayL_[dryAt] : inL;
    const float dryRefR = delayed ? dryDelayR_[dryAt] : inR;
    const float m = std::isfinite(liveRoomMix) ? std::clamp(liveRoomMix, 0.0f, 1.0f) : roomMix;

    float l = inL, r = inR;
    if (delayed) {
        float wetL = 0.0f, wetR = 0.0f;
        if (partitions > 0) {
            inBlockL_[static_cast<size_t>(blockFill_)] = inL;
            inBlockR_[static_cast<size_t>(blockFill_)] = inR;
            wetL = outRingL_[static_cast<size_t>(outRead_)];
            wetR = outRingR_[static_cast<size_t>(outRead_)];
            ++outRead_;
            if (++blockFill_ == BLOCK) {
                convolveBlock();
                blockFill_ = 0;
                outRead_ = 0;
            }
        }
        const float dryL = dryDelayL_[dryAt], dryR = dryDelayR_[dryAt];
        dryDelayL_[dryAt] = inL;
        dryDelayR_[dryAt] = inR;
        dryDelayWrite_ = dryDelayWrite_ + 1 == BLOCK ? 0 : dryDelayWrite_ + 1;
        if (partitions > 0) {
            smoothedRoomMix += (m - smoothedRoomMix) * roomMixSmoothing;
            if (std::fabs(smoothedRoomMix - m) <= 0.0001f) smoothedRoomMix = m;
            if (smoothedRoomMix >= 0.999f) {
                l = wetL;
                r = wetR;
            } else if (smoothedRoomMix <= 0.0001f) {
                l = dryL;
                r = dryR;
            } else {
                l = dryL + (wetL - dryL) * smoothedRoomMix;
                r = dryR + (wetR - dryR) * smoothedRoomMix;
            }
        } else {
            l = dryL;
            r = dryR;
        }
    }
    processedSamples = std::min(processedSamples + 1, 513);

    if (crossfeedAmount > 0.0001f) {
        const size_t w = static_cast<size_t>(crossDelayWrite_);
        crossDelayL_[w] = l;
        crossDelayR_[w] = r;
        const size_t at = static_cast<size_t>((crossDelayWrite_ - crossDelaySamples + CROSS_LINE) % CROSS_LINE);
        const float toRight = runHeadphoneBiquad(shadowCoefficients, shadowR_, crossDelayL_[at]);
        const float toLeft = runHeadphoneBiquad(shadowCoefficients, shadowL_, crossDelayR_[at]);
        crossDelayWrite_ = (crossDelayWrite_ + 1) % CROSS_LINE;
        const float c = crossfeedAmount * 0.5f;
        l = toLeft * c + l * (1.0f - c);
        r = toRight * c + r * (1.0f - c);
    }

    const float v = std::isfinite(liveAmount) ? std::clamp(liveAmount, 0.0f, 1.0f) : correctionAmount;
    if (v != appliedCorrectionAmount) {
        designTargets(v);
        if (appliedCorrectionAmount < 0.0f) {
            eqCoefficients = eqTargets;
            preampCorrectionAmount = v;
        } else {
            eqRampRemaining = std::max(static_cast<int>(sampleRate * 0.02), 1);
        }
        appliedCorrectionAmount = v;
    }
    if (eqRampRemaining > 0) {
        const float s = 1.0f / static_cast<float>(eqRampRemaining);
        for (int i = 0; i < activeEQBands; ++i) {
            BiquadCoefficients& c = eqCoefficients[static_cast<size_t>(i)];
            const BiquadCoefficients& t = eqTargets[static_cast<size_t>(i)];
            c.b0 += s * (t.b0 - c.b0);
            c.b1 += s * (t.b1 - c.b1);
            c.b2 += s * (t.b2 - c.b2);
            c.a1 += s * (t.a1 - c.a1);
            c.a2 += s * (t.a2 - c.a2);
        }
        preampCorrectionAmount += s * (v - preampCorrectionAmount);
        --eqRampRemaining;
    }
    for (int i = 0; i < activeEQBands; ++i) {
        const BiquadCoefficients& c = eqCoefficients[static_cast<size_t>(i)];
        l = runHeadphoneBiquad(c, eqStateL_[static_cast<size_t>(i)], l);
        r = runHeadphoneBiquad(c, eqStateR_[static_cast<size_t>(i)], r);
    }

    // The preamp in dB follows the amount; the power is worked out again only when either moves.
    if (preampCorrectionAmount != preampPowerAmount_ || preampGain != preampPowerBase_) {
        preampPowerAmount_ = preampCorrectionAmount;
        preampPowerBase_ = preampGain;
        preampPower_ = preampCorrectionAmount > 0.0001f ? std::pow(std::max(preampGain, 1e-6f), preampCorrectionAmount) : 1.0f;
    }
    const float gain = preampPower_ * targetPreampGain * matchGain;
    l *= gain;
    r *= gain;

    const bool capture = std::fabs(v - correctionAmount) < 0.0001f && std::fabs(m - roomMix) < 0.0001f &&
                         eqRampRemaining == 0;
    programMatch.process(dryRefL, dryRefR, l, r, capture);

    const float B = programMatch.gain * trimGain * programMatch.reserveGain;
    const float p = std::max(std::fabs(l * B), std::fabs(r * B));
    const float desired = p > 1e-9f ? std::min(0.8f / p, 1.0f) : 1.0f;
    if (desired < autoLevelGain) {
        autoLevelGain = desired;
    } else if (autoLevelGain < 1.0f) {
        autoLevelGain += (desired - autoLevelGain) * autoLevelRelease;
        if (autoLevelGain > 0.9999f) autoLevelGain = 1.0f;
    }
    const float out = B * autoLevelGain;
    l *= out;
    r *= out;

    constexpr float knee = 0.85f;
    constexpr float k = 1.0f - knee;
    const auto clip = [&](float x) {
        if (!std::isfinite(x)) return 0.0f;
        const float a = std::fabs(x);
        if (a <= knee) return x;
        return std::copysign(knee + k * std::tanh((a - knee) / k), x);
    };
    l = clip(l);
    r = clip(r);

    meterPeak_ = std::max({meterPeak_, std::fabs(l), std::fabs(r)});
    const float protection = autoLevelGain < 1.0f ? -20.0f * std::log10(autoLevelGain) : 0.0f;
    meterProtection_ = std::max(meterProtection_, protection);
    if (++meterSamples_ >= METER_INTERVAL) publishMeters();

    left = l;
    right = r;
}

void HeadphoneMonitor::publishMeters() noexcept {
    const float progress = programMatch.enabled
                               ? static_cast<float>(programMatch.acceptedBlocks) / static_cast<float>(HeadphoneProgramMatch::BLOCKS)
                               : 0.0f;
    velmar_headphone_meter_report(meter, meterPeak_, meterProtection_,
                                  programMatch.additionalDB + static_cast<float>(gainMatchDB), progress,
                                  programMatch.reserveDB);
    meterSamples_ = 0;
    meterPeak_ = 0.0f;
    meterProtection_ = 0.0f;
}

void HeadphoneMonitor::calibrateGainMatch() {
    const int total = std::max(static_cast<int>(sampleRate * 1.25), 16000);
    const int warmUp = std::max(static_cast<int>(sampleRate * 0.25), 1024);
    const float savedTrim = trimGain;
    trimGain = 1.0f;
    const MasteringDSPMath::KWeighting weighting = MasteringDSPMath::kWeightingCoefficients(sampleRate);
    HeadphoneProgramMatch::Filter testShelf[2], testHigh[2], outShelf[2], outHigh[2];

    struct Noise {
        uint64_t state;
        float f1 = 0.0f, f2 = 0.0f;
        float next() {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            const float u = static_cast<float>(static_cast<double>(state >> 33) / 2147483648.0);
            f1 += (u - f1) * 0.35f;
            f2 += (f1 - f2) * 0.004f;
            return f1 - f2;
        }
    };
    Noise common{25214903917ull}, leftNoise{51807969571ull}, rightNoise{50153319799ull};
    double energyIn = 0.0, energyOut = 0.0;
    for (int n = 0; n < total; ++n) {
        const float nc = common.next();
        const float nl = leftNoise.next();
        const float nr = rightNoise.next();
        const int third = static_cast<int>((static_cast<int64_t>(n) * 3) / total);
        const float w = third == 0 ? 0.7f : third == 1 ? 0.35f : 0.08f;
        const float own = std::sqrt(1.0f - w), shared = std::sqrt(w);
        const float testL = (nl * own + nc * shared) * 0.16f;
        const float testR = (nr * own + nc * shared) * 0.16f;
        float outL = testL, outR = testR;
        process(outL, outR, correctionAmount, roomMix);
        if (n < warmUp) continue;
        const float wtl = runHeadphoneBiquad(weighting.highpass, testHigh[0], runHeadphoneBiquad(weighting.shelf, testShelf[0], testL));
        const float wtr = runHeadphoneBiquad(weighting.highpass, testHigh[1], runHeadphoneBiquad(weighting.shelf, testShelf[1], testR));
        const float wol = runHeadphoneBiquad(weighting.highpass, outHigh[0], runHeadphoneBiquad(weighting.shelf, outShelf[0], outL));
        const float wor = runHeadphoneBiquad(weighting.highpass, outHigh[1], runHeadphoneBiquad(weighting.shelf, outShelf[1], outR));
        energyIn += static_cast<double>(wtl * wtl + wtr * wtr);
        energyOut += static_cast<double>(wol * wol + wor * wor);
    }
    reset();
    if (energyIn > 1e-12 && energyOut > 1e-12) {
        gainMatchDB = std::clamp(-20.0 * std::log10(std::sqrt(energyOut / energyIn)), -12.0, 30.0);
        matchGain = std::pow(10.0f, static_cast<float>(gainMatchDB) / 20.0f);
    }
    trimGain = savedTrim;
}

void HeadphoneMonitor::takeGainMatch(double matchDB, float gain) noexcept {
    // The measurement's first frame set the correction filters to the configured amount at once
    // (no ramp from the full correction setEQ designs); the rest of what it touched it reset.
    const float v = std::isfinite(correctionAmount) ? std::clamp(correctionAmount, 0.0f, 1.0f) : correctionAmount;
    if (v != appliedCorrectionAmount && appliedCorrectionAmount < 0.0f) {
        designTargets(v);
        eqCoefficients = eqTargets;
        preampCorrectionAmount = v;
        appliedCorrectionAmount = v;
    }
    gainMatchDB = matchDB;
    matchGain = gain;
}

// ---------------------------------------------------------------------------------------------
// Output stage

HeadphoneOutputStage::HeadphoneOutputStage()
    : monitors{std::make_unique<HeadphoneMonitor>(), std::make_unique<HeadphoneMonitor>()},
      bypassDelay(HEADPHONE_LATENCY_FRAMES) {}

float HeadphoneOutputStage::reserveAt(const Buffer& buffer) const noexcept {
    const float current = monitors[static_cast<size_t>(buffer.slot)]->programMatch.reserveGain;
    if (buffer.fadePosition < 1.0f && buffer.previousSlot != buffer.slot) {
        const float previous = monitors[static_cast<size_t>(buffer.previousSlot)]->programMatch.reserveGain;
        return previous + buffer.fadePosition * (current - previous);
    }
    return current;
}

HeadphoneOutputStage::Buffer HeadphoneOutputStage::begin(RealtimeState* state, double rate, bool playing) noexcept {
    Buffer buffer;
    buffer.enabled = velmar_realtime_get_headphone_enabled(state);
    buffer.correctionAmount = headphoneOutputStageClampedUnit(velmar_realtime_get_headphone_correction_amount(state));
    buffer.roomMix = headphoneOutputStageClampedUnit(velmar_realtime_get_headphone_room_mix(state));
    buffer.currentMix = headphoneOutputStageClampedUnit(velmar_realtime_get_headphone_current_mix(state));
    buffer.active = buffer.enabled || buffer.currentMix > 0.0001f;

    const int32_t published = velmar_realtime_get_headphone_slot(state) & 1;
    HeadphoneMonitor& monitor = *monitors[static_cast<size_t>(published)];
    // A monitor built for another rate (or never built) is bypassed.
    if (!monitor.prepared || std::fabs(monitor.sampleRate - rate) > 0.5) {
        buffer.active = false;
        buffer.currentMix = 0.0f;
    }
    float position = fadePos;
    if (published != fadeTargetSlot) {
        fadeTargetSlot = published;
        // Crossfade only while the monitor path is audible; otherwise switch at once.
        position = buffer.currentMix > 0.0001f ? 0.0f : 1.0f;
    }
    buffer.slot = published;
    buffer.previousSlot = renderSlot;
    buffer.fadePosition = playing && buffer.active ? position : 1.0f;
    if (buffer.fadePosition >= 1.0f) {
        renderSlot = published;
        fadePos = 1.0f;
        velmar_realtime_ack_headphone_slot(state, published);
    }
    // Monitoring just switched on from bypass: the monitor starts from silence.
    if (buffer.enabled && !previousEnabled && buffer.currentMix <= 0.0001f) monitor.reset();
    previousEnabled = buffer.enabled;
    buffer.mixStep = 1.0f / std::max(static_cast<float>(rate) * 0.045f, 1.0f);
    return buffer;
}

VELMAR_LIVE_KERNEL
std::pair<float, float> HeadphoneOutputStage::process(float left, float right, Buffer& buffer) noexcept {
    const float inL = headphoneFiniteOrZero(left), inR = headphoneFiniteOrZero(right);
    const auto [dryL, dryR] = bypassDelay.process(inL, inR);
    if (!buffer.active) {
        const float r = reserveAt(buffer);
        reserveGain += (r - reserveGain) * buffer.mixStep;
        return {dryL * reserveGain, dryR * reserveGain};
    }
    HeadphoneMonitor& current = *monitors[static_cast<size_t>(buffer.slot)];
    float wetL = inL, wetR = inR;
    if (buffer.fadePosition < 1.0f && buffer.previousSlot != buffer.slot) {
        float oldL = inL, oldR = inR;
        monitors[static_cast<size_t>(buffer.previousSlot)]->process(oldL, oldR, buffer.correctionAmount, buffer.roomMix);
        current.process(wetL, wetR, buffer.correctionAmount, buffer.roomMix);
        // The crossfade waits until the new monitor's output is valid.
        if (current.processedSamples > HEADPHONE_LATENCY_FRAMES) {
            buffer.fadePosition = std::min(buffer.fadePosition + buffer.mixStep, 1.0f);
        }
        wetL = oldL + buffer.fadePosition * (wetL - oldL);
        wetR = oldR + buffer.fadePosition * (wetR - oldR);
    } else {
        current.process(wetL, wetR, buffer.correctionAmount, buffer.roomMix);
    }
    if (buffer.enabled) {
        if (current.processedSamples > HEADPHONE_LATENCY_FRAMES) {
            buffer.currentMix = std::min(buffer.currentMix + buffer.mixStep, 1.0f);
        }
    } else {
        buffer.currentMix = std::max(buffer.currentMix - buffer.mixStep, 0.0f);
    }
    const float r = reserveAt(buffer);
    reserveGain = r;
    const float bypassL = r * dryL, bypassR = r * dryR;
    return {bypassL + (wetL - bypassL) * buffer.currentMix, bypassR + (wetR - bypassR) * buffer.currentMix};
}

VELMAR_LIVE_KERNEL
void HeadphoneOutputStage::processBuffer(float* left, float* right, uint32_t frameCount, Buffer& buffer) noexcept {
    if (buffer.active) {
        for (uint32_t k = 0; k < frameCount; ++k) std::tie(left[k], right[k]) = process(left[k], right[k], buffer);
        return;
    }
    const float r = reserveAt(buffer);
    const float step = buffer.mixStep;
    float gain = reserveGain;
    HeadphoneReferenceDelay& delay = bypassDelay;
    if (!delay.left.empty() && gain == r) {
        // A resting reserve: each glide step adds 0 and leaves it as it is, so the delayed pairs
        // take the one gain, a run of the line at a time up to its wrap.
        float* const lineL = delay.left.data();
        float* const lineR = delay.right.data();
        const uint32_t length = static_cast<uint32_t>(delay.left.size());
        uint32_t at = static_cast<uint32_t>(delay.writePosition);
        for (uint32_t done = 0; done < frameCount;) {
            const uint32_t run = std::min(frameCount - done, length - at);
            float* const runL = left + done;
            float* const runR = right + done;
            float* const fromL = lineL + at;
            float* const fromR = lineR + at;
            for (uint32_t k = 0; k < run; ++k) {
                const float dryL = fromL[k], dryR = fromR[k];
                fromL[k] = headphoneFiniteOrZero(runL[k]);
                fromR[k] = headphoneFiniteOrZero(runR[k]);
                runL[k] = dryL * gain;
                runR[k] = dryR * gain;
            }
            done += run;
            at = at + run == length ? 0 : at + run;
        }
        delay.writePosition = static_cast<int>(at);
    } else {
        for (uint32_t k = 0; k < frameCount; ++k) {
            const auto [dryL, dryR] = delay.process(headphoneFiniteOrZero(left[k]), headphoneFiniteOrZero(right[k]));
            gain += (r - gain) * step;
            left[k] = dryL * gain;
            right[k] = dryR * gain;
        }
    }
    reserveGain = gain;
}

void HeadphoneOutputStage::end(RealtimeState* state, const Buffer& buffer) noexcept {
    fadePos = buffer.fadePosition;
    if (fadePos >= 1.0f) {
        renderSlot = buffer.slot;
        velmar_realtime_ack_headphone_slot(state, renderSlot);
    }
    velmar_realtime_set_headphone_current_mix(state, buffer.currentMix);
}

void HeadphoneOutputStage::reset(const Buffer& buffer) noexcept {
    bypassDelay.reset();
    monitors[static_cast<size_t>(buffer.slot & 1)]->reset();
    if (buffer.fadePosition < 1.0f && buffer.slot != buffer.previousSlot) {
        monitors[static_cast<size_t>(buffer.previousSlot & 1)]->reset();
    }
}

}  // namespace velmar::live
