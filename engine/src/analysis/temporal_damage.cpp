#include "analysis/temporal_damage.h"

#include <algorithm>
#include <cmath>

#include "core/engine_error.h"
#include "dsp/percentile.h"
#include "dsp/steady_windows.h"

namespace velmar::master {

namespace {

constexpr double POWER_FLOOR = 1e-16;
constexpr double ACTIVE_FLOOR_DB = -65.0;
constexpr double ACTIVE_RANGE_DB = 35.0;
constexpr std::size_t TEMPORAL_DAMAGE_MIN_FRAMES = 30;

// Onsets: a frame at least 4 dB above the mean of the 4 frames before it, at least 10 frames
// after the previous onset; the attack is the onset frame and the next, the body frames 3..9
// after it, of which at least 5 must be active; only contrasts above 2 dB count.
constexpr std::size_t TEMPORAL_DAMAGE_ONSET_LOOKBACK = 4;
constexpr double TEMPORAL_DAMAGE_ONSET_RISE_DB = 4.0;
constexpr long ONSET_SPACING = 10;
constexpr std::size_t BODY_FIRST = 3;
constexpr std::size_t BODY_LAST = 9;
constexpr std::size_t MIN_ACTIVE_BODY = 5;
constexpr double MIN_CONTRAST_DB = 2.0;

// Pumping: 200 ms windows every 50 ms, only where the source holds steady within 3 dB.
constexpr std::size_t WINDOW_FRAMES = 20;
constexpr std::size_t WINDOW_STEP = 5;
constexpr double STEADY_SPAN_DB = 3.0;

double mean_of(std::span<const double> values) {
    double sum = 0.0;
    for (const double v : values) sum += v;
    return sum / static_cast<double>(values.size());
}

}  // namespace

std::size_t envelope_frame_length(int rate_hz) {
    const double frames = std::nearbyint(0.01 * static_cast<double>(rate_hz));
    return frames >= 1.0 ? static_cast<std::size_t>(frames) : 1;
}

std::vector<double> power_envelope_db(const AudioBuffer& x, std::size_t first_frame, std::size_t frame_length,
                                      std::size_t frame_count) {
    std::vector<double> envelope(frame_count, 0.0);
    const std::size_t channel_count = x.channel_count();
    if (channel_count == 0) {
        for (double& v : envelope) v = 10.0 * std::log10(POWER_FLOOR);
        return envelope;
    }
    const double scale = 1.0 / static_cast<double>(frame_length * channel_count);
    for (std::size_t k = 0; k < frame_count; ++k) {
        const std::size_t begin = first_frame + k * frame_length;
        double sum = 0.0;
        for (std::size_t c = 0; c < channel_count; ++c) {
            const double* samples = x[c].data() + begin;
            for (std::size_t i = 0; i < frame_length; ++i) sum += samples[i] * samples[i];
        }
        envelope[k] = 10.0 * std::log10(std::max(sum * scale, POWER_FLOOR));
    }
    return envelope;
}

std::vector<char> active_frames(std::span<const double> envelope_db) {
    std::vector<char> active(envelope_db.size(), 0);
    if (envelope_db.empty()) return active;
    const double loudest = *std::max_element(envelope_db.begin(), envelope_db.end());
    const double threshold = std::max(ACTIVE_FLOOR_DB, loudest - ACTIVE_RANGE_DB);
    for (std::size_t i = 0; i < envelope_db.size(); ++i) active[i] = envelope_db[i] > threshold ? 1 : 0;
    return active;
}

TemporalDamage smart_temporal_damage(const AudioBuffer& source, const AudioBuffer& rendered, int rate_hz) {
    const std::size_t frame_length = envelope_frame_length(rate_hz);
    const std::size_t length = std::min(source.frames(), rendered.frames());
    const std::size_t n = length / frame_length;
    if (n < TEMPORAL_DAMAGE_MIN_FRAMES) return {};

    const std::vector<double> dry = power_envelope_db(source, 0, frame_length, n);
    const std::vector<double> wet = power_envelope_db(rendered, 0, frame_length, n);
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(dry[i]) || !std::isfinite(wet[i])) throw value_error("Non-finite temporal measurement");
    const std::vector<char> active = active_frames(dry);

    std::vector<double> losses;
    long last_onset = -20;
    for (std::size_t i = TEMPORAL_DAMAGE_ONSET_LOOKBACK; i + 11 <= n; ++i) {
        if (static_cast<long>(i) - last_onset < ONSET_SPACING || !active[i]) continue;
        const double before_mean = mean_of(std::span<const double>(dry).subspan(i - TEMPORAL_DAMAGE_ONSET_LOOKBACK, TEMPORAL_DAMAGE_ONSET_LOOKBACK));
        if (dry[i] - before_mean < TEMPORAL_DAMAGE_ONSET_RISE_DB) continue;
        last_onset = static_cast<long>(i);
        std::size_t active_body = 0;
        for (std::size_t j = i + BODY_FIRST; j <= i + BODY_LAST; ++j) active_body += active[j] ? 1 : 0;
        if (active_body < MIN_ACTIVE_BODY) continue;
        const std::size_t body_count = BODY_LAST - BODY_FIRST + 1;
        const double contrast_before =
            std::max(dry[i], dry[i + 1]) - mean_of(std::span<const double>(dry).subspan(i + BODY_FIRST, body_count));
        const double contrast_after =
            std::max(wet[i], wet[i + 1]) - mean_of(std::span<const double>(wet).subspan(i + BODY_FIRST, body_count));
        if (contrast_before > MIN_CONTRAST_DB) losses.push_back(std::max(0.0, contrast_before - contrast_after));
    }

    const std::vector<double> excursions = dsp::steady_window_gain_spreads(
        dry, wet, active, {WINDOW_FRAMES, WINDOW_STEP, STEADY_SPAN_DB, dsp::SteadySpan::AT_MOST});

    TemporalDamage result;
    if (!losses.empty()) result.attack_loss_db = dsp::percentile(losses, 75.0);
    if (!excursions.empty()) result.pumping_db = dsp::percentile(excursions, 90.0);
    return result;
}

}  // namespace velmar::master
