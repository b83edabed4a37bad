#include "live/stages/realtime_clarity.h"
#include "live/dsp/fftwf_planner.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>

#include "live/dsp/live_kernel.h"

namespace velmar::live {
namespace {

constexpr int MIN_FRAME = 512;
constexpr int FRAME_SIZES = 5;  // 512, 1024, 2048, 4096, 8192
constexpr int ANALYSIS_BANDS = 24;
constexpr int HALF_MAX = RealtimeClarity::MAX_FRAME / 2;

double clampOr(double value, double lo, double hi, double fallback) {
    return std::isfinite(value) ? std::clamp(value, lo, hi) : fallback;
}

int sizeIndex(int n) {
    int index = 0;
    while ((MIN_FRAME << index) < n) ++index;
    return index;
}

int signOf(float x) { return (x > 0.0f) - (x < 0.0f); }

}  // namespace

ClarityStageSettings ClarityStageSettings::sanitized() const {
    ClarityStageSettings s;
    s.enabled = enabled;
    s.amount = clampOr(amount, 0.0, 1.0, 0.3);
    s.tilt = clampOr(tilt, -1.0, 1.0, 0.25);
    s.maxBoostDB = clampOr(maxBoostDB, 0.0, 3.0, 1.5);
    s.maxCutDB = clampOr(maxCutDB, 0.0, 6.0, 3.0);
    s.lowHz = clampOr(lowHz, 300.0, 10000.0, 300.0);
    s.highHz = std::max(clampOr(highHz, 375.0, 20000.0, 20000.0), 1.25 * s.lowHz);
    return s;
}

// Both channels travel in one complex transform (left in the real parts, right in the imaginary
// parts): the per-bin gains are real and mirror-symmetric, so they act on each channel alone.
// The plans run out of place (frame -> spectrum -> frame): FFTW's in-place plans take scratch
// memory on every execution, which the render thread must never do.
struct RealtimeClarity::Transforms {
    fftwf_complex* frame = nullptr;
    fftwf_complex* spectrum = nullptr;
    std::array<fftwf_plan, FRAME_SIZES> forward{};
    std::array<fftwf_plan, FRAME_SIZES> inverse{};

    Transforms() {
        frame = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * MAX_FRAME));
        spectrum = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * MAX_FRAME));
        if (frame == nullptr || spectrum == nullptr) {
            release();
            throw std::bad_alloc();
        }
        const unsigned flags = FFTW_ESTIMATE | FFTW_DESTROY_INPUT;
        std::unique_lock<std::mutex> planner(fftwfPlannerMutex());
        for (int i = 0; i < FRAME_SIZES; ++i) {
            const int n = MIN_FRAME << i;
            forward[static_cast<size_t>(i)] = fftwf_plan_dft_1d(n, frame, spectrum, FFTW_FORWARD, flags);
            inverse[static_cast<size_t>(i)] = fftwf_plan_dft_1d(n, spectrum, frame, FFTW_BACKWARD, flags);
            if (forward[static_cast<size_t>(i)] == nullptr || inverse[static_cast<size_t>(i)] == nullptr) {
                planner.unlock();
                release();
                throw std::bad_alloc();
            }
        }
        planner.unlock();
        clear();
    }
    ~Transforms() { release(); }
    Transforms(const Transforms&) = delete;
    Transforms& operator=(const Transforms&) = delete;

    void release() {
        std::lock_guard<std::mutex> planner(fftwfPlannerMutex());
        for (auto& plan : forward) {
            if (plan != nullptr) fftwf_destroy_plan(plan);
            plan = nullptr;
        }
        for (auto& plan : inverse) {
            if (plan != nullptr) fftwf_destroy_plan(plan);
            plan = nullptr;
        }
        fftwf_free(frame);
        fftwf_free(spectrum);
        frame = spectrum = nullptr;
    }
    void clear() {
        std::fill_n(&frame[0][0], 2 * MAX_FRAME, 0.0f);
        std::fill_n(&spectrum[0][0], 2 * MAX_FRAME, 0.0f);
    }
};

RealtimeClarity::RealtimeClarity()
    : transforms_(std::make_unique<Transforms>()),
      inputL_(MAX_FRAME), inputR_(MAX_FRAME), outputL_(MAX_FRAME), outputR_(MAX_FRAME), dryL_(MAX_FRAME),
      dryR_(MAX_FRAME), window_(MAX_FRAME), smoothPower_(HALF_MAX + 1), slowPower_(HALF_MAX + 1),
      levels_(HALF_MAX + 1), prefix_(HALF_MAX + 2), appliedGain_(HALF_MAX + 1), target_(HALF_MAX + 1),
      matchGain_(HALF_MAX + 1), bandIndex_(HALF_MAX + 1) {
    configureWindow();
}

RealtimeClarity::~RealtimeClarity() = default;

int RealtimeClarity::frameSize(double sampleRate) {
    double a = 1920.0;
    if (std::isfinite(sampleRate)) a = sampleRate >= 8000.0 ? 0.04 * std::min(sampleRate, 768000.0) : 320.0;
    const int exponent = static_cast<int>(std::ceil(std::log2(a)));
    return std::clamp(1 << std::clamp(exponent, 0, 13), MIN_FRAME, MAX_FRAME);
}

void RealtimeClarity::configureWindow() noexcept {
    const int n = latencyFrames;
    for (int i = 0; i < n; ++i) {
        window_[static_cast<size_t>(i)] =
            static_cast<float>(std::sqrt(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n)));
    }
    for (int i = 0; i <= n / 2; ++i) {
        const double f = std::max(rate * i / n, 80.0);
        const int band = static_cast<int>(24.0 * std::log(f / 80.0) / 5.521460917862246);
        bandIndex_[static_cast<size_t>(i)] = std::min(23, band);
    }
}

void RealtimeClarity::prepare(double sampleRate, const ClarityStageSettings& wanted, bool chainActive,
                              bool listenWanted, int32_t revision) noexcept {
    const double r = std::isfinite(sampleRate) ? std::clamp(sampleRate, 8000.0, 768000.0) : 48000.0;
    const int n = frameSize(r);
    if (n != latencyFrames || r != rate) {
        rate = r;
        latencyFrames = n;
        reset();
        configureWindow();
    }
    settings = wanted.sanitized();
    processingRevision = revision;
    active = chainActive && settings.enabled && settings.amount > 1e-5;
    listen = active && listenWanted;
}

void RealtimeClarity::prepareMatch(const float* curve, bool chainActive) noexcept {
    matchActive = false;
    for (int i = 0; i < MATCH_POINTS; ++i) {
        float value = 0.0f;
        if (chainActive && curve != nullptr && std::isfinite(curve[i])) value = std::clamp(curve[i], -6.0f, 6.0f);
        matchCurve[static_cast<size_t>(i)] = value;
        if (std::fabs(value) > 1e-5f) matchActive = true;
    }
}

std::pair<float, float> RealtimeClarity::delayOriginal(float left, float right) noexcept {
    const size_t i = static_cast<size_t>(cursor);
    const std::pair<float, float> out{dryL_[i], dryR_[i]};
    dryL_[i] = left;
    dryR_[i] = right;
    return out;
}

VELMAR_LIVE_KERNEL
std::pair<float, float> RealtimeClarity::process(float left, float right) noexcept {
    const size_t i = static_cast<size_t>(cursor);
    const float outL = outputL_[i], outR = outputR_[i];
    outputL_[i] = outputR_[i] = 0.0f;
    const float dryL = inputL_[i], dryR = inputR_[i];
    inputL_[i] = std::isfinite(left) ? left : 0.0f;
    inputR_[i] = std::isfinite(right) ? right : 0.0f;
    cursor = (cursor + 1) % latencyFrames;
    hopCounter += 1;
    if (hopCounter >= latencyFrames / 4) {
        hopCounter = 0;
        if (active || matchActive || warmFrames > 0) renderFrame();
        if (active || matchActive) warmFrames = WARM_FRAMES;
        else if (warmFrames > 0) warmFrames -= 1;
        else meter.fill(0.0f);
    }
    const float ramp = static_cast<float>(1.0 / (0.02 * rate));
    const float goal = listen ? 1.0f : 0.0f;
    if (listenBlend < goal) listenBlend = std::min(goal, listenBlend + ramp);
    else if (listenBlend > goal) listenBlend = std::max(goal, listenBlend - ramp);
    const float keep = 1.0f - listenBlend;
    return {outL + dryL * keep, outR + dryR * keep};
}

void RealtimeClarity::renderFrame() noexcept {
    const int n = latencyFrames;
    const int half = n / 2;
    const double u = (n / 4) / rate;
    const bool revision2 = processingRevision >= 2;
    fftwf_complex* x = transforms_->frame;
    fftwf_complex* z = transforms_->spectrum;

    // 1. Windowed frame, oldest sample first, and its unwindowed energy.
    float energy = 0.0f;
    for (int k = 0; k < n; ++k) {
        const size_t at = static_cast<size_t>((cursor + k) % n);
        const float l = inputL_[at], r = inputR_[at];
        energy += l * l + r * r;
        x[k][0] = l * window_[static_cast<size_t>(k)];
        x[k][1] = r * window_[static_cast<size_t>(k)];
    }
    fftwf_execute(transforms_->forward[static_cast<size_t>(sizeIndex(n))]);

    // 2. Time constants of one hop.
    const float c1 = static_cast<float>(std::exp(-u / 0.1));
    const float c2 = static_cast<float>(std::exp(-u / 0.2));
    const float c3 = static_cast<float>(std::exp(-u / 1.5));
    const float c4 = static_cast<float>(std::exp(-u / 0.08));

    // 3-4. Per-bin power (the louder channel), slow and smoothed power, level and prefix sums.
    if (revision2) bandEnergy_.fill(0.0f);
    const float scale = 4.0f / (static_cast<float>(n) * static_cast<float>(n));
    float top = -std::numeric_limits<float>::infinity();
    prefix_[0] = 0.0f;
    for (int k = 0; k <= half; ++k) {
        const size_t i = static_cast<size_t>(k);
        const int mirror = (n - k) % n;
        // Separate the two channels: X_L = (Z_k + conj Z_-k) / 2, X_R = (Z_k - conj Z_-k) / 2i.
        const float ar = z[k][0], ai = z[k][1], br = z[mirror][0], bi = -z[mirror][1];
        const float lr = 0.5f * (ar + br), li = 0.5f * (ai + bi);
        const float rr = 0.5f * (ai - bi), ri = -0.5f * (ar - br);
        const float p = std::max(std::max(lr * lr + li * li, rr * rr + ri * ri) * scale, 1e-16f);
        if (revision2) {
            bandEnergy_[static_cast<size_t>(bandIndex_[i])] += p;
            if (framesSeen < 8) slowPower_[i] = p;
            else {
                const float c = p < slowPower_[i] ? c2 : c3;
                slowPower_[i] = slowPower_[i] * c + p * (1.0f - c);
            }
        }
        smoothPower_[i] = (1.0f - c1) * p + c1 * smoothPower_[i];
        levels_[i] = 10.0f * std::log10(std::max(smoothPower_[i], 1e-16f));
        prefix_[i + 1] = prefix_[i] + levels_[i];
        top = std::max(top, levels_[i]);
    }

    // 5. Broadband transient gate.
    float gateFrame = 1.0f;
    if (previousEnergy > 1e-9f && energy > 1.8f * previousEnergy) {
        hold = 2;
        gateFrame = 0.0f;
    } else if (hold > 0) {
        hold -= 1;
        gateFrame = 0.0f;
    }
    previousEnergy = energy;

    // 6. Per-band transient holds.
    if (revision2) {
        for (size_t b = 0; b < ANALYSIS_BANDS; ++b) {
            if (previousBandEnergy_[b] > 1e-12f && bandEnergy_[b] > 1.8f * previousBandEnergy_[b]) bandHold_[b] = 3;
            previousBandEnergy_[b] = bandEnergy_[b];
        }
    }
    framesSeen += 1;

    // 7. The meter shows this frame only.
    meter.fill(0.0f);

    // 8. Targets.
    const float amount = static_cast<float>(settings.amount);
    const float tilt = static_cast<float>(settings.tilt);
    const float maxBoost = static_cast<float>(settings.maxBoostDB), maxCut = static_cast<float>(settings.maxCutDB);
    for (int k = 0; k <= half; ++k) {
        const size_t i = static_cast<size_t>(k);
        target_[i] = 0.0f;
        const double f = rate * k / n;
        const float level = levels_[i];
        if (!active || !(f > 0.0) || !(level > -65.0f) || !(level > top - 36.0f)) continue;
        const int lo = std::max(1, static_cast<int>(k / std::numbers::sqrt2));
        const int hi = std::min(std::max(static_cast<int>(k * std::numbers::sqrt2), lo), half);
        const float mean = (prefix_[static_cast<size_t>(hi + 1)] - prefix_[static_cast<size_t>(lo)]) /
                           static_cast<float>(hi - lo + 1);
        const float rangeWeight = static_cast<float>(
            std::clamp(4.0 * std::min(std::log2(f / settings.lowHz), std::log2(settings.highHz / f)), 0.0, 1.0));
        float gate = gateFrame;
        if (revision2) gate = bandHold_[static_cast<size_t>(bandIndex_[i])] > 0 ? 0.0f : 1.0f;
        float t = ((mean - level) * 0.35f + 0.65f * tilt * static_cast<float>(std::log2(f / 1000.0))) * gate *
                  rangeWeight * amount;
        t = std::clamp(t, -maxCut, maxBoost);
        if (t > 0.0f && (mean < top - 45.0f || level < mean - 18.0f)) t = 0.0f;
        if (t > 0.0f && revision2) {
            const float steady =
                std::clamp((10.0f * std::log10(smoothPower_[i] / std::max(slowPower_[i], 1e-16f)) - 3.0f) / 9.0f,
                           0.0f, 1.0f);
            const float standing = std::clamp((level - mean - 4.0f) * 0.125f, 0.0f, 1.0f);
            t *= std::max(steady, standing);
        }
        target_[i] = t;
    }

    // 9. Applied gains, match gains and the change spectrum.
    const float e015 = static_cast<float>(std::exp(-u / 0.015));
    const float e08 = static_cast<float>(std::exp(-u / 0.08));
    const float e16 = static_cast<float>(std::exp(-u / 0.16));
    const float e22 = static_cast<float>(std::exp(-u / 0.22));
    for (int k = 0; k <= half; ++k) {
        const size_t i = static_cast<size_t>(k);
        const float tk = target_[i];
        float smoothed = tk;
        bool held = false;
        if (revision2) {
            const float before = target_[static_cast<size_t>(std::max(k - 1, 0))];
            const float after = target_[static_cast<size_t>(std::min(k + 1, half))];
            smoothed = 0.5f * tk + 0.25f * (signOf(before) == signOf(tk) ? before : tk) +
                       0.25f * (signOf(after) == signOf(tk) ? after : tk);
            held = bandHold_[static_cast<size_t>(bandIndex_[i])] > 0;
        }
        const float b = appliedGain_[i];
        float e = e22;
        if (held) e = e015;
        else if (smoothed < 0.0f && smoothed < b) e = e08;
        else if (smoothed > 0.0f && smoothed > b) e = e16;
        float P = b * e + smoothed * (1.0f - e);
        if (std::fabs(P) < 1e-5f && !active) P = 0.0f;
        appliedGain_[i] = P;

        const double f = rate * k / n;
        float curve = 0.0f;
        if (matchActive && f >= 20.0 && f <= 20000.0) {
            const double m = std::clamp(63.0 * std::log(f / 20.0) / 6.907755278982137, 0.0, 63.0);
            const int j = std::min(static_cast<int>(m), 62);
            const float frac = static_cast<float>(m - j);
            curve = matchCurve[static_cast<size_t>(j)] +
                    (matchCurve[static_cast<size_t>(j + 1)] - matchCurve[static_cast<size_t>(j)]) * frac;
        }
        const float Q = (1.0f - c4) * curve + c4 * matchGain_[i];
        matchGain_[i] = Q;

        const float S = std::pow(10.0f, P / 20.0f), R = std::pow(10.0f, Q / 20.0f);
        const float full = S * R - 1.0f;
        const float factor = full + listenBlend * ((S - 1.0f) * R - full);
        z[k][0] *= factor;
        z[k][1] *= factor;
        if (k > 0 && k < half) {
            z[n - k][0] *= factor;
            z[n - k][1] *= factor;
        }

        if (f >= 300.0 && f <= 20000.0) {
            const int band = std::min(METER_BANDS - 1, static_cast<int>(32.0 * std::log(f / 300.0) / 4.199705077879927));
            float& shown = meter[static_cast<size_t>(band)];
            if (std::fabs(P) > std::fabs(shown)) shown = P;
        }
    }

    // 10. Band holds count down.
    if (revision2) {
        for (int& h : bandHold_) {
            if (h > 0) h -= 1;
        }
    }

    // 11. Resynthesis by overlap-add.
    fftwf_execute(transforms_->inverse[static_cast<size_t>(sizeIndex(n))]);
    const float norm = 0.5f / static_cast<float>(n);
    for (int k = 0; k < n; ++k) {
        const size_t at = static_cast<size_t>((cursor + k) % n);
        const float w = norm * window_[static_cast<size_t>(k)];
        outputL_[at] += x[k][0] * w;
        outputR_[at] += x[k][1] * w;
    }
}

void RealtimeClarity::reset() noexcept {
    for (auto* v : {&inputL_, &inputR_, &outputL_, &outputR_, &dryL_, &dryR_, &smoothPower_, &slowPower_, &levels_,
                    &prefix_, &appliedGain_, &target_, &matchGain_}) {
        std::fill(v->begin(), v->end(), 0.0f);
    }
    transforms_->clear();
    bandEnergy_.fill(0.0f);
    previousBandEnergy_.fill(0.0f);
    bandHold_.fill(0);
    framesSeen = 0;
    cursor = 0;
    hopCounter = 0;
    hold = 0;
    warmFrames = 0;
    listenBlend = 0.0f;
    previousEnergy = 0.0f;
    meter.fill(0.0f);
}

}  // namespace velmar::live
