#include "analysis/source_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine_error.h"
#include "dsp/band_dynamics.h"
#include "dsp/level_stats.h"
#include "dsp/loudness_meter.h"
#include "dsp/percentile.h"
#include "dsp/spectral_balance.h"
#include "processors/stereo_width.h"
#include "dsp/true_peak.h"
#include "text/decimal_rounding.h"
#include "analysis/section_focus.h"

namespace velmar::master {

namespace {

constexpr double LRA_WINDOW_SEC = 3.0;
constexpr std::size_t LRA_MAX_WINDOWS = 240;
constexpr double LRA_RELATIVE_GATE_LU = 20.0;
constexpr double LRA_LOW_PERCENTILE = 10.0;
constexpr double LRA_HIGH_PERCENTILE = 95.0;
constexpr int ANALYZE_TP_OVERSAMPLE = 2;

constexpr std::array<std::string_view, 8> DECISION_FIELDS = {
    "lufs", "crest_factor_db", "correlation", "spectral_balance", "band_correlations",
    "band_dynamics", "onset_rate", "low_end_variation_db"};

// BS.1770 integrated loudness, or nothing when the meter cannot measure the audio (shorter
// than one gating block) or reads a non-finite value.
std::optional<double> measured_loudness(const AudioBuffer& audio, int rate) {
    if (audio.frames() < dsp::loudness_block_frames(rate)) return std::nullopt;
    double lufs = 0.0;
    try {
        lufs = dsp::integrated_loudness(audio, rate);
    } catch (const EngineError&) {
        return std::nullopt;
    }
    if (!std::isfinite(lufs)) return std::nullopt;
    return lufs;
}

text::Json band_map(const dsp::BandLevels& levels) {
    text::Json map = text::Json::object();
    for (std::size_t i = 0; i < dsp::SPECTRAL_BANDS.size(); ++i) {
        map[std::string(dsp::SPECTRAL_BANDS[i].name)] = levels[i];
    }
    return map;
}

}  // namespace

text::Json analysis_metrics(const AudioBuffer& audio, int rate, bool include_safety, int tp_oversample,
                           bool include_band_correlations, bool include_dynamics,
                           std::optional<double> known_true_peak_db) {
    text::Json metrics = text::Json::object();
    metrics["sample_rate"] = rate;
    metrics["duration_sec"] = text::round_decimals(static_cast<double>(audio.frames()) / rate, 2);
    metrics["channels"] = static_cast<int>(audio.channel_count());
    metrics["lufs"] = text::round_decimals(measured_loudness(audio, rate).value_or(ANALYSIS_SILENT_LUFS), 2);
    double sample_peak = 0.0;
    double true_peak = 0.0;
    if (include_safety) {
        sample_peak = dsp::sample_peak_db(audio);
        true_peak = known_true_peak_db ? *known_true_peak_db : dsp::true_peak_db(audio, rate, tp_oversample, "export");
    }
    metrics["sample_peak_db"] = text::round_decimals(sample_peak, 2);
    metrics["true_peak_db"] = text::round_decimals(true_peak, 2);
    metrics["crest_factor_db"] = text::round_decimals(dsp::crest_factor_db(audio), 2);
    metrics["rms_db"] = text::round_decimals(dsp::rms_db(audio), 2);
    metrics["correlation"] = text::round_decimals(dsp::correlation(audio), 3);
    metrics["spectral_balance"] = band_map(dsp::spectral_balance(audio, rate));
    if (include_band_correlations) {
        const dsp::BandCorrelations bc = dsp::band_correlations(audio, rate);
        metrics["band_correlations"] = text::Json{{"low", text::round_decimals(bc.low, 3)},
                                                {"low_mid", text::round_decimals(bc.low_mid, 3)},
                                                {"high_mid", text::round_decimals(bc.high_mid, 3)},
                                                {"high", text::round_decimals(bc.high, 3)}};
    }
    if (include_dynamics) {
        const dsp::TemporalDynamics dynamics = dsp::temporal_dynamics(audio, rate);
        metrics["band_dynamics"] = band_map(dynamics.band_dynamics);
        metrics["onset_rate"] = dynamics.onset_rate;
        metrics["low_end_variation_db"] = dynamics.low_end_variation_db;
    }
    return metrics;
}

double loudness_range(const AudioBuffer& audio, int rate) {
    const std::size_t length = audio.frames();
    const auto window = static_cast<std::size_t>(LRA_WINDOW_SEC * rate);
    if (window == 0 || length < window) return 0.0;
    std::size_t hop = std::max(1, rate);
    std::size_t count = 1 + (length - window) / hop;
    if (count > LRA_MAX_WINDOWS) {
        hop = std::max<std::size_t>(1, (length - window) / (LRA_MAX_WINDOWS - 1));
        count = 1 + (length - window) / hop;
    }

    std::vector<double> values;
    values.reserve(count);
    AudioBuffer piece(audio.channel_count(), window);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t start = i * hop;
        for (std::size_t c = 0; c < audio.channel_count(); ++c) {
            std::copy_n(audio[c].begin() + static_cast<std::ptrdiff_t>(start), window, piece[c].begin());
        }
        const std::optional<double> lufs = measured_loudness(piece, rate);
        if (lufs && *lufs > ANALYSIS_SILENT_LUFS) values.push_back(*lufs);
    }
    if (values.size() < 2) return 0.0;

    double energy = 0.0;
    for (const double v : values) energy += std::pow(10.0, v / 10.0);
    const double energy_mean_db = 10.0 * std::log10(energy / static_cast<double>(values.size()) + 1e-12);
    std::vector<double> kept;
    kept.reserve(values.size());
    for (const double v : values) {
        if (v >= energy_mean_db - LRA_RELATIVE_GATE_LU) kept.push_back(v);
    }
    if (kept.size() < 2) kept = values;
    std::sort(kept.begin(), kept.end());
    const double range =
        dsp::percentile_sorted(kept, LRA_HIGH_PERCENTILE) - dsp::percentile_sorted(kept, LRA_LOW_PERCENTILE);
    return text::round_decimals(std::max(0.0, range), 2);
}

text::Json section_decision_fields(const text::Json& metrics) {
    text::Json fields = text::Json::object();
    if (!metrics.is_object()) return fields;
    for (const std::string_view key : DECISION_FIELDS) {
        const auto it = metrics.find(key);
        if (it != metrics.end() && !it->is_null()) fields[std::string(key)] = *it;
    }
    return fields;
}

text::Json attach_section_metrics(const AudioBuffer& audio, int rate, const text::Json& sections,
                                 const text::Json* focused_metrics) {
    if (!sections.is_array() || sections.empty()) return sections;
    text::Json result = sections;
    if (result.size() == 1 && focused_metrics != nullptr && result[0].is_object()) {
        // The one section is the focus: its measurement is the focus record's.
        const text::Json fields = section_decision_fields(*focused_metrics);
        for (const auto& [key, value] : fields.items()) result[0][key] = value;
        return result;
    }
    for (text::Json& section : result) {
        if (!section.is_object()) continue;
        const AudioBuffer cut = slice_audio_section(audio, rate, section);
        if (cut.frames() < 2) continue;
        const text::Json metrics = analysis_metrics(cut, rate, false, 4, true, true);
        const text::Json fields = section_decision_fields(metrics);
        for (const auto& [key, value] : fields.items()) section[key] = value;
    }
    return result;
}

text::Json analyze(const AudioBuffer& audio, int rate) {
    text::Json record = analysis_metrics(audio, rate, true, ANALYZE_TP_OVERSAMPLE);
    const double range_lu = loudness_range(audio, rate);
    record["loudness_range"] = range_lu;

    const SustainedSections sections = loudest_sustained_sections(audio, rate);
    text::Json focus = analysis_metrics(sections.focus, rate, false, 4, true, true);
    focus["sample_peak_db"] = record["sample_peak_db"];
    focus["true_peak_db"] = record["true_peak_db"];
    focus["loudness_range"] = range_lu;

    text::Json decision_sections = attach_section_metrics(audio, rate, sections.sections, &focus);
    record["decision_focus"] = std::move(focus);
    record["decision_sections"] = std::move(decision_sections);
    return record;
}

}  // namespace velmar::master
