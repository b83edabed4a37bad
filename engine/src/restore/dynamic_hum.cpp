#include "restore/dynamic_hum.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/spectral.h"
#include "restore/hum_spectrum.h"

namespace velmar::restore {
namespace {

constexpr double WINDOW_SEC = 2.0;
constexpr double LEAD_IN_SEC = 0.45;
constexpr double DYNAMIC_HUM_FUNDAMENTAL_SEARCH_HZ = 1.5;
constexpr double DYNAMIC_HUM_LINE_HALF_WIDTH_HZ = 1.0;
constexpr double DYNAMIC_HUM_FLOOR_NEAR_HZ = 3.0;
constexpr double DYNAMIC_HUM_FLOOR_FAR_HZ = 8.0;
constexpr double DYNAMIC_HUM_CONTRAST = 10.0;
constexpr int MAX_EVIDENCE_HARMONICS = 8;
constexpr int MIN_EVIDENCE = 3;

// Harmonics h = 1 .. min(harmonics, 8) of f whose line (bins strictly within 1 Hz) stands more
// than 10 x above the median of the bins strictly between 3 and 8 Hz away.
int evidence_for(const HumSpectrum& spectrum, double f, int harmonics) {
    int evidence = 0;
    for (int h = 1; h <= std::min(harmonics, MAX_EVIDENCE_HARMONICS); ++h) {
        const double target = h * f;
        double line = -1.0;
        std::vector<double> around;
        for (std::size_t b = 0; b < spectrum.power.size(); ++b) {
            const double distance = std::abs(spectrum.frequency(b) - target);
            if (distance < DYNAMIC_HUM_LINE_HALF_WIDTH_HZ) line = std::max(line, spectrum.power[b]);
            if (distance > DYNAMIC_HUM_FLOOR_NEAR_HZ && distance < DYNAMIC_HUM_FLOOR_FAR_HZ) around.push_back(spectrum.power[b]);
        }
        if (line < 0.0 || around.empty()) continue;
        if (line > DYNAMIC_HUM_CONTRAST * std::max(median_value(std::move(around)), 1e-20)) ++evidence;
    }
    return evidence;
}

}  // namespace

AudioBuffer dynamic_hum(const AudioBuffer& audio, double rate, double base, int harmonics, double amount,
                        const HumNotch& notch, const std::optional<std::set<int>>& supported, bool enhanced) {
    const std::size_t frames = audio.frames();
    const std::size_t channels = audio.channel_count();
    if (frames == 0 || channels == 0) return audio;
    const std::size_t length = std::min(frames, static_cast<std::size_t>(std::floor(WINDOW_SEC * rate)));
    const std::size_t hop = std::max<std::size_t>(1, length / 2);
    std::vector<std::size_t> starts;
    for (std::size_t s = 0; s + length <= frames; s += hop) starts.push_back(s);
    if (starts.back() + length < frames) starts.push_back(frames - length);

    const auto lead_in = static_cast<std::size_t>(std::floor(LEAD_IN_SEC * rate));
    const std::vector<double> hann = dsp::periodic_hann(length);
    AudioBuffer accumulator(channels, frames);
    std::vector<double> weight_sum(frames, 0.0);
    std::vector<double> weight(length);
    for (std::size_t w = 0; w < starts.size(); ++w) {
        const std::size_t s = starts[w];
        double chosen = base;
        const HumSpectrum spectrum = hum_spectrum(audio, s, length, rate, length);
        const std::size_t k = strongest_bin(spectrum, base - DYNAMIC_HUM_FUNDAMENTAL_SEARCH_HZ, base + DYNAMIC_HUM_FUNDAMENTAL_SEARCH_HZ);
        if (k != NO_BIN && k > 0 && k + 1 < spectrum.power.size() &&
            evidence_for(spectrum, spectrum.frequency(k), harmonics) >= MIN_EVIDENCE) {
            chosen = refined_peak_hz(spectrum, k);
        }

        const std::size_t from = s >= lead_in ? s - lead_in : 0;
        AudioBuffer stretch(channels, s + length - from);
        for (std::size_t c = 0; c < channels; ++c) {
            std::copy_n(audio[c].begin() + static_cast<std::ptrdiff_t>(from), s + length - from, stretch[c].begin());
        }
        DeHumSettings settings;
        settings.base_hz = chosen;
        settings.harmonics = harmonics;
        settings.enhanced = enhanced;
        settings.dynamic = false;
        settings.supported_harmonics = supported;
        const AudioBuffer notched = notch(stretch, rate, amount, settings);

        weight = hann;
        if (w == 0) std::fill(weight.begin(), weight.begin() + static_cast<std::ptrdiff_t>(length / 2), 1.0);
        if (s + length == frames) std::fill(weight.begin() + static_cast<std::ptrdiff_t>(length / 2), weight.end(), 1.0);
        const std::size_t offset = s - from;
        for (std::size_t c = 0; c < channels; ++c) {
            for (std::size_t i = 0; i < length; ++i) accumulator[c][s + i] += weight[i] * notched[c][offset + i];
        }
        for (std::size_t i = 0; i < length; ++i) weight_sum[s + i] += weight[i];
    }
    for (std::size_t c = 0; c < channels; ++c) {
        for (std::size_t t = 0; t < frames; ++t) accumulator[c][t] /= std::max(weight_sum[t], 1e-20);
    }
    return accumulator;
}

}  // namespace velmar::restore
