#pragma once
// Real FFTs of any length, the type-I DCT and FFT convolution, on FFTW 3 (double precision).
//
// Plans are created once per (kind, length) with FFTW_ESTIMATE (deterministic: no timing
// runs, so every process picks the same algorithm and the same rounding), under one
// process-wide lock, and cached until the process ends. Executing a plan is lock-free and
// safe from any number of threads at once (FFTW's new-array execute functions).
//
// Conventions (the same as FFTW's and numpy's):
// - forward: X[k] = sum_n x[n] e^(-2 pi i k n / N), k = 0 .. N/2 (N/2 + 1 bins), unnormalised.
// - inverse (RealFft): x[n] = sum over the full Hermitian spectrum, unnormalised, so
//   inverse(forward(x)) = N * x. The helper `irfft` divides by N.
// - The imaginary parts of bin 0 (and of bin N/2 for even N) are ignored by the inverse.
//
// Any pointer alignment is accepted. Arrays from FftRealVector / FftComplexVector (SIMD
// aligned) are transformed in place of the caller's memory; other arrays go through an
// aligned scratch copy, which gives bit-identical results.
#include <complex>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace velmar::dsp {

using Complex = std::complex<double>;

// Allocator giving FFTW's SIMD alignment (fftw_malloc).
template <class T>
struct FftAllocator {
    using value_type = T;
    FftAllocator() noexcept = default;
    template <class U>
    FftAllocator(const FftAllocator<U>&) noexcept {}
    T* allocate(std::size_t n);
    void deallocate(T* p, std::size_t) noexcept;
    template <class U>
    bool operator==(const FftAllocator<U>&) const noexcept { return true; }
};

void* fft_aligned_alloc(std::size_t bytes);
void fft_aligned_free(void* p) noexcept;

template <class T>
T* FftAllocator<T>::allocate(std::size_t n) {
    return static_cast<T*>(fft_aligned_alloc(n * sizeof(T)));
}
template <class T>
void FftAllocator<T>::deallocate(T* p, std::size_t) noexcept {
    fft_aligned_free(p);
}

using FftRealVector = std::vector<double, FftAllocator<double>>;
using FftComplexVector = std::vector<Complex, FftAllocator<Complex>>;

// Forward and inverse real transform of one length n >= 1. Cheap to construct (a cache
// lookup under the planning lock); const member functions may run concurrently.
class RealFft {
public:
    explicit RealFft(std::size_t n);

    std::size_t size() const noexcept { return n_; }
    std::size_t bins() const noexcept { return n_ / 2 + 1; }

    // in: size() samples; out: bins() values. in and out must not overlap.
    void forward(std::span<const double> in, std::span<Complex> out) const;
    // in: bins() values (left untouched); out: size() samples, unnormalised (N * x).
    void inverse(std::span<const Complex> in, std::span<double> out) const;
    // As inverse, but may overwrite `in` (saves a copy in hot loops).
    void inverse_destroying(std::span<Complex> in, std::span<double> out) const;

private:
    std::size_t n_;
    void* forward_plan_;
    void* inverse_plan_;
};

// Unnormalised type-I discrete cosine transform of n >= 2 points (FFTW REDFT00):
// Y[k] = x[0] + (-1)^k x[n-1] + 2 sum_{j=1}^{n-2} x[j] cos(pi j k / (n - 1)).
class Dct1 {
public:
    explicit Dct1(std::size_t n);
    std::size_t size() const noexcept { return n_; }
    // in and out: size() values each; they may be the same array.
    void transform(std::span<const double> in, std::span<double> out) const;

private:
    std::size_t n_;
    void* plan_;
};

// Bin-by-bin products of spectra (plain real arithmetic, no special-casing of infinities):
// x[i] *= h[i], and acc[i] += a[i] * b[i]. Sizes: the first argument's; the others at least.
void spectrum_multiply(std::span<Complex> x, std::span<const Complex> h);
void spectrum_multiply_add(std::span<Complex> acc, std::span<const Complex> a, std::span<const Complex> b);

// One-sided spectrum of x zero-padded (or cut) to n samples; n = 0 means x.size().
// Returns n/2 + 1 bins, unnormalised.
std::vector<Complex> rfft(std::span<const double> x, std::size_t n = 0);

// Inverse of rfft for a real signal of n samples, divided by n (numpy's irfft): spectrum
// bins beyond n/2 are ignored, missing bins count as zero.
std::vector<double> irfft(std::span<const Complex> spectrum, std::size_t n);

// Full linear convolution of two real signals: a.size() + b.size() - 1 samples (empty when
// either is empty). Computed by FFT overlap-add with block sizes chosen from the two
// lengths only, so the same inputs always give bit-identical output. Use it for kernels
// longer than a few dozen taps; the calling thread does all the work.
std::vector<double> fft_convolve(std::span<const double> a, std::span<const double> b);

// Samples first .. first + count - 1 of the full linear convolution of a and b (indices past
// the full length read as zero). Touches only the blocks that reach the requested range,
// so a centred "same length" filter costs no more than the convolution itself.
std::vector<double> fft_convolve_range(std::span<const double> a, std::span<const double> b, std::size_t first,
                                       std::size_t count);

// fft_convolve_range(signal, kernel, first, count) handed out in order, a run of samples at a
// time, for a signal of `signal_frames` samples that is read only as far as the samples asked
// for so far need: bit for bit the whole-signal figures (the same blocks, transforms and sums),
// holding a block's transforms and the samples still being summed instead of the signal and
// the output. `read(start, out)` fills `out` with signal samples start .. start + out.size() - 1
// (all inside the signal); each sample is read once, in order, and sample p only while at most
// max(0, p - first) samples of the range have been handed out, so the caller may overwrite the
// signal below the samples it has taken (a centred filter writing its output over its input). A signal that one transform holds, or shorter
// than the kernel, is read whole at the first request. `kernel` must not be empty.
class ConvolutionRangeStream {
public:
    using Reader = std::function<void(std::size_t start, std::span<double> out)>;
    ConvolutionRangeStream(std::span<const double> kernel, std::size_t signal_frames, std::size_t first,
                           std::size_t count, Reader read);

    // The next out.size() samples of the range (no more than `count` in all).
    void next(std::span<double> out);

private:
    void run_block();

    Reader read_;
    std::size_t kernel_frames_;
    std::size_t signal_frames_;
    std::size_t first_;
    std::size_t end_;
    std::size_t given_ = 0;  // samples of the range handed out
    // Whole form: the range computed at once.
    std::vector<double> kernel_;
    std::vector<double> whole_;
    bool whole_form_ = false;
    bool whole_done_ = false;
    // Block form.
    std::size_t block_ = 0;
    std::size_t next_start_ = 0;  // signal position of the next block
    std::optional<RealFft> fft_;
    FftRealVector time_;
    FftComplexVector kernel_spectrum_, spectrum_;
    // Partial sums of the full convolution's samples acc_base_ + acc_offset_ .. on.
    std::vector<double> acc_;
    std::size_t acc_offset_ = 0;
    std::size_t acc_base_ = 0;
};

}  // namespace velmar::dsp
