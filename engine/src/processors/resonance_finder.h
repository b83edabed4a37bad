#pragma once
// The persistent-resonance finder: narrow spectral peaks that stand a few dB above their
// neighbourhood at one frequency over much of a song (a room mode, a boxy body, a ringing
// shell), reported as notch records for `apply_resonance_notches`. A peak whose frequency
// fits a harmonic series of equally narrow, equally persistent partials is taken for a played
// note and never reported. Offline, any thread; reads at most about 600 frames of 8192
// samples per signal, whatever the song's length.
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "core/audio_buffer.h"
#include "processors/resonance_notches.h"

namespace velmar::dsp {

inline constexpr std::size_t RESONANCE_SCAN_FFT_SIZE = 8192;
inline constexpr std::size_t RESONANCE_SCAN_HOP = 4096;
inline constexpr std::size_t RESONANCE_SCAN_MAX_FRAMES = 600;

struct ResonanceScanSettings {
    double low_hz = 40.0;
    double high_hz = 16000.0;
    int max_count = 4;               // clamped to 0..4 (0 gives an empty list)
    double min_prominence_db = 3.0;
    double min_persistence = 0.35;   // 0.35 reads as "a long section", 0.55 as "most of the track"
};

// Records strongest first (by prominence, stable), at most min(4, max_count). Two or more
// channels: mid = (L + R) / 2 and side = (L - R) / 2 of the first two are scanned with twice
// the count and merged by `merge_resonance_fields`; one channel is scanned as it is and every
// record gets field "both". depth_db = min(6, 0.7 x prominence); q in 2..12.
std::vector<ResonanceNotch> find_resonances(const AudioBuffer& x, double fs, const ResonanceScanSettings& settings = {});

// One mono signal (count clamped to 0..8; field left "both"): empty when the count is 0 or the
// signal is shorter than 4 x 8192 samples. Symmetric-Hann frames of 8192, hop 4096, at most
// about 600 frames; frames quieter than 0.1 x the median frame are dropped (fewer than 4 kept
// gives nothing); per bin, the typical level is the 75th percentile over the kept frames and
// the excess is its height above the median of its +-12 % neighbourhood; peaks are picked
// largest first and kept when persistent, narrow (Q >= 2), inside low_hz .. high_hz and not a
// note. Sorted by prominence, largest first.
std::vector<ResonanceNotch> scan_resonance_channel(std::span<const double> signal, double fs, double low_hz,
                                                   double high_hz, int count, double min_prominence_db,
                                                   double min_persistence);

// Mid finds and side finds (each strongest first) into one list: a mid find and the first
// unused side find less than 3 % of the mid frequency away become one "both" record
// (prominence-weighted mean frequency, the larger q, depth (at most 6), prominence and
// persistence); other mid finds keep field "mid"; unused side finds follow as "side".
std::vector<ResonanceNotch> merge_resonance_fields(std::span<const ResonanceNotch> mid,
                                                   std::span<const ResonanceNotch> side);

// Q of a peak from its width at half prominence on the typical levels: walk left while the
// bin is above 1 and the level above typical[peak] - prominence / 2, right likewise up to the
// last bin; Q = max(bin width, peak frequency) / max(bin width, right - left frequency). Not
// clamped. bin_hz is the bin spacing.
double resonance_q(std::span<const double> typical, std::size_t peak, double prominence_db, double bin_hz);

// Three-point parabolic peak interpolation at bin k of v: (k + offset, refined value), offset
// clamped to +-0.5; (k, v[k]) at the first or last bin or when the curvature is below 1e-12.
std::pair<double, double> parabolic_bin(std::span<const double> v, std::size_t k);

}  // namespace velmar::dsp
