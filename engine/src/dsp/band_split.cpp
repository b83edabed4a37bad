#include "dsp/band_split.h"

#include <algorithm>
#include <cmath>

#include "dsp/biquad.h"

namespace velmar::dsp {

std::vector<SosSection> lr4(double fs, double fc_hz, CrossoverSide btype) {
    const BiquadCoefficients c =
        biquad(btype == CrossoverSide::low ? "lowpass" : "highpass", fs, fc_hz, 0.0, 1.0 / std::sqrt(2.0));
    const SosSection section = biquad_section(c);
    return {section, section};
}

ThreeBands split_bands(const AudioBuffer& x, double fs, double f_lo_hz, double f_hi_hz) {
    const auto lp_lo = lr4(fs, f_lo_hz, CrossoverSide::low);
    const auto hp_lo = lr4(fs, f_lo_hz, CrossoverSide::high);
    const auto lp_hi = lr4(fs, f_hi_hz, CrossoverSide::low);
    const auto hp_hi = lr4(fs, f_hi_hz, CrossoverSide::high);

    const std::size_t n = x.frames();
    ThreeBands bands{AudioBuffer(x.channel_count(), n), AudioBuffer(x.channel_count(), n),
                     AudioBuffer(x.channel_count(), n)};
    // Block by block with every filter's state carried: the same samples as filtering the
    // whole signal, without whole-song intermediates.
    constexpr std::size_t BLOCK = 8192;
    std::vector<double> upper(BLOCK);
    for (std::size_t c = 0; c < x.channel_count(); ++c) {
        SosFilter low_pass(lp_lo), low_upper_lp(lp_hi), low_upper_hp(hp_hi);
        SosFilter high_pass(hp_lo), mid_lp(lp_hi), high_hp(hp_hi);
        const std::span<const double> in(x[c]);
        for (std::size_t start = 0; start < n; start += BLOCK) {
            const std::size_t len = std::min(BLOCK, n - start);
            const auto src = in.subspan(start, len);
            const std::span<double> tmp(upper.data(), len);
            // Low band: low-pass at f_lo, then the all-pass of the upper crossover.
            const std::span<double> low = std::span<double>(bands.low[c]).subspan(start, len);
            low_pass.process(src, low);
            low_upper_hp.process(low, tmp);
            low_upper_lp.process_inplace(low);
            for (std::size_t i = 0; i < len; ++i) low[i] += tmp[i];
            // Everything above f_lo, split at f_hi.
            const std::span<double> mid = std::span<double>(bands.mid[c]).subspan(start, len);
            const std::span<double> high = std::span<double>(bands.high[c]).subspan(start, len);
            high_pass.process(src, mid);
            high_hp.process(mid, high);
            mid_lp.process_inplace(mid);
        }
    }
    return bands;
}

}  // namespace velmar::dsp
