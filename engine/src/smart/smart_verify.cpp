#include "smart/smart_verify.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "advice/presets.h"
#include "analysis/low_end_side_effect.h"
#include "analysis/record_fields.h"
#include "analysis/temporal_damage.h"
#include "core/engine_error.h"
#include "dsp/level_stats.h"
#include "dsp/loudness_meter.h"
#include "dsp/spectral_balance.h"
#include "dsp/true_peak.h"
#include "io/log.h"
#include "render/render_chain.h"
#include "render/render_pool.h"
#include "smart/candidate_selection.h"
#include "smart/smart_passages.h"
#include "text/decimal_rounding.h"
#include "text/json_fields.h"

namespace velmar::master {

namespace {

constexpr std::array<const char*, 6> DYNEQ_AMOUNT_KEYS = {"dyneq_low",      "dyneq_low_mid",  "dyneq_mid",
                                                          "dyneq_presence", "dyneq_high_mid", "dyneq_high"};

constexpr double SMART_VERIFY_ADOPTION_MARGIN = 0.12;
constexpr double CEILING_TOLERANCE_DB = 0.08;

// The amounts the cleanup alternatives scale: de-mud, de-ess, smoothness, harshness, air.
std::array<double*, 5> cleanup_amounts(MasterPlan& plan) {
    return {&plan.cleanup.de_mud, &plan.cleanup.de_ess, &plan.soothe.amount, &plan.cleanup.harshness, &plan.air.amount};
}

std::array<double*, 4> band_widths(MasterPlan& plan) {
    return {&plan.band_widths.low, &plan.band_widths.low_mid, &plan.band_widths.high_mid, &plan.band_widths.high};
}

// The low-end values: bass control and the low band's attack and sustain shaping.
std::array<double*, 3> low_end_values(MasterPlan& plan) {
    return {&plan.bass_control.amount, &plan.impact.low_attack, &plan.impact.low_sustain};
}

// Rounding after a change: two decimals for the dynamics amounts, three for the rest.
void round_changed_plan(MasterPlan& plan) {
    for (double* value : {&plan.comp_amount, &plan.comp_amount_2, &plan.limiter_push_db}) {
        *value = text::round_decimals(*value, 2);
    }
    for (double* value : cleanup_amounts(plan)) *value = text::round_decimals(*value, 3);
    for (double* value : band_widths(plan)) *value = text::round_decimals(*value, 3);
    for (double* value : low_end_values(plan)) *value = text::round_decimals(*value, 3);
}

template <std::size_t N>
void scale_values(const std::array<double*, N>& values, double factor) {
    for (double* value : values) *value *= factor;
}

MasterPlan scaled_eq(const MasterPlan& plan, double factor) {
    MasterPlan changed = plan;
    for (dsp::EqBand& band : changed.eq) {
        if (band.kind == "highpass" || band.kind == "lowpass") continue;
        band.gain *= factor;
    }
    return changed;
}

text::Json repeated(const char* word) {
    text::Json list = text::Json::array();
    for (int i = 0; i < 6; ++i) list.push_back(word);
    return list;
}

const text::Json& adaptive_list(const text::Json& adaptive, const char* key) {
    const auto it = adaptive.find(key);
    if (it == adaptive.end() || it->is_null()) throw value_error("Adaptive balance plan lacks '" + std::string(key) + "'");
    return *it;
}

bool adaptive_qualifies(const MasterPlan& plan, const text::Json& adaptive) {
    if (!adaptive.is_object()) return false;
    for (const double amount : plan.dyneq.amount) {
        if (amount > 0.005) return false;
    }
    const auto depths = adaptive.find("depths");
    const auto ranges = adaptive.find("ranges");
    if (depths == adaptive.end() || ranges == adaptive.end() || !depths->is_array() || !ranges->is_array() ||
        depths->size() != 6 || ranges->size() != 6) {
        return false;
    }
    return std::any_of(depths->begin(), depths->end(),
                       [](const text::Json& depth) { return text::number_value(depth).value_or(0.0) > 0.03; });
}

// The plan with the adaptive balance as its dynamic EQ: the adaptive record's depths, ranges
// and lists read as a plan's dynamic EQ keys, every node balancing smoothly, cutting, in
// stereo. Fails when a list is missing; `error` receives a failure of reading the values.
MasterPlan adaptive_plan(const MasterPlan& plan, const text::Json& adaptive, std::optional<EngineError>& error) {
    MasterPlan changed = plan;
    text::Json record = text::Json::object();
    const text::Json& depths = adaptive.at("depths");
    for (std::size_t i = 0; i < DYNEQ_AMOUNT_KEYS.size(); ++i) record[DYNEQ_AMOUNT_KEYS[i]] = depths[i];
    record["dyneq_range_db"] = adaptive.at("ranges");
    record["dyneq_mode"] = repeated("balance");
    record["dyneq_response"] = repeated("smooth");
    record["dyneq_freq"] = adaptive_list(adaptive, "frequencies");
    record["dyneq_q"] = adaptive_list(adaptive, "q");
    record["dyneq_type"] = adaptive_list(adaptive, "types");
    record["dyneq_sensitivity"] = adaptive_list(adaptive, "sensitivity");
    try {
        changed.dyneq = read_plan_dynamic_eq(record);
    } catch (const EngineError& failure) {
        error = failure;
    }
    changed.precision.directions.fill("cut");
    changed.precision.routing.fill("stereo");
    return changed;
}

// Desired tonal curve: the analysis' style curve, or the curve of the plan's own preset when the
// user changed the preset, plus the application's tone target.
std::map<std::string, double> desired_curve(const text::Json& analysis, const MasterPlan& plan) {
    std::map<std::string, double> curve;
    std::vector<std::string> order;
    if (const text::Json* tonal = text::object_field(analysis, "tonal_plan")) {
        if (const text::Json* style = text::object_field(*tonal, "style_curve")) {
            for (auto it = style->begin(); it != style->end(); ++it) {
                if (const auto value = text::number_value(it.value())) curve[it.key()] = *value;
            }
        }
    }
    const text::Json* suggestion = text::object_field(analysis, "suggestion");
    const std::string& plan_preset = plan.preset;
    const std::optional<std::string> suggested =
        suggestion != nullptr && suggestion->contains("preset") && (*suggestion)["preset"].is_string()
            ? std::optional<std::string>((*suggestion)["preset"].get<std::string>())
            : std::nullopt;
    if (suggested && *suggested != plan_preset) {
        if (const Preset* preset = find_preset(plan_preset)) {
            curve.clear();
            for (std::size_t i = 0; i < STYLE_CURVE_BANDS.size(); ++i) {
                curve[std::string(STYLE_CURVE_BANDS[i])] = preset->curve[i];
            }
        }
    }
    if (const text::Json* target = text::object_field(analysis, "tone_target")) {
        for (auto it = target->begin(); it != target->end(); ++it) {
            if (const auto value = text::number_value(it.value())) curve[it.key()] += *value;
        }
    }
    return curve;
}

// Mean of max(0, |balance - desired| - 2) over the given bands present in both (0 with none).
double tone_distance(const dsp::BandLevels& balance, const std::map<std::string, double>& desired,
                     const std::vector<std::string_view>& bands) {
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < dsp::SPECTRAL_BANDS.size(); ++i) {
        const std::string name(dsp::SPECTRAL_BANDS[i].name);
        if (std::find(bands.begin(), bands.end(), dsp::SPECTRAL_BANDS[i].name) == bands.end()) continue;
        const auto it = desired.find(name);
        if (it == desired.end()) continue;
        sum += std::max(0.0, std::abs(balance[i] - it->second) - 2.0);
        ++count;
    }
    return count == 0 ? 0.0 : sum / static_cast<double>(count);
}

struct Passage {
    ValidationSection section;
    ContextWindow window;
    AudioBuffer source_stretch;
    double source_crest_db = 0.0;
    double source_mono_loss_db = 0.0;
    std::vector<RenderStem> stems;  // cut to the window; empty without a stem render
};

struct Measured {
    std::vector<PassageEvidence> evidence;
    double total = 0.0;
};

bool all_finite(const PassageEvidence& e) {
    for (const double v : {e.score, e.upper_excess, e.attack, e.pumping, e.tone, e.mono_loss, e.peak, e.lufs,
                           e.bass_rise}) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

bool finite_audio(const AudioBuffer& x) {
    for (const auto& channel : x.channels) {
        for (const double v : channel) {
            if (!std::isfinite(v)) return false;
        }
    }
    return true;
}

Measured measure_candidate(const VerifyCandidate& candidate, const std::vector<Passage>& passages, int rate,
                           const std::map<std::string, double>& desired, const std::string& intent,
                           std::vector<PassageCheckpoints>& checkpoints) {
    Measured out;
    if (candidate.plan_error) throw *candidate.plan_error;
    double makeup_db = 0.0;
    const bool loudness_on = candidate.plan.stages.loudness;
    const double target = candidate.plan.target_lufs.value;
    static const std::vector<std::string_view> ALL_BANDS = {"sub",      "low",      "low_mid", "mid",
                                                            "high_mid", "presence", "air"};
    static const std::vector<std::string_view> UPPER_BANDS = {"high_mid", "presence", "air"};
    for (std::size_t p = 0; p < passages.size(); ++p) {
        const Passage& passage = passages[p];
        MasterPlan plan = candidate.plan;
        plan.fades.fade_in = GivenNumber{};
        plan.fades.fade_out = GivenNumber{};
        plan.processed_stems_dir.clear();
        RenderOptions options;
        options.measure_start_frame = passage.window.offset;
        if (p > 0) options.fixed_makeup_db = makeup_db;
        const RenderOutcome rendered = process_kept(passage.window.audio, rate, plan, &checkpoints[p],
                                                    passage.stems.empty() ? nullptr : &passage.stems, options);
        if (p == 0) makeup_db = rendered.makeup_db;
        const AudioBuffer stretch = frames_from(rendered.audio, passage.window.offset);
        if (stretch.channel_count() != passage.source_stretch.channel_count() ||
            stretch.frames() != passage.source_stretch.frames() || !finite_audio(stretch)) {
            throw value_error("Invalid rendered audio");
        }
        const TemporalDamage damage = smart_temporal_damage(passage.source_stretch, stretch, rate);
        const LowEndSideEffect low_end = smart_low_end_side_effect(passage.source_stretch, stretch, rate);
        PassageEvidence e;
        if (!desired.empty()) {
            const dsp::BandLevels balance = dsp::spectral_balance(stretch, rate);
            e.tone = tone_distance(balance, desired, ALL_BANDS);
            e.upper_excess = tone_distance(balance, desired, UPPER_BANDS);
        }
        e.attack = damage.attack_loss_db;
        e.pumping = damage.pumping_db;
        e.peak = dsp::true_peak_db(stretch, rate, 4, "export");
        e.lufs = dsp::integrated_loudness(stretch, rate);
        e.mono_loss = std::max(0.0, mono_loss_db(stretch) - passage.source_mono_loss_db);
        e.bass_rise = std::max(0.0, low_end.sub_body_rise_db);
        const bool loud = passage.section.kind == "loud";
        const std::optional<double> after_lufs = loud && loudness_on ? std::optional<double>(e.lufs) : std::nullopt;
        e.score = score_smart_candidate(passage.source_crest_db, dsp::crest_factor_db(stretch),
                                        rendered.limiter_gr_db, e.peak, target, after_lufs, intent,
                                        0.0, !loud, e.attack, e.pumping) +
                  0.16 * e.tone + 0.4 * e.mono_loss;
        if (!all_finite(e)) throw value_error("Non-finite evidence");
        out.evidence.push_back(e);
    }
    double sum = 0.0;
    double worst = out.evidence.front().score;
    for (const PassageEvidence& e : out.evidence) {
        sum += e.score;
        worst = std::max(worst, e.score);
    }
    out.total = sum / static_cast<double>(out.evidence.size()) + 0.5 * worst;
    return out;
}

text::Json evidence_json(const Passage& passage, const PassageEvidence& e) {
    text::Json entry = text::Json::object();
    entry["start_sec"] = passage.section.start_sec;
    entry["kind"] = passage.section.kind;
    entry["score"] = e.score;
    entry["upper_excess"] = e.upper_excess;
    entry["attack"] = e.attack;
    entry["pumping"] = e.pumping;
    entry["tone"] = e.tone;
    entry["mono_loss"] = e.mono_loss;
    entry["peak"] = e.peak;
    entry["lufs"] = e.lufs;
    entry["bass_rise"] = e.bass_rise;
    return entry;
}

}  // namespace

std::set<std::string> smart_allowed_sections(std::string_view text) {
    std::set<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? text.size() : comma;
        out.insert(std::string(text.substr(start, end - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

std::vector<VerifyCandidate> smart_verify_candidates(const MasterPlan& plan, const std::set<std::string>& allowed,
                                                     const std::optional<text::Json>& adaptive) {
    std::vector<VerifyCandidate> out;
    out.push_back({"current", "Current settings", "", text::Json::object(), plan, std::nullopt});
    auto offer = [&](const char* name, const char* title, const char* section, text::Json patch, MasterPlan changed,
                     std::optional<EngineError> error = std::nullopt) {
        if (!error && changed == plan) return;
        round_changed_plan(changed);
        out.push_back({name, title, section, std::move(patch), std::move(changed), std::move(error)});
    };
    const auto is_allowed = [&](const char* name) { return allowed.count(name) > 0; };

    if (is_allowed("tone") && plan.stages.tone) {
        offer("eq_gain_scale", "Lighter EQ", "Tone", text::Json{{"eq_gain_scale", 0.6}}, scaled_eq(plan, 0.6));
        offer("eq_gain_scale", "No tonal boosts or cuts", "Tone", text::Json{{"eq_gain_scale", 0.0}},
              scaled_eq(plan, 0.0));
        if (adaptive && adaptive_qualifies(plan, *adaptive)) {
            std::optional<EngineError> error;
            MasterPlan changed = adaptive_plan(plan, *adaptive, error);
            offer("adaptive", "Gentle Adaptive Balance", "Tone", text::Json{{"adaptive", 1}}, std::move(changed),
                  std::move(error));
        }
    }
    if (is_allowed("character") && plan.stages.character) {
        for (const double factor : {0.5, 0.0}) {
            MasterPlan changed = plan;
            scale_values(cleanup_amounts(changed), factor);
            offer("cleanup_scale", factor == 0.5 ? "Lighter cleanup" : "No extra cleanup", "Character",
                  text::Json{{"cleanup_scale", factor}}, std::move(changed));
        }
        const double largest = std::max({0.0, plan.cleanup.de_mud, plan.cleanup.de_ess, plan.soothe.amount,
                                         plan.cleanup.harshness, plan.air.amount});
        if (largest < 0.04 && plan.clarity.amount <= 0.005) {
            MasterPlan changed = plan;
            changed.clarity.amount = 0.08;
            offer("clarity", "Gentle Clarity", "Character", text::Json{{"clarity_amount", 0.08}}, std::move(changed));
        }
    }
    if (is_allowed("stereo") && plan.stages.stereo) {
        MasterPlan changed = plan;
        for (double* w : band_widths(changed)) {
            if (*w > 1.0) *w = 1.0 + (*w - 1.0) * 0.5;
        }
        offer("width_scale", "Less widening", "Stereo", text::Json{{"width_scale", 0.5}}, std::move(changed));
    }
    if (is_allowed("dynamics") && plan.stages.dynamics) {
        MasterPlan low_end = plan;
        scale_values(low_end_values(low_end), 0.5);
        offer("low_end_scale", "Gentler low-end control", "Dynamics", text::Json{{"low_end_scale", 0.5}},
              std::move(low_end));
        MasterPlan lighter = plan;
        scale_values(std::array<double*, 2>{&lighter.comp_amount, &lighter.comp_amount_2}, 0.75);
        offer("compression_scale", "Lighter compression", "Dynamics", text::Json{{"compression_scale", 0.75}},
              std::move(lighter));
    }
    if (is_allowed("loudness") && plan.stages.loudness) {
        const double push = std::max(0.0, plan.limiter_push_db - 0.3);
        MasterPlan changed = plan;
        changed.limiter_push_db = push;
        offer("limiter_push_db", "Less limiter drive", "Loudness", text::Json{{"limiter_push_db", push}},
              std::move(changed));
    }
    return out;
}

bool smart_verify_accepts(const std::vector<PassageEvidence>& base, const std::vector<PassageEvidence>& candidate,
                          double ceiling_dbtp, bool loudness_enabled) {
    if (base.empty() || base.size() != candidate.size()) return false;
    for (std::size_t i = 0; i < base.size(); ++i) {
        const PassageEvidence& a = base[i];
        const PassageEvidence& b = candidate[i];
        if (!all_finite(b)) return false;
        if (b.attack > a.attack + 0.4 || b.pumping > a.pumping + 0.35) return false;
        if (b.tone > a.tone + 0.35 || b.mono_loss > a.mono_loss + 0.35) return false;
        if (b.bass_rise > std::max(0.8, a.bass_rise + 0.3)) return false;
        const double peak_limit = loudness_enabled ? ceiling_dbtp + CEILING_TOLERANCE_DB : a.peak + CEILING_TOLERANCE_DB;
        if (b.peak > peak_limit) return false;
        if (b.score > a.score + 0.15 || std::abs(b.lufs - a.lufs) > 0.75) return false;
    }
    return true;
}

double smart_verify_confidence(std::size_t improved, std::size_t passages) {
    if (passages == 0) return 0.0;
    const double count = static_cast<double>(passages);
    const double cap = passages >= 2 ? 0.85 : 0.65;
    const double value =
        std::min(cap, 0.4 + 0.35 * static_cast<double>(improved) / count + 0.025 * std::min(4.0, count));
    return text::round_decimals(value, 3);
}

double mono_loss_db(const AudioBuffer& x) {
    double stereo = 0.0;
    double mono = 0.0;
    const std::size_t frames = x.frames();
    const std::size_t channels = x.channel_count();
    if (frames == 0 || channels == 0) return 0.0;
    for (std::size_t n = 0; n < frames; ++n) {
        double mean = 0.0;
        for (std::size_t c = 0; c < channels; ++c) {
            stereo += x[c][n] * x[c][n];
            mean += x[c][n];
        }
        mean /= static_cast<double>(channels);
        mono += mean * mean;
    }
    stereo /= static_cast<double>(frames * channels);
    mono /= static_cast<double>(frames);
    return std::max(0.0, 10.0 * std::log10(std::max(stereo, 1e-15) / std::max(mono, 1e-15)) - 3.0);
}

text::Json smart_verify(const AudioBuffer& audio, int rate, const text::Json& analysis, const MasterPlan& plan,
                        const std::set<std::string>& allowed, const std::optional<text::Json>& adaptive,
                        const std::vector<RenderStem>* stems) {
    const double duration = static_cast<double>(audio.frames()) / rate;
    const double fade_in = plan.fades.fade_in.value;
    const double fade_out = plan.fades.fade_out.value;
    std::vector<Passage> passages;
    for (const ValidationSection& section : smart_validation_sections(audio, rate, analysis)) {
        if (section.start_sec < fade_in || section.start_sec + section.duration_sec > duration - fade_out + 0.001) {
            continue;
        }
        Passage passage;
        passage.section = section;
        passage.window = smart_context_window(audio, rate, section.start_sec, section.duration_sec);
        passage.source_stretch = frames_from(passage.window.audio, passage.window.offset);
        passage.source_crest_db = dsp::crest_factor_db(passage.source_stretch);
        passage.source_mono_loss_db = mono_loss_db(passage.source_stretch);
        if (stems != nullptr) {
            const std::size_t first = passage.window.first_frame;
            const std::size_t length = passage.window.audio.frames();
            for (const RenderStem& stem : *stems) {
                RenderStem cut{stem.name, std::nullopt, stem.settings};
                if (stem.scaled) {
                    AudioBuffer part;
                    for (const auto& channel : stem.scaled->channels) {
                        const std::size_t begin = std::min(first, channel.size());
                        const std::size_t end = std::min(first + length, channel.size());
                        part.channels.emplace_back(channel.begin() + static_cast<std::ptrdiff_t>(begin),
                                                   channel.begin() + static_cast<std::ptrdiff_t>(end));
                    }
                    cut.scaled = std::move(part);
                }
                passage.stems.push_back(std::move(cut));
            }
        }
        passages.push_back(std::move(passage));
    }

    text::Json report = text::Json::object();
    if (passages.empty()) {
        report["status"] = "unavailable";
        report["passages"] = 0;
        report["tested"] = 0;
        report["title"] = "No suitable passages to check";
        report["patch"] = text::Json::object();
        report["confidence"] = text::Json::object();
        report["concerns"] = text::Json::array();
        report["evidence"] = text::Json::array();
        return report;
    }

    const std::vector<VerifyCandidate> candidates = smart_verify_candidates(plan, allowed, adaptive);
    const std::map<std::string, double> desired = desired_curve(analysis, plan);
    const text::Json* suggestion = text::object_field(analysis, "suggestion");
    const std::string intent = suggestion != nullptr ? text::text_field_or(*suggestion, "intent", "balanced") : "balanced";
    const bool loudness_on = plan.stages.loudness;
    const double ceiling = plan.ceiling_db;

    // The current settings render first and leave each passage's chain checkpoints; an
    // alternative resumes from the last segment it does not change.
    std::vector<PassageCheckpoints> checkpoints(passages.size());
    Measured current;
    try {
        current = measure_candidate(candidates.front(), passages, rate, desired, intent, checkpoints);
    } catch (const std::exception& error) {
        io::log_line(std::string("Could not verify current settings: ") + error.what());
        throw value_error("Could not verify current settings");
    }
    for (PassageCheckpoints& store : checkpoints) store.stop_recording();
    int tested = 1;
    int skipped = 0;
    const std::size_t excess_passages = static_cast<std::size_t>(std::count_if(
        current.evidence.begin(), current.evidence.end(), [](const PassageEvidence& e) { return e.upper_excess > 0.5; }));
    const bool clarity_measured = !desired.empty() && excess_passages >= 2;

    const VerifyCandidate* winner = &candidates.front();
    const Measured* winner_measure = &current;
    // The alternatives are independent: they render side by side on the render pool and are
    // judged (and their failures logged) in candidate order.
    std::vector<std::size_t> measured_indices;
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        if (candidates[i].name == "clarity" && !clarity_measured) continue;
        measured_indices.push_back(i);
    }
    struct Outcome {
        std::optional<Measured> measured;
        std::string error;
    };
    std::vector<Outcome> outcomes = render_pool().map(measured_indices.size(), [&](std::size_t k) -> Outcome {
        try {
            return {measure_candidate(candidates[measured_indices[k]], passages, rate, desired, intent, checkpoints), {}};
        } catch (const std::exception& error) {
            return {std::nullopt, error.what()};
        }
    });
    for (std::size_t k = 0; k < measured_indices.size(); ++k) {
        ++tested;
        Outcome& outcome = outcomes[k];
        if (!outcome.measured) {
            io::log_line("Smart final candidate skipped: " + outcome.error);
            ++skipped;
            continue;
        }
        const Measured& candidate = *outcome.measured;
        if (!smart_verify_accepts(current.evidence, candidate.evidence, ceiling, loudness_on)) continue;
        if (!(candidate.total < current.total - SMART_VERIFY_ADOPTION_MARGIN)) continue;
        if (winner == &candidates.front() || candidate.total < winner_measure->total) {
            winner = &candidates[measured_indices[k]];
            winner_measure = &candidate;
        }
    }

    double attack = 0.0, pumping = 0.0, mono = 0.0, peak = -INFINITY;
    for (const PassageEvidence& e : current.evidence) {
        attack = std::max(attack, e.attack);
        pumping = std::max(pumping, e.pumping);
        mono = std::max(mono, e.mono_loss);
        peak = std::max(peak, e.peak);
    }
    text::Json concerns = text::Json::array();
    if (attack >= 2.5) concerns.push_back("Listen for softened attacks");
    if (pumping >= 1.5) concerns.push_back("Listen for unwanted level movement");
    if (mono >= 1.0) concerns.push_back("Check the image in mono");
    if (loudness_on && peak > ceiling + CEILING_TOLERANCE_DB) concerns.push_back("True peak exceeded the selected ceiling");

    text::Json confidence = text::Json::object();
    if (winner != &candidates.front()) {
        std::size_t improved = 0;
        for (std::size_t p = 0; p < passages.size(); ++p) {
            if (winner_measure->evidence[p].score < current.evidence[p].score - 0.03) ++improved;
        }
        confidence[winner->section] = smart_verify_confidence(improved, passages.size());
    }

    // The winner's values in the plan's own terms (master_plan_json's keys).
    MasterPlan chosen = winner->plan;
    const std::array<std::pair<const char*, double*>, 15> value_fields = {{
        {"de_mud", &chosen.cleanup.de_mud},
        {"de_ess", &chosen.cleanup.de_ess},
        {"soothe", &chosen.soothe.amount},
        {"harshness", &chosen.cleanup.harshness},
        {"air", &chosen.air.amount},
        {"width_low", &chosen.band_widths.low},
        {"width_low_mid", &chosen.band_widths.low_mid},
        {"width_high_mid", &chosen.band_widths.high_mid},
        {"width_high", &chosen.band_widths.high},
        {"bass_control_amount", &chosen.bass_control.amount},
        {"impact_low_attack", &chosen.impact.low_attack},
        {"impact_low_sustain", &chosen.impact.low_sustain},
        {"comp_amount", &chosen.comp_amount},
        {"comp_amount_2", &chosen.comp_amount_2},
        {"limiter_push_db", &chosen.limiter_push_db},
    }};
    text::Json values = text::Json::object();
    for (const auto& [key, value] : value_fields) values[key] = *value;
    text::Json evidence = text::Json::array();
    for (std::size_t p = 0; p < passages.size(); ++p) evidence.push_back(evidence_json(passages[p], current.evidence[p]));

    report["status"] = "checked";
    report["passages"] = static_cast<std::int64_t>(passages.size());
    report["tested"] = tested;
    report["skipped"] = skipped;
    report["title"] = winner->title;
    report["patch"] = winner->patch;
    report["values"] = std::move(values);
    report["confidence"] = std::move(confidence);
    report["concerns"] = std::move(concerns);
    report["evidence"] = std::move(evidence);
    return report;
}

}  // namespace velmar::master
