#pragma once
// IIR filtering: transfer-function and second-order-section forms with carried state,
// the stereo-parallel whole-song operations, zero-phase (forward-backward) filtering and
// the one-pole smoother.
//
// Every filter runs in transposed direct form II, so processing a signal in chunks with the
// state carried across gives bit-identical results to processing it whole. Pure functions
// may be called from any thread; filter objects belong to one thread at a time.
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "core/audio_buffer.h"

namespace velmar::dsp {

// One second-order section: b0, b1, b2, a0, a1, a2. Sections with a0 != 1 are normalised by
// a0 when a filter is built (a0 = 0 is refused).
using SosSection = std::array<double, 6>;

// A section as SosFilter uses it: every coefficient divided by a0 when a0 is not 1. Throws
// ValueError when a0 is 0.
SosSection normalised_section(const SosSection& section);

// One-pole smoothing coefficient for a time constant: a = exp(-1 / (t * fs)) with
// t = max(time_ms, 0.01) / 1000 s (times below 0.01 ms count as 0.01 ms).
double one_pole_coeff(double time_ms, double fs);

// One-pole smoother y[n] = (1 - a) x[n] + a y[n-1], from y[-1] = seed.
std::vector<double> one_pole_smooth(std::span<const double> x, double a, double seed = 0.0);

// Transfer-function filter b(z)/a(z) with carried state. b and a may differ in length (the
// shorter is zero-padded); both are divided by a[0]. Throws ValueError when b or a is empty
// or a[0] is 0.
class IirFilter {
public:
    IirFilter(std::span<const double> b, std::span<const double> a);

    // Filters in into out (same length; they may be the same array), advancing the state.
    void process(std::span<const double> in, std::span<double> out);
    void process_inplace(std::span<double> x) { process(x, x); }

    // State: max(len(b), len(a)) - 1 values (zeros after construction or reset()).
    std::span<const double> state() const { return state_; }
    void set_state(std::span<const double> z);
    void reset();

private:
    std::vector<double> b_;
    std::vector<double> a_;
    std::vector<double> state_;
};

// Cascade of second-order sections, applied in row order, with carried state (two values per
// section). Throws ValueError when a section has a0 = 0.
class SosFilter {
public:
    explicit SosFilter(std::span<const SosSection> sos);

    void process(std::span<const double> in, std::span<double> out);
    void process_inplace(std::span<double> x) { process(x, x); }

    std::span<const std::array<double, 2>> state() const { return state_; }
    void set_state(std::span<const std::array<double, 2>> z);
    void reset();

private:
    std::vector<SosSection> sos_;
    std::vector<std::array<double, 2>> state_;
};

// Causal filtering of one channel from zero state.
std::vector<double> lfilter(std::span<const double> b, std::span<const double> a, std::span<const double> x);
std::vector<double> sosfilt(std::span<const SosSection> sos, std::span<const double> x);

// Causal filtering of every channel from zero state. A two-channel buffer runs as two tasks on
// `channel_pool` (left and right); any other channel count runs in the calling thread.
// Results are identical either way. Pass an rvalue to filter without copying the input.
AudioBuffer lfilter_stereo(std::span<const double> b, std::span<const double> a, AudioBuffer x);
AudioBuffer sosfilt_stereo(std::span<const SosSection> sos, AudioBuffer x);
// One-channel forms (the same result as lfilter / sosfilt).
std::vector<double> lfilter_stereo(std::span<const double> b, std::span<const double> a, std::span<const double> x);
std::vector<double> sosfilt_stereo(std::span<const SosSection> sos, std::span<const double> x);

// Steady-state initial conditions of a unit step (scale by the first input sample): the
// state for which a constant input of 1 gives a constant output from the first sample on.
std::vector<double> lfilter_zi(std::span<const double> b, std::span<const double> a);
std::vector<std::array<double, 2>> sosfilt_zi(std::span<const SosSection> sos);

// Padding of the zero-phase filters at each end: 3 x the longer of len(b), len(a) for a
// transfer function; 3 x (2 x sections + 1 - min(sections with b2 = 0, sections with a2 = 0))
// for sections (9 for one second-order section, 6 for a first-order one).
std::size_t filtfilt_padlen(std::span<const double> b, std::span<const double> a);
std::size_t sosfiltfilt_padlen(std::span<const SosSection> sos);

// Zero-phase filtering: the signal is extended at each end by padlen samples of odd-symmetric
// extension (2 x[0] - x[padlen .. 1] before, 2 x[n-1] - x[n-2 .. n-1-padlen] after), filtered
// forward from the steady-state initial conditions scaled by the first extended sample,
// filtered again backward from the same conditions scaled by the last forward output, and
// cut back to n samples. Magnitude response |H|^2, no phase shift. Throws ValueError
// "The length of the input vector x must be greater than padlen, which is <padlen>." when
// the signal has padlen samples or fewer. The AudioBuffer forms filter each channel in the
// calling thread.
std::vector<double> filtfilt(std::span<const double> b, std::span<const double> a, std::span<const double> x);
std::vector<double> sosfiltfilt(std::span<const SosSection> sos, std::span<const double> x);
AudioBuffer filtfilt(std::span<const double> b, std::span<const double> a, const AudioBuffer& x);
AudioBuffer sosfiltfilt(std::span<const SosSection> sos, const AudioBuffer& x);

}  // namespace velmar::dsp
