#include "restore/de_click.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/worker_pool.h"
#include "dsp/butterworth.h"
#include "dsp/iir_filter.h"
#include "dsp/percentile.h"
#include "dsp/running_filters.h"
#include "restore/linear_prediction.h"

namespace velmar::restore {
namespace {

// Share of samples above which the detector threshold is raised (at most about 8 % flagged).
constexpr double FLAG_PERCENTILE = 92.0;
// The error level ahead of a frame: the median of |e| over AHEAD_FRAMES (odd) frames starting
// AHEAD_GAP frames later, past the echo a click leaves in the prediction error (the predictor's
// order) and most of the detector high-pass's ringing.
constexpr std::size_t AHEAD_GAP = 2 * DECLICK_AR_ORDER;
constexpr std::size_t AHEAD_FRAMES = 97;
// The smallest detector scale, as a share of the stretch's RMS: an outlier of the error must
// stand out against the audio itself too, not only against an error that happens to be tiny
// (a grainy texture 30 dB down has outliers of its own that are no clicks).
constexpr double DETECTOR_FLOOR = 0.02;
// How far a click's detector peak stands above the detector around it.
constexpr double PROMINENCE = 2.0;

double de_click_median_of(std::vector<double> values) {
    return dsp::percentile(values, 50.0);
}

// Detector values |e| / scale of one channel, block by block.
std::vector<double> detector(const std::vector<double>& x, double rate, double hp_hz) {
    const std::size_t n = x.size();
    std::vector<double> det(n, 0.0);
    const auto pre = static_cast<std::size_t>(std::max(24.0, std::floor(0.02 * rate)));
    const bool high_pass = hp_hz > 20.0 && rate / 2.0 > 1.5 * hp_hz;
    dsp::TransferFunction hp;
    if (high_pass) hp = dsp::butter_ba(2, dsp::ButterType::highpass, hp_hz / (rate / 2.0));
    const auto median_frames = std::max<std::size_t>(5, static_cast<std::size_t>(std::floor(0.001 * rate)) | 1u);

    std::vector<double> error;
    std::vector<double> magnitude;
    std::vector<double> all_magnitude(n, 0.0);
    std::vector<double> scale;
    for (std::size_t b0 = 0; b0 < n; b0 += DECLICK_BLOCK) {
        const std::size_t b1 = std::min(n, b0 + DECLICK_BLOCK);
        const std::size_t s0 = b0 >= pre ? b0 - pre : 0;
        const std::span<const double> stretch(x.data() + s0, b1 - s0);
        if (stretch.size() < 3 * DECLICK_AR_ORDER) continue;
        const std::vector<double> a = ar_coefficients(stretch, DECLICK_AR_ORDER);
        if (std::all_of(a.begin(), a.end(), [](double v) { return v == 0.0; })) continue;

        // Prediction error (causal, zero state) with the start-up values zeroed.
        error.assign(stretch.size(), 0.0);
        for (std::size_t t = DECLICK_AR_ORDER; t < stretch.size(); ++t) {
            double e = stretch[t];
            for (std::size_t k = 0; k < DECLICK_AR_ORDER; ++k) e -= a[k] * stretch[t - 1 - k];
            error[t] = e;
        }
        if (high_pass) error = dsp::lfilter(hp.b, hp.a, error);

        const std::size_t offset = b0 - s0;
        const std::size_t length = b1 - b0;
        magnitude.resize(length);
        for (std::size_t i = 0; i < length; ++i) magnitude[i] = std::abs(error[offset + i]);

        // Local scale: sub-block medians interpolated between their centres (held beyond the
        // first and last centre), or the block median for a short block.
        scale.assign(length, 0.0);
        const std::size_t subs = length / DECLICK_SUBBLOCK;
        if (subs >= 2) {
            std::vector<double> medians(subs);
            for (std::size_t k = 0; k < subs; ++k) {
                medians[k] = de_click_median_of(std::vector<double>(magnitude.begin() + static_cast<std::ptrdiff_t>(k * DECLICK_SUBBLOCK),
                                                           magnitude.begin() + static_cast<std::ptrdiff_t>((k + 1) * DECLICK_SUBBLOCK)));
            }
            const double half = 0.5 * static_cast<double>(DECLICK_SUBBLOCK);
            for (std::size_t i = 0; i < length; ++i) {
                const double pos = (static_cast<double>(i) - half) / static_cast<double>(DECLICK_SUBBLOCK);
                if (pos <= 0.0) {
                    scale[i] = medians.front();
                } else if (pos >= static_cast<double>(subs - 1)) {
                    scale[i] = medians.back();
                } else {
                    const auto k = static_cast<std::size_t>(std::floor(pos));
                    const double t = pos - static_cast<double>(k);
                    scale[i] = medians[k] + (medians[k + 1] - medians[k]) * t;
                }
            }
        } else {
            std::fill(scale.begin(), scale.end(), de_click_median_of(magnitude));
        }
        const std::vector<double> local = dsp::running_median(magnitude, median_frames);
        double energy = 0.0;
        for (const double v : stretch) energy += v * v;
        const double floor_scale = std::max(DETECTOR_FLOOR * std::sqrt(energy / static_cast<double>(stretch.size())), 1e-12);
        for (std::size_t i = 0; i < length; ++i) {
            all_magnitude[b0 + i] = magnitude[i];
            // The short median of the frames just before this one: a click's echo in the error
            // follows it, so a window centred on a click would measure much of its own echo.
            const std::size_t behind = median_frames / 2 + 1;
            const double recent = local[i >= behind ? i - behind : 0];
            det[b0 + i] = magnitude[i] / std::max({scale[i], recent, floor_scale});
        }
    }
    // A click is a brief excursion: the error falls back to its level once the click's echo has
    // passed. At a note onset the error stays high, so the level ahead keeps the onset's first
    // frames (which the short median still measures against the quiet before) from counting as a
    // click. Only a frame that could otherwise be flagged, or keep a flagged neighbour from
    // counting as isolated, needs it (above the lowest threshold over PROMINENCE); where the
    // channel ends too soon to show that level, the frame is measured without it.
    std::vector<double> window;
    for (std::size_t t = 0; t < n; ++t) {
        const std::size_t first = t + AHEAD_GAP;
        if (det[t] > DECLICK_THR_LO / PROMINENCE && first + AHEAD_FRAMES <= n) {
            window.assign(all_magnitude.begin() + static_cast<std::ptrdiff_t>(first),
                          all_magnitude.begin() + static_cast<std::ptrdiff_t>(first + AHEAD_FRAMES));
            const auto middle = window.begin() + static_cast<std::ptrdiff_t>(AHEAD_FRAMES / 2);
            std::nth_element(window.begin(), middle, window.end());
            if (*middle > 0.0) det[t] = std::min(det[t], all_magnitude[t] / *middle);
        }
    }
    return det;
}

// Closing with a run of DECLICK_CLOSE ones (window: 24 frames before, 23 after; outside the
// channel counts as unflagged in both steps), then a dilation by one frame to each side.
// Window counts slide along the channel, so no per-frame index is kept.
std::vector<char> shape_flags(const std::vector<char>& flags) {
    const std::size_t n = flags.size();
    const std::size_t before = DECLICK_CLOSE / 2;
    const std::size_t after = DECLICK_CLOSE - 1 - DECLICK_CLOSE / 2;
    // out[t] = test(number of set frames of `in` within [t - before, t + after], clipped to the channel).
    auto slide = [n, before, after](const std::vector<char>& in, std::vector<char>& out, auto test) {
        std::size_t count = 0;
        for (std::size_t j = 0; j <= after && j < n; ++j) count += in[j] ? 1 : 0;
        for (std::size_t t = 0; t < n; ++t) {
            out[t] = test(count);
            if (t + after + 1 < n && in[t + after + 1]) ++count;
            if (t >= before && in[t - before]) --count;
        }
    };
    std::vector<char> dilated(n, 0);
    slide(flags, dilated, [](std::size_t count) { return count > 0; });
    std::vector<char> closed(n, 0);
    slide(dilated, closed, [](std::size_t count) { return count == DECLICK_CLOSE; });
    std::vector<char>& widened = dilated;
    for (std::size_t t = 0; t < n; ++t) {
        widened[t] = closed[t] || (t > 0 && closed[t - 1]) || (t + 1 < n && closed[t + 1]);
    }
    return widened;
}

struct Run {
    std::size_t begin;
    std::size_t end;
};

std::vector<Run> runs_of(const std::vector<char>& flags) {
    std::vector<Run> runs;
    const std::size_t n = flags.size();
    for (std::size_t i = 0; i < n;) {
        if (!flags[i]) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && flags[j]) ++j;
        runs.push_back({i, j});
        i = j;
    }
    return runs;
}

std::vector<double> repair_channel(const std::vector<double>& x, double rate, double amount,
                                   const DeClickSettings& settings, double bias) {
    const std::size_t n = x.size();
    // The prediction error of a click rings on for the predictor's order after it, and that
    // echo would be flagged and interpolated with the click. Predicted backwards in time, the
    // echo falls before the click instead: a frame is flagged only where the shaped flags of
    // both directions agree, which leaves the click itself. Each direction also measures against
    // the error level ahead of it, so neither a note's onset nor its cut-off reads as a click.
    const std::vector<double> forward = detector(x, rate, 800.0 * (1.0 - bias));
    std::vector<double> backward;
    {
        const std::vector<double> reversed(x.rbegin(), x.rend());
        backward = detector(reversed, rate, 800.0 * (1.0 - bias));
        std::reverse(backward.begin(), backward.end());
    }
    const double s = settings.sensitivity ? std::clamp(*settings.sensitivity, 0.0, 1.0) : amount;
    const double threshold = DECLICK_THR_HI * std::pow(DECLICK_THR_LO / DECLICK_THR_HI, s);
    const double forward_limit = std::max(threshold, dsp::percentile(forward, FLAG_PERCENTILE));
    const double backward_limit = std::max(threshold, dsp::percentile(backward, FLAG_PERCENTILE));
    // Flags of one direction, shaped; empty when none.
    const auto flags_of = [n](const std::vector<double>& det, double limit) {
        std::vector<char> flags(n, 0);
        bool any = false;
        for (std::size_t i = 0; i < n; ++i) {
            flags[i] = det[i] > limit;
            any = any || flags[i];
        }
        return any ? shape_flags(flags) : std::vector<char>();
    };
    std::vector<char> flags = flags_of(forward, forward_limit);
    if (flags.empty()) return x;
    {
        const std::vector<char> backward_flags = flags_of(backward, backward_limit);
        if (backward_flags.empty()) return x;
        for (std::size_t i = 0; i < n; ++i) flags[i] = flags[i] && backward_flags[i];
    }
    // Where the shaped flags overlap only by their widening and closing, neither direction saw an
    // outlier there: a run is kept when at least one of its frames stands out in both. And a
    // click is an isolated outlier: in both directions the run's peak must stand PROMINENCE times
    // above every detector value around it (beyond the closing's reach, within a few
    // milliseconds). A sharp note onset in busy music raises the detector all around it.
    const auto around = static_cast<std::size_t>(std::max(176.0, std::floor(0.004 * rate)));
    for (const Run& r : runs_of(flags)) {
        bool both = false;
        double peak_forward = 0.0, peak_backward = 0.0;
        for (std::size_t t = r.begin; t < r.end; ++t) {
            both = both || (forward[t] > forward_limit && backward[t] > backward_limit);
            peak_forward = std::max(peak_forward, forward[t]);
            peak_backward = std::max(peak_backward, backward[t]);
        }
        double near_forward = 0.0, near_backward = 0.0;
        const std::size_t from = r.begin > DECLICK_CLOSE + around ? r.begin - DECLICK_CLOSE - around : 0;
        const std::size_t to = std::min(n, r.end + DECLICK_CLOSE + around);
        for (std::size_t t = from; t < to; ++t) {
            if (t + DECLICK_CLOSE >= r.begin && t < r.end + DECLICK_CLOSE) continue;
            near_forward = std::max(near_forward, forward[t]);
            near_backward = std::max(near_backward, backward[t]);
        }
        const bool isolated = peak_forward >= PROMINENCE * near_forward && peak_backward >= PROMINENCE * near_backward;
        if (!both || !isolated) {
            std::fill(flags.begin() + static_cast<std::ptrdiff_t>(r.begin), flags.begin() + static_cast<std::ptrdiff_t>(r.end), 0);
        }
    }
    const double max_run_s = settings.mouth ? DECLICK_MOUTH_MAX_RUN_S : DECLICK_MAX_RUN_S;
    const auto max_run = static_cast<std::size_t>(std::max(2.0, std::floor(rate * max_run_s)));
    std::vector<Run> runs;
    for (const Run& r : runs_of(flags)) {
        if (r.end - r.begin > max_run) {
            std::fill(flags.begin() + static_cast<std::ptrdiff_t>(r.begin), flags.begin() + static_cast<std::ptrdiff_t>(r.end), 0);
        } else {
            runs.push_back(r);
        }
    }
    std::size_t flagged = 0;
    for (const Run& r : runs) flagged += r.end - r.begin;
    if (runs.empty() || n - flagged < 2) return x;

    // Linear interpolation between the unflagged neighbours; beyond the first or last unflagged
    // frame its value holds.
    std::vector<double> out = x;
    for (const Run& r : runs) {
        const bool has_left = r.begin > 0;
        const bool has_right = r.end < n;
        for (std::size_t t = r.begin; t < r.end; ++t) {
            if (has_left && has_right) {
                const double w = static_cast<double>(t - (r.begin - 1)) / static_cast<double>(r.end - (r.begin - 1));
                out[t] = x[r.begin - 1] + (x[r.end] - x[r.begin - 1]) * w;
            } else {
                out[t] = has_left ? x[r.begin - 1] : x[r.end];
            }
        }
    }

    if (settings.enhanced) {
        // Isolated runs are rebuilt from the audio on both sides instead.
        const auto context = static_cast<std::size_t>(std::max(128.0, std::floor(0.025 * rate)));
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const Run& r = runs[i];
            const bool clear_before = i == 0 || runs[i - 1].end + context <= r.begin;
            const bool clear_after = i + 1 == runs.size() || r.end + context <= runs[i + 1].begin;
            if (!clear_before || !clear_after) continue;
            const auto predicted = repair_predict_gap(x, r.begin, r.end, rate);
            if (predicted) std::copy(predicted->begin(), predicted->end(), out.begin() + static_cast<std::ptrdiff_t>(r.begin));
        }
        if (settings.strength < 1.0) {
            const double k = std::clamp(settings.strength, 0.0, 1.0);
            for (std::size_t t = 0; t < n; ++t) out[t] = x[t] + k * (out[t] - x[t]);
        }
    }
    return out;
}

}  // namespace

AudioBuffer de_click(const AudioBuffer& audio, double rate, double amount, const DeClickSettings& settings) {
    const double amt = std::clamp(amount, 0.0, 1.0);
    const double bias = std::clamp(settings.freq_bias, 0.0, 1.0);
    if (!(amt > 0.0) || audio.frames() < 8) return audio;
    AudioBuffer out;
    out.channels = channel_pool().map(audio.channel_count(), [&](std::size_t c) {
        return repair_channel(audio[c], rate, amt, settings, bias);
    });
    return out;
}

AudioBuffer de_mouth_click(const AudioBuffer& audio, double rate, double amount, std::optional<double> sensitivity,
                           double click_strength) {
    DeClickSettings settings;
    settings.freq_bias = 0.0;
    settings.enhanced = true;
    settings.sensitivity = sensitivity;
    settings.strength = click_strength * amount;
    settings.mouth = true;
    return de_click(audio, rate, amount, settings);
}

}  // namespace velmar::restore
