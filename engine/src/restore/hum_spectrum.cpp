#include "restore/hum_spectrum.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "dsp/percentile.h"
#include "dsp/spectral.h"

namespace velmar::restore {

HumSpectrum hum_spectrum(const AudioBuffer& audio, std::size_t start, std::size_t length, double rate,
                         std::size_t segment) {
    HumSpectrum spectrum;
    for (const auto& channel : audio.channels) {
        const dsp::WelchPsd psd = dsp::welch_psd(std::span<const double>(channel).subspan(start, length), rate, segment);
        if (spectrum.power.empty()) {
            spectrum.power = psd.density;
            spectrum.bin_hz = psd.bin_hz;
        } else {
            for (std::size_t b = 0; b < psd.density.size(); ++b) spectrum.power[b] += psd.density[b];
        }
    }
    return spectrum;
}

double refined_peak_hz(const HumSpectrum& spectrum, std::size_t k) {
    const std::size_t bins = spectrum.power.size();
    if (k == 0 || k + 1 >= bins) return spectrum.frequency(k);
    const double lm = std::log(std::max(spectrum.power[k - 1], 1e-30));
    const double l0 = std::log(std::max(spectrum.power[k], 1e-30));
    const double lp = std::log(std::max(spectrum.power[k + 1], 1e-30));
    const double d = lm - 2.0 * l0 + lp;
    const double offset = std::abs(d) > 1e-12 ? std::clamp(0.5 * (lm - lp) / d, -0.5, 0.5) : 0.0;
    return spectrum.frequency(k) + offset * spectrum.bin_hz;
}

std::size_t strongest_bin(const HumSpectrum& spectrum, double lo_hz, double hi_hz) {
    std::size_t best = NO_BIN;
    for (std::size_t b = 0; b < spectrum.power.size(); ++b) {
        const double f = spectrum.frequency(b);
        if (f < lo_hz || f > hi_hz) continue;
        if (best == NO_BIN || spectrum.power[b] > spectrum.power[best]) best = b;
    }
    return best;
}

double median_value(std::vector<double> values) {
    if (values.empty()) return 0.0;
    return dsp::percentile(values, 50.0);
}

}  // namespace velmar::restore
