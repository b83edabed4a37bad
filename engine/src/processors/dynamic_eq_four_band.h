#pragma once
// The six-band dynamic EQ (the name keeps the older four-band layout's name). Each band takes
// its range from the input with one biquad (a band-pass bell, or a low-/high-pass for a shelf)
// and removes a varying share of it from the output:
// - "dynamic": when the band's envelope rises above its own slow baseline;
// - "balance": when the band moves against its baseline by more than the bands beside it;
// - "fixed": a constant cut of amount x range dB.
// Per band the direction turns the cut into a boost of the same size (at most +3 dB) and the
// routing restricts it to the mid or side signal. From processing revision 3 on, shelf bands
// act through a gliding RBJ shelf instead of the subtraction.
//
// Offline, whole song, processed in chunks with every filter, detector and shelf state
// carried across, so the result does not depend on the chunk size. The detector chain runs in
// 32-bit floats. The band computations of a chunk run on `band_pool()` and are applied in band
// order, so the result does not depend on timing. The input is never modified (pass an rvalue
// to let the result reuse its memory).
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/audio_buffer.h"
#include "dsp/biquad.h"
#include "laws/dynamic_eq_circuits.h"

namespace velmar::dsp {

inline constexpr std::size_t DYNEQ_BANDS = laws::DYNEQ_BANDS;
inline constexpr std::size_t DYNAMIC_EQ_CHUNK_FRAMES = 262144;

// Default centres and the range each band's centre is clamped to, in Hz; default types. Band
// order: low, low-mid, mid, presence, high-mid, high.
inline constexpr std::array<double, DYNEQ_BANDS> DYNEQ_FREQS{100.0, 300.0, 1500.0, 3000.0, 5000.0, 10000.0};
inline constexpr std::array<std::array<double, 2>, DYNEQ_BANDS> DYNEQ_FREQ_RANGES{
    {{20.0, 200.0}, {80.0, 800.0}, {400.0, 3000.0}, {1500.0, 7000.0}, {2500.0, 12000.0}, {5000.0, 20000.0}}};
inline constexpr std::array<std::string_view, DYNEQ_BANDS> DYNEQ_DEFAULT_TYPES{"low_shelf", "bell", "bell",
                                                                                "bell",      "bell", "high_shelf"};

// Each band's detector circuit (shared with the live stage).
using laws::DynamicEqCircuit;
using laws::DYNAMIC_EQ_CIRCUITS;

// Per-band settings. Lists of any length are expanded to six with expand_dyneq (an empty list
// gives the defaults), then clamped: amounts 0..1 (default 0), sensitivities 0..1 (0.5),
// ranges 1..12 dB (4), qs 0.3..100 (0.7), centres to the band's range (DYNEQ_FREQS). Words:
// responses "smooth" / "balanced" / "fast" scale attack and release by 1.65 / 1 / 0.58 (any
// other: 1); types "low_shelf" / "bell" / "high_shelf" (any other: bell); modes "dynamic",
// "balance", "fixed" in any case (any other: dynamic); directions "boost" or cut; routing
// "mid", "side" or stereo. A non-finite number takes the default.
struct DynamicEqSettings {
    std::vector<double> amounts;
    std::vector<double> sensitivities;
    std::vector<double> ranges_db;
    std::vector<std::string> responses;
    std::vector<double> qs;
    std::vector<std::string> types;
    std::vector<double> centers;
    std::vector<std::string> modes;
    std::vector<std::string> directions;
    std::vector<std::string> routing;
    int processing_revision = 1;
};

struct DynamicEqResult {
    AudioBuffer audio;
    // Per band, the deepest change over the song in dB: positive for a cut band (its largest
    // cut), negative for a boost band (minus its largest boost), 0 for an idle band.
    std::array<double, DYNEQ_BANDS> reduction_db{};
};

// Six values from a list of any length: six or more give the first six; exactly four (the
// older layout low, low-mid, high-mid, high) go to bands 0, 1, 3 and 5 with bands 2 and 4 at
// their defaults; any other count replaces the leading defaults.
std::array<double, DYNEQ_BANDS> expand_dyneq(std::span<const double> values,
                                             const std::array<double, DYNEQ_BANDS>& defaults);
std::array<std::string, DYNEQ_BANDS> expand_dyneq(std::span<const std::string> values,
                                                  const std::array<std::string, DYNEQ_BANDS>& defaults);

// The band's extraction filter, one section: design bounds as for the tonal EQ, q clamped to
// 0.3..100; type (lower-cased) "low_shelf" -> low-pass at the centre, "high_shelf" -> high-pass
// (both q 0.70710678118), anything else -> the 0 dB band-pass at the centre with q.
BiquadCoefficients dyneq_band_filter(double fs, double center_hz, double q, std::string_view band_type);

// All amounts 0 (or x without frames): x itself and six zeros. x has one or two channels.
// chunk_frames: the processing chunk (any size gives the same result; the band work runs at
// most 16384 frames at a time so its scratch stays in cache).
DynamicEqResult dynamic_eq_four_band(AudioBuffer x, double fs, const DynamicEqSettings& settings,
                                     std::size_t chunk_frames = DYNAMIC_EQ_CHUNK_FRAMES);

}  // namespace velmar::dsp
