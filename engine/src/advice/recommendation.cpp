#include "advice/recommendation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numeric>

#include "core/engine_error.h"
#include "advice/control_defaults.h"
#include "text/decimal_rounding.h"
#include "analysis/evidence_ramps.h"
#include "analysis/focus_aggregation.h"
#include "advice/input_gain.h"
#include "advice/intents.h"
#include "advice/observation.h"
#include "advice/presets.h"
#include "advice/problem_detectors.h"
#include "analysis/record_fields.h"
#include "advice/style_blend.h"
#include "text/json_fields.h"

namespace velmar::master {

namespace {

constexpr std::array<std::string_view, 4> SPECIALIST_PRESETS = {"lofi", "podcast", "edm_club", "bass_boost"};
constexpr std::array<std::string_view, 2> ASSERTIVE_PRESETS = {"punchy", "vintage"};

// A specialist winner below this confidence yields to a closer or non-specialist style.
constexpr double SPECIALIST_MIN_CONFIDENCE = 0.58;
constexpr double SPECIALIST_SCORE_WINDOW = 0.45;
constexpr double SPECIALIST_MAX_CONFIDENCE_AFTER_YIELD = 0.56;
// An assertive winner below this confidence and evidence yields to a neutral style.
constexpr double ASSERTIVE_MIN_CONFIDENCE = 0.68;
constexpr double ASSERTIVE_MIN_EVIDENCE = 1.02;
constexpr double ASSERTIVE_SCORE_WINDOW = 0.38;
constexpr double ASSERTIVE_MAX_CONFIDENCE_AFTER_YIELD = 0.6;

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& ids, std::string_view id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool is_specialist(std::string_view id) { return contains(SPECIALIST_PRESETS, id); }
bool is_assertive(std::string_view id) { return contains(ASSERTIVE_PRESETS, id); }

// The measured song as the style scores see it; evidence values are 0..1 unless noted.
struct SongEvidence {
    BandLevels bands;
    DerivedLevels levels;
    double crest = 0.0;
    double correlation = 0.0;
    double lufs = 0.0;
    double smile = 0.0;   // dB: mean of bass and treble over mean of low-mid and mid
    double spread = 0.0;  // dB: population standard deviation of the seven band levels

    double already_loud = 0.0;
    double very_dynamic = 0.0;
    double dense = 0.0;
    double narrow = 0.0;
    double wide = 0.0;
    double clarity_deficit = 0.0;
    double rolled_air = 0.0;
    double low_mid_masking = 0.0;
    double bass_weight = 0.0;
    double sub_weight = 0.0;
    double bass_driven_darkness = 0.0;
    double punch_evidence = 0.0;
    double electronic = 0.0;  // may exceed 1
    double speech_evidence = 0.0;
    double natural = 0.0;     // may exceed 1
    double tape_darkness = 0.0;
    double tape_body = 0.0;
    double vintage_affinity = 0.0;  // may exceed 1
    double lofi_evidence = 0.0;
};

double population_std(const std::array<double, 7>& values) {
    double sum = 0.0;
    for (double v : values) {
        sum += v;
    }
    const double mean = sum / static_cast<double>(values.size());
    double squares = 0.0;
    for (double v : values) {
        squares += (v - mean) * (v - mean);
    }
    return std::sqrt(squares / static_cast<double>(values.size()));
}

SongEvidence gather_song_evidence(const text::Json& decision) {
    SongEvidence e;
    const FocusMeasures measures = required_focus_measures(decision);
    e.bands = measures.bands;
    e.levels = measures.levels;
    e.crest = measures.crest_factor_db;
    e.correlation = measures.correlation;
    e.lufs = measures.lufs;

    const BandLevels& b = e.bands;
    const DerivedLevels& d = e.levels;
    e.smile = (d.bass + d.treble) / 2.0 - (b.low_mid + b.mid) / 2.0;
    e.spread = population_std({b.sub, b.low, b.low_mid, b.mid, b.high_mid, b.presence, b.air});

    e.already_loud = above(e.lufs, -11.0, 5.0);
    e.very_dynamic = above(e.crest, 11.0, 7.0);
    e.dense = below(e.crest, 10.0, 5.0);
    e.narrow = above(e.correlation, 0.86, 0.13);
    e.wide = below(e.correlation, 0.35, 0.35);
    e.clarity_deficit = (below(b.air, -1.2, 5.0) + below(b.presence, -0.8, 5.0)) / 2.0;
    e.rolled_air = below(b.air, -3.0, 5.0);
    e.low_mid_masking = above(d.mud, 1.5, 5.0);
    e.bass_weight = above(d.bass, 1.5, 5.0);
    e.sub_weight = above(b.sub, 2.0, 5.0);
    e.bass_driven_darkness = e.bass_weight * below(d.brightness, -1.0, 5.0);
    e.punch_evidence = 0.82 * e.very_dynamic + 0.52 * e.low_mid_masking + 0.24 * e.bass_weight +
                       0.62 * e.very_dynamic * std::max(e.bass_weight, e.low_mid_masking);
    e.electronic = 0.9 * above(e.smile, 0.5, 4.0) + 0.8 * above(b.sub, 1.0, 5.0) + 0.6 * e.dense + 0.5 * e.wide;
    e.speech_evidence = above(d.vocal_focus, 2.6, 6.0) *
                        (0.75 * e.narrow + 0.45 * below(b.sub, -1.0, 5.0) + 0.3 * below(e.spread, 5.5, 4.0));
    e.natural = 0.65 * e.very_dynamic + 0.8 * below(e.spread, 3.2, 2.5) +
                0.5 * below(std::abs(d.brightness), 2.5, 2.5) + 0.4 * below(e.already_loud, 0.5, 0.5);
    e.tape_darkness = below(d.treble, -1.6, 4.5);
    e.tape_body = above(b.low_mid, 1.0, 4.5);
    e.vintage_affinity = 0.78 * e.tape_darkness + 0.58 * e.tape_body + 0.22 * below(e.wide, 0.45, 0.45) +
                         1.2 * e.tape_darkness * e.tape_body;
    e.lofi_evidence = e.rolled_air * (0.45 * e.dense + 0.3 * e.already_loud + 0.25 * e.narrow +
                                      0.2 * above(e.spread, 4.5, 5.0));
    return e;
}

// Style scores in preset table order.
std::array<double, PRESETS.size()> score_presets(const SongEvidence& e, const IntentPolicy& policy) {
    const BandLevels& b = e.bands;
    const DerivedLevels& d = e.levels;
    const bool transparent = policy.id == "transparent";
    const bool competitive = policy.id == "competitive";
    const double electronic_1 = std::min(1.0, e.electronic);

    const auto score_of = [&](std::string_view id) -> double {
        if (id == "universal") {
            return 1.05 - std::min(0.75, 0.1 * e.spread);
        }
        if (id == "warm") {
            return 2.4 * above(d.brightness, 2.0, 5.0) + 0.7 * below(b.low_mid, 0.0, 4.0) +
                   0.55 * below(d.bass, -2.0, 5.0);
        }
        if (id == "open") {
            double s = 1.45 * e.clarity_deficit + 0.45 * below(d.brightness, -2.2, 5.0) + 0.35 * e.narrow +
                       0.3 * e.low_mid_masking;
            if (transparent) {
                s += 0.15;
            }
            s -= 0.35 * e.tape_darkness * e.tape_body;
            s -= 1.15 * e.bass_driven_darkness;
            s -= 0.55 * e.bass_weight;
            s -= 0.45 * e.sub_weight;
            s -= 0.65 * below(e.correlation, 0.18, 0.3);
            if (e.clarity_deficit < 0.18) {
                s -= 0.45;
            }
            return s;
        }
        if (id == "punchy") {
            double s = e.punch_evidence + policy.assertive_score_bias;
            if (e.punch_evidence < 0.48) {
                s -= 0.5;
            }
            if (e.low_mid_masking < 0.22 && e.very_dynamic < 0.38) {
                s -= 0.45;
            }
            if (e.already_loud > 0.45) {
                s -= 0.45 * e.already_loud;
            }
            return s;
        }
        if (id == "bass_boost") {
            return 0.75 * below(d.bass, -2.4, 5.0) + 0.55 * above(d.vocal_focus, 0.5, 5.0) + 0.55 * e.electronic +
                   0.65 * e.sub_weight - 2.5 * above(d.bass, 2.0, 4.0);
        }
        if (id == "bright_pop") {
            return 1.5 * e.dense + 0.9 * below(d.treble, 0.0, 5.0) + 0.45 * e.clarity_deficit +
                   0.7 * above(d.vocal_focus, 0.0, 5.0) - 2.0 * above(d.treble, 3.0, 4.0) -
                   0.45 * electronic_1 * e.sub_weight - 0.7 * e.rolled_air - 0.85 * e.tape_darkness * e.tape_body;
        }
        if (id == "edm_club") {
            double s = e.electronic + 0.55 * e.sub_weight + 0.35 * e.dense +
                       0.75 * electronic_1 * std::max(e.sub_weight, e.dense);
            if (competitive) {
                s += 0.2;
            }
            if (transparent) {
                s -= 0.25;
            }
            s -= 1.5 * below(b.sub, -2.0, 4.0);
            return s;
        }
        if (id == "vintage") {
            double s = e.vintage_affinity + 0.5 * policy.assertive_score_bias - 1.35 * electronic_1 -
                       0.65 * e.sub_weight - 0.45 * e.dense * std::max(e.sub_weight, e.wide);
            if (e.vintage_affinity > 0.82) {
                s += 0.38;
            }
            if (e.vintage_affinity < 0.46) {
                s -= 0.55;
            }
            if (d.treble > -0.4) {
                s -= 0.35;
            }
            return s;
        }
        if (id == "acoustic") {
            double s = e.natural;
            if (transparent) {
                s += 0.35;
            }
            return s - 0.75 * e.bass_weight - 0.65 * e.low_mid_masking - 0.4 * e.rolled_air;
        }
        if (id == "lofi") {
            double s = 0.3 * e.vintage_affinity + 1.55 * e.lofi_evidence;
            if (e.lofi_evidence < 0.2) {
                s -= 1.1;
            }
            return s - 0.65 * e.very_dynamic - 0.55 * e.clarity_deficit - 0.75 * electronic_1;
        }
        if (id == "podcast") {
            double s = 2.15 * e.speech_evidence - 1.2 * above(b.sub, 2.0, 4.0);
            if (e.speech_evidence < 0.22) {
                s -= 0.85;
            }
            return s;
        }
        if (id == "loud_master") {
            return 0.9 * e.dense + 0.7 * above(e.lufs, -14.0, 6.0) + policy.loud_master_score_bias -
                   1.5 * e.already_loud;
        }
        return 0.0;
    };

    std::array<double, PRESETS.size()> scores{};
    for (std::size_t i = 0; i < PRESETS.size(); ++i) {
        scores[i] = score_of(PRESETS[i].id);
    }
    return scores;
}

// Observations on the tone, dynamics, image, peaks, level and input trim of the song, at most
// one per group, in group order.
std::vector<Observation> song_observations(const SongEvidence& e, double true_peak_db, double input_gain_db) {
    const DerivedLevels& d = e.levels;
    std::vector<Observation> out;
    if (d.bass > 3.0 && d.mud > 3.0) {
        out.push_back({"Low-end cleanup", "Bass and low-mids are crowding the mix: tightening weight while clearing body."});
    } else if (d.bass > 3.0) {
        out.push_back({"Heavy low end", "Strong bass energy: the engine will tighten and balance the lows."});
    } else if (d.bass < -2.5) {
        out.push_back({"Thin low end", "Light on the bottom: adding weight and warmth."});
    }
    if (d.treble < -2.5) {
        out.push_back({"Dark / dull", "Lacks high-end air: lifting presence and air for clarity."});
    } else if (d.treble > 3.5) {
        out.push_back({"Bright / sibilant", "Lots of high end: easing the top to avoid harshness."});
    }
    if (d.mud > 3.0 && d.bass <= 3.0) {
        out.push_back({"Low-mid buildup", "The low mids mask detail: clearing space while preserving body."});
    } else if (d.vocal_focus > 4.0) {
        out.push_back({"Mid-forward source", "Strong vocal/instrument focus: preserving clarity without making it nasal."});
    }
    if (e.crest > 14.0) {
        out.push_back({"Very dynamic",
                       "Crest factor " + text::fixed_text(e.crest, 0) + " dB: firmer compression will add consistency."});
    } else if (e.crest < 6.0) {
        out.push_back({"Already compressed",
                       "Crest factor " + text::fixed_text(e.crest, 0) + " dB: using a light touch to preserve punch."});
    }
    if (e.correlation < 0.1) {
        out.push_back({"Phase warning", "Low channel correlation: check mono compatibility; narrowing slightly."});
    } else if (e.correlation > 0.97) {
        out.push_back({"Narrow image", "Nearly mono: gentle stereo widening will open it up."});
    }
    if (true_peak_db > -0.3) {
        out.push_back({"Near clipping",
                       "Peaks at " + text::fixed_text(true_peak_db, 1, true) + " dBTP: limiting will create safe headroom."});
    }
    if (e.lufs > -9.0) {
        out.push_back({"Already loud", "Source is " + text::fixed_text(e.lufs, 0) + " LUFS: little extra loudness is needed."});
    }
    if (input_gain_db <= -0.8) {
        out.push_back({"Input gain trimmed", "Lowering input by " + text::fixed_text(std::abs(input_gain_db), 1) +
                                                 " dB so the chain has clean headroom."});
    } else if (input_gain_db >= 0.8) {
        out.push_back({"Input gain lifted",
                       "Raising input by " + text::fixed_text(input_gain_db, 1) + " dB so the chain is not under-fed."});
    }
    return out;
}

}  // namespace

std::vector<std::pair<std::string, double>> style_scores(const text::Json& decision, std::string_view intent) {
    const auto scores = score_presets(gather_song_evidence(decision), intent_policy(intent));
    std::vector<std::pair<std::string, double>> out;
    for (std::size_t i = 0; i < PRESETS.size(); ++i) {
        out.emplace_back(std::string(PRESETS[i].id), scores[i]);
    }
    return out;
}

text::Json recommend(const text::Json& analysis, std::string_view intent) {
    // Intent, decision focus and evidence.
    const IntentPolicy& policy = intent_policy(intent);
    const text::Json& decision = decision_focus_of(analysis);
    const SongEvidence e = gather_song_evidence(decision);
    const double true_peak_db = text::require_number_field(analysis, "true_peak_db");

    // Observations on the song.
    const double input_gain_db = recommended_input_gain_db(decision);
    std::vector<Observation> observations = song_observations(e, true_peak_db, input_gain_db);

    // Style scores and ranking.
    const auto scores = score_presets(e, policy);
    std::array<std::size_t, PRESETS.size()> ranking{};
    std::iota(ranking.begin(), ranking.end(), std::size_t{0});
    std::stable_sort(ranking.begin(), ranking.end(),
                     [&](std::size_t a, std::size_t b) { return scores[a] > scores[b]; });
    std::size_t preset = ranking[0];
    std::size_t runner_up = ranking[1];
    double best = scores[preset];
    double second = scores[runner_up];
    double margin = best - second;
    double confidence = clamp01(0.48 + 0.18 * margin);

    const auto take_over = [&](std::size_t candidate, double max_confidence) {
        runner_up = preset;
        second = best;
        preset = candidate;
        best = scores[candidate];
        margin = std::max(0.0, best - second);
        confidence = std::min(max_confidence, clamp01(0.48 + 0.18 * margin));
    };

    // Specialist guard.
    if (is_specialist(PRESETS[preset].id) && confidence < SPECIALIST_MIN_CONFIDENCE) {
        const double floor = best - SPECIALIST_SCORE_WINDOW;
        for (std::size_t r = 1; r < ranking.size(); ++r) {
            const std::size_t candidate = ranking[r];
            if (!is_specialist(PRESETS[candidate].id) || scores[candidate] >= floor) {
                take_over(candidate, SPECIALIST_MAX_CONFIDENCE_AFTER_YIELD);
                break;
            }
        }
    }

    // Assertive guard.
    const std::string_view chosen = PRESETS[preset].id;
    if (is_assertive(chosen) && confidence < ASSERTIVE_MIN_CONFIDENCE) {
        const double evidence = chosen == "punchy" ? e.punch_evidence : e.vintage_affinity;
        if (evidence < ASSERTIVE_MIN_EVIDENCE) {
            const double floor = best - ASSERTIVE_SCORE_WINDOW;
            for (std::size_t r = 1; r < ranking.size(); ++r) {
                const std::size_t candidate = ranking[r];
                const std::string_view id = PRESETS[candidate].id;
                if (!is_specialist(id) && !is_assertive(id) && scores[candidate] >= floor) {
                    take_over(candidate, ASSERTIVE_MAX_CONFIDENCE_AFTER_YIELD);
                    break;
                }
            }
        }
    }

    const Preset& primary = PRESETS[preset];
    const Preset& alternative = PRESETS[runner_up];

    // Soft blend of two close, neutral styles.
    double weight = 1.0;
    std::string_view partner;
    if (should_soft_blend_presets(primary.id, alternative.id, margin)) {
        weight = soft_blend_primary_weight(margin);
        partner = alternative.id;
        observations.push_back({"Style blend", std::string(primary.label) + " leaning " + std::string(alternative.label) +
                                                   " (" + text::fixed_text(weight * 100.0, 0) + "% / " +
                                                   text::fixed_text((1.0 - weight) * 100.0, 0) +
                                                   "%) \u2014 close style scores."});
    }
    const bool blended = !partner.empty() && weight < SOFT_BLEND_FULL_WEIGHT;

    // Intensity.
    const double imbalance = clamp01(e.spread / 6.0);
    const double dynamics_need = clamp01(std::abs(e.crest - 10.0) / 8.0);
    double intensity = 0.28 + 0.34 * imbalance + 0.22 * dynamics_need + 0.08 * std::min(1.0, std::max(0.0, best)) -
                       0.18 * e.already_loud;
    if (true_peak_db > -0.2) {
        intensity -= 0.05;
    }
    intensity = clamp_range(intensity * policy.intensity_scale + policy.intensity_bias, policy.intensity_min,
                            policy.intensity_max);

    // Closing observations.
    if (observations.empty()) {
        observations.push_back({"Balanced foundation",
                                "The mix is already sitting in a healthy range: applying a clean finishing master."});
    }
    observations.push_back({"Mastering moves", "Adjusted input, tone, stereo, character, dynamics and loudness to fit the track."});
    observations.push_back({"Intent", std::string(policy.label) + ": " + std::string(policy.phrase)});

    // Controls and style curve.
    const auto sections_it = analysis.find("decision_sections");
    const text::Json sections =
        sections_it != analysis.end() && sections_it->is_array() ? *sections_it : text::Json::array();
    const text::Json focus = aggregate_focus_for_controls(decision, sections);
    text::Json controls = recommended_control_defaults(focus, primary.id);
    if (blended) {
        controls = blend_control_defaults(controls, recommended_control_defaults(focus, partner), weight);
    }
    text::Json style_curve = blend_style_curves(primary.id, partner, weight);

    // Intent scaling.
    const bool transparent = policy.id == "transparent";
    controls["compression"] =
        text::round_decimals(clamp_range(text::number_field_or(controls, "compression", 0.0) * policy.compression_scale,
                                         0.0, policy.compression_max),
                             2);
    double compression_2 =
        text::round_decimals(clamp_range(text::number_field_or(controls, "compression_2", 0.0) * policy.compression_2_scale,
                                         0.0, transparent ? 0.16 : 0.28),
                             2);
    if (transparent && compression_2 < 0.05) {
        compression_2 = 0.0;
    }
    controls["compression_2"] = compression_2;
    controls["drive"] =
        text::round_decimals(clamp_range(text::number_field_or(controls, "drive", 0.0) * policy.drive_scale, 0.0, 0.34), 2);

    // Limiter push.
    double limiter_push_db = 0.0;
    if (!transparent) {
        const double push = (BASE_LIMITER_PUSH_DB + 0.22 * e.very_dynamic - 0.35 * e.already_loud) *
                            policy.limiter_push_scale;
        limiter_push_db = text::round_decimals(clamp_range(push, 0.0, MAX_LIMITER_PUSH_DB), 1);
    }

    // Primary tool policy.
    PrimaryToolResult policy_result = apply_primary_tool_policy(controls, focus);
    for (Observation& note : policy_result.notes) {
        observations.push_back(std::move(note));
    }

    // The suggestion record.
    text::Json suggestion = text::Json::object();
    suggestion["preset"] = std::string(primary.id);
    suggestion["preset_label"] = std::string(primary.label);
    suggestion["target"] = std::string(SUGGESTION_TARGET);
    suggestion["intent"] = std::string(policy.id);
    suggestion["intent_label"] = std::string(policy.label);
    suggestion["intensity"] = text::round_decimals(intensity, 2);
    suggestion["brightness"] = text::round_decimals(e.levels.brightness, 2);
    suggestion["confidence"] = text::round_decimals(confidence, 2);
    suggestion["alternative"] = std::string(alternative.id);
    suggestion["input_gain_db"] = text::round_decimals(input_gain_db, 1);
    suggestion["style_curve"] = std::move(style_curve);
    for (auto it = policy_result.controls.begin(); it != policy_result.controls.end(); ++it) {
        suggestion[it.key()] = *it;
    }
    suggestion["limiter_push_db"] = limiter_push_db;
    text::Json list = text::Json::array();
    for (const Observation& observation : observations) {
        list.push_back(observation.to_json());
    }
    suggestion["observations"] = std::move(list);
    if (blended) {
        suggestion["blend_with"] = std::string(partner);
        suggestion["blend_weight"] = text::round_decimals(weight, 3);
    }
    return suggestion;
}

}  // namespace velmar::master
