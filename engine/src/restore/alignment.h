#pragma once
// Inter-channel alignment: finds a polarity inversion of the right channel and a timing offset
// between left and right (within +-5 ms), reports what the correlation would become if both
// were fixed, and undoes them on request. Both are defects with one right answer: an inverted
// channel collapses in mono and an offset combs the centre. Pure functions; any thread.
#include <span>
#include <vector>

#include "core/audio_buffer.h"

namespace velmar::restore {

inline constexpr double ALIGNMENT_MAX_LAG_MS = 5.0;
inline constexpr double ALIGNMENT_WINDOW_SEC = 20.0;
// Delays smaller than this (in samples) are not corrected.
inline constexpr double MIN_ALIGNMENT_DELAY = 0.01;

struct AlignmentReport {
    bool stereo = false;
    double correlation = 1.0;          // inter-channel correlation now, -1 .. 1
    bool polarity_inverted = false;    // the right channel is inverted relative to the left
    double delay_samples = 0.0;        // right lags left by this much (negative: leads)
    double delay_ms = 0.0;
    double correlation_if_fixed = 1.0; // after moving the right channel back and undoing the inversion
    double correlation_gain = 0.0;
    double peak_confidence = 0.0;      // delay-estimate peak height clamped to 0 .. 1
};

// shift_channel: `channel` delayed (samples > 0) or advanced (samples < 0) by a possibly
// fractional number of samples, same length: the channel zero-padded by ceil(|samples|) + 16,
// each real-FFT bin k multiplied by exp(-2 pi i (k / size) samples), transformed back and cut
// to the original length (exact for band-limited material; the padding keeps the shift from
// wrapping round). Any length works. |samples| < 1e-9 returns the channel unchanged; a shift
// of at least the channel's length moves everything out and leaves silence.
std::vector<double> shift_channel(std::span<const double> channel, double samples);

// analyze_alignment over the loudest 20 s of `x` (each channel minus its mean). One channel:
// the report for a mono source (stereo false, correlations 1.0, no delay). The delay is the
// GCC-PHAT estimate (dsp::gcc_phat) of the right channel against the left over
// max(1, floor(max_lag_ms x 0.001 x fs)) samples either way; the inversion flag is a negative
// peak. Throws ValueError NO_AUDIO_FRAMES_MESSAGE for a buffer without frames.
AlignmentReport analyze_alignment(const AudioBuffer& x, double fs, double max_lag_ms = ALIGNMENT_MAX_LAG_MS);

// apply_alignment: a copy of `x` whose right channel is moved `delay_samples` earlier (when
// |delay_samples| >= 0.01) and negated when `flip_polarity`; the left channel is untouched.
// A one-channel buffer comes back unchanged.
AudioBuffer apply_alignment(const AudioBuffer& x, double fs, bool flip_polarity = false, double delay_samples = 0.0);

}  // namespace velmar::restore
