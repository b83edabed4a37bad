#include "live/mapping/live_eq_design.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <numbers>

#include "live/dsp/partitioned_fir.h"
#include "live/dsp/fftwf_planner.h"

namespace velmar::live {

namespace LiveEQDesign {

namespace {

using Coefficients = MasteringDSPMath::PreciseBiquadCoefficients;

constexpr double PLUS_24_DB = 15.848931924611133;

// One inverse real transform of length M, planned once per size and reused. The shared buffers
// are guarded by one lock (the planner by the program's planner lock); the plans are made with FFTW_ESTIMATE so the
// same input always gives the same kernel.
class InverseTransform {
public:
    explicit InverseTransform(int length) : length_(length) {
        bins_ = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * static_cast<size_t>(length / 2 + 1)));
        real_ = static_cast<float*>(fftwf_malloc(sizeof(float) * static_cast<size_t>(length)));
        if (bins_ != nullptr && real_ != nullptr) {
            std::lock_guard<std::mutex> planner(fftwfPlannerMutex());
            plan_ = fftwf_plan_dft_c2r_1d(length, bins_, real_, FFTW_ESTIMATE);
        }
    }
    ~InverseTransform() {
        if (plan_ != nullptr) {
            std::lock_guard<std::mutex> planner(fftwfPlannerMutex());
            fftwf_destroy_plan(plan_);
        }
        fftwf_free(bins_);
        fftwf_free(real_);
    }
    InverseTransform(const InverseTransform&) = delete;
    InverseTransform& operator=(const InverseTransform&) = delete;

    bool valid() const { return plan_ != nullptr; }
    fftwf_complex* bins() { return bins_; }
    const float* run() {
        fftwf_execute(plan_);
        return real_;
    }

private:
    int length_;
    fftwf_complex* bins_ = nullptr;
    float* real_ = nullptr;
    fftwf_plan plan_ = nullptr;
};

std::mutex& transformLock() {
    static std::mutex lock;
    return lock;
}

// The cached transform of one length (caller holds the lock); null when none can be made.
InverseTransform* transformFor(int length) {
    static std::map<int, std::unique_ptr<InverseTransform>> cache;
    auto found = cache.find(length);
    if (found == cache.end()) {
        auto made = std::make_unique<InverseTransform>(length);
        if (!made->valid()) return nullptr;
        found = cache.emplace(length, std::move(made)).first;
    }
    return found->second.get();
}

// The Q that sets a band's impulse-response length: the pass filters' fixed Q, the type's
// default, or the band's q held to 0.3..100.
double spanQ(const LiveEQBand& band) {
    if (isPassFilter(band)) return FILTER_Q;
    if (!band.q) return band.type == EQBandType::bell ? BELL_DEFAULT_Q : FILTER_Q;
    if (std::isnan(*band.q)) return 100.0;
    return std::clamp(*band.q, 0.3, 100.0);
}

double tukey(double x) {
    if (x < 0.125) return 0.5 * (1.0 + std::cos(std::numbers::pi * (8.0 * x - 1.0)));
    if (x > 0.875) return 0.5 * (1.0 + std::cos(std::numbers::pi * (8.0 * x - 7.0)));
    return 1.0;
}

double liveEqDesignDesignRate(double sampleRate) { return sampleRate >= 8000.0 ? sampleRate : 8000.0; }

}  // namespace

double bandWeight(float intensity) {
    if (std::isnan(intensity)) return 0.0;
    return std::pow(std::clamp(static_cast<double>(intensity), 0.0, 1.0), 0.8);
}

bool isPassFilter(const LiveEQBand& band) {
    return band.type == EQBandType::highpass || band.type == EQBandType::lowpass;
}

bool isPre(const LiveEQBand& band) { return !band.placement || *band.placement == 0; }

int32_t effectiveRouting(const LiveEQBand& band) {
    if (band.scopeRouting && *band.scopeRouting >= 0 && *band.scopeRouting <= 2) return *band.scopeRouting;
    if (band.scope && *band.scope >= 0 && *band.scope <= 2) return *band.scope;
    return 0;
}

bool actsOnMid(const LiveEQBand& band) { return effectiveRouting(band) != 2; }
bool actsOnSide(const LiveEQBand& band) { return effectiveRouting(band) != 1; }

Coefficients bandCoefficients(const LiveEQBand& band, double weight, double sampleRate) {
    std::optional<double> q = band.q;
    if (q) q = std::isnan(*q) ? 100.0 : std::clamp(*q, 0.3, 100.0);
    return MasteringDSPMath::eqCoefficientsPrecise(band.type, band.freq, weight * band.gain, q, sampleRate);
}

namespace {

// |H|^2 numerator and denominator from precomputed cos/sin of w and 2w.
double responseDBAt(const Coefficients& c, double cw, double sw, double c2w, double s2w) {
    const double nr = c.b0 + c.b1 * cw + c.b2 * c2w;
    const double ni = -(c.b1 * sw + c.b2 * s2w);
    const double dr = 1.0 + c.a1 * cw + c.a2 * c2w;
    const double di = -(c.a1 * sw + c.a2 * s2w);
    const double num = std::max(nr * nr + ni * ni, 1e-300);
    const double den = std::max(dr * dr + di * di, 1e-300);
    return std::max(20.0 * std::log10(std::sqrt(num / den)), -120.0);
}

}  // namespace

double responseDB(const Coefficients& c, double w) {
    return responseDBAt(c, std::cos(w), std::sin(w), std::cos(2.0 * w), std::sin(2.0 * w));
}

bool goesLinear(const LiveEQBand& band, LiveEQPhaseMode mode) {
    switch (mode) {
        case LiveEQPhaseMode::linear: return isPassFilter(band) || isPre(band);
        case LiveEQPhaseMode::mixed: return !isPassFilter(band) && isPre(band) && band.freq >= MIXED_LINEAR_MIN_HZ;
        default: return false;
    }
}

bool isActive(const LiveEQBand& band) { return band.enabled && (isPassFilter(band) || std::abs(band.gain) > 0.001); }

LiveEQBlock makeEQBlock(std::span<const LiveEQBand> bands, float intensity, LiveEQPhaseMode mode, double sampleRate) {
    LiveEQBlock block{};
    block.count = static_cast<int32_t>(std::min<size_t>(bands.size(), 8));
    const double weight = bandWeight(intensity);
    for (int i = 0; i < 8; ++i) {
        VelmarEQBand& entry = block.bands[i];
        entry = VelmarEQBand{1.0, 0.0, 0.0, 0.0, 0.0, 0, 0};
        if (i >= block.count) continue;
        const LiveEQBand& band = bands[static_cast<size_t>(i)];
        const bool inKernel = mode == LiveEQPhaseMode::mixed && goesLinear(band, mode);
        if (band.enabled && !inKernel) {
            const Coefficients c = bandCoefficients(band, weight, sampleRate);
            entry.b0 = c.b0;
            entry.b1 = c.b1;
            entry.b2 = c.b2;
            entry.a1 = c.a1;
            entry.a2 = c.a2;
        }
        entry.routing = effectiveRouting(band);
        entry.postPlacement = !isPre(band) && !isPassFilter(band) ? 1 : 0;
    }
    return block;
}

int powerOfTwoAbove(double x) {
    long long p = 1;
    while (static_cast<double>(p) < x && p < (1LL << 30)) p *= 2;
    return static_cast<int>(p);
}

int precisionLength(double sampleRate) {
    const double ceilingSource = std::isfinite(sampleRate) ? 0.17 * sampleRate : 32768.0;
    return PrecisionFIRDesign::powerOfTwo(32768.0, powerOfTwoAbove(ceilingSource)) + 1;
}

int kernelLength(double sampleRate, int32_t processingRevision) {
    return processingRevision < 2 ? VELMAR_LINEAR_EQ_MAX_TAPS : precisionLength(sampleRate);
}

std::vector<float> identityKernel(int taps) {
    std::vector<float> kernel(static_cast<size_t>(taps), 0.0f);
    kernel[static_cast<size_t>(taps / 2)] = 1.0f;
    return kernel;
}

std::vector<float> makeLinearPhaseKernel(std::span<const LiveEQBand> bands, float intensity, double sampleRate,
                                         int32_t processingRevision) {
    const int N = kernelLength(sampleRate, processingRevision);
    const int M = 4 * (N - 1);
    std::vector<const LiveEQBand*> active;
    for (const LiveEQBand& band : bands) {
        if (isActive(band)) active.push_back(&band);
    }
    if (active.empty()) return identityKernel(N);

    const double weight = bandWeight(intensity);
    std::vector<Coefficients> designs;
    designs.reserve(active.size());
    for (const LiveEQBand* band : active) designs.push_back(bandCoefficients(*band, weight, sampleRate));

    std::lock_guard<std::mutex> guard(transformLock());
    InverseTransform* transform = transformFor(M);
    if (transform == nullptr) return identityKernel(N);

    // The magnitude response on the FFT grid; the phase is zero, so the bins are real.
    fftwf_complex* bins = transform->bins();
    const double rate = liveEqDesignDesignRate(sampleRate);
    for (int j = 0; j <= M / 2; ++j) {
        double f = std::min(static_cast<double>(j) * sampleRate / M, 0.499999 * sampleRate);
        if (f < 0.001) f = 0.001;
        const double w = 2.0 * std::numbers::pi * f / rate;
        const double cw = std::cos(w), sw = std::sin(w), c2w = std::cos(2.0 * w), s2w = std::sin(2.0 * w);
        double sum = 0.0;
        for (const Coefficients& c : designs) sum += responseDBAt(c, cw, sw, c2w, s2w);
        const double magnitude = sum >= 24.0 ? PLUS_24_DB : std::pow(10.0, std::max(sum, -120.0) / 20.0);
        bins[j][0] = static_cast<float>(magnitude);
        bins[j][1] = 0.0f;
    }
    const float* h = transform->run();

    // The window span follows the slowest band's decay, from 512 taps up to the whole kernel.
    double longest = 0.0;
    for (const LiveEQBand* band : active) {
        const double bandwidth = std::max(band->freq / spanQ(*band), 0.2);
        longest = std::max(longest, std::exp2(std::ceil(std::log2(16.0 * sampleRate / bandwidth))));
    }
    const int u = static_cast<int>(std::min<double>(N - 1, std::max(512.0, longest)));

    std::vector<float> kernel(static_cast<size_t>(N), 0.0f);
    const double scale = 1.0 / M;
    for (int k = 0; k <= u; ++k) {
        const int index = ((k - u / 2) % M + M) % M;
        const double value = tukey(static_cast<double>(k) / u) * (h[index] * scale);
        kernel[static_cast<size_t>(N / 2 - u / 2 + k)] = static_cast<float>(value);
    }
    return kernel;
}

LinearPhaseKernels makeLinearPhaseKernels(std::span<const LiveEQBand> bands, float intensity, double sampleRate,
                                          int32_t processingRevision) {
    std::vector<LiveEQBand> mid, side;
    for (const LiveEQBand& band : bands) {
        if (actsOnMid(band)) mid.push_back(band);
        if (actsOnSide(band)) side.push_back(band);
    }
    return {makeLinearPhaseKernel(mid, intensity, sampleRate, processingRevision),
            makeLinearPhaseKernel(side, intensity, sampleRate, processingRevision)};
}

double eqGainDB(std::span<const LiveEQBand> bands, double frequency, float intensity, double sampleRate) {
    const double weight = bandWeight(intensity);
    const double w = 2.0 * std::numbers::pi * frequency / liveEqDesignDesignRate(sampleRate);
    double sum = 0.0;
    for (const LiveEQBand& band : bands) {
        if (!band.enabled || !actsOnMid(band)) continue;
        sum += responseDB(bandCoefficients(band, weight, sampleRate), w);
    }
    return sum;
}

double spectrumFrequency(int index) { return 20.0 * std::pow(1000.0, static_cast<double>(index) / 159.0); }

std::vector<float> postFromPre(std::span<const float> pre, std::span<const LiveEQBand> bands, float intensity,
                               double sampleRate) {
    std::vector<float> post(pre.begin(), pre.end());
    if (bands.empty() || pre.empty()) return post;
    for (size_t i = 0; i < post.size(); ++i) {
        const double f = spectrumFrequency(static_cast<int>(std::min<size_t>(i, 159)));
        post[i] = static_cast<float>(pre[i] + eqGainDB(bands, f, intensity, sampleRate));
    }
    return post;
}

}  // namespace LiveEQDesign

LiveEQPublisher::LiveEQPublisher()
    : publishedIntensity_(-std::numeric_limits<float>::infinity()),
      midKernel_(LiveEQDesign::identityKernel(VELMAR_LINEAR_EQ_MAX_TAPS)),
      sideKernel_(LiveEQDesign::identityKernel(VELMAR_LINEAR_EQ_MAX_TAPS)),
      linearBlock_(std::make_unique<LinearEQBlock>()) {
    *linearBlock_ = LinearEQBlock{};
}

bool LiveEQPublisher::configure(std::span<const LiveEQBand> bands, LiveEQPhaseMode mode, float intensity,
                                double sampleRate, int32_t processingRevision, RealtimeState* state,
                                PartitionedFIR* precisionEQ) {
    using namespace LiveEQDesign;
    const bool sameBands = std::equal(bands.begin(), bands.end(), publishedBands_.begin(), publishedBands_.end());
    if (sameBands && mode == publishedMode_ && intensity == publishedIntensity_ &&
        sampleRate == publishedSampleRate_ && processingRevision == publishedRevision_) {
        return false;
    }

    eqBlock_ = makeEQBlock(bands, intensity, mode, sampleRate);
    velmar_realtime_publish_eq(state, &eqBlock_);

    std::vector<LiveEQBand> collected;
    for (const LiveEQBand& band : bands) {
        if (goesLinear(band, mode)) collected.push_back(band);
    }
    const bool enabled = std::any_of(collected.begin(), collected.end(), [](const LiveEQBand& b) { return isActive(b); });
    const int N = kernelLength(sampleRate, processingRevision);
    if (enabled) {
        LinearPhaseKernels kernels = makeLinearPhaseKernels(collected, intensity, sampleRate, processingRevision);
        midKernel_ = std::move(kernels.mid);
        sideKernel_ = std::move(kernels.side);
        midIdentity_ = std::none_of(collected.begin(), collected.end(),
                                    [](const LiveEQBand& b) { return isActive(b) && actsOnMid(b); });
        sideIdentity_ = std::none_of(collected.begin(), collected.end(),
                                     [](const LiveEQBand& b) { return isActive(b) && actsOnSide(b); });
    } else if (static_cast<int>(midKernel_.size()) != N) {
        midKernel_ = identityKernel(N);
        sideKernel_ = identityKernel(N);
        midIdentity_ = sideIdentity_ = true;
    }

    ++linearEQRevision_;
    if (processingRevision >= 2 && precisionEQ != nullptr && midKernel_.size() == sideKernel_.size()) {
        precisionEQ->publish(midKernel_, sideKernel_, sampleRate);
    }

    LinearEQBlock& block = *linearBlock_;
    block.enabled = enabled ? 1 : 0;
    block.tapCount = std::min<int32_t>(static_cast<int32_t>(midKernel_.size()), VELMAR_LINEAR_EQ_MAX_TAPS);
    block.latency = block.tapCount / 2;
    block.midIdentity = midIdentity_ ? 1 : 0;
    block.sideIdentity = sideIdentity_ ? 1 : 0;
    block.mixed = mode == LiveEQPhaseMode::mixed ? block.enabled : 0;
    block.revision = linearEQRevision_;
    std::fill(std::begin(block.midTaps), std::end(block.midTaps), 0.0f);
    std::fill(std::begin(block.sideTaps), std::end(block.sideTaps), 0.0f);
    const int32_t copied = std::min<int32_t>(block.tapCount, static_cast<int32_t>(sideKernel_.size()));
    velmar_realtime_linear_eq_set_taps(&block, midKernel_.data(), sideKernel_.data(), copied);
    velmar_realtime_publish_linear_eq(state, &block);

    publishedBands_.assign(bands.begin(), bands.end());
    publishedMode_ = mode;
    publishedIntensity_ = intensity;
    publishedSampleRate_ = sampleRate;
    publishedRevision_ = processingRevision;
    return true;
}

}  // namespace velmar::live
