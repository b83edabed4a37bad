#include "model/processing/precision_settings.h"

#include <algorithm>
#include <cmath>

#include "model/records/value_rules.h"

namespace velmar::model {
namespace {

constexpr double SNAPSHOT_MIN_LEVEL_DB = -200.0;
constexpr double SNAPSHOT_MAX_LEVEL_DB = 100.0;
constexpr double SNAPSHOT_MAX_SECONDS = 60.0;
// A spectrum whose loudest band is at or below this level counts as silence.
constexpr double SILENCE_LEVEL_DB = -100.0;
// Bands more than this far below the loudest band are left out of the match.
constexpr double VALID_BAND_SPAN_DB = 50.0;
constexpr std::size_t MIN_VALID_BANDS = 8;
constexpr double MAX_SMOOTHING_RADIUS = 8.0;

std::optional<SpectrumSnapshot> checkedSnapshot(const std::optional<SpectrumSnapshot>& snapshot) {
    if (!snapshot) return std::nullopt;
    if (snapshot->levels.size() != SPECTRUM_BANDS) return std::nullopt;
    for (double level : snapshot->levels) {
        if (!std::isfinite(level) || level < SNAPSHOT_MIN_LEVEL_DB || level > SNAPSHOT_MAX_LEVEL_DB) {
            return std::nullopt;
        }
    }
    const double seconds = snapshot->seconds;
    if (!std::isfinite(seconds) || seconds <= 0.0 || seconds > SNAPSHOT_MAX_SECONDS) return std::nullopt;
    return snapshot;
}

template <class E>
std::vector<E> sixEntries(const std::vector<E>& stored, E padding) {
    std::vector<E> out(stored.begin(), stored.begin() + std::min(stored.size(), DynamicEQBands::BAND_COUNT));
    out.resize(DynamicEQBands::BAND_COUNT, padding);
    return out;
}

double bandCentreHz(std::size_t band) { return 20.0 * std::pow(1000.0, static_cast<double>(band) / 63.0); }

}  // namespace

TemporalChannelSettings TemporalChannelSettings::sanitized() const {
    TemporalChannelSettings s;
    s.bassDB = clampOr(bassDB, -3.0, 3.0, 0.0);
    s.trebleDB = clampOr(trebleDB, -3.0, 3.0, 0.0);
    s.color = clampOr(color, 0.0, 0.5, 0.0);
    s.width = clampOr(width, 0.5, 1.5, 1.0);
    return s;
}

SpectrumMatchSettings SpectrumMatchSettings::sanitized() const {
    SpectrumMatchSettings s;
    s.enabled = enabled;
    s.amount = clampOr(amount, 0.0, 1.0, 0.4);
    s.smoothing = clampOr(smoothing, 0.0, 1.0, 0.65);
    s.limitDB = clampOr(limitDB, 0.0, 6.0, 3.0);
    s.lowHz = clampOr(lowHz, 20.0, 5000.0, 40.0);
    s.highHz = clampOr(highHz, 100.0, 20000.0, 16000.0);
    // The corrected range always spans at least an octave.
    if (s.highHz < 2.0 * s.lowHz) s.highHz = 2.0 * s.lowHz;
    s.source = checkedSnapshot(source);
    s.reference = checkedSnapshot(reference);
    return s;
}

std::array<float, SPECTRUM_BANDS> SpectrumMatchSettings::curve() const {
    std::array<float, SPECTRUM_BANDS> result{};
    const SpectrumMatchSettings s = sanitized();
    if (!s.enabled || !s.source || !s.reference) return result;
    const std::vector<double>& S = s.source->levels;
    const std::vector<double>& R = s.reference->levels;
    const double maxSource = *std::max_element(S.begin(), S.end());
    const double maxReference = *std::max_element(R.begin(), R.end());
    if (maxSource <= SILENCE_LEVEL_DB || maxReference <= SILENCE_LEVEL_DB) return result;

    std::array<bool, SPECTRUM_BANDS> valid{};
    std::vector<double> differences;
    for (std::size_t i = 0; i < SPECTRUM_BANDS; ++i) {
        valid[i] = S[i] > maxSource - VALID_BAND_SPAN_DB && R[i] > maxReference - VALID_BAND_SPAN_DB;
        if (valid[i]) differences.push_back(R[i] - S[i]);
    }
    if (differences.size() < MIN_VALID_BANDS) return result;
    // The median difference (upper middle for an even count) is the level offset between
    // the two passages; removing it leaves only the difference in shape.
    std::sort(differences.begin(), differences.end());
    const double offset = differences[differences.size() / 2];

    const long radius = std::lround(MAX_SMOOTHING_RADIUS * s.smoothing);  // halves away from zero
    const long reach = radius + 1;
    for (long g = 0; g < static_cast<long>(SPECTRUM_BANDS); ++g) {
        if (!valid[static_cast<std::size_t>(g)]) continue;
        double weighted = 0.0;
        double weights = 0.0;
        for (long i = std::max(0L, g - reach); i <= std::min(static_cast<long>(SPECTRUM_BANDS) - 1, g + reach); ++i) {
            const auto band = static_cast<std::size_t>(i);
            if (!valid[band]) continue;
            const double weight = static_cast<double>(radius + 2 - std::labs(g - i));
            weighted += weight * (R[band] - S[band] - offset);
            weights += weight;
        }
        const double mean = weighted / weights;
        const double f = bandCentreHz(static_cast<std::size_t>(g));
        // Full correction from half an octave inside both edges, none at or outside them.
        const double taper =
            std::clamp(2.0 * std::min(std::log2(f / s.lowHz), std::log2(s.highHz / f)), 0.0, 1.0);
        const double value = std::clamp(mean * s.amount * taper, -s.limitDB, s.limitDB);
        result[static_cast<std::size_t>(g)] = static_cast<float>(value);
    }
    return result;
}

PrecisionSettings PrecisionSettings::sanitized() const {
    PrecisionSettings s;
    s.directions = sixEntries(directions, DynamicEQDirection::cut);
    s.routing = sixEntries(routing, DynamicEQRouting::stereo);
    s.temporal.enabled = temporal.enabled;
    s.temporal.sensitivity = clampOr(temporal.sensitivity, 0.0, 1.0, 0.5);
    s.temporal.transient = temporal.transient.sanitized();
    s.temporal.sustain = temporal.sustain.sanitized();
    s.stereo.recoverEnabled = stereo.recoverEnabled;
    s.stereo.recover = clampOr(stereo.recover, 0.0, 0.5, 0.2);
    s.stereo.stereoizeEnabled = stereo.stereoizeEnabled;
    s.stereo.stereoize = clampOr(stereo.stereoize, 0.0, 0.5, 0.2);
    s.match = match.sanitized();
    return s;
}

std::string PrecisionSettings::renderJSON() const {
    try {
        const PrecisionSettings s = sanitized();
        Json document = toJson(s);
        Json curveValues = Json::array();
        for (float value : s.match.curve()) curveValues.push_back(static_cast<double>(value));
        document["matchCurve"] = std::move(curveValues);
        return writeJson(document, WriteOptions{.sortedKeys = true});
    } catch (const std::exception&) {
        return "{}";
    }
}

VELMAR_RECORD_INSTANTIATE(SpectrumSnapshot)
VELMAR_RECORD_INSTANTIATE(TemporalChannelSettings)
VELMAR_RECORD_INSTANTIATE(TemporalSettings)
VELMAR_RECORD_INSTANTIATE(StereoDetailSettings)
VELMAR_RECORD_INSTANTIATE(SpectrumMatchSettings)
VELMAR_RECORD_INSTANTIATE(PrecisionSettings)

}  // namespace velmar::model
