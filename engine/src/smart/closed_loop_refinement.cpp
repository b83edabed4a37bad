#include "smart/closed_loop_refinement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "advice/intents.h"
#include "advice/targets.h"
#include "analysis/evidence_ramps.h"
#include "core/engine_error.h"
#include "dsp/level_stats.h"
#include "dsp/true_peak.h"
#include "io/log.h"
#include "render/render_chain.h"
#include "text/decimal_rounding.h"
#include "text/json_fields.h"

namespace velmar::master {

namespace {

constexpr double MIN_FOCUS_SECONDS = 2.0;
constexpr double LONGEST_FOCUS_SECONDS = 24.0;
constexpr double LOUDNESS_TRUST_SECONDS = 6.0;
constexpr double GAIN_LIMIT_DB = 12.0;
constexpr double SMALL_GAIN_DB = 0.5;
constexpr double COMPRESSION_MAX = 0.74;
constexpr double PUSH_MAX_DB = 0.8;

std::string mode_or_glue(const text::Json& suggestion, const char* key) {
    return text::text_field_or(suggestion, key, "glue");
}

// Input gain as pass 1 and pass 2 finish it: a magnitude under 0.5 dB is no gain at all.
double settle_gain(double g) {
    g = std::clamp(g, -GAIN_LIMIT_DB, GAIN_LIMIT_DB);
    return std::abs(g) < SMALL_GAIN_DB ? 0.0 : g;
}

struct FocusMetrics {
    double crest_db = 0.0;
    double peak_db = 0.0;
};

FocusMetrics focus_metrics(const AudioBuffer& stretch) {
    return {dsp::crest_factor_db(stretch), dsp::sample_peak_db(stretch)};
}

}  // namespace

MasterPlan minimal_dynamics_sim_plan(const text::Json& suggestion, const text::Json& analysis, bool loudness_on) {
    // A default plan has every other processor off; DC removal stays on.
    MasterPlan plan;
    const auto revision = analysis.find("_processing_revision");
    if (revision != analysis.end() && revision->is_number()) {
        const double given = revision->get<double>();
        plan.processing_revision =
            std::isfinite(given) ? static_cast<std::int64_t>(std::trunc(std::clamp(given, -1e6, 1e6))) : 1;
    }
    plan.input_gain_db = GivenNumber{text::number_field_or(suggestion, "input_gain_db", 0.0), std::nullopt};
    plan.comp_amount = text::number_field_or(suggestion, "compression", 0.0);
    plan.comp_mode = mode_or_glue(suggestion, "comp_mode");
    plan.comp_amount_2 = text::number_field_or(suggestion, "compression_2", 0.0);
    plan.comp_mode_2 =
        mode_or_glue(suggestion, "comp_mode_2") == "punchy" ? CompressionCharacter::punchy : CompressionCharacter::glue;
    std::optional<double> peak = text::optional_number_field(analysis, "sample_peak_db");
    if (!peak) peak = text::optional_number_field(analysis, "true_peak_db");
    const double source_peak = peak.value_or(-6.0);
    plan.source_peak_db = GivenNumber{source_peak, std::nullopt};
    const std::optional<double> rms = text::optional_number_field(analysis, "rms_db");
    plan.source_rms_db = GivenNumber{rms ? *rms : source_peak - text::number_field_or(analysis, "crest_factor_db", 14.0),
                                     std::nullopt};
    plan.stages.loudness = loudness_on;
    const Target& target = target_or_streaming(text::text_field_or(suggestion, "target", "streaming"));
    plan.target_lufs = GivenNumber{target.lufs, std::nullopt};
    plan.ceiling_db = target.ceiling;
    plan.limiter_push_db = text::number_field_or(suggestion, "limiter_push_db", 0.0);
    const std::string release = text::text_field_or(suggestion, "limiter_release_style", "clean");
    plan.limiter_release = (release == "clean" || release == "punchy" || release == "smooth") ? release : "clean";
    return plan;
}

bool closed_loop_dynamics_is_identity(const text::Json& suggestion) {
    return text::number_field_or(suggestion, "compression", 0.0) < 0.01 &&
           text::number_field_or(suggestion, "compression_2", 0.0) < 0.01 &&
           std::abs(text::number_field_or(suggestion, "input_gain_db", 0.0)) < 0.05;
}

Refinement refine_from_focus_metrics(const text::Json& suggestion, double source_crest_db, double source_peak_db,
                                     double after_crest_db, double after_peak_db, double gain_cap_db,
                                     double compression_cap, std::optional<double> whole_file_peak_db) {
    Refinement out{suggestion, {}};
    const double g0 = text::number_field_or(suggestion, "input_gain_db", 0.0);
    const double c0 = text::number_field_or(suggestion, "compression", 0.0);
    double g = g0;
    double c = c0;

    if (after_peak_db > -1.5) {
        const double trim = std::min(gain_cap_db, std::max(0.5, after_peak_db + 2.5));
        g = g0 - trim;
        out.notes.push_back({CLOSED_LOOP_TAG, "Pulled input " + text::fixed_text(trim, 1) +
                                                  " dB so focus peaks stay clear of clipping."});
    } else if (after_peak_db < -8.0 && source_peak_db < -6.0 && g0 < 6.0) {
        const double headroom = std::min(gain_cap_db, -4.5 - after_peak_db);
        if (headroom >= 0.5) {
            double candidate = g0 + headroom;
            if (whole_file_peak_db && std::isfinite(*whole_file_peak_db)) {
                const double p = *whole_file_peak_db;
                candidate = std::min(candidate, p > -2.2 ? -4.2 - p : -2.2 - p);
            }
            if (candidate - g0 >= 0.5) {
                g = candidate;
                out.notes.push_back({CLOSED_LOOP_TAG, "Raised input " + text::fixed_text(g - g0, 1) +
                                                          " dB so the chain is not under-fed."});
            }
        }
    }

    if (source_crest_db >= 12.0 && after_crest_db > 11.0 && c0 < 0.55) {
        const double bump = std::min(compression_cap, 0.04 + 0.03 * above(after_crest_db, 11.0, 4.0));
        if (bump >= 0.03) {
            c = c0 + bump;
            out.notes.push_back({CLOSED_LOOP_TAG, "Raised compression by " + text::fixed_text(bump, 2) +
                                                      "; focus still very dynamic after the first pass."});
        }
    } else if (after_crest_db < 6.5 && c0 > 0.12) {
        const double cut = std::min(compression_cap, 0.04 + 0.04 * below(after_crest_db, 6.5, 3.0));
        if (cut >= 0.03) {
            c = c0 - cut;
            out.notes.push_back({CLOSED_LOOP_TAG, "Eased compression by " + text::fixed_text(cut, 2) +
                                                      "; focus was being over-squashed."});
        }
    }

    g = settle_gain(std::clamp(g, g0 - gain_cap_db, g0 + gain_cap_db));
    c = std::clamp(std::clamp(c, c0 - compression_cap, c0 + compression_cap), 0.0, COMPRESSION_MAX);
    if (std::abs(g - g0) >= 0.05) out.suggestion["input_gain_db"] = text::round_decimals(g, 1);
    if (std::abs(c - c0) >= 0.01) out.suggestion["compression"] = text::round_decimals(c, 2);
    return out;
}

Refinement refine_from_loudness_metrics(const text::Json& suggestion, double target_lufs,
                                        std::optional<double> measured_lufs, double limiter_gr_db,
                                        std::string_view intent, std::optional<double> push_cap_db,
                                        std::optional<double> max_gr_db, bool trust_loudness) {
    Refinement out{suggestion, {}};
    const IntentPolicy& policy = intent_policy(intent);
    const std::string_view id = policy.id;
    const double cap = push_cap_db.value_or(policy.closed_loop_push_cap);
    const double most = max_gr_db.value_or(policy.closed_loop_max_gr_db);
    const double r = std::isfinite(limiter_gr_db) ? limiter_gr_db : 0.0;
    const double p0 = text::number_field_or(suggestion, "limiter_push_db", 0.0);
    const double g0 = text::number_field_or(suggestion, "input_gain_db", 0.0);
    const bool loudness_known = measured_lufs && std::isfinite(*measured_lufs);
    double p = p0;
    double g = g0;

    if (r > most) {
        const double over = r - most;
        if (p0 > 0.05) {
            const double cap_down = cap > 0.0 ? cap : 0.35;
            const double cut = std::min(std::min(cap_down, 0.1 + 0.12 * above(over, 0.0, 3.0)), p0);
            if (cut >= 0.08) {
                p = p0 - cut;
                out.notes.push_back({CLOSED_LOOP_TAG, "Eased limiter push by " + text::fixed_text(cut, 1) +
                                                          " dB; focus GR was " + text::fixed_text(r, 1) + " dB."});
            }
        } else if (g0 > -6.0) {
            const double trim = std::min(1.2, 0.4 + 0.25 * above(over, 0.0, 4.0));
            g = g0 - trim;
            out.notes.push_back({CLOSED_LOOP_TAG, "Pulled input " + text::fixed_text(trim, 1) +
                                                      " dB after loudness; focus GR was " + text::fixed_text(r, 1) +
                                                      " dB."});
        }
    } else if (id == "competitive" && cap > 0.0 && r < 1.0 && p0 < 0.75) {
        double bump = std::min(cap, 0.12 + 0.1 * below(r, 1.0, 1.0));
        if (trust_loudness && loudness_known) {
            const double shortfall = target_lufs - *measured_lufs;
            if (shortfall > 1.2) {
                bump = std::min(cap, std::max(bump, 0.15 + 0.08 * above(shortfall, 1.2, 3.0)));
            } else if (shortfall < 0.4 && r < 0.5) {
                bump = 0.0;
            }
        }
        if (bump >= 0.1) {
            p = p0 + bump;
            out.notes.push_back({CLOSED_LOOP_TAG, "Raised limiter push by " + text::fixed_text(bump, 1) +
                                                      " dB for denser delivery (focus GR was only " +
                                                      text::fixed_text(r, 1) + " dB)."});
        }
    } else if (id == "balanced" && trust_loudness && cap > 0.0 && loudness_known && r < 1.5 && p0 < 0.5) {
        const double shortfall = target_lufs - *measured_lufs;
        if (shortfall > 1.8) {
            const double bump = std::min(cap, 0.1 + 0.06 * above(shortfall, 1.8, 3.0));
            if (bump >= 0.1) {
                p = p0 + bump;
                out.notes.push_back({CLOSED_LOOP_TAG, "Raised limiter push by " + text::fixed_text(bump, 1) +
                                                          " dB; focus sat " + text::fixed_text(shortfall, 1) +
                                                          " LU under the target."});
            }
        }
    }

    p = std::clamp(p, p0 - std::max(cap, 0.35), p0 + std::max(cap, 0.0));
    p = std::clamp(p, 0.0, PUSH_MAX_DB);
    if (id == "transparent") p = std::min(p, p0);
    g = settle_gain(std::clamp(g, g0 - 1.5, g0));
    if (std::abs(p - p0) >= 0.05) out.suggestion["limiter_push_db"] = text::round_decimals(p, 1);
    if (std::abs(g - g0) >= 0.05) out.suggestion["input_gain_db"] = text::round_decimals(g, 1);
    return out;
}

text::Json closed_loop_refine_suggestion(const AudioBuffer& audio, int rate, const text::Json& analysis,
                                         const text::Json& suggestion, std::string_view intent) {
    return closed_loop_refine_suggestion(SmartSong(audio, rate), rate, analysis, suggestion, intent);
}

text::Json closed_loop_refine_suggestion(const SmartSong& song, int rate, const text::Json& analysis,
                                         const text::Json& suggestion, std::string_view intent) {
    if (!long_enough_for_smart(song, rate)) return suggestion;
    const text::Json* section = loudest_section(analysis);
    if (section == nullptr) return suggestion;
    double focus = text::number_field_or(*section, "duration_sec", 0.0);
    if (focus == 0.0) focus = SMART_MEASURE_SECONDS;
    ContextWindow window = smart_context_window(song, rate, text::number_field_or(*section, "start_sec", 0.0),
                                                std::min(LONGEST_FOCUS_SECONDS, focus));
    const double min_rate = static_cast<double>(std::max(rate, 1));
    if (static_cast<double>(window.measured_frames()) < MIN_FOCUS_SECONDS * min_rate) return suggestion;
    window.audio = as_stereo(std::move(window.audio));

    const FocusMetrics source = focus_metrics(frames_from(window.audio, window.offset));
    FocusMetrics after = source;
    // The second render differs from the first in the loudness stage and, when pass 1 moved
    // them, input gain and compression: it resumes from the first render's checkpoints.
    PassageCheckpoints checkpoints;
    if (!closed_loop_dynamics_is_identity(suggestion)) {
        try {
            const MasterPlan plan = minimal_dynamics_sim_plan(suggestion, analysis, false);
            const RenderOutcome rendered = process_kept(window.audio, rate, plan, &checkpoints);
            after = focus_metrics(frames_from(rendered.audio, window.offset));
            checkpoints.stop_recording();
        } catch (const std::exception& error) {
            io::log_line(std::string("closed-loop simulate skipped: ") + error.what());
            return suggestion;
        }
    }

    const std::optional<double> whole_file_peak = text::optional_number_field(analysis, "sample_peak_db");
    const IntentPolicy& policy = intent_policy(intent);
    Refinement refined = refine_from_focus_metrics(suggestion, source.crest_db, source.peak_db, after.crest_db,
                                                   after.peak_db, policy.closed_loop_gain_cap,
                                                   policy.closed_loop_comp_cap, whole_file_peak);
    if (policy.id == "transparent") {
        const double before = text::number_field_or(suggestion, "compression", 0.0);
        if (text::number_field_or(refined.suggestion, "compression", 0.0) > before) {
            const auto original = suggestion.find("compression");
            if (original == suggestion.end()) {
                refined.suggestion.erase("compression");
            } else {
                refined.suggestion["compression"] = *original;
            }
        }
        std::erase_if(refined.notes, [](const ObservationText& note) {
            return note.detail.find("Raised compression") != std::string::npos;
        });
    }

    try {
        const MasterPlan plan = minimal_dynamics_sim_plan(refined.suggestion, analysis, true);
        RenderOptions options;
        options.measure_start_frame = window.offset;
        const RenderOutcome rendered = process_kept(window.audio, rate, plan, &checkpoints, nullptr, options);
        const double gr = rendered.limiter_gr_db;
        const double target = plan.target_lufs.value;
        std::optional<double> loudness;
        if (static_cast<double>(window.measured_frames()) >= LOUDNESS_TRUST_SECONDS * static_cast<double>(rate)) {
            loudness = stretch_loudness(frames_from(rendered.audio, window.offset), rate);
        }
        Refinement second = refine_from_loudness_metrics(refined.suggestion, target, loudness, gr, policy.id,
                                                         std::nullopt, std::nullopt, loudness.has_value());
        refined.suggestion = std::move(second.suggestion);
        refined.notes.insert(refined.notes.end(), second.notes.begin(), second.notes.end());
    } catch (const std::exception& error) {
        io::log_line(std::string("closed-loop loudness simulate skipped: ") + error.what());
    }

    append_observations(refined.suggestion, refined.notes);
    return refined.suggestion;
}

}  // namespace velmar::master
