#pragma once
// Linkwitz-Riley crossovers (fourth order: two identical second-order Butterworth sections)
// and the three-band split of the dynamics stage. Pure functions, any thread.
#include <vector>

#include "core/audio_buffer.h"
#include "dsp/iir_filter.h"

namespace velmar::dsp {

enum class CrossoverSide { low, high };

// The section pair of a fourth-order Linkwitz-Riley low-pass (side low) or high-pass
// (side high) at fc_hz: two identical RBJ sections with q = 1/sqrt(2), designed at
// rate max(8000, fs) with fc clamped to [10, 0.49 x rate]. Each section is -3.01 dB at
// fc, the pair -6.02 dB; low-pass plus high-pass sum to an all-pass.
std::vector<SosSection> lr4(double fs, double fc_hz, CrossoverSide btype);

struct ThreeBands {
    AudioBuffer low;
    AudioBuffer mid;
    AudioBuffer high;
};

// Splits x at f_lo_hz and f_hi_hz with causal LR4 crossovers from zero state; the two
// channels of a stereo buffer run as two tasks on `channel_pool`. The low band also passes through the upper crossover's
// all-pass, so low + mid + high is x through both all-passes: a flat magnitude response.
ThreeBands split_bands(const AudioBuffer& x, double fs, double f_lo_hz, double f_hi_hz);
// The same for a buffer handed over: the low band is written in x's own storage, so the
// split holds three band buffers and no copy of the input.
ThreeBands split_bands(AudioBuffer&& x, double fs, double f_lo_hz, double f_hi_hz);

}  // namespace velmar::dsp
