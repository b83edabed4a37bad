#include "dsp/fft.h"

#include <fftw3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

#include "core/engine_error.h"

namespace velmar::dsp {

void* fft_aligned_alloc(std::size_t bytes) {
    void* p = fftw_malloc(bytes == 0 ? 1 : bytes);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void fft_aligned_free(void* p) noexcept { fftw_free(p); }

namespace {

enum class PlanKind { r2c, c2r, dct1 };

// Process-wide plan cache. FFTW's planner is not thread-safe, so creation happens under
// `mutex`; plans are never destroyed (they live until the process ends), so a handle
// stays valid without reference counting. Leaked on purpose: no static destruction order.
struct PlanCache {
    std::mutex mutex;
    std::map<std::pair<PlanKind, std::size_t>, fftw_plan> plans;
};

PlanCache& plan_cache() {
    static PlanCache* cache = new PlanCache();
    return *cache;
}

int plan_length(std::size_t n) {
    if (n == 0 || n > static_cast<std::size_t>(INT32_MAX)) {
        throw value_error("FFT length must be between 1 and 2147483647");
    }
    return static_cast<int>(n);
}

fftw_plan get_plan(PlanKind kind, std::size_t n) {
    PlanCache& cache = plan_cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    const auto key = std::make_pair(kind, n);
    if (auto it = cache.plans.find(key); it != cache.plans.end()) return it->second;

    const int len = plan_length(n);
    // FFTW_ESTIMATE never touches the arrays while planning; aligned arrays let the plan use
    // SIMD code, so execution needs SIMD-aligned arrays as well (checked per call).
    double* real = static_cast<double*>(fftw_malloc(sizeof(double) * n));
    fftw_complex* cplx = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * (n / 2 + 1)));
    if (real == nullptr || cplx == nullptr) {
        fftw_free(real);
        fftw_free(cplx);
        throw std::bad_alloc();
    }
    fftw_plan plan = nullptr;
    switch (kind) {
        case PlanKind::r2c:
            plan = fftw_plan_dft_r2c_1d(len, real, cplx, FFTW_ESTIMATE);
            break;
        case PlanKind::c2r:
            plan = fftw_plan_dft_c2r_1d(len, cplx, real, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
            break;
        case PlanKind::dct1:
            plan = fftw_plan_r2r_1d(len, real, real, FFTW_REDFT00, FFTW_ESTIMATE);
            break;
    }
    fftw_free(real);
    fftw_free(cplx);
    if (plan == nullptr) throw std::bad_alloc();
    cache.plans.emplace(key, plan);
    return plan;
}

bool aligned(const void* p) { return fftw_alignment_of(static_cast<double*>(const_cast<void*>(p))) == 0; }

bool overlaps(const void* a, std::size_t a_bytes, const void* b, std::size_t b_bytes) {
    const auto pa = reinterpret_cast<std::uintptr_t>(a);
    const auto pb = reinterpret_cast<std::uintptr_t>(b);
    return pa < pb + b_bytes && pb < pa + a_bytes;
}

// Aligned scratch: kept per thread for moderate sizes (STFT frames and the like), allocated
// per call for large ones so that a big transform does not pin memory for the thread's life.
constexpr std::size_t KEPT_SCRATCH_BYTES = std::size_t{1} << 20;

class Scratch {
public:
    explicit Scratch(std::size_t bytes) {
        if (bytes <= KEPT_SCRATCH_BYTES) {
            thread_local FftRealVector kept;
            const std::size_t doubles = (bytes + sizeof(double) - 1) / sizeof(double);
            if (kept.size() < doubles) kept.resize(doubles);
            ptr_ = kept.data();
        } else {
            owned_ = FftRealVector((bytes + sizeof(double) - 1) / sizeof(double));
            ptr_ = owned_.data();
        }
    }
    void* get() const { return ptr_; }

private:
    FftRealVector owned_;
    void* ptr_ = nullptr;
};

void check_size(std::size_t got, std::size_t want, const char* what) {
    if (got < want) throw std::invalid_argument(what);
}

}  // namespace

RealFft::RealFft(std::size_t n)
    : n_(n),
      forward_plan_(get_plan(PlanKind::r2c, n)),
      inverse_plan_(get_plan(PlanKind::c2r, n)) {}

void RealFft::forward(std::span<const double> in, std::span<Complex> out) const {
    check_size(in.size(), n_, "RealFft::forward: input shorter than the transform");
    check_size(out.size(), bins(), "RealFft::forward: output shorter than the bins");
    const std::size_t in_bytes = n_ * sizeof(double);
    const std::size_t out_bytes = bins() * sizeof(Complex);
    auto* plan = static_cast<fftw_plan>(forward_plan_);
    const bool direct = aligned(in.data()) && aligned(out.data()) &&
                        !overlaps(in.data(), in_bytes, out.data(), out_bytes);
    if (direct) {
        fftw_execute_dft_r2c(plan, const_cast<double*>(in.data()), reinterpret_cast<fftw_complex*>(out.data()));
        return;
    }
    // Output lives after the input inside one aligned scratch block (complex alignment kept).
    const std::size_t in_slot = (in_bytes + 63) / 64 * 64;
    Scratch scratch(in_slot + out_bytes);
    auto* s_in = static_cast<double*>(scratch.get());
    auto* s_out = reinterpret_cast<fftw_complex*>(static_cast<char*>(scratch.get()) + in_slot);
    std::memcpy(s_in, in.data(), in_bytes);
    fftw_execute_dft_r2c(plan, s_in, s_out);
    std::memcpy(static_cast<void*>(out.data()), s_out, out_bytes);
}

void RealFft::inverse(std::span<const Complex> in, std::span<double> out) const {
    check_size(in.size(), bins(), "RealFft::inverse: input shorter than the bins");
    check_size(out.size(), n_, "RealFft::inverse: output shorter than the transform");
    // The c2r plan destroys its input, so the spectrum is always copied first.
    const std::size_t in_bytes = bins() * sizeof(Complex);
    const std::size_t out_bytes = n_ * sizeof(double);
    const std::size_t in_slot = (in_bytes + 63) / 64 * 64;
    const bool out_direct = aligned(out.data()) && !overlaps(in.data(), in_bytes, out.data(), out_bytes);
    Scratch scratch(in_slot + (out_direct ? 0 : out_bytes));
    auto* s_in = static_cast<fftw_complex*>(scratch.get());
    std::memcpy(s_in, in.data(), in_bytes);
    auto* plan = static_cast<fftw_plan>(inverse_plan_);
    if (out_direct) {
        fftw_execute_dft_c2r(plan, s_in, out.data());
        return;
    }
    auto* s_out = reinterpret_cast<double*>(static_cast<char*>(scratch.get()) + in_slot);
    fftw_execute_dft_c2r(plan, s_in, s_out);
    std::memcpy(out.data(), s_out, out_bytes);
}

void RealFft::inverse_destroying(std::span<Complex> in, std::span<double> out) const {
    check_size(in.size(), bins(), "RealFft::inverse: input shorter than the bins");
    check_size(out.size(), n_, "RealFft::inverse: output shorter than the transform");
    const std::size_t in_bytes = bins() * sizeof(Complex);
    const std::size_t out_bytes = n_ * sizeof(double);
    if (aligned(in.data()) && aligned(out.data()) && !overlaps(in.data(), in_bytes, out.data(), out_bytes)) {
        fftw_execute_dft_c2r(static_cast<fftw_plan>(inverse_plan_), reinterpret_cast<fftw_complex*>(in.data()),
                             out.data());
        return;
    }
    inverse(in, out);
}

Dct1::Dct1(std::size_t n) : n_(n), plan_(nullptr) {
    if (n < 2) throw value_error("DCT-I length must be at least 2");
    plan_ = get_plan(PlanKind::dct1, n);
}

void Dct1::transform(std::span<const double> in, std::span<double> out) const {
    check_size(in.size(), n_, "Dct1::transform: input shorter than the transform");
    check_size(out.size(), n_, "Dct1::transform: output shorter than the transform");
    const std::size_t bytes = n_ * sizeof(double);
    auto* plan = static_cast<fftw_plan>(plan_);
    if (aligned(out.data())) {
        if (in.data() != out.data()) std::memmove(out.data(), in.data(), bytes);
        fftw_execute_r2r(plan, out.data(), out.data());
        return;
    }
    Scratch scratch(bytes);
    auto* s = static_cast<double*>(scratch.get());
    std::memcpy(s, in.data(), bytes);
    fftw_execute_r2r(plan, s, s);
    std::memcpy(out.data(), s, bytes);
}

void spectrum_multiply(std::span<Complex> x, std::span<const Complex> h) {
    check_size(h.size(), x.size(), "spectrum_multiply: spectra of different lengths");
    auto* xs = reinterpret_cast<double*>(x.data());
    const auto* hs = reinterpret_cast<const double*>(h.data());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double xr = xs[2 * i], xi = xs[2 * i + 1];
        const double hr = hs[2 * i], hi = hs[2 * i + 1];
        xs[2 * i] = xr * hr - xi * hi;
        xs[2 * i + 1] = xr * hi + xi * hr;
    }
}

void spectrum_multiply_add(std::span<Complex> acc, std::span<const Complex> a, std::span<const Complex> b) {
    check_size(a.size(), acc.size(), "spectrum_multiply_add: spectra of different lengths");
    check_size(b.size(), acc.size(), "spectrum_multiply_add: spectra of different lengths");
    auto* s = reinterpret_cast<double*>(acc.data());
    const auto* as = reinterpret_cast<const double*>(a.data());
    const auto* bs = reinterpret_cast<const double*>(b.data());
    for (std::size_t i = 0; i < acc.size(); ++i) {
        const double ar = as[2 * i], ai = as[2 * i + 1];
        const double br = bs[2 * i], bi = bs[2 * i + 1];
        s[2 * i] += ar * br - ai * bi;
        s[2 * i + 1] += ar * bi + ai * br;
    }
}

std::vector<Complex> rfft(std::span<const double> x, std::size_t n) {
    if (n == 0) n = x.size();
    if (n == 0) return {};
    const RealFft fft(n);
    FftRealVector in(n, 0.0);
    std::copy_n(x.begin(), std::min(n, x.size()), in.begin());
    std::vector<Complex> out(fft.bins());
    fft.forward(in, out);
    return out;
}

std::vector<double> irfft(std::span<const Complex> spectrum, std::size_t n) {
    if (n == 0) return {};
    const RealFft fft(n);
    FftComplexVector in(fft.bins(), Complex(0.0, 0.0));
    std::copy_n(spectrum.begin(), std::min(spectrum.size(), in.size()), in.begin());
    std::vector<double> out(n);
    fft.inverse_destroying(in, out);
    const double scale = 1.0 / static_cast<double>(n);
    for (double& v : out) v *= scale;
    return out;
}

namespace {

std::size_t next_pow2(std::size_t n) {
    std::size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

}  // namespace

namespace {

// The transform size and the block of the longer signal that fft_convolve_range uses for a
// kernel (the shorter signal) of `kernel_frames` and a longer one of `longer_frames`.
struct ConvolutionPlan {
    std::size_t fft_size;
    std::size_t block;
};

ConvolutionPlan convolution_plan(std::size_t longer_frames, std::size_t kernel_frames) {
    const std::size_t total = longer_frames + kernel_frames - 1;
    const std::size_t fft_size = next_pow2(std::max<std::size_t>(4 * kernel_frames, 1024));
    if (next_pow2(total) <= fft_size) return {next_pow2(total), longer_frames};
    return {fft_size, fft_size - kernel_frames + 1};
}

}  // namespace

std::vector<double> fft_convolve_range(std::span<const double> a, std::span<const double> b, std::size_t first,
                                       std::size_t count) {
    std::vector<double> out(count, 0.0);
    if (a.empty() || b.empty() || count == 0) return out;
    // The longer signal is cut into blocks; the shorter one is the kernel. The choice and the
    // block size depend on the two lengths only.
    const std::span<const double> longer = a.size() >= b.size() ? a : b;
    const std::span<const double> kernel = a.size() >= b.size() ? b : a;
    const std::size_t k = kernel.size();
    const std::size_t total = longer.size() + k - 1;
    if (first >= total) return out;

    const auto [fft_size, block] = convolution_plan(longer.size(), k);
    const RealFft fft(fft_size);
    const double scale = 1.0 / static_cast<double>(fft_size);

    FftRealVector time(fft_size, 0.0);
    FftComplexVector kernel_spectrum(fft.bins());
    std::copy(kernel.begin(), kernel.end(), time.begin());
    fft.forward(time, kernel_spectrum);
    for (Complex& c : kernel_spectrum) c *= scale;

    FftComplexVector spectrum(fft.bins());
    const std::size_t end = first + count;
    for (std::size_t start = 0; start < longer.size(); start += block) {
        const std::size_t len = std::min(block, longer.size() - start);
        const std::size_t reach = start + len + k - 1;  // one past the last sample this block touches
        if (reach <= first) continue;
        if (start >= end) break;
        std::fill(time.begin(), time.end(), 0.0);
        std::copy_n(longer.begin() + static_cast<std::ptrdiff_t>(start), len, time.begin());
        fft.forward(time, spectrum);
        spectrum_multiply(spectrum, kernel_spectrum);
        fft.inverse_destroying(spectrum, time);
        const std::size_t lo = std::max(start, first);
        const std::size_t hi = std::min(reach, end);
        for (std::size_t i = lo; i < hi; ++i) out[i - first] += time[i - start];
    }
    return out;
}

std::vector<double> fft_convolve(std::span<const double> a, std::span<const double> b) {
    if (a.empty() || b.empty()) return {};
    return fft_convolve_range(a, b, 0, a.size() + b.size() - 1);
}

ConvolutionRangeStream::ConvolutionRangeStream(std::span<const double> kernel, std::size_t signal_frames,
                                               std::size_t first, std::size_t count, Reader read)
    : read_(std::move(read)),
      kernel_frames_(kernel.size()),
      signal_frames_(signal_frames),
      first_(first),
      end_(first + count),
      acc_base_(first) {
    if (kernel.empty()) throw std::invalid_argument("ConvolutionRangeStream: empty kernel");
    const ConvolutionPlan plan = convolution_plan(std::max(signal_frames, kernel.size()), std::min(signal_frames, kernel.size()));
    // One transform, or the kernel cut in blocks: the signal is small enough to hold whole.
    whole_form_ = signal_frames < kernel.size() || plan.block >= signal_frames;
    if (whole_form_) {
        kernel_.assign(kernel.begin(), kernel.end());
        return;
    }
    block_ = plan.block;
    fft_.emplace(plan.fft_size);
    time_.assign(plan.fft_size, 0.0);
    kernel_spectrum_.resize(fft_->bins());
    spectrum_.resize(fft_->bins());
    std::copy(kernel.begin(), kernel.end(), time_.begin());
    fft_->forward(time_, kernel_spectrum_);
    const double scale = 1.0 / static_cast<double>(plan.fft_size);
    for (Complex& c : kernel_spectrum_) c *= scale;
}

void ConvolutionRangeStream::run_block() {
    const std::size_t start = next_start_;
    const std::size_t len = std::min(block_, signal_frames_ - start);
    next_start_ += len;
    const std::size_t reach = start + len + kernel_frames_ - 1;
    // A block that touches none of the range is read all the same, so that the reads stay in order.
    std::fill(time_.begin(), time_.end(), 0.0);
    read_(start, std::span<double>(time_.data(), len));
    if (reach <= first_ || start >= end_) return;
    fft_->forward(time_, spectrum_);
    spectrum_multiply(spectrum_, kernel_spectrum_);
    fft_->inverse_destroying(spectrum_, time_);
    const std::size_t lo = std::max(start, first_);
    const std::size_t hi = std::min(reach, end_);
    const std::size_t held_end = acc_base_ + (acc_.size() - acc_offset_);
    if (hi > held_end) acc_.resize(acc_.size() + (hi - held_end), 0.0);
    double* acc = acc_.data() + acc_offset_;
    for (std::size_t i = lo; i < hi; ++i) acc[i - acc_base_] += time_[i - start];
}

void ConvolutionRangeStream::next(std::span<double> out) {
    if (out.empty()) return;
    if (given_ + out.size() > end_ - first_) throw std::out_of_range("ConvolutionRangeStream: past the range");
    if (whole_form_) {
        if (!whole_done_) {
            std::vector<double> signal(signal_frames_);
            if (signal_frames_ > 0) read_(0, signal);
            whole_ = fft_convolve_range(signal, kernel_, first_, end_ - first_);
            whole_done_ = true;
        }
        std::copy_n(whole_.begin() + static_cast<std::ptrdiff_t>(given_), out.size(), out.begin());
        given_ += out.size();
        return;
    }
    // Sample first + given .. of the full convolution is final once every block starting at or
    // before it has been added.
    const std::size_t last = first_ + given_ + out.size() - 1;
    while (next_start_ < signal_frames_ && next_start_ <= last) run_block();
    const std::size_t held = acc_.size() - acc_offset_;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = i < held ? acc_[acc_offset_ + i] : 0.0;
    const std::size_t taken = std::min(held, out.size());
    acc_offset_ += taken;
    acc_base_ += out.size();
    if (taken < out.size()) {
        // Samples no block reached: the whole held run is used up.
        acc_.clear();
        acc_offset_ = 0;
    } else if (acc_offset_ >= acc_.size() / 2 && acc_offset_ > 0) {
        acc_.erase(acc_.begin(), acc_.begin() + static_cast<std::ptrdiff_t>(acc_offset_));
        acc_offset_ = 0;
    }
    given_ += out.size();
}

}  // namespace velmar::dsp
