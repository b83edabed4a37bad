#include "restore/alignment.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "dsp/fft.h"
#include "dsp/gcc_phat.h"
#include "restore/audio_frames.h"
#include "restore/loudest_window.h"

namespace velmar::restore {
namespace {

constexpr double MIN_SHIFT = 1e-9;
constexpr std::size_t SHIFT_PADDING = 16;
constexpr double CORRELATION_FLOOR = 1e-12;

double correlation_of(std::span<const double> l, std::span<const double> r) {
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (std::size_t i = 0; i < l.size(); ++i) {
        lr += l[i] * r[i];
        ll += l[i] * l[i];
        rr += r[i] * r[i];
    }
    return lr / (std::sqrt(ll * rr) + CORRELATION_FLOOR);
}

std::vector<double> without_mean(std::span<const double> channel) {
    double sum = 0.0;
    for (const double v : channel) sum += v;
    const double mean = sum / static_cast<double>(channel.size());
    std::vector<double> out(channel.size());
    for (std::size_t i = 0; i < channel.size(); ++i) out[i] = channel[i] - mean;
    return out;
}

}  // namespace

std::vector<double> shift_channel(std::span<const double> channel, double samples) {
    const std::size_t length = channel.size();
    if (!(std::abs(samples) >= MIN_SHIFT) || length == 0) return {channel.begin(), channel.end()};
    if (std::abs(samples) >= static_cast<double>(length)) return std::vector<double>(length, 0.0);
    const std::size_t size = length + static_cast<std::size_t>(std::ceil(std::abs(samples))) + SHIFT_PADDING;
    std::vector<dsp::Complex> spectrum = dsp::rfft(channel, size);
    for (std::size_t k = 0; k < spectrum.size(); ++k) {
        const double phase = -2.0 * M_PI * (static_cast<double>(k) / static_cast<double>(size)) * samples;
        spectrum[k] *= std::polar(1.0, phase);
    }
    std::vector<double> shifted = dsp::irfft(spectrum, size);
    shifted.resize(length);
    return shifted;
}

AlignmentReport analyze_alignment(const AudioBuffer& x, double fs, double max_lag_ms) {
    require_audio_frames(x);
    AlignmentReport report;
    if (x.channel_count() < 2) return report;
    report.stereo = true;

    const FrameRange window = loudest_window(x, fs, ALIGNMENT_WINDOW_SEC);
    const auto excerpt = [&](std::size_t c) {
        return std::span<const double>(x[c].data() + window.start, window.count);
    };
    const std::vector<double> l = without_mean(excerpt(0));
    const std::vector<double> r = without_mean(excerpt(1));
    report.correlation = correlation_of(l, r);

    // The estimator narrows the search itself on inputs too short for it, so a very short
    // file never reads outside the correlation.
    const auto max_lag = static_cast<std::size_t>(std::max(1.0, std::floor(max_lag_ms * 0.001 * fs)));
    const dsp::DelayEstimate delay = dsp::gcc_phat(l, r, max_lag);
    report.polarity_inverted = delay.height < 0.0;
    report.delay_samples = delay.lag;
    report.delay_ms = delay.lag / fs * 1000.0;
    report.peak_confidence = std::clamp(delay.height, 0.0, 1.0);

    std::vector<double> aligned = std::abs(delay.lag) >= MIN_ALIGNMENT_DELAY ? shift_channel(r, -delay.lag) : r;
    if (report.polarity_inverted) {
        for (double& v : aligned) v = -v;
    }
    report.correlation_if_fixed = correlation_of(l, aligned);
    report.correlation_gain = report.correlation_if_fixed - report.correlation;
    return report;
}

AudioBuffer apply_alignment(const AudioBuffer& x, double /*fs*/, bool flip_polarity, double delay_samples) {
    AudioBuffer out = x;
    if (x.channel_count() < 2) return out;
    if (std::abs(delay_samples) >= MIN_ALIGNMENT_DELAY) out[1] = shift_channel(x[1], -delay_samples);
    if (flip_polarity) {
        for (double& v : out[1]) v = -v;
    }
    return out;
}

}  // namespace velmar::restore
