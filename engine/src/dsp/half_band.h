#pragma once
// The colour stage's two half-band oversampling filters, causal 2x interpolation and
// decimation with them, and the Thiran all-pass that matches the half frame of delay left by
// cascaded 4x oversampling.
//
// Both filters are symmetric linear-phase half-band low-passes (cut-off at a quarter of the
// oversampled rate) defined by one rule: with centre index c the centre tap is exactly 0.5,
// taps at even non-zero distance from it are exactly 0, and the tap at odd distance k is
// g sin(pi k / 2) / (pi k) w(k), w a Kaiser window of half-length c (w(k) = I0(beta sqrt(1 -
// (k / c)^2)) / I0(beta)) and g the one factor that makes the odd taps sum to exactly 0.5
// (unity gain at 0 Hz). Each 2x stage delays by c samples of the faster rate.
//
// Interpolation and decimation are polyphase: only the taps that meet real samples are
// evaluated (half the taps are zero and the zero-stuffed samples are never formed). The
// stateful objects take a signal in consecutive blocks of any size and give exactly the
// result of one pass over the whole signal. Any thread; an object belongs to one thread at a
// time.
#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace velmar::dsp {

// Standard table: 63 taps, centre 31, Kaiser beta 8, each tap rounded to 12 significant
// digits (h[30] = 0.31707285133, h[0] = -2.40152508636e-05).
extern const std::array<double, 63> COLOR_HALF_BAND;
// Precision table: 127 taps, centre 63, Kaiser beta 10, each tap the double nearest the rule
// (h[62] = 0.317929955962034, h[0] = -1.7944070729835985e-06).
extern const std::array<double, 127> COLOR_PRECISION_HALF_BAND;

// Causal 2x interpolation: a zero after every input sample, then the causal FIR with the
// table times 2, from zero state. out receives 2 x in.size() samples.
class HalfBandUpsampler {
public:
    // table: odd length 4j + 3 (centre index odd), symmetric, half-band (as above).
    explicit HalfBandUpsampler(std::span<const double> table);
    void process(std::span<const double> in, std::span<double> out);

private:
    std::vector<double> even_taps_;  // 2 h[0], 2 h[2], ..., 2 h[2c]
    double centre_tap_;              // 2 h[c]
    std::size_t centre_lag_;         // (c - 1) / 2 input samples
    std::vector<double> buffer_;     // the last even_taps_.size() - 1 inputs, then the block
    std::vector<double> acc_;
};

// Causal 2x decimation: the causal FIR with the table (gain 1) from zero state, keeping every
// second sample starting with the first. in must hold 2 x out.size() samples.
class HalfBandDownsampler {
public:
    explicit HalfBandDownsampler(std::span<const double> table);
    void process(std::span<const double> in, std::span<double> out);

private:
    std::vector<double> even_taps_;  // h[0], h[2], ..., h[2c]
    double centre_tap_;              // h[c]
    std::size_t centre_lag_;         // (c + 1) / 2 output samples
    std::vector<double> even_;       // history, then the block's even-indexed inputs
    std::vector<double> odd_;        // history, then the block's odd-indexed inputs
};

// First-order Thiran all-pass H(z) = (1/3 + z^-1) / (1 + z^-1 / 3): half a sample of delay at
// low frequencies, flat magnitude; zero initial state.
class ThiranHalfFrame {
public:
    // out may be the same array as in.
    void process(std::span<const double> in, std::span<double> out);
    double operator()(double x);

private:
    double x1_ = 0.0;
    double y1_ = 0.0;
};

// The dry companion of half-band oversampling: a pure delay of `delay_frames` frames (zeros
// shifted in at the start), followed by the Thiran all-pass when `thiran` is set (cascaded 4x,
// whose processing delay has a half frame); zero initial state.
class ColorDryPath {
public:
    ColorDryPath(std::size_t delay_frames, bool thiran);
    double operator()(double x);
    // out may be the same array as in.
    void process(std::span<const double> in, std::span<double> out);

private:
    std::vector<double> ring_;
    std::size_t pos_ = 0;
    bool thiran_;
    ThiranHalfFrame allpass_;
};

}  // namespace velmar::dsp
