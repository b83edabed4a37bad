#include "restore/transient_reconstruction.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "core/worker_pool.h"
#include "dsp/butterworth.h"
#include "dsp/iir_filter.h"
#include "dsp/running_filters.h"

namespace velmar::restore {
namespace {

constexpr std::size_t TRANSIENT_RECONSTRUCTION_MIN_FRAMES = 128;
constexpr double TRANSIENT_RECONSTRUCTION_FAST_SEC = 0.0015;
constexpr double BODY_SEC = 0.045;
constexpr double CREST_SEC = 0.008;
constexpr double PLATEAU_SEC = 0.002;
constexpr double WIDEN_SEC = 0.003;
constexpr double GATE_SMOOTHING_SEC = 0.024;
constexpr double PREDICTION_DELAY_SEC = 0.0007;
constexpr double PREDICTION_WEIGHT = 0.62;
constexpr double FOCUSED_SHARE = 0.72;
constexpr double PREDICTION_SHARE = 0.28;
constexpr double FLOAT_BOUND = 1.6;
constexpr double PCM_BOUND = 0.999;

std::size_t transient_reconstruction_frames_of(double fs, double sec, std::size_t at_least) {
    return std::max(at_least, static_cast<std::size_t>(std::floor(fs * sec)));
}

}  // namespace

AudioBuffer transient_reconstruct(const AudioBuffer& x, double fs, double amount, double max_lift_db, double focus_hz,
                                  bool float_headroom) {
    const double amt = std::clamp(amount, 0.0, 1.0);
    const double lift_db = std::clamp(max_lift_db, 0.5, 8.0);
    const std::size_t n = x.frames();
    const std::size_t channels = x.channel_count();
    if (!(amt > 0.0) || channels == 0 || n < TRANSIENT_RECONSTRUCTION_MIN_FRAMES) return x;
    const double nyquist = fs / 2.0;
    const double focus = std::clamp(focus_hz, 30.0, std::min(5000.0, 0.8 * nyquist));

    // The high-passed signal, zero-phase.
    const std::vector<dsp::SosSection> highpass = dsp::butter_sos(2, dsp::ButterType::highpass, focus / nyquist);
    AudioBuffer focused(channels, 0);
    const auto filter = [&](std::size_t c) { focused[c] = dsp::sosfiltfilt(highpass, x[c]); };
    if (channels == 2) {
        const std::vector<std::function<void()>> tasks = {[&] { filter(0); }, [&] { filter(1); }};
        channel_pool().run_all(tasks);
    } else {
        for (std::size_t c = 0; c < channels; ++c) filter(c);
    }

    // One detector for every channel: the frame peak of the focused signal.
    std::vector<double> linked(n, 0.0);
    for (std::size_t c = 0; c < channels; ++c) {
        for (std::size_t i = 0; i < n; ++i) linked[i] = std::max(linked[i], std::abs(focused[c][i]));
    }

    // Onset: the fast level well above the body level.
    const std::size_t fast_frames = transient_reconstruction_frames_of(fs, TRANSIENT_RECONSTRUCTION_FAST_SEC, 3);
    std::vector<double> gate(n);
    std::vector<double> first(n), second(n);
    dsp::running_mean(linked, fast_frames, first);
    dsp::running_mean(linked, transient_reconstruction_frames_of(fs, BODY_SEC, fast_frames + 2), second);
    for (std::size_t i = 0; i < n; ++i) gate[i] = std::clamp((first[i] / (second[i] + 1e-8) - 1.45) / 2.6, 0.0, 1.0);

    // Low local crest factor.
    {
        const std::size_t crest_frames = transient_reconstruction_frames_of(fs, CREST_SEC, 3);
        std::vector<double> squares(n);
        for (std::size_t i = 0; i < n; ++i) squares[i] = linked[i] * linked[i];
        std::vector<double>& peak = first;
        std::vector<double>& mean_square = second;
        dsp::running_max(linked, crest_frames, peak);
        dsp::running_mean(squares, crest_frames, mean_square);
        for (std::size_t i = 0; i < n; ++i) {
            const double crest = peak[i] / (std::sqrt(std::max(0.0, mean_square[i])) + 1e-8);
            gate[i] *= std::clamp((2.8 - crest) / 1.3, 0.0, 1.0);
        }
    }

    // Flattened peak: the share of a 2 ms window that stays near its maximum.
    {
        const std::size_t plateau_frames = transient_reconstruction_frames_of(fs, PLATEAU_SEC, 3);
        std::vector<double>& peak = first;
        std::vector<double>& near_top = second;
        dsp::running_max(linked, plateau_frames, peak);
        for (std::size_t i = 0; i < n; ++i) near_top[i] = linked[i] >= 0.9 * std::max(peak[i], 1e-6) ? 1.0 : 0.0;
        std::vector<double>& plateau = first;
        dsp::running_mean(near_top, plateau_frames, plateau);
        for (std::size_t i = 0; i < n; ++i) gate[i] *= std::clamp((plateau[i] - 0.17) / 0.23, 0.0, 1.0);
    }
    linked = std::vector<double>();

    // Widened, then smoothed causally (a corner of about 41.7 Hz).
    dsp::running_max(gate, transient_reconstruction_frames_of(fs, WIDEN_SEC, 3), first);
    second = std::vector<double>();
    const double corner = std::min(0.95, 1.0 / (GATE_SMOOTHING_SEC * nyquist));
    const dsp::TransferFunction smoother = dsp::butter_ba(1, dsp::ButterType::lowpass, corner);
    dsp::IirFilter(smoother.b, smoother.a).process(first, gate);
    first = std::vector<double>();
    for (double& g : gate) g = std::clamp(g, 0.0, 1.0);

    // The addition: focused energy mixed with a short prediction residual, inside the gate.
    const std::size_t delay = std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(fs * PREDICTION_DELAY_SEC)));
    const double lift = std::pow(10.0, lift_db / 20.0);
    const double scale = (lift - 1.0) * amt;
    AudioBuffer& wet = focused;  // built in place, from the last sample backwards
    double source_peak = 0.0;
    for (std::size_t c = 0; c < channels; ++c) {
        std::vector<double>& w = wet[c];
        for (std::size_t k = n; k-- > 0;) {
            const double prediction = k >= delay ? w[k] - PREDICTION_WEIGHT * w[k - delay] : w[k];
            w[k] = (FOCUSED_SHARE * w[k] + PREDICTION_SHARE * prediction) * gate[k] * scale;
        }
        for (const double v : x[c]) source_peak = std::max(source_peak, std::abs(v));
    }
    source_peak += 1e-12;

    AudioBuffer y(channels, n);
    double peak = 0.0;
    for (std::size_t c = 0; c < channels; ++c) {
        for (std::size_t i = 0; i < n; ++i) {
            y[c][i] = x[c][i] + wet[c][i];
            peak = std::max(peak, std::abs(y[c][i]));
        }
    }
    peak += 1e-12;
    const double allowed = std::min(float_headroom ? FLOAT_BOUND : PCM_BOUND, source_peak * lift);
    if (peak > allowed && peak > source_peak) {
        const double factor = std::max(0.0, (allowed - source_peak) / (peak - source_peak));
        for (std::size_t c = 0; c < channels; ++c) {
            for (std::size_t i = 0; i < n; ++i) y[c][i] = x[c][i] + wet[c][i] * factor;
        }
    }
    for (auto& channel : y.channels) {
        for (double& v : channel) {
            if (!std::isfinite(v)) v = 0.0;
        }
    }
    return y;
}

}  // namespace velmar::restore
