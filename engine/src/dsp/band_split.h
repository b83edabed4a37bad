#pragma once
// Linkwitz-Riley crossovers (fourth order: two identical second-order Butterworth sections)
// and the three-band split of the dynamics stage. Pure functions on any thread, and a stream
// form for a signal handed over a run at a time (one object per signal).
#include <cstddef>
#include <memory>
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

// split_bands of a signal handed over a run at a time: every filter state is carried from one
// run to the next, so consecutive runs give exactly the bands of one split of the whole.
class BandSplitStream {
public:
    BandSplitStream(std::size_t channel_count, double fs, double f_lo_hz, double f_hi_hz);
    ~BandSplitStream();
    BandSplitStream(const BandSplitStream&) = delete;
    BandSplitStream& operator=(const BandSplitStream&) = delete;

    // Splits the next `count` frames, read from `in` at in_begin, into the bands at out_begin
    // (each band at least out_begin + count frames long). bands.low may be `in` itself when
    // in_begin == out_begin. Two channels run as two tasks on `channel_pool`.
    void run(const AudioBuffer& in, std::size_t in_begin, std::size_t count, ThreeBands& bands,
             std::size_t out_begin);
    // The same for channel c alone, on the calling thread (channels are independent: a caller
    // may run each channel's run on its own thread).
    void run_channel(std::size_t c, const AudioBuffer& in, std::size_t in_begin, std::size_t count,
                     ThreeBands& bands, std::size_t out_begin);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace velmar::dsp
