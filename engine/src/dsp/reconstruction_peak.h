#pragma once
// The peak of a close-to-ideal reconstruction of a channel at 8x: a long windowed-sinc
// half-band filter doubles the rate, then a short filter, which only has to be flat up to half
// of its own band, interpolates the doubled signal by 4. The short interpolators of the export
// meter read content near the Nyquist frequency low (a reach of ten frames cannot follow it);
// this one follows it within hundredths of a dB up to 98 % of Nyquist, for about the cost of
// the export meter. The final ceiling of a master is held with it. Pure functions, any thread.
#include <cstddef>
#include <span>
#include <vector>

#include "dsp/peak_floor.h"

namespace velmar::dsp {

// Input frames on either side of a half-way point that the half-band filter reads.
inline constexpr std::size_t RECONSTRUCTION_HALF_BAND_REACH = 128;
// Input frames on either side of a frame that its interpolated samples depend on.
inline constexpr std::size_t RECONSTRUCTION_REACH_FRAMES = RECONSTRUCTION_HALF_BAND_REACH + 6;

// Largest absolute value of the 8x reconstruction over the positions k + q/8 (q = 0..7) of
// the input frames k in [begin, end) of `channel`, frames outside the channel counting as
// zero: the same value wherever a signal is cut into ranges (any neighbourhood of
// RECONSTRUCTION_REACH_FRAMES frames is read from `channel` itself). NaN when a frame within
// reach is NaN or infinite. Requires begin <= end <= channel.size().
double reconstruction_peak(std::span<const double> channel, std::size_t begin, std::size_t end);
// The same peak for a measurement in pieces: raises `floor` to it when it is higher,
// reconstructing only the runs of positions that could rise above the floor (which other
// pieces may raise meanwhile). False when a frame within reach is NaN or infinite (the floor
// is then of no meaning). Requires begin <= end <= channel.size().
bool raise_to_reconstruction_peak(std::span<const double> channel, std::size_t begin, std::size_t end,
                                  PeakFloor& floor);

// The two filters, for tests: the half-band coefficients c[j] (the value half-way between
// frames k and k + 1 is the sum over j of c[j] (x[k - j] + x[k + 1 + j]), j < reach) and the
// three phases of the 4x interpolator of the doubled signal (phase p, 1..3, tap t weighs the
// doubled frame m - 10 + t for the position m + p/4).
std::vector<double> reconstruction_half_band();
std::vector<std::vector<double>> reconstruction_quarter_phases();

}  // namespace velmar::dsp
