#pragma once
// Energy per perceptual band: the tonal balance of a song (mean-normalised) and absolute
// band levels (for comparing and adding stems), and each stem's share of every band.
// The band energies read at most 524288 samples (eight 65536-sample excerpts spread over a
// longer signal), so a long album track costs the same as a short one.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/audio_buffer.h"

namespace velmar::dsp {

struct SpectralBand {
    std::string_view name;
    double lo_hz;  // lo <= f < hi
    double hi_hz;
};

inline constexpr std::size_t SPECTRAL_BAND_COUNT = 7;

// The seven perceptual bands, in the order every band map uses.
inline constexpr std::array<SpectralBand, SPECTRAL_BAND_COUNT> SPECTRAL_BANDS = {{
    {"sub", 20.0, 60.0},
    {"low", 60.0, 150.0},
    {"low_mid", 150.0, 400.0},
    {"mid", 400.0, 1000.0},
    {"high_mid", 1000.0, 3000.0},
    {"presence", 3000.0, 8000.0},
    {"air", 8000.0, 20000.0},
}};

// One value per band of SPECTRAL_BANDS, in that order.
using BandLevels = std::array<double, SPECTRAL_BAND_COUNT>;

// Band level in dB minus the mean of the seven, each rounded to two decimals: the tone of
// the buffer independent of its level. Mono = mean of the channels. Throws value_error when
// there is no sample.
BandLevels spectral_balance(const AudioBuffer& x, double fs_hz);

// The runs of frames [first, end) of a `frames`-frame buffer whose mono mix spectral_balance
// analyses, joined in this order: the whole buffer, or the eight excerpts of a long one.
std::vector<std::array<std::size_t, 2>> spectral_balance_runs(std::size_t frames);

// Appends the mono mix of frames [first, end) of `x` (the channels added from the first, then
// divided by their count) to `mono`.
void append_mono_mix(const AudioBuffer& x, std::size_t first, std::size_t end, std::vector<double>& mono);

// spectral_balance from the joined mono mix of the runs above: the same figures, for a caller
// that reads only those frames of a long signal. Throws value_error when `mono` is empty.
BandLevels spectral_balance_of_mono(std::span<const double> mono, double fs_hz);

// Absolute band levels in dB (10*log10(band energy + 1e-12)), each rounded to two decimals;
// -120.0 for every band of an empty buffer.
BandLevels band_power(const AudioBuffer& x, double fs_hz);

// The unrounded band levels behind both: Welch density (segments of min(8192, length), 50 %
// overlap) summed over each band's bins times the bin spacing; 1e-12 for a band without
// bins. Requires at least one sample.
BandLevels band_levels_db(std::span<const double> mono, double fs_hz);

// One stem's `band_power` result; a stem without one counts -120 dB in every band.
struct StemBandPower {
    std::string name;
    std::optional<BandLevels> band_power_db;
};

struct StemShare {
    std::string name;
    double share = 0.0;  // percent of the band's total power, one decimal
};

struct BandContribution {
    std::string_view band;          // a SPECTRAL_BANDS name
    std::vector<StemShare> stems;   // largest share first, ties in input order
};

// Each stem's share of every band, bands in order; a band whose summed power is not
// positive is left out; an empty list gives an empty list.
std::vector<BandContribution> band_contributions(std::span<const StemBandPower> per_stem);

}  // namespace velmar::dsp
