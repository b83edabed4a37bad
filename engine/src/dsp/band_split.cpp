#include "dsp/band_split.h"

#include <cmath>

#include "dsp/biquad.h"

namespace velmar::dsp {

std::vector<SosSection> _lr4(double fs, double fc_hz, CrossoverSide btype) {
    const BiquadCoefficients c =
        _biquad(btype == CrossoverSide::low ? "lowpass" : "highpass", fs, fc_hz, 0.0, 1.0 / std::sqrt(2.0));
    const SosSection section = interim::to_section(c);
    return {section, section};
}

ThreeBands split_bands(const AudioBuffer& x, double fs, double f_lo_hz, double f_hi_hz) {
    const auto lp_lo = _lr4(fs, f_lo_hz, CrossoverSide::low);
    const auto hp_lo = _lr4(fs, f_lo_hz, CrossoverSide::high);
    const auto lp_hi = _lr4(fs, f_hi_hz, CrossoverSide::low);
    const auto hp_hi = _lr4(fs, f_hi_hz, CrossoverSide::high);

    ThreeBands bands{x, x, x};
    std::vector<double> upper;
    for (std::size_t c = 0; c < x.channel_count(); ++c) {
        // Low band: low-pass at f_lo, then the all-pass of the upper crossover.
        std::vector<double>& low = bands.low[c];
        interim::sosfilt_inplace(low, lp_lo);
        upper = low;
        interim::sosfilt_inplace(low, lp_hi);
        interim::sosfilt_inplace(upper, hp_hi);
        for (std::size_t i = 0; i < low.size(); ++i) low[i] += upper[i];

        // Everything above f_lo, split at f_hi.
        std::vector<double>& mid = bands.mid[c];
        interim::sosfilt_inplace(mid, hp_lo);
        std::vector<double>& high = bands.high[c];
        high = mid;
        interim::sosfilt_inplace(mid, lp_hi);
        interim::sosfilt_inplace(high, hp_hi);
    }
    return bands;
}

}  // namespace velmar::dsp
