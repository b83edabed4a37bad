#include "commands/analyze_command.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/engine_error.h"
#include "text/float_text.h"
#include "dsp/loudness_meter.h"
#include "io/audio_file.h"
#include "text/decimal_rounding.h"
#include "advice/intents.h"
#include "advice/recommendation.h"
#include "analysis/record_fields.h"
#include "analysis/source_analysis.h"
#include "plan/tonal_plan.h"
#include "smart/candidate_selection.h"
#include "smart/closed_loop_refinement.h"
#include "smart/low_end_guard.h"

namespace velmar::master {

namespace {

constexpr std::int64_t MIN_PROCESSING_REVISION = 1;
constexpr std::int64_t MAX_PROCESSING_REVISION = 3;

// A trim option as seconds: absent, null and empty text count as 0; text must hold a number.
double trim_seconds(const text::Json& record, std::string_view key) {
    const auto it = record.find(key);
    if (it == record.end() || it->is_null()) return 0.0;
    if (const auto number = as_number(*it)) return *number;
    if (it->is_string()) {
        const std::string& text = it->get_ref<const std::string&>();
        if (text.empty()) return 0.0;
        if (const auto value = text::parse_float_text(text)) return *value;
        throw value_error("could not convert string to float: '" + text + "'");
    }
    throw EngineError("TypeError", "'" + std::string(key) + "' must be a number");
}

bool has_audible_signal(const AudioBuffer& audio) {
    for (const auto& channel : audio.channels) {
        for (const double x : channel) {
            if (std::abs(x) > AUDIBLE_SIGNAL_FLOOR) return true;
        }
    }
    return false;
}

}  // namespace

AnalyzeSettings analyze_settings_from_record(const text::Json& record) {
    AnalyzeSettings settings;
    const auto intent = record.find("intent");
    settings.intent = (intent != record.end() && intent->is_string()) ? intent->get<std::string>() : std::string();
    const std::optional<double> revision = optional_number(record, "processing_revision");
    if (revision && std::isfinite(*revision)) {
        const double whole = std::clamp(std::trunc(*revision), static_cast<double>(MIN_PROCESSING_REVISION),
                                        static_cast<double>(MAX_PROCESSING_REVISION));
        settings.processing_revision = static_cast<std::int64_t>(whole);
    }
    settings.trim_start_sec = std::max(0.0, trim_seconds(record, "trim_start"));
    settings.trim_end_sec = std::max(0.0, trim_seconds(record, "trim_end"));
    return settings;
}

text::Json analysis_document(const AudioBuffer& kept, int rate, const AnalyzeSettings& settings) {
    if (kept.empty() || !has_audible_signal(kept)) throw value_error(NO_AUDIBLE_SIGNAL_MESSAGE);

    text::Json document = analyze(kept, rate);
    document["_processing_revision"] =
        std::clamp(settings.processing_revision, MIN_PROCESSING_REVISION, MAX_PROCESSING_REVISION);
    document["_source_trim_start"] = settings.trim_start_sec;
    document["_source_trim_end"] = settings.trim_end_sec;

    const std::string intent(normalize_intent(settings.intent));
    text::Json suggestion = recommend(document, intent);

    // The plan is stored before the Smart steps run, because they read it.
    const text::Json& decision = decision_focus_of(document);
    const auto curve = suggestion.find("style_curve");
    const text::Json* style_curve = (curve != suggestion.end() && !curve->is_null()) ? &*curve : nullptr;
    text::Json tonal_plan =
        plan_tonal(decision, suggestion.at("preset").get<std::string>(), require_number(suggestion, "intensity"),
                   intent, style_curve);
    document["tonal_plan"] = std::move(tonal_plan);

    suggestion = closed_loop_refine_suggestion(kept, rate, document, suggestion, intent);
    suggestion = select_smart_candidate(kept, rate, document, suggestion, settings.master_option_defaults, intent);
    suggestion = guard_smart_low_end(kept, rate, document, suggestion, settings.master_option_defaults);
    document["suggestion"] = std::move(suggestion);
    return document;
}

text::Json run_analyze(const text::Json& record, const text::Json& master_option_defaults) {
    AnalyzeSettings settings = analyze_settings_from_record(record);
    settings.master_option_defaults = master_option_defaults;
    io::LoadedAudio loaded = io::load_audio(record.at("input").get<std::string>());
    // Loudness needs one whole 400 ms gating block; trims that leave less (or meet, or pass the
    // end) leave nothing to measure, and a document built on it would read as a confident one.
    const std::int64_t selected = io::selected_frames(static_cast<std::int64_t>(loaded.audio.frames()),
                                                      loaded.sample_rate, settings.trim_start_sec,
                                                      settings.trim_end_sec);
    if (selected < static_cast<std::int64_t>(dsp::loudness_block_frames(loaded.sample_rate)))
        throw value_error("The selected audio is " +
                          text::fixed_text(static_cast<double>(selected) / loaded.sample_rate, 3) +
                          " s long; at least " + text::fixed_text(dsp::LOUDNESS_BLOCK_SEC, 1) +
                          " s is needed to measure its loudness. Check the trims and the source file.");
    // Trims that remove nothing leave the decoded song as it is: no whole-song copy.
    if (selected != static_cast<std::int64_t>(loaded.audio.frames())) {
        loaded.audio = io::trim_audio(loaded.audio, loaded.sample_rate, settings.trim_start_sec, settings.trim_end_sec);
    }
    return analysis_document(loaded.audio, loaded.sample_rate, settings);
}

}  // namespace velmar::master
