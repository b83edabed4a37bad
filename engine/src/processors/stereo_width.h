#pragma once
// Mid/side transform, stereo width (single- and four-band), bass mono and inter-channel
// correlation. Width processing changes only the side signal, apart from a level trim
// when the image gets wider. The functions are pure and run on any thread; MultibandWidener
// and BandCorrelationStream carry state between calls (one caller at a time).
#include <memory>
#include <span>
#include <vector>

#include "core/audio_buffer.h"
#include "dsp/iir_filter.h"

namespace velmar::dsp {

struct MidSide {
    std::vector<double> mid;   // (L + R) / 2
    std::vector<double> side;  // (L - R) / 2
};

// x must have two channels (throws ValueError otherwise).
MidSide ms_encode(const AudioBuffer& x);
// L = mid + side, R = mid - side; mid and side must have the same length.
AudioBuffer ms_decode(const std::vector<double>& mid, const std::vector<double>& side);

// Side scaled by amount (0 = mono, 1 = unchanged); above 1 the result is also scaled by
// 1 / sqrt(1 + 0.18 (amount - 1)). A one-channel buffer comes back unchanged.
AudioBuffer widen(const AudioBuffer& x, double amount);

// Width factors of the four side bands: below 180 Hz, 180 Hz-1 kHz, 1-5 kHz, above 5 kHz.
struct BandWidths {
    double low = 1.0;
    double low_mid = 1.0;
    double high_mid = 1.0;
    double high = 1.0;
};

// Four-band side shaping. amount and band factors are clamped to [0, 1.5]; when all five
// are within 0.002 of 1 (or x has one channel) the input comes back unchanged. Revision 1
// trims wide settings by a fixed law; revision 2 and above by signal_width_compensation.
AudioBuffer multiband_widen(AudioBuffer x, double amount, double fs, const BandWidths& widths = {},
                            int processing_revision = 1);

// The same shaping for a stereo pair fed a piece at a time, worked in place with every filter
// and compensation state carried, so the pieces give exactly the whole-buffer result.
class MultibandWidener {
public:
    MultibandWidener(double amount, double fs, const BandWidths& widths = {}, int processing_revision = 1);
    ~MultibandWidener();
    MultibandWidener(MultibandWidener&&) noexcept;
    MultibandWidener& operator=(MultibandWidener&&) noexcept;

    // True when every factor is within 0.002 of 1: multiband_widen leaves the audio alone.
    bool identity() const;
    // Shapes the next frames of the pair (the shorter length counts).
    void process(std::span<double> left, std::span<double> right);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Causal, attenuation-only loudness compensation of a width change: per-frame gain in
// [0.708, 1] from the 400 ms energies of mid+side before and mid+shaped after, decided
// every 32 frames and smoothed over 300 ms from 1. Empty input gives an empty result.
std::vector<double> signal_width_compensation(const std::vector<double>& mid, const std::vector<double>& side,
                                              const std::vector<double>& shaped, double fs);

// Removes side content below freq_hz (12 dB/octave high-pass on the side only); the mid is
// untouched. freq_hz <= 0, or a one-channel buffer, returns the input unchanged.
AudioBuffer mono_below(AudioBuffer x, double fs, double freq_hz);

// Filters one half of a pair of two or more channels (the mid (L + R) / 2 when `mid`, else the
// side (L - R) / 2) causally from zero state, keeps the other half, and rewrites L = mid + side,
// R = mid - side in place; further channels are left alone.
void filter_half_in_place(AudioBuffer& x, std::span<const SosSection> sos, bool mid);

// sum(L R) / (sqrt(sum L^2 sum R^2) + EPS) over the whole buffer, not clipped; 1.0 for one
// channel, 0 for silence.
double correlation(const AudioBuffer& x);

struct BandCorrelations {
    double low = 1.0;
    double low_mid = 1.0;
    double high_mid = 1.0;
    double high = 1.0;
};

// correlation of four LR4-bounded bands (cuts 180 Hz, 1 kHz, 5 kHz, each kept below
// 0.8 / 0.88 / 0.94 of Nyquist), each clipped to [-1, 1]; all 1.0 unless x has two channels.
BandCorrelations band_correlations(const AudioBuffer& x, double fs);

// band_correlations of a signal that arrives in consecutive runs of frames: bit for bit the
// whole-signal figures wherever the runs are cut, holding only the filter states and sums.
class BandCorrelationStream {
public:
    BandCorrelationStream(std::size_t channels, double fs);
    ~BandCorrelationStream();
    BandCorrelationStream(const BandCorrelationStream&) = delete;
    BandCorrelationStream& operator=(const BandCorrelationStream&) = delete;
    // Frames [begin, end) of `window` as the next frames (same channel count as announced).
    void feed(const AudioBuffer& window, std::size_t begin, std::size_t end);
    BandCorrelations result() const;

private:
    static constexpr std::size_t BAND_COUNT = 4;
    struct Band;
    std::vector<Band> bands_;  // empty unless the signal has two channels
};

}  // namespace velmar::dsp
