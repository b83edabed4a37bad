#include "commands/resonances_command.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/evidence_ramps.h"
#include "io/audio_file.h"
#include "plan/plan_option_parsers.h"
#include "processors/resonance_finder.h"
#include "processors/tonal_eq.h"
#include "text/json_fields.h"

namespace velmar::master {
namespace {

using text::Json;

// A whole-number field: truncated and held within lo..hi; `fallback` when it is missing or not
// finite.
std::int64_t whole_in(const Json& record, std::string_view key, std::int64_t fallback, std::int64_t lo,
                      std::int64_t hi) {
    const std::optional<double> value = text::optional_number_field(record, key);
    if (!value || !std::isfinite(*value)) return std::clamp(fallback, lo, hi);
    return static_cast<std::int64_t>(
        clamp_range(std::trunc(*value), static_cast<double>(lo), static_cast<double>(hi)));
}

Json notch_object(const dsp::ResonanceNotch& notch) {
    Json object = Json::object();
    object["freq_hz"] = notch.freq_hz;
    object["q"] = notch.q;
    object["depth_db"] = notch.depth_db;
    object["prominence_db"] = notch.prominence_db;
    object["persistence"] = notch.persistence;
    object["field"] = notch.field;
    return object;
}

}  // namespace

ResonanceScanRequest resonance_scan_request_from_record(const Json& record) {
    ResonanceScanRequest request;
    request.input = record.at("input").get<std::string>();
    request.processing_revision = whole_in(record, "processing_revision", 1, 1, 3);
    request.low_hz = text::number_field_or(record, "low_hz", request.low_hz);
    request.high_hz = text::number_field_or(record, "high_hz", request.high_hz);
    request.max_count = whole_in(record, "max_count", request.max_count, RESONANCE_SCAN_MIN_COUNT,
                                 RESONANCE_SCAN_MAX_COUNT);
    request.min_persistence = clamp01(text::number_field_or(record, "min_persistence", request.min_persistence));
    request.trim_start_sec = text::number_field_or(record, "trim_start", 0.0);
    request.trim_end_sec = text::number_field_or(record, "trim_end", 0.0);
    const auto eq = record.find("eq_json");
    if (eq != record.end() && eq->is_string()) request.eq_json = eq->get<std::string>();
    return request;
}

Json resonances_document(AudioBuffer audio, int rate, const ResonanceScanRequest& request) {
    const double fs = static_cast<double>(rate);
    if (!request.eq_json.empty()) {
        if (const std::optional<Json> records = parse_interactive_eq(request.eq_json)) {
            std::vector<dsp::EqBand> bands = eq_bands_from_records(*records);
            std::erase_if(bands, [](const dsp::EqBand& band) { return band.placement == "post"; });
            if (!bands.empty()) {
                audio = dsp::apply_eq(std::move(audio), fs, bands, "live",
                                      static_cast<int>(request.processing_revision));
            }
        }
    }

    dsp::ResonanceScanSettings settings;
    settings.low_hz = request.low_hz;
    settings.high_hz = request.high_hz;
    settings.max_count = static_cast<int>(
        std::clamp(request.max_count, RESONANCE_SCAN_MIN_COUNT, RESONANCE_SCAN_MAX_COUNT));
    settings.min_persistence = clamp01(request.min_persistence);
    const std::vector<dsp::ResonanceNotch> found = dsp::find_resonances(audio, fs, settings);

    Json list = Json::array();
    for (const dsp::ResonanceNotch& notch : found) list.push_back(notch_object(notch));
    Json document = Json::object();
    document["resonances"] = std::move(list);
    return document;
}

Json run_resonances(const Json& record) {
    const ResonanceScanRequest request = resonance_scan_request_from_record(record);
    io::LoadedAudio loaded = io::load_audio_trimmed(request.input, request.trim_start_sec, request.trim_end_sec);
    return resonances_document(std::move(loaded.audio), loaded.sample_rate, request);
}

}  // namespace velmar::master
