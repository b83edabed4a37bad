#include "analysis/low_end_side_effect.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/engine_error.h"
#include "dsp/butterworth.h"
#include "dsp/iir_filter.h"
#include "dsp/percentile.h"

namespace velmar::master {

namespace {

constexpr int MIN_RATE_HZ = 1000;
constexpr double SILENT_POWER = 1e-12;
constexpr double FRAME_SEC = 0.02;
constexpr std::size_t MIN_FRAMES = 12;
constexpr std::size_t MIN_ACTIVE_FRAMES = 8;
constexpr std::size_t MIN_BODY_FRAMES = 8;
constexpr double ACTIVE_FLOOR_RMS = 1e-5;
constexpr double ACTIVE_SHARE = 0.06;
constexpr double LEVEL_FLOOR = 1e-8;
// An onset: a frame more than 4 dB above the mean of the three before it; it and the next
// frame (40 ms) are attack, not body.
constexpr std::size_t ONSET_LOOKBACK = 3;
constexpr double ONSET_RISE_DB = 4.0;
constexpr double SUB_CUTOFF_HZ = 80.0;
constexpr double LOW_CUTOFF_HZ = 180.0;

struct BandChange {
    double rise_db = 0.0;
    double movement_db = 0.0;
};

double mean_square(const AudioBuffer& x, std::size_t length) {
    double sum = 0.0;
    for (const auto& channel : x.channels)
        for (std::size_t i = 0; i < length; ++i) sum += channel[i] * channel[i];
    return sum / static_cast<double>(length * x.channel_count());
}

// RMS over the samples of each whole frame and all channels of `x` low-passed (causally, from
// rest) by `sos`.
std::vector<double> low_passed_frame_rms(std::span<const dsp::SosSection> sos, const AudioBuffer& x,
                                         std::size_t length, std::size_t frame_length, std::size_t frame_count) {
    std::vector<double> sums(frame_count, 0.0);
    for (const auto& channel : x.channels) {
        const std::vector<double> filtered = dsp::sosfilt(sos, std::span<const double>(channel.data(), length));
        for (std::size_t k = 0; k < frame_count; ++k) {
            const double* samples = filtered.data() + k * frame_length;
            double sum = 0.0;
            for (std::size_t i = 0; i < frame_length; ++i) sum += samples[i] * samples[i];
            sums[k] += sum;
        }
    }
    const double count = static_cast<double>(frame_length * x.channel_count());
    for (double& s : sums) s = std::sqrt(s / count);
    return sums;
}

BandChange band_change(double cutoff_hz, const AudioBuffer& reference, const AudioBuffer& shaped, int rate_hz,
                       std::size_t length, std::size_t frame_length, std::size_t frame_count) {
    const std::vector<dsp::SosSection> sos =
        dsp::butter_sos(4, dsp::ButterType::lowpass, cutoff_hz / (0.5 * static_cast<double>(rate_hz)));
    const std::vector<double> a = low_passed_frame_rms(sos, reference, length, frame_length, frame_count);
    const std::vector<double> b = low_passed_frame_rms(sos, shaped, length, frame_length, frame_count);

    const double largest = *std::max_element(a.begin(), a.end());
    const double threshold = std::max(ACTIVE_FLOOR_RMS, ACTIVE_SHARE * largest);
    std::vector<char> active(frame_count, 0);
    std::size_t active_count = 0;
    for (std::size_t i = 0; i < frame_count; ++i) {
        active[i] = a[i] > threshold ? 1 : 0;
        active_count += active[i];
    }
    if (active_count < MIN_ACTIVE_FRAMES) return {};

    std::vector<double> level(frame_count);
    std::vector<double> gain(frame_count);
    for (std::size_t i = 0; i < frame_count; ++i) {
        const double floored = std::max(a[i], LEVEL_FLOOR);
        level[i] = 20.0 * std::log10(floored);
        gain[i] = 20.0 * std::log10(std::max(b[i], LEVEL_FLOOR) / floored);
    }
    std::vector<char> attack(frame_count, 0);
    for (std::size_t i = ONSET_LOOKBACK; i < frame_count; ++i) {
        if (!active[i]) continue;
        const double before = (level[i - 3] + level[i - 2] + level[i - 1]) / 3.0;
        if (level[i] - before > ONSET_RISE_DB) {
            attack[i] = 1;
            if (i + 1 < frame_count) attack[i + 1] = 1;
        }
    }
    std::vector<double> body;
    for (std::size_t i = 0; i < frame_count; ++i)
        if (active[i] && !attack[i]) body.push_back(gain[i]);
    if (body.size() < MIN_BODY_FRAMES) {
        body.clear();
        for (std::size_t i = 0; i < frame_count; ++i)
            if (active[i]) body.push_back(gain[i]);
    }
    std::sort(body.begin(), body.end());
    return {dsp::percentile_sorted(body, 85.0),
            dsp::percentile_sorted(body, 90.0) - dsp::percentile_sorted(body, 10.0)};
}

}  // namespace

LowEndSideEffect smart_low_end_side_effect(const AudioBuffer& reference, const AudioBuffer& shaped, int rate_hz) {
    const std::size_t length = std::min(reference.frames(), shaped.frames());
    if (reference.channel_count() != shaped.channel_count()) throw value_error("Invalid low-end validation audio");
    for (const AudioBuffer* x : {&reference, &shaped})
        for (const auto& channel : x->channels)
            for (std::size_t i = 0; i < length; ++i)
                if (!std::isfinite(channel[i])) throw value_error("Invalid low-end validation audio");

    if (rate_hz < MIN_RATE_HZ || length < static_cast<std::size_t>(rate_hz) || reference.channel_count() == 0) {
        return {};
    }
    const double reference_power = mean_square(reference, length);
    const double shaped_power = mean_square(shaped, length);
    if (reference_power < SILENT_POWER || shaped_power < SILENT_POWER) return {};

    // Same full-band RMS: only the balance the shaping moved is judged, not its overall level.
    const double scale = std::sqrt(reference_power / shaped_power);
    AudioBuffer matched(shaped.channel_count(), length);
    for (std::size_t c = 0; c < shaped.channel_count(); ++c)
        for (std::size_t i = 0; i < length; ++i) matched[c][i] = shaped[c][i] * scale;

    const double frames = std::nearbyint(FRAME_SEC * static_cast<double>(rate_hz));
    const std::size_t frame_length = frames >= 1.0 ? static_cast<std::size_t>(frames) : 1;
    const std::size_t frame_count = length / frame_length;
    if (frame_count < MIN_FRAMES) return {};

    const BandChange sub = band_change(SUB_CUTOFF_HZ, reference, matched, rate_hz, length, frame_length, frame_count);
    const BandChange low = band_change(LOW_CUTOFF_HZ, reference, matched, rate_hz, length, frame_length, frame_count);
    return {std::max(0.0, sub.rise_db), std::max(0.0, low.rise_db), low.movement_db};
}

}  // namespace velmar::master
