#include "restore/de_crackle.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "dsp/butterworth.h"
#include "dsp/iir_filter.h"
#include "dsp/running_filters.h"
#include "restore/linear_prediction.h"

namespace velmar::restore {
namespace {

constexpr double DE_CRACKLE_MIN_PEAK_RATIO = 4.0;
constexpr double DE_CRACKLE_ALONE_RATIO = 2.0;
constexpr std::size_t DE_CRACKLE_ALONE_RANK = 3;
constexpr double DE_CRACKLE_ALONE_REACH_SEC = 0.0015;

std::size_t frames_of(double seconds, double rate, std::size_t minimum) {
    return std::max(minimum, static_cast<std::size_t>(std::floor(seconds * rate)));
}

std::size_t odd_frames_of(double seconds, double rate, std::size_t minimum) {
    return std::max(minimum, static_cast<std::size_t>(std::floor(seconds * rate)) | 1u);
}

// Whether the residual at t stands at least ALONE_RATIO times above the ALONE_RANK-th largest
// residual within `reach` frames on either side (the two frames next to t on each side left
// out, where a two-sample tick's own second sample lies). A bow's grain or a cymbal's noise
// brings many spikes of one size close together; a tick of crackle stands out of its
// neighbourhood even when the crackle is dense, about one tick in a hundred samples.
bool de_crackle_stands_alone(const std::vector<double>& residual, std::size_t t, std::size_t reach,
                             std::vector<double>& around) {
    const std::size_t n = residual.size();
    around.clear();
    const std::size_t from = t >= reach ? t - reach : 0;
    const std::size_t to = std::min(n, t + reach + 1);
    for (std::size_t u = from; u < to; ++u) {
        if (u + 2 < t || u > t + 2) around.push_back(residual[u]);
    }
    if (around.size() < DE_CRACKLE_ALONE_RANK) return true;
    const auto rank = around.end() - static_cast<std::ptrdiff_t>(DE_CRACKLE_ALONE_RANK);
    std::nth_element(around.begin(), rank, around.end());
    return residual[t] >= DE_CRACKLE_ALONE_RATIO * *rank;
}

}  // namespace

AudioBuffer de_crackle(const AudioBuffer& audio, double rate, double amount, const DeCrackleSettings& settings) {
    const double amt = std::clamp(amount, 0.0, 1.0);
    const double bias = std::clamp(settings.freq_bias, 0.0, 1.0);
    const double nyquist = rate / 2.0;
    if (!(amt > 0.0) || nyquist <= 5000.0 || audio.empty()) return audio;
    const double cutoff = std::min(7000.0 - 3500.0 * bias, 0.6 * nyquist);
    if (cutoff <= 0.01 * nyquist) return audio;

    const std::size_t n = audio.frames();
    const std::size_t channels = audio.channel_count();
    const dsp::TransferFunction hp = dsp::butter_ba(2, dsp::ButterType::highpass, cutoff / nyquist);
    const AudioBuffer hi = dsp::lfilter_stereo(hp.b, hp.a, audio);

    // Reduction from the top band's frame peak against its local mean.
    std::vector<double> work(n, 0.0);
    for (std::size_t c = 0; c < channels; ++c) {
        for (std::size_t t = 0; t < n; ++t) work[t] = std::max(work[t], std::abs(hi[c][t]));
    }
    std::vector<double> reduction(n);
    {
        const std::vector<double> local = dsp::running_mean(work, frames_of(0.002, rate, 5));
        // A tick stands well above the top band's 2 ms mean. A factor that fell with strength
        // below MIN_PEAK_RATIO (to 0.9 at full strength) put the threshold under the level
        // that cymbals, bow noise or any dense top band reach every few samples: the cut then
        // followed the music itself and changed nearly every sample of clean music. Strength
        // deepens the cut; the factor stays where only peaks pass.
        const double slope = std::max(DE_CRACKLE_MIN_PEAK_RATIO, 2.7 - 1.8 * amt);
        const double depth = 0.5 + 0.9 * amt;
        for (std::size_t t = 0; t < n; ++t) {
            const double peak = work[t];
            const double threshold = local[t] * slope + 0.003;
            const double excess = std::max(0.0, (peak - threshold) / std::max(peak, 1e-12));
            work[t] = std::min(0.96, excess * depth);
        }
        if (settings.enhanced) {
            dsp::running_mean(work, frames_of(0.0008, rate, 3), reduction);
        } else {
            // A tick stands out for a sample or two (its high-passed ringing dies within a few
            // samples), and a mean over 0.8 ms spread its cut so thin that a one-sample cut
            // of 0.96 reached 0.03: the plain variant barely touched single-sample ticks. The
            // cut is held over 0.4 ms and then smoothed over 0.4 ms, so a tick gets its whole
            // cut, which still fades in and out, over about as many samples as before. (The
            // enhanced variant rebuilds isolated ticks instead; a held cut there would also
            // take the ringing of a tick it has already replaced out of the rebuilt samples.)
            const std::size_t span = frames_of(0.0004, rate, 3);
            dsp::running_max(work, span, reduction);
            dsp::running_mean(reduction, span, work);
            std::swap(work, reduction);
        }
    }

    std::vector<char> spikes;
    if (settings.enhanced) {
        // Protection: high while the level below the cut-off rises well above its 20 ms average.
        for (std::size_t t = 0; t < n; ++t) {
            double body = 0.0;
            for (std::size_t c = 0; c < channels; ++c) body = std::max(body, std::abs(audio[c][t] - hi[c][t]));
            work[t] = body;
        }
        std::vector<double> protection = dsp::running_mean(work, frames_of(0.001, rate, 3));
        {
            const std::vector<double> slow = dsp::running_mean(work, frames_of(0.02, rate, 5));
            for (std::size_t t = 0; t < n; ++t) {
                protection[t] = std::clamp((protection[t] / std::max(slow[t], 1e-7) - 1.5) / 2.0, 0.0, 1.0);
            }
        }
        // Confidence: how far the sample-level residual stands above its typical value.
        std::fill(work.begin(), work.end(), 0.0);
        for (std::size_t c = 0; c < channels; ++c) {
            const std::vector<double> smooth = dsp::running_median(audio[c], 5);
            for (std::size_t t = 0; t < n; ++t) work[t] = std::max(work[t], std::abs(audio[c][t] - smooth[t]));
        }
        const std::vector<double>& residual = work;
        const std::vector<double> typical = dsp::running_median(residual, odd_frames_of(0.003, rate, 5));
        std::vector<double> confidence(n);
        for (std::size_t t = 0; t < n; ++t) {
            confidence[t] = std::clamp((residual[t] / std::max(typical[t], 1e-7) - 2.0) / 4.0, 0.0, 1.0);
        }
        confidence = dsp::running_max(confidence, frames_of(0.0005, rate, 3));
        spikes.assign(n, 0);
        const std::size_t reach = frames_of(DE_CRACKLE_ALONE_REACH_SEC, rate, 8);
        std::vector<double> around;
        for (std::size_t t = 0; t < n; ++t) {
            reduction[t] *= confidence[t] * (1.0 - protection[t]);
            // A spike to rebuild is one that stands alone among the sample residuals around
            // it: on its own, the sample residual took the grain of bowed strings and the noise
            // of cymbals for crackle and rebuilt a sixth of the samples of clean music. Asking
            // the top band to show the spike standing four times above its own 2 ms mean kept
            // those out, but let through only a fifth of the ticks of dense crackle over music
            // (the crackle lifts that mean itself), and took a snare's attack or the sharp
            // corner of a bright tone's every cycle for a tick: a main repair left 84 % of the
            // ticks, and full strength ended further from the clean music than three quarters.
            spikes[t] = confidence[t] > 0.55 && protection[t] < 0.15 && residual[t] > 5.0 * typical[t] + 0.002 &&
                        de_crackle_stands_alone(residual, t, reach, around);
        }
    }

    AudioBuffer out(channels, n);
    for (std::size_t c = 0; c < channels; ++c) {
        for (std::size_t t = 0; t < n; ++t) out[c][t] = audio[c][t] - hi[c][t] * reduction[t];
    }

    if (settings.enhanced) {
        // Isolated spikes are rebuilt from the input on both sides.
        const double longest = 0.0015 * rate;
        for (std::size_t i = 0; i < n;) {
            if (!spikes[i]) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < n && spikes[j]) ++j;
            const std::size_t begin = i, end = j;
            i = j;
            if (begin < 2 || end + 2 >= n || static_cast<double>(end - begin) > longest) continue;
            for (std::size_t c = 0; c < channels; ++c) {
                const std::vector<double>& x = audio[c];
                std::vector<double> rebuilt;
                if (auto predicted = repair_predict_gap(x, begin, end, rate)) {
                    rebuilt = std::move(*predicted);
                } else {
                    const double span = static_cast<double>(end - begin + 1);
                    for (std::size_t t = begin; t < end; ++t) {
                        rebuilt.push_back(x[begin - 1] + (x[end] - x[begin - 1]) * static_cast<double>(t - begin + 1) / span);
                    }
                }
                for (std::size_t t = begin; t < end; ++t) out[c][t] = x[t] * (1.0 - amt) + rebuilt[t - begin] * amt;
            }
        }
    }
    return out;
}

}  // namespace velmar::restore
