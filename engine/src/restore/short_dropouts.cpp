#include "restore/short_dropouts.h"

#include <algorithm>
#include <cmath>

namespace velmar::restore {
namespace {

constexpr double SILENT = 1e-9;
constexpr double MAX_GAP_SEC = 0.025;
constexpr double EDGE_SEC = 0.03;
constexpr double LEAD_SEC = 0.01;
constexpr double MIN_LEAD_RMS = 0.001;

}  // namespace

AudioBuffer short_dropouts(const AudioBuffer& audio, double rate, double amount, const GapPredictor& predictor) {
    if (!(amount > 0.0)) return audio;
    const double scale = std::clamp(amount, 0.0, 1.0);
    const std::size_t n = audio.frames();
    const std::size_t channels = audio.channel_count();
    auto quiet = [&](std::size_t t) {
        for (std::size_t c = 0; c < channels; ++c) {
            if (!(std::abs(audio[c][t]) < SILENT)) return false;
        }
        return true;
    };
    const auto lead = static_cast<std::size_t>(std::floor(LEAD_SEC * rate));
    AudioBuffer out = audio;
    for (std::size_t i = 0; i < n;) {
        if (!quiet(i)) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && quiet(j)) ++j;
        const std::size_t a = i, b = j;
        i = j;
        const auto length = static_cast<double>(b - a);
        if (b - a < 2 || length > MAX_GAP_SEC * rate || static_cast<double>(a) < EDGE_SEC * rate ||
            static_cast<double>(b) + EDGE_SEC * rate >= static_cast<double>(n)) {
            continue;
        }
        // A gap inside silence is no dropout.
        double energy = 0.0;
        const std::size_t from = a >= lead ? a - lead : 0;
        for (std::size_t c = 0; c < channels; ++c) {
            for (std::size_t t = from; t < a; ++t) energy += audio[c][t] * audio[c][t];
        }
        const double count = static_cast<double>((a - from) * channels);
        if (count == 0.0 || std::sqrt(energy / count) < MIN_LEAD_RMS) continue;
        for (std::size_t c = 0; c < channels; ++c) {
            const auto predicted = predictor(audio[c], a, b, rate);
            if (!predicted || predicted->size() != b - a) continue;
            for (std::size_t t = a; t < b; ++t) out[c][t] = (*predicted)[t - a] * scale;
        }
    }
    return out;
}

}  // namespace velmar::restore
