#include "restore/spectral_repair.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "core/worker_pool.h"
#include "dsp/spectral.h"
#include "dsp/stft_stream.h"

namespace velmar::restore {
namespace {

using Complex = std::complex<double>;

constexpr std::size_t MAX_WINDOW = 2048;
constexpr std::size_t SPECTRAL_REPAIR_MIN_FRAMES = 64;
constexpr double ATTENUATION = 0.06309573444801933;  // -24 dB
constexpr double MAX_REPLACE_SEC = 0.5;
constexpr double REPLACE_HEADROOM = 2.0;

struct Patch {
    std::size_t first;  // a
    std::size_t end;    // b (one past the last patch frame)
    bool replace;
    std::size_t left;   // l
    std::size_t right;  // r
};

std::vector<double> spectral_repair_repair_channel(const std::vector<double>& x, std::size_t window, std::size_t hop, const Patch& patch,
                                   const std::vector<double>& mix) {
    const std::size_t bins = window / 2 + 1;
    dsp::StftAnalyzer analyzer(x, window, hop);
    const std::size_t frames = analyzer.frames();
    std::vector<Complex> zl, zr;
    std::vector<double> phase_l, phase_r;  // phase advance per frame at each anchor
    if (patch.replace) {
        std::vector<Complex> before(bins), after(bins);
        zl.resize(bins);
        zr.resize(bins);
        analyzer.frame(patch.left - 1, before);
        analyzer.frame(patch.left, zl);
        analyzer.frame(patch.right, zr);
        analyzer.frame(patch.right + 1, after);
        phase_l.resize(bins);
        phase_r.resize(bins);
        for (std::size_t j = 0; j < bins; ++j) {
            phase_l[j] = std::arg(zl[j] * std::conj(before[j]));
            phase_r[j] = std::arg(after[j] * std::conj(zr[j]));
        }
    }
    std::vector<double> out(x.size(), 0.0);
    dsp::OverlapAddSynthesis synthesis(window, hop, out);
    std::vector<Complex> z(bins);
    const double span = static_cast<double>(patch.right) - static_cast<double>(patch.left);
    for (std::size_t k = 0; k < frames; ++k) {
        analyzer.frame(k, z);
        if (k >= patch.first && k < patch.end) {
            const double dl = static_cast<double>(k) - static_cast<double>(patch.left);
            const double dr = static_cast<double>(patch.right) - static_cast<double>(k);
            const double w = patch.replace ? dl / span : 0.0;
            for (std::size_t j = 0; j < bins; ++j) {
                Complex target;
                if (patch.replace) {
                    target = zl[j] * std::polar(1.0, phase_l[j] * dl) * (1.0 - w) +
                             zr[j] * std::polar(1.0, -phase_r[j] * dr) * w;
                    const double limit = REPLACE_HEADROOM * std::max(std::abs(zl[j]), std::abs(zr[j]));
                    const double size = std::abs(target);
                    if (size > limit) target *= limit / size;
                } else {
                    target = z[j] * ATTENUATION;
                }
                z[j] += mix[j] * (target - z[j]);
            }
        }
        synthesis.push(z);
    }
    synthesis.finish();
    return out;
}

}  // namespace

AudioBuffer spectral_repair(const AudioBuffer& audio, double rate, std::size_t start, std::size_t end, double low_hz,
                            double high_hz, double amount, bool replace) {
    const std::size_t n = audio.frames();
    if (!(amount > 0.0) || end <= start || n < SPECTRAL_REPAIR_MIN_FRAMES || audio.channel_count() == 0) return audio;
    const std::size_t window = std::min(MAX_WINDOW, n);
    const std::size_t hop = window / 4;
    const double nyquist = rate / 2.0;
    const double low = std::clamp(low_hz, 0.0, nyquist);
    const double high = std::clamp(high_hz, low, nyquist);
    if (!(high > low)) return audio;

    const std::size_t frames = dsp::stft_frame_count(n, window, hop);
    // Frames centred within [start, end] (both ends included).
    const std::size_t first = (start + hop - 1) / hop;
    const std::size_t last = std::min(end / hop, frames - 1);
    if (first > last || first >= frames) return audio;
    Patch patch{first, last + 1, false, 0, 0};

    const std::size_t bins = window / 2 + 1;
    const double ramp_hz = std::max(2.0 * rate / static_cast<double>(window), 0.03 * (high - low));
    const double mix_amount = std::clamp(amount, 0.0, 1.0);
    std::vector<double> mix(bins);
    for (std::size_t j = 0; j < bins; ++j) {
        const double f = static_cast<double>(j) * rate / static_cast<double>(window);
        mix[j] = std::clamp((f - low) / ramp_hz, 0.0, 1.0) * std::clamp((high - f) / ramp_hz, 0.0, 1.0) * mix_amount;
    }

    if (replace && static_cast<double>(end - start) / rate <= MAX_REPLACE_SEC) {
        // Context frames: enough for the anchors' windows to clear the patch's.
        const std::size_t context = (window + 2 * hop - 1) / (2 * hop) + 1;
        const auto left = static_cast<std::ptrdiff_t>(patch.first) - static_cast<std::ptrdiff_t>(context);
        const std::size_t right = patch.end + context - 1;
        if (left >= 1 && right + 1 < frames) {
            patch.replace = true;
            patch.left = static_cast<std::size_t>(left);
            patch.right = right;
        }
    }

    AudioBuffer out;
    out.channels = channel_pool().map(audio.channel_count(), [&](std::size_t c) {
        return spectral_repair_repair_channel(audio[c], window, hop, patch, mix);
    });
    return out;
}

}  // namespace velmar::restore
