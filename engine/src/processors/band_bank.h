#pragma once
// The shared engine of the dynamic band-bank processors (Smoothness, the stem resonance
// suppressor and Air): a bank of second-order band filters over the processed channels, one
// per-frame trace per band derived from the band's frame peak, per-frame band weights from
// those traces, and an output equal to the input minus the sum of band x weight over the
// bands (the same weights for every channel).
//
// The signal is processed in chunks; every filter and every piece of rule state is carried
// from one chunk to the next, so the result is bit-identical for any chunk size. Per chunk:
// `BandBankRule::begin_chunk` runs on the calling thread, then the bands run as one task each
// on `band_pool()` (filter, frame peak, `band_trace`), then disjoint frame ranges of the chunk
// run on `band_pool()` (`weights` and the subtraction). Every frame's result depends only on
// that frame's values, so it never depends on timing or thread count. A frame whose weights
// are all 0 is left bit for bit as it was.
#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

#include "dsp/iir_filter.h"

namespace velmar::dsp {

// Frames per chunk of the band-bank processors: bounds the memory of the band copies
// whatever the song's length. A chunk holds (bands x channels + bands) x chunk samples (some
// 75 MB for Smoothness's 24 bands in floats at 262144 frames), and `analyze`'s Smart steps
// render up to three passages at once through the chain, so the chunk is kept short; the work
// of a chunk still dwarfs handing its bands to the pool.
inline constexpr std::size_t BAND_BANK_CHUNK_FRAMES = 65536;
// The most frames one call of `BandBankRule::weights` covers.
inline constexpr std::size_t BAND_BANK_WEIGHT_FRAMES = 2048;

// What a band-bank processor decides. `Trace` is the type of the per-band trace (and of the
// frame peak handed to `band_trace`).
template <class Trace>
class BandBankRule {
public:
    virtual ~BandBankRule() = default;

    // Calling thread, once per chunk before its bands: `chunk` holds the processed channels'
    // frames of this chunk (unfiltered).
    virtual void begin_chunk(std::span<const std::span<const double>> chunk) { (void)chunk; }

    // A band_pool worker, once per band and chunk, chunks in order for each band. On entry
    // `trace` holds the frame peak of band k over the processed channels; on return it holds
    // the band's trace. May touch only band k's own state.
    virtual void band_trace(std::size_t k, std::span<Trace> trace) = 0;

    // band_pool workers, concurrently for disjoint ranges: frames first .. first + count - 1 of
    // the current chunk, count <= BAND_BANK_WEIGHT_FRAMES. traces[k] points at band k's trace at frame `first`; the rule writes
    // band k's weight of frame first + i to weights[k][i]. Reads shared state only.
    virtual void weights(std::size_t first, std::size_t count, std::span<const Trace* const> traces,
                         std::span<double* const> weights) const = 0;
};

// Runs the bank in place over `channels` (all the same length), one section per band.
// `Sample` is the storage type of the band copies (float halves their memory).
template <class Sample, class Trace>
void run_band_bank(std::span<std::vector<double>* const> channels, std::span<const SosSection> bands,
                   BandBankRule<Trace>& rule, std::size_t chunk_frames = BAND_BANK_CHUNK_FRAMES);

// Linear gain of a cut of `reduction_db` dB, 10^(-reduction_db / 20), by exp: the per-frame
// cuts of the band banks call it millions of times, and exp costs about half of pow.
inline double cut_gain(double reduction_db) { return std::exp(reduction_db * (-std::numbers::ln10 / 20.0)); }

// Scales every weight of one frame by total_limit / sum when their sum exceeds total_limit.
// weights[k] is band k's weight of the frame.
void limit_total_weight(std::span<double> weights, double total_limit);

extern template void run_band_bank<float, float>(std::span<std::vector<double>* const>, std::span<const SosSection>,
                                                 BandBankRule<float>&, std::size_t);
extern template void run_band_bank<double, float>(std::span<std::vector<double>* const>,
                                                  std::span<const SosSection>, BandBankRule<float>&, std::size_t);
extern template void run_band_bank<double, double>(std::span<std::vector<double>* const>,
                                                   std::span<const SosSection>, BandBankRule<double>&, std::size_t);

}  // namespace velmar::dsp
