#include "live/dsp/partitioned_fir.h"

#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <mutex>
#include <new>

#include "live/state/slot_exchange.h"
#include "live/dsp/fftwf_planner.h"

namespace {

constexpr int BLOCK = 256;
constexpr int FFT_SIZE = 512;
constexpr int BINS = 257;  // bins 0..256; the rest are the conjugate mirror
constexpr int32_t MAX_TAPS = 65537;

using Complex = std::complex<float>;
static_assert(sizeof(Complex) == sizeof(fftwf_complex));

// One 512-point real transform pair with its own aligned buffers.
struct RealTransform {
    float* real = nullptr;          // FFT_SIZE reals
    fftwf_complex* bins = nullptr;  // BINS complex values
    fftwf_plan forward = nullptr;   // real -> bins
    fftwf_plan inverse = nullptr;   // bins -> real (unscaled)

    bool make() {
        real = static_cast<float*>(fftwf_malloc(sizeof(float) * FFT_SIZE));
        bins = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * BINS));
        if (real == nullptr || bins == nullptr) return false;
        // Estimated plans: the same algorithm on every run and machine, so results never vary.
        std::lock_guard<std::mutex> lock(velmar::live::fftwfPlannerMutex());
        forward = fftwf_plan_dft_r2c_1d(FFT_SIZE, real, bins, FFTW_ESTIMATE);
        inverse = fftwf_plan_dft_c2r_1d(FFT_SIZE, bins, real, FFTW_ESTIMATE);
        return forward != nullptr && inverse != nullptr;
    }

    void release() {
        {
            std::lock_guard<std::mutex> lock(velmar::live::fftwfPlannerMutex());
            if (forward != nullptr) fftwf_destroy_plan(forward);
            if (inverse != nullptr) fftwf_destroy_plan(inverse);
        }
        fftwf_free(real);
        fftwf_free(bins);
        *this = RealTransform{};
    }

    const Complex* spectrum() const { return reinterpret_cast<const Complex*>(bins); }
    Complex* spectrum() { return reinterpret_cast<Complex*>(bins); }
};

struct KernelSlot {
    std::vector<Complex> spectra;  // kernel A's partitions, then kernel B's
    int32_t taps = 0;
    int32_t partitions = 0;
    int32_t crossfadeBlocks = 0;
    int64_t serial = 0;
};

}  // namespace

extern "C" {

struct PartitionedFIRState {
    RealTransform kernelTransform;  // publish only (main thread)
    RealTransform renderTransform;  // process only (render thread)
    int32_t capacityTaps = 0;
    int32_t capacityPartitions = 0;
    int32_t mode = 0;
    int32_t blockPosition = 0;
    int32_t newestSpectrum = 0;
    int32_t dryWrite = 0;
    int32_t adoptedTaps = 0;
    int32_t adoptedPartitions = 0;
    int32_t crossfadeRemaining = 0;
    int64_t publishCounter = 0;
    int64_t adoptedSerial = -1;
    std::atomic<int32_t> publishedSlot{0};
    std::atomic<int32_t> readMark{-1};
    KernelSlot slots[3];
    std::vector<Complex> active;   // 2 kernels x P partitions x BINS
    std::vector<Complex> target;
    std::vector<Complex> delayLines[2];  // per channel: P x BINS, the transforms of the last P blocks
    std::vector<float> dryRing[2];       // per channel: N + 256
    float currentInput[2][BLOCK] = {};
    float previousInput[2][BLOCK] = {};
    float output[4][BLOCK] = {};

    size_t kernelSpan() const { return static_cast<size_t>(capacityPartitions) * BINS; }
    int32_t dryLength() const { return capacityTaps + BLOCK; }
};

}  // extern "C"

namespace {

void releaseState(PartitionedFIRState* s) {
    s->kernelTransform.release();
    s->renderTransform.release();
    delete s;
}

// Makes the slot the adopted kernel when it is new (render thread).
void adopt(PartitionedFIRState* s) {
    const int32_t index = velmar::live::markPublished(s->publishedSlot, s->readMark);
    const KernelSlot& slot = s->slots[index];
    if (slot.serial != 0 && slot.serial != s->adoptedSerial) {
        std::copy(slot.spectra.begin(), slot.spectra.end(), s->target.begin());
        if (s->adoptedSerial < 0 || slot.taps != s->adoptedTaps) {
            std::copy(slot.spectra.begin(), slot.spectra.end(), s->active.begin());
            s->crossfadeRemaining = 0;
        } else {
            s->crossfadeRemaining = slot.crossfadeBlocks;
        }
        s->adoptedTaps = slot.taps;
        s->adoptedPartitions = slot.partitions;
        s->adoptedSerial = slot.serial;
    }
    s->readMark.store(-1, std::memory_order_release);
}

// One channel's delay line against one kernel's partitions, into the render transform's real
// buffer (unscaled; the last 256 values are the valid overlap-save output).
void convolve(PartitionedFIRState* s, int channel, const Complex* kernel) {
    Complex* acc = s->renderTransform.spectrum();
    std::fill(acc, acc + BINS, Complex(0.0f, 0.0f));
    const std::vector<Complex>& line = s->delayLines[channel];
    const int32_t P = s->capacityPartitions;
    for (int32_t i = 0; i < s->adoptedPartitions; ++i) {
        const int32_t entry = ((s->newestSpectrum - i) % P + P) % P;
        const Complex* x = line.data() + static_cast<size_t>(entry) * BINS;
        const Complex* h = kernel + static_cast<size_t>(i) * BINS;
        for (int bin = 0; bin < BINS; ++bin) {
            const float re = x[bin].real() * h[bin].real() - x[bin].imag() * h[bin].imag();
            const float im = x[bin].real() * h[bin].imag() + x[bin].imag() * h[bin].real();
            acc[bin] = Complex(acc[bin].real() + re, acc[bin].imag() + im);
        }
    }
    fftwf_execute(s->renderTransform.inverse);
}

void processBlock(PartitionedFIRState* s) {
    adopt(s);
    RealTransform& t = s->renderTransform;
    for (int channel = 0; channel < 2; ++channel) {
        std::memcpy(t.real, s->previousInput[channel], sizeof(float) * BLOCK);
        std::memcpy(t.real + BLOCK, s->currentInput[channel], sizeof(float) * BLOCK);
        std::memcpy(s->previousInput[channel], s->currentInput[channel], sizeof(float) * BLOCK);
        fftwf_execute(t.forward);
        std::copy(t.spectrum(), t.spectrum() + BINS,
                  s->delayLines[channel].begin() + static_cast<ptrdiff_t>(s->newestSpectrum) * BINS);
    }

    const int32_t R = s->crossfadeRemaining;
    const int outputs = s->mode == 0 ? 2 : 4;
    const size_t span = s->kernelSpan();
    for (int u = 0; u < outputs; ++u) {
        const int channel = u % 2;
        const int kernel = s->mode == 0 ? u % 2 : u / 2;
        float* out = s->output[u];
        convolve(s, channel, s->active.data() + static_cast<size_t>(kernel) * span);
        if (R >= 1) {
            float a[BLOCK];
            std::memcpy(a, t.real + BLOCK, sizeof a);
            convolve(s, channel, s->target.data() + static_cast<size_t>(kernel) * span);
            const float steps = static_cast<float>(BLOCK) * static_cast<float>(R);
            for (int i = 0; i < BLOCK; ++i) {
                const float target = t.real[BLOCK + i];
                out[i] = (a[i] + (target - a[i]) * static_cast<float>(i + 1) / steps) / 512.0f;
            }
        } else {
            for (int i = 0; i < BLOCK; ++i) out[i] = t.real[BLOCK + i] / 512.0f;
        }
    }
    if (R >= 1) {
        const float blocks = static_cast<float>(R);
        for (size_t i = 0; i < s->active.size(); ++i) {
            const Complex step = s->target[i] - s->active[i];
            s->active[i] += Complex(step.real() / blocks, step.imag() / blocks);
        }
        s->crossfadeRemaining = R - 1;
    }
    s->newestSpectrum = (s->newestSpectrum + 1) % s->capacityPartitions;
}

}  // namespace

extern "C" {

PartitionedFIRState* velmar_fir_create(int32_t taps, int32_t mode) {
    if (taps < 1 || taps > MAX_TAPS) return nullptr;
    PartitionedFIRState* s = new (std::nothrow) PartitionedFIRState();
    if (s == nullptr) return nullptr;
    try {
        s->capacityTaps = taps;
        s->capacityPartitions = (taps + BLOCK - 1) / BLOCK;
        s->mode = mode;
        const size_t both = 2 * s->kernelSpan();
        for (KernelSlot& slot : s->slots) slot.spectra.assign(both, Complex(0.0f, 0.0f));
        s->active.assign(both, Complex(0.0f, 0.0f));
        s->target.assign(both, Complex(0.0f, 0.0f));
        for (int channel = 0; channel < 2; ++channel) {
            s->delayLines[channel].assign(s->kernelSpan(), Complex(0.0f, 0.0f));
            s->dryRing[channel].assign(static_cast<size_t>(s->dryLength()), 0.0f);
        }
    } catch (const std::bad_alloc&) {
        releaseState(s);
        return nullptr;
    }
    if (!s->kernelTransform.make() || !s->renderTransform.make()) {
        releaseState(s);
        return nullptr;
    }
    return s;
}

void velmar_fir_destroy(PartitionedFIRState* s) {
    if (s != nullptr) releaseState(s);
}

int32_t velmar_fir_publish(PartitionedFIRState* s, const float* kernel_a, const float* kernel_b, int32_t count,
                           double sample_rate) {
    if (s == nullptr || kernel_a == nullptr || kernel_b == nullptr) return 0;
    if (count < 1 || count % 2 == 0 || count > s->capacityTaps) return 0;
    if (!std::isfinite(sample_rate) || sample_rate > 768000.0 || sample_rate < 8000.0) return 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!std::isfinite(kernel_a[i]) || !std::isfinite(kernel_b[i])) return 0;
    }

    const int32_t index = velmar::live::writableSlot(s->publishedSlot, s->readMark);
    KernelSlot& slot = s->slots[index];
    std::fill(slot.spectra.begin(), slot.spectra.end(), Complex(0.0f, 0.0f));
    const int32_t partitions = (count + BLOCK - 1) / BLOCK;
    RealTransform& t = s->kernelTransform;
    const float* kernels[2] = {kernel_a, kernel_b};
    for (int kernel = 0; kernel < 2; ++kernel) {
        for (int32_t k = 0; k < std::max(partitions, 1); ++k) {
            std::fill(t.real, t.real + FFT_SIZE, 0.0f);
            const int32_t first = k * BLOCK;
            const int32_t n = std::min(count - first, BLOCK);
            std::memcpy(t.real, kernels[kernel] + first, sizeof(float) * static_cast<size_t>(n));
            fftwf_execute(t.forward);
            std::copy(t.spectrum(), t.spectrum() + BINS,
                      slot.spectra.begin() + static_cast<ptrdiff_t>(kernel * s->kernelSpan() + k * BINS));
        }
    }
    slot.taps = count;
    slot.partitions = partitions;
    slot.crossfadeBlocks = static_cast<int32_t>(std::ceil(sample_rate * 0.085 / BLOCK));
    slot.serial = ++s->publishCounter;
    s->publishedSlot.store(index, std::memory_order_release);
    return 1;
}

void velmar_fir_reset(PartitionedFIRState* s) {
    if (s == nullptr) return;
    for (int channel = 0; channel < 2; ++channel) {
        std::fill(s->delayLines[channel].begin(), s->delayLines[channel].end(), Complex(0.0f, 0.0f));
        std::fill(s->dryRing[channel].begin(), s->dryRing[channel].end(), 0.0f);
    }
    std::memset(s->currentInput, 0, sizeof s->currentInput);
    std::memset(s->previousInput, 0, sizeof s->previousInput);
    std::memset(s->output, 0, sizeof s->output);
    s->blockPosition = 0;
    s->newestSpectrum = 0;
    s->dryWrite = 0;
    s->crossfadeRemaining = 0;
    s->adoptedSerial = -1;
}

VelmarFIROutput velmar_fir_process(PartitionedFIRState* s, float left, float right) {
    if (s == nullptr) return {left, right, left, right, left, right};
    if (s->adoptedSerial < 0) adopt(s);

    const int32_t write = s->dryWrite;
    s->dryRing[0][static_cast<size_t>(write)] = left;
    s->dryRing[1][static_cast<size_t>(write)] = right;
    int32_t read = write - s->adoptedTaps / 2 - BLOCK;
    if (read < 0) read += s->dryLength();
    const int32_t pos = s->blockPosition;
    const VelmarFIROutput out{s->output[0][pos], s->output[1][pos], s->output[2][pos], s->output[3][pos],
                              s->dryRing[0][static_cast<size_t>(read)], s->dryRing[1][static_cast<size_t>(read)]};

    s->currentInput[0][pos] = left;
    s->currentInput[1][pos] = right;
    s->dryWrite = write + 1 == s->dryLength() ? 0 : write + 1;
    s->blockPosition = pos + 1;
    if (s->blockPosition == BLOCK) {
        s->blockPosition = 0;
        processBlock(s);
    }
    return out;
}

}  // extern "C"

namespace velmar::live {

std::unique_ptr<PartitionedFIR> PartitionedFIR::make(int32_t taps, int32_t mode) {
    PartitionedFIRState* state = velmar_fir_create(taps, mode);
    if (state == nullptr) return nullptr;
    return std::unique_ptr<PartitionedFIR>(new PartitionedFIR(state));
}

PartitionedFIR::~PartitionedFIR() { velmar_fir_destroy(state); }

bool PartitionedFIR::publish(std::span<const float> kernelA, std::span<const float> kernelB, double sampleRate) {
    if (kernelA.size() != kernelB.size()) return false;
    if (kernelA.size() > static_cast<size_t>(MAX_TAPS)) return false;
    return velmar_fir_publish(state, kernelA.data(), kernelB.data(), static_cast<int32_t>(kernelA.size()),
                              sampleRate) == 1;
}

void PartitionedFIR::reset() { velmar_fir_reset(state); }

PrecisionStereoDelay::PrecisionStereoDelay() : left(LENGTH, 0.0f), right(LENGTH, 0.0f) {}

void PrecisionStereoDelay::reset() noexcept {
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    cursor = 0;
}

namespace PrecisionFIRDesign {

int powerOfTwo(double length, int ceiling) {
    if (!std::isfinite(length)) length = ceiling;
    const double x = std::max(std::min(length, static_cast<double>(ceiling)), 512.0);
    long long p = 1;
    while (static_cast<double>(p) < x) p *= 2;
    return static_cast<int>(std::min<long long>(p, ceiling));
}

}  // namespace PrecisionFIRDesign

}  // namespace velmar::live
