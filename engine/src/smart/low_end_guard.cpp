#include "smart/low_end_guard.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "analysis/low_end_side_effect.h"
#include "io/log.h"
#include "smart/candidate_selection.h"
#include "smart/smart_passages.h"
#include "text/decimal_rounding.h"
#include "text/json_fields.h"

namespace velmar::master {

namespace {

constexpr double MIN_SHAPING = 0.01;
constexpr double MAX_BODY_RISE_DB = 0.9;
constexpr double MAX_LOW_MOVEMENT_DB = 1.8;

text::Json with_shaping(const text::Json& suggestion, double factor) {
    text::Json out = suggestion;
    for (const char* key : {"impact_low_attack", "impact_low_sustain"}) {
        out[key] = text::round_decimals(text::number_field_or(suggestion, key, 0.0) * factor, 3);
    }
    return out;
}

text::Json neutral_with(const text::Json& suggestion, const std::string& detail) {
    text::Json neutral = suggestion;
    neutral["impact_low_attack"] = 0.0;
    neutral["impact_low_sustain"] = 0.0;
    append_observations(neutral, {{LOW_END_TAG, detail}});
    return neutral;
}

// The validation sections the guard renders.
std::vector<ValidationSection> guard_passages(const std::vector<ValidationSection>& sections) {
    std::vector<ValidationSection> out;
    for (const std::size_t i : low_end_guard_section_indices(sections)) out.push_back(sections[i]);
    return out;
}

}  // namespace

text::Json guard_smart_low_end(const AudioBuffer& audio, int rate, const text::Json& analysis,
                               const text::Json& suggestion, const text::Json& master_defaults) {
    return guard_smart_low_end(SmartSong(audio, rate), rate, analysis, suggestion, master_defaults);
}

text::Json guard_smart_low_end(const SmartSong& song, int rate, const text::Json& analysis,
                               const text::Json& suggestion, const text::Json& master_defaults) {
    if (std::abs(text::number_field_or(suggestion, "impact_low_attack", 0.0)) < MIN_SHAPING &&
        std::abs(text::number_field_or(suggestion, "impact_low_sustain", 0.0)) < MIN_SHAPING) {
        return suggestion;
    }
    const std::vector<ValidationWindow> windows =
        validation_windows(song, rate, guard_passages(smart_validation_sections(song, rate, analysis)),
                           static_cast<std::size_t>(rate));
    if (windows.empty()) {
        return neutral_with(suggestion, "Low-end shaping was left off because no suitable passage could be verified.");
    }

    try {
        text::Json neutral = suggestion;
        neutral["impact_low_attack"] = 0.0;
        neutral["impact_low_sustain"] = 0.0;
        const MasterPlan neutral_plan = smart_full_chain_plan(neutral, analysis, master_defaults);
        // The references leave their chain checkpoints, from which the shaped renders resume.
        // Both also resume from what candidate selection left on the same passages (the settings
        // up to the dynamics, and the shaped suggestion itself when selection kept it). The full
        // shaping renders on a passage as soon as its reference has; the reduced shaping only
        // when the full one fails.
        // The shaped renders differ from the references in the dynamics segment only, so they
        // resume after the first segment (or after the third from selection's renders).
        std::vector<std::unique_ptr<PassageCheckpoints>> checkpoints;
        for (const ValidationWindow& window : windows) {
            checkpoints.push_back(std::make_unique<PassageCheckpoints>(
                song.passage_checkpoints(window.window.first_frame, window.window.audio.frames(), rate)));
            checkpoints.back()->skip_level(2);
            checkpoints.back()->skip_level(3);
        }
        const auto render = [&](const MasterPlan& plan, std::size_t w) {
            return render_measured_stretch(windows[w].window, rate, plan, checkpoints[w].get()).audio;
        };
        const MasterPlan full_plan = smart_full_chain_plan(with_shaping(suggestion, 1.0), analysis, master_defaults);
        std::vector<AudioBuffer> references(windows.size());
        std::vector<AudioBuffer> full(windows.size());
        std::vector<PassageTask> tasks;
        for (std::size_t w = 0; w < windows.size(); ++w) {
            tasks.push_back({[&, w] {
                                 references[w] = render(neutral_plan, w);
                                 checkpoints[w]->stop_recording();
                             },
                             {}});
        }
        if (full_plan != neutral_plan) {
            for (std::size_t w = 0; w < windows.size(); ++w) {
                tasks.push_back({[&, w] { full[w] = render(full_plan, w); }, {w}});
            }
        }
        run_passage_tasks(tasks, passage_lanes(song, rate));
        for (const double factor : {1.0, 0.5, 0.0}) {
            const text::Json candidate = with_shaping(suggestion, factor);
            const MasterPlan candidate_plan = factor == 1.0 ? full_plan
                                                            : smart_full_chain_plan(candidate, analysis, master_defaults);
            // Without shaping the candidate renders exactly as its reference does.
            const bool same_as_reference = candidate_plan == neutral_plan;
            std::vector<AudioBuffer> shaped;
            if (factor == 1.0) {
                shaped = std::move(full);
            } else if (!same_as_reference) {
                shaped.resize(windows.size());
                std::vector<PassageTask> reduced_tasks;
                for (std::size_t w = 0; w < windows.size(); ++w) {
                    reduced_tasks.push_back({[&, w] { shaped[w] = render(candidate_plan, w); }, {}});
                }
                run_passage_tasks(reduced_tasks, passage_lanes(song, rate));
            }
            bool passes = true;
            for (std::size_t w = 0; w < windows.size() && passes; ++w) {
                const LowEndSideEffect effect =
                    smart_low_end_side_effect(references[w], same_as_reference ? references[w] : shaped[w], rate);
                passes = effect.sub_body_rise_db <= MAX_BODY_RISE_DB && effect.low_body_rise_db <= MAX_BODY_RISE_DB &&
                         effect.low_movement_db <= MAX_LOW_MOVEMENT_DB;
            }
            if (!passes) continue;
            if (factor == 1.0) return suggestion;
            text::Json reduced = candidate;
            append_observations(reduced, {{LOW_END_TAG, "Smart reduced low-band Attack and Body after comparing "
                                                        "rendered passages for sustained bass rise and gain movement."}});
            return reduced;
        }
    } catch (const std::exception& error) {
        io::log_line(std::string("smart low-end validation unavailable: ") + error.what());
    }
    return neutral_with(suggestion, "Smart left low-band shaping off because it could not verify a safe change.");
}

}  // namespace velmar::master
