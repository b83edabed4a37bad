#include "dsp/band_split.h"

#include <cmath>
#include <functional>

#include "core/worker_pool.h"
#include "dsp/biquad.h"
#include "dsp/sos_lanes.h"

namespace velmar::dsp {

std::vector<SosSection> lr4(double fs, double fc_hz, CrossoverSide btype) {
    const BiquadCoefficients c =
        biquad(btype == CrossoverSide::low ? "lowpass" : "highpass", fs, fc_hz, 0.0, 1.0 / std::sqrt(2.0));
    const SosSection section = biquad_section(c);
    return {section, section};
}

namespace {

// One channel of the three-band split, sample by sample with every filter state carried.
// The two filters that read the same signal share a vector: [low-pass, high-pass] at f_lo on
// the input, then the upper crossover's high-pass and low-pass each on [low, rest].
void split_channel(std::span<const double> in, const std::vector<SosSection>& lp_lo,
                   const std::vector<SosSection>& hp_lo, const std::vector<SosSection>& lp_hi,
                   const std::vector<SosSection>& hp_hi, double* low, double* mid, double* high) {
    CascadePair<2> lower(lp_lo, hp_lo);
    CascadePair<2> upper_high(hp_hi, hp_hi);
    CascadePair<2> upper_low(lp_hi, lp_hi);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const DoublePair low_rest = lower.step(DoublePair{in[i], in[i]});
        const DoublePair h = upper_high.step(low_rest);
        const DoublePair l = upper_low.step(low_rest);
        // Low band: low-pass at f_lo, then the all-pass of the upper crossover (low + high part).
        low[i] = l[0] + h[0];
        // Everything above f_lo, split at f_hi.
        mid[i] = l[1];
        high[i] = h[1];
    }
}

}  // namespace

namespace {

// Splits `input` into `bands` (sized like it); bands.low may be `input` itself, since each
// sample is read before the low band's sample at the same index is written.
void split_into(const AudioBuffer& input, double fs, double f_lo_hz, double f_hi_hz, ThreeBands& bands) {
    const auto lp_lo = lr4(fs, f_lo_hz, CrossoverSide::low);
    const auto hp_lo = lr4(fs, f_lo_hz, CrossoverSide::high);
    const auto lp_hi = lr4(fs, f_hi_hz, CrossoverSide::low);
    const auto hp_hi = lr4(fs, f_hi_hz, CrossoverSide::high);
    const auto split = [&](std::size_t c) {
        split_channel(input[c], lp_lo, hp_lo, lp_hi, hp_hi, bands.low[c].data(), bands.mid[c].data(),
                      bands.high[c].data());
    };
    if (input.channel_count() == 2) {
        // Left and right as two tasks on the channel pool; each writes only its own channel.
        const std::function<void()> tasks[] = {[&] { split(0); }, [&] { split(1); }};
        channel_pool().run_all(tasks);
    } else {
        for (std::size_t c = 0; c < input.channel_count(); ++c) split(c);
    }
}

}  // namespace

ThreeBands split_bands(const AudioBuffer& x, double fs, double f_lo_hz, double f_hi_hz) {
    const std::size_t n = x.frames();
    ThreeBands bands{AudioBuffer(x.channel_count(), n), AudioBuffer(x.channel_count(), n),
                     AudioBuffer(x.channel_count(), n)};
    split_into(x, fs, f_lo_hz, f_hi_hz, bands);
    return bands;
}

ThreeBands split_bands(AudioBuffer&& x, double fs, double f_lo_hz, double f_hi_hz) {
    const std::size_t n = x.frames();
    ThreeBands bands{AudioBuffer(), AudioBuffer(x.channel_count(), n), AudioBuffer(x.channel_count(), n)};
    bands.low = std::move(x);
    split_into(bands.low, fs, f_lo_hz, f_hi_hz, bands);
    return bands;
}

}  // namespace velmar::dsp
