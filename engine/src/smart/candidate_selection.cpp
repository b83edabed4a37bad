#include "smart/candidate_selection.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numeric>

#include "advice/intents.h"
#include "advice/targets.h"
#include "analysis/temporal_damage.h"
#include "core/engine_error.h"
#include "dsp/level_stats.h"
#include "dsp/true_peak.h"
#include "io/log.h"
#include "plan/master_plan.h"
#include "render/render_chain.h"
#include "text/decimal_rounding.h"
#include "text/json_fields.h"

namespace velmar::master {

namespace {

constexpr double MISSING_SECTION_SCORE_DB = -120.0;
constexpr double ADOPTION_MARGIN = 0.12;
constexpr double MIN_SELECTION_SECONDS = 1.5;

bool add_section(std::vector<ValidationSection>& sections, double start, double width, double duration,
                 const char* kind) {
    start = std::clamp(start, 0.0, duration - width);
    for (const ValidationSection& existing : sections) {
        if (std::abs(existing.start_sec - start) < width / 2.0) return false;
    }
    sections.push_back({start, width, kind});
    return true;
}

double desired_crest_reduction_db(std::string_view intent) {
    const std::string_view id = normalize_intent(intent);
    if (id == "transparent") return 0.7;
    if (id == "competitive") return 2.1;
    return 1.35;
}

struct Signature {
    double compression = 0.0;
    double compression_2 = 0.0;
    double push_db = 0.0;
    bool operator==(const Signature&) const = default;
};

Signature signature_of(const text::Json& suggestion) {
    return {text::number_field_or(suggestion, "compression", 0.0), text::number_field_or(suggestion, "compression_2", 0.0),
            text::number_field_or(suggestion, "limiter_push_db", 0.0)};
}

// An option value as the text of a list option: items joined by commas, each readable back.
std::string list_text(const text::Json& list) {
    std::string out;
    for (const text::Json& item : list) {
        if (!out.empty()) out.push_back(',');
        out += item.is_string() ? item.get<std::string>() : text::dump_json(item, text::NonFinitePolicy::Write);
    }
    return out;
}

std::string_view option_name_of(std::string_view key) {
    if (key == "limiter_release_style") return "limiter_release";
    if (key == "true_peak_safety_lock") return "true_peak_lock";
    if (key == "color_auto_gain") return "saturator_auto_gain";
    if (key == "color_oversampling") return "saturator_oversample";
    return key;
}

double round_half_up(double x) { return std::floor(x + 0.5); }

struct WindowScore {
    double score = 0.0;
    double attack_db = 0.0;
    double pumping_db = 0.0;
};

struct ScoredVariant {
    std::size_t index = 0;
    std::vector<WindowScore> windows;
    double total = 0.0;
};

}  // namespace

std::vector<ValidationSection> smart_validation_sections(const SmartSong& song, int rate,
                                                         const text::Json& analysis) {
    std::vector<ValidationSection> sections;
    if (song.empty() || rate <= 0) return sections;
    const double duration = static_cast<double>(song.frames()) / rate;
    const double width = std::min(SMART_MEASURE_SECONDS, duration);

    std::vector<const text::Json*> ranked;
    const auto decision = analysis.find("decision_sections");
    if (decision != analysis.end() && decision->is_array()) {
        for (const text::Json& section : *decision) {
            if (section.is_object()) ranked.push_back(&section);
        }
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const text::Json* a, const text::Json* b) {
        return text::optional_number_field(*a, "score_db").value_or(MISSING_SECTION_SCORE_DB) >
               text::optional_number_field(*b, "score_db").value_or(MISSING_SECTION_SCORE_DB);
    });
    for (std::size_t i = 0; i < ranked.size() && i < 2; ++i) {
        add_section(sections, text::number_field_or(*ranked[i], "start_sec", 0.0), width, duration, "loud");
    }
    if (sections.empty()) return sections;

    // Per-second power over all channels, the last block possibly shorter.
    const std::vector<double>& power = song.second_power();
    const std::size_t seconds = power.size();
    std::vector<double> level_db(seconds, 0.0);
    for (std::size_t s = 0; s < seconds; ++s) level_db[s] = 10.0 * std::log10(std::max(power[s], 1e-12));
    const double loudest = *std::max_element(level_db.begin(), level_db.end());
    const double gate = std::max(-65.0, loudest - 35.0);
    const std::size_t n = static_cast<std::size_t>(std::floor(width));
    if (seconds < n + 4) return sections;

    // Quiet: the quietest run of n gated seconds that sits clearly below the loudest second.
    struct QuietCandidate {
        std::size_t start;
        double mean_power;
        double mean_db;
    };
    std::vector<QuietCandidate> quiet;
    for (std::size_t i = 2; i + n + 2 <= seconds; ++i) {
        bool gated = n > 0;
        double sum_power = 0.0;
        double sum_db = 0.0;
        for (std::size_t k = i; k < i + n; ++k) {
            gated = gated && level_db[k] > gate;
            sum_power += power[k];
            sum_db += level_db[k];
        }
        if (gated) quiet.push_back({i, sum_power / n, sum_db / n});
    }
    std::stable_sort(quiet.begin(), quiet.end(),
                     [](const QuietCandidate& a, const QuietCandidate& b) { return a.mean_power < b.mean_power; });
    for (const QuietCandidate& candidate : quiet) {
        if (candidate.mean_db < loudest - 4.0 &&
            add_section(sections, static_cast<double>(candidate.start), width, duration, "quiet")) {
            break;
        }
    }

    // Transition: the largest level step between two gated seconds and the two before them.
    struct Change {
        std::size_t second;
        double change_db;
    };
    std::vector<Change> changes;
    for (std::size_t i = 3; i + 4 <= seconds; ++i) {
        bool gated = true;
        for (std::size_t k = i - 2; k <= i + 1; ++k) gated = gated && level_db[k] > gate;
        if (!gated) continue;
        const double after = (level_db[i] + level_db[i + 1]) / 2.0;
        const double before = (level_db[i - 2] + level_db[i - 1]) / 2.0;
        changes.push_back({i, std::abs(after - before)});
    }
    std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) {
        if (a.change_db != b.change_db) return a.change_db > b.change_db;
        return a.second > b.second;
    });
    for (const Change& change : changes) {
        if (change.change_db < 4.0) break;
        if (add_section(sections, static_cast<double>(change.second) - width / 2.0, width, duration, "transition")) {
            break;
        }
    }
    return sections;
}

std::vector<std::size_t> low_end_guard_section_indices(const std::vector<ValidationSection>& sections) {
    std::vector<std::size_t> out;
    if (sections.empty()) return out;
    out.push_back(0);
    for (std::size_t i = 1; i < sections.size(); ++i) {
        if (sections[i].kind != "loud") {
            out.push_back(i);
            break;
        }
    }
    return out;
}

std::vector<ValidationSection> smart_validation_sections(const AudioBuffer& audio, int rate,
                                                         const text::Json& analysis) {
    return smart_validation_sections(SmartSong(audio, rate), rate, analysis);
}

std::array<double, 4> smart_stereo_widths(const text::Json& suggestion, const text::Json& analysis) {
    const double g = text::number_field_or(suggestion, "width_pct", 100.0) - 100.0;
    double low = 100.0 + 0.2 * g;
    double low_mid = 100.0 + 0.48 * g;
    double high_mid = 100.0 + 0.86 * g;
    double high = 100.0 + 1.05 * g;

    const double bass_mono = text::number_field_or(suggestion, "bass_mono", 0.0);
    if (bass_mono > 0.0) {
        low = std::min(low, bass_mono >= 110.0 ? 68.0 : 78.0);
        low_mid = std::min(low_mid, 96.0);
    }

    const text::Json* focus_record = text::object_field(analysis, "decision_focus");
    const text::Json& focus = focus_record != nullptr ? *focus_record : analysis;
    const double c = text::number_field_or(focus, "correlation", 0.5);
    if (c < 0.18) {
        low = std::min(low, 72.0);
        low_mid = std::min(low_mid, 90.0);
        high_mid = std::min(high_mid, 105.0);
        high = std::min(high, 110.0);
    } else if (c > 0.84) {
        high_mid += 7.0;
        high += 11.0;
    }

    const text::Json* balance_record = text::object_field(focus, "spectral_balance");
    const text::Json balance = balance_record != nullptr ? *balance_record : text::Json::object();
    if (text::number_field_or(balance, "low_mid", 0.0) > 2.5) low_mid -= 5.0;
    if (text::number_field_or(balance, "air", 0.0) < -5.0) high += 8.0;
    if (std::max(text::number_field_or(balance, "sub", 0.0), text::number_field_or(balance, "low", 0.0)) > 3.0) low = std::min(low, 82.0);

    const text::Json* bands = text::object_field(focus, "band_correlations");
    if (bands != nullptr && !bands->empty()) {
        const double b_low = text::number_field_or(*bands, "low", 1.0);
        if (b_low < 0.12) {
            low = std::min(low, 66.0);
        } else if (b_low < 0.38) {
            low = std::min(low, 80.0);
        }
        const double b_low_mid = text::number_field_or(*bands, "low_mid", 0.5);
        if (b_low_mid < 0.1) {
            low_mid = std::min(low_mid, 84.0);
        } else if (b_low_mid < 0.34) {
            low_mid = std::min(low_mid, 94.0);
        } else if (b_low_mid > 0.93 && c > 0.62) {
            low_mid += 3.0;
        }
        const double b_high_mid = text::number_field_or(*bands, "high_mid", 0.5);
        if (b_high_mid < 0.02) {
            high_mid = std::min(high_mid, 90.0);
        } else if (b_high_mid < 0.25) {
            high_mid = std::min(high_mid, 102.0);
        } else if (b_high_mid > 0.91 && c > 0.62) {
            high_mid += 6.0;
        }
        const double b_high = text::number_field_or(*bands, "high", 0.5);
        if (b_high < 0.0) {
            high = std::min(high, 92.0);
        } else if (b_high < 0.22) {
            high = std::min(high, 104.0);
        } else if (b_high > 0.9 && c > 0.58) {
            high += 8.0;
        }
    }

    const std::string preset = text::text_field_or(suggestion, "preset", "");
    if (preset == "open" || preset == "bright_pop") {
        high_mid += 5.0;
        high += 8.0;
    } else if (preset == "edm_club" || preset == "bass_boost") {
        low = std::min(low, 76.0);
        low_mid = std::min(low_mid, 96.0);
        high += 5.0;
    } else if (preset == "warm" || preset == "vintage" || preset == "lofi") {
        high_mid -= 4.0;
        high -= 8.0;
    } else if (preset == "acoustic") {
        low_mid = std::min(low_mid, 104.0);
        high_mid += 3.0;
        high += 4.0;
    }

    const std::array<const char*, 4> deltas = {"ai_low_width_delta", "ai_low_mid_width_delta",
                                               "ai_high_mid_width_delta", "ai_high_width_delta"};
    std::array<double, 4> widths = {low, low_mid, high_mid, high};
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const double whole = round_half_up(std::clamp(widths[i], 50.0, 150.0));
        widths[i] = std::clamp(whole + text::number_field_or(suggestion, deltas[i], 0.0), 60.0, 150.0);
    }
    return widths;
}

MasterPlan smart_full_chain_plan(const text::Json& suggestion, const text::Json& analysis,
                                 const text::Json& master_defaults) {
    text::Json options = master_defaults;
    options["input"] = "";
    options["output"] = "";
    const auto revision = analysis.find("_processing_revision");
    options["processing_revision"] =
        (revision != analysis.end() && revision->is_number()) ? *revision : text::Json(1);
    for (auto it = suggestion.begin(); it != suggestion.end(); ++it) {
        if (it.value().is_null()) continue;
        const std::string name(option_name_of(it.key()));
        if (!master_defaults.contains(name)) continue;
        options[name] = it.value().is_array() ? text::Json(list_text(it.value())) : it.value();
    }
    options["intensity"] = 1.0;
    options["compression"] = text::number_field_or(suggestion, "compression", 0.0);
    options["comp_mode_2"] = text::text_field_or(suggestion, "comp_mode_2", "glue");
    options["width_pct"] = 100.0;
    const std::array<double, 4> widths = smart_stereo_widths(suggestion, analysis);
    options["width_low_pct"] = widths[0];
    options["width_low_mid_pct"] = widths[1];
    options["width_high_mid_pct"] = widths[2];
    options["width_high_pct"] = widths[3];
    text::Json bands = text::Json::array();
    if (const text::Json* tonal = text::object_field(analysis, "tonal_plan")) {
        const auto list = tonal->find("bands");
        if (list != tonal->end() && list->is_array()) bands = *list;
    }
    options["eq_json"] = text::dump_json(bands, text::NonFinitePolicy::Write);

    text::Json filled = analysis;
    if (!filled.contains("spectral_balance")) filled["spectral_balance"] = text::Json::object();
    if (!filled.contains("crest_factor_db")) filled["crest_factor_db"] = 14.0;
    if (!filled.contains("correlation")) filled["correlation"] = 0.5;
    return plan_master(filled, options);
}

std::vector<text::Json> smart_candidate_variants(const text::Json& suggestion, std::string_view intent) {
    const double c = text::number_field_or(suggestion, "compression", 0.0);
    const double c2 = text::number_field_or(suggestion, "compression_2", 0.0);
    const double p = text::number_field_or(suggestion, "limiter_push_db", 0.0);
    const double step = normalize_intent(intent) == "transparent" ? 0.025 : 0.04;

    std::vector<text::Json> variants{suggestion};
    for (const double moved : {c - step, c + step}) {
        text::Json variant = suggestion;
        variant["compression"] = text::round_decimals(std::clamp(moved, 0.0, 0.74), 3);
        variants.push_back(std::move(variant));
    }
    if (c >= 0.16) {
        const double transfer = std::min(0.035, 0.16 * c);
        text::Json variant = suggestion;
        variant["compression"] = text::round_decimals(std::max(0.0, c - transfer), 3);
        variant["compression_2"] = text::round_decimals(std::min(0.16, c2 + transfer), 3);
        variant["comp_mode_2"] = "glue";
        variants.push_back(std::move(variant));
    }
    text::Json eased = suggestion;
    eased["limiter_push_db"] = text::round_decimals(std::max(0.0, p - 0.15), 2);
    variants.push_back(std::move(eased));

    std::vector<text::Json> distinct;
    std::vector<Signature> seen;
    for (text::Json& variant : variants) {
        const Signature signature = signature_of(variant);
        if (std::find(seen.begin(), seen.end(), signature) != seen.end()) continue;
        seen.push_back(signature);
        distinct.push_back(std::move(variant));
    }
    return distinct;
}

double score_smart_candidate(double source_crest_db, double after_crest_db, double limiter_gr_db,
                             double after_peak_db, double target_lufs, std::optional<double> after_lufs,
                             std::string_view intent, double adjustment_cost, bool preserve_dynamics,
                             double attack_loss_db, double pumping_db) {
    const double desired = preserve_dynamics
                               ? source_crest_db
                               : std::clamp(source_crest_db - desired_crest_reduction_db(intent), 6.8, 12.0);
    double score = 0.7 * std::abs(after_crest_db - desired);
    if (after_crest_db < 6.4) score += 3.0 * (6.4 - after_crest_db);
    const double most_gr = intent_policy(intent).closed_loop_max_gr_db;
    if (limiter_gr_db > most_gr) score += 1.6 * (limiter_gr_db - most_gr);
    if (after_peak_db > 0.05) score += 50.0 + 10.0 * after_peak_db;
    if (after_lufs && std::isfinite(*after_lufs)) score += 0.18 * std::abs(*after_lufs - target_lufs);
    score += 0.65 * std::max(0.0, attack_loss_db - 1.0) + 0.75 * std::max(0.0, pumping_db - 0.75) +
             std::max(0.0, adjustment_cost);
    return score;
}

std::vector<ValidationWindow> validation_windows(const AudioBuffer& audio, int rate,
                                                 const std::vector<ValidationSection>& sections,
                                                 std::size_t min_frames) {
    return validation_windows(SmartSong(audio, rate), rate, sections, min_frames);
}

std::vector<ValidationWindow> validation_windows(const SmartSong& song, int rate,
                                                 const std::vector<ValidationSection>& sections,
                                                 std::size_t min_frames) {
    std::vector<ValidationWindow> windows;
    for (const ValidationSection& section : sections) {
        ContextWindow window = smart_context_window(song, rate, section.start_sec, section.duration_sec);
        if (window.measured_frames() < min_frames) continue;
        window.audio = as_stereo(std::move(window.audio));
        AudioBuffer stretch = frames_from(window.audio, window.offset);
        windows.push_back({std::move(window), section.kind, std::move(stretch)});
    }
    return windows;
}

MeasuredStretch render_measured_stretch(const ContextWindow& window, int rate, const MasterPlan& plan,
                                        PassageCheckpoints* checkpoints, const RenderOptions& options) {
    const RenderOutcome rendered = process_kept(window.audio, rate, plan, checkpoints, nullptr, options);
    return {frames_from(rendered.audio, window.offset), rendered.makeup_db, rendered.limiter_gr_db};
}

text::Json select_smart_candidate(const AudioBuffer& audio, int rate, const text::Json& analysis,
                                  const text::Json& suggestion, const text::Json& master_defaults,
                                  std::string_view intent) {
    return select_smart_candidate(SmartSong(audio, rate), rate, analysis, suggestion, master_defaults, intent);
}

text::Json select_smart_candidate(const SmartSong& song, int rate, const text::Json& analysis,
                                  const text::Json& suggestion, const text::Json& master_defaults,
                                  std::string_view intent) {
    if (!long_enough_for_smart(song, rate)) return suggestion;
    const std::vector<ValidationSection> sections = smart_validation_sections(song, rate, analysis);
    // The windows whose checkpoints the low-end guard resumes from stay with the song; the
    // others' are given up as soon as every variant has rendered the window.
    const std::vector<std::size_t> guard_sections = low_end_guard_section_indices(sections);
    // Only two windows are held at once (see the renders below): a later one is read again
    // when its turn comes.
    std::vector<ValidationWindow> windows;
    std::vector<std::size_t> window_section;
    std::vector<std::size_t> window_frames;
    std::vector<bool> kept_for_guard;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        std::vector<ValidationWindow> one = validation_windows(
            song, rate, {sections[i]}, static_cast<std::size_t>(std::floor(MIN_SELECTION_SECONDS * rate)));
        if (one.empty()) continue;
        window_frames.push_back(one.front().window.audio.frames());
        if (windows.size() >= 2) {
            one.front().window.audio = AudioBuffer();
            one.front().source_stretch = AudioBuffer();
        }
        windows.push_back(std::move(one.front()));
        window_section.push_back(i);
        kept_for_guard.push_back(std::find(guard_sections.begin(), guard_sections.end(), i) != guard_sections.end());
    }
    if (windows.empty()) return suggestion;
    const auto read_window = [&](std::size_t w) {
        if (w < 2) return;
        std::vector<ValidationWindow> again = validation_windows(song, rate, {sections[window_section[w]]}, 0);
        if (again.empty() || again.front().window.audio.frames() != window_frames[w]) {
            throw value_error("a validation window could not be read again");
        }
        windows[w] = std::move(again.front());
    };

    const double target = target_or_streaming(text::text_field_or(suggestion, "target", "streaming")).lufs;
    const Signature base_signature = signature_of(suggestion);
    const std::vector<text::Json> variants = smart_candidate_variants(suggestion, intent);

    // Every variant renders every window. The suggestion's render of a window leaves the
    // window's chain checkpoints; the other variants differ only in the dynamics and loudness
    // stages and resume from them. A variant's first window fixes the makeup gain of its later
    // windows. Results are combined and logged in variant order, and no render reads anything
    // another one may still change, so neither the order of the renders nor their number at
    // once changes a result.
    const std::size_t window_count = windows.size();
    // The candidates, and the guard's, differ from the suggestion in the dynamics or the
    // loudness stage only, so they resume after the first or the third segment, never after the
    // second.
    std::vector<std::shared_ptr<PassageCheckpoints>> checkpoints;
    for (std::size_t w = 0; w < window_count; ++w) {
        checkpoints.push_back(song.passage_checkpoints(windows[w].window.first_frame, window_frames[w], rate));
        checkpoints.back()->skip_level(2);
    }
    // A window that could not be read again fails the step as reading it first would have.
    std::vector<std::exception_ptr> read_errors(window_count);
    struct VariantRun {
        std::optional<MasterPlan> base_plan;
        std::string plan_error;
        double makeup_db = 0.0;
        std::vector<WindowScore> scores;
        std::vector<std::optional<std::string>> errors;  // per window; set when it failed or was skipped
    };
    std::vector<VariantRun> runs(variants.size());
    const auto render_window = [&](std::size_t v, std::size_t w) {
        VariantRun& run = runs[v];
        if (read_errors[w]) {
            run.errors[w] = "";  // the song could not be read again: reported after the renders
            return;
        }
        if (!run.base_plan) {
            run.errors[w] = run.plan_error;
            return;
        }
        if (w > 0 && run.errors[0]) {
            run.errors[w] = "";  // skipped: the first window gave no makeup gain
            return;
        }
        try {
            const ValidationWindow& window = windows[w];
            const MasterPlan& plan = *run.base_plan;
            RenderOptions options;
            options.measure_start_frame = window.window.offset;
            if (w > 0) options.fixed_makeup_db = run.makeup_db;
            const MeasuredStretch rendered =
                render_measured_stretch(window.window, rate, plan, checkpoints[w].get(), options);
            const AudioBuffer& stretch = rendered.audio;
            if (w == 0) run.makeup_db = rendered.makeup_db;
            std::optional<double> loudness;
            if (window.kind == "loud" &&
                static_cast<double>(stretch.frames()) >= SMART_MEASURE_SECONDS * static_cast<double>(rate)) {
                loudness = stretch_loudness(stretch, rate);
            }
            const TemporalDamage damage = smart_temporal_damage(window.source_stretch, stretch, rate);
            const double score = score_smart_candidate(
                dsp::crest_factor_db(window.source_stretch), dsp::crest_factor_db(stretch),
                rendered.limiter_gr_db, dsp::sample_peak_db(stretch), target, loudness, intent,
                0.0, window.kind != "loud", damage.attack_loss_db, damage.pumping_db);
            if (!std::isfinite(score)) throw value_error("non-finite validation score");
            run.scores[w] = {score, damage.attack_loss_db, damage.pumping_db};
        } catch (const std::exception& error) {
            run.errors[w] = error.what();
        }
    };
    for (VariantRun& run : runs) {
        run.scores.resize(window_count);
        run.errors.resize(window_count);
    }
    for (std::size_t v = 0; v < variants.size(); ++v) {
        try {
            runs[v].base_plan = smart_full_chain_plan(variants[v], analysis, master_defaults);
        } catch (const std::exception& error) {
            runs[v].plan_error = error.what();
        }
    }
    // Once every variant has rendered a window, its audio and (unless the guard reads them) its
    // checkpoints are given up.
    const auto release_window = [&](std::size_t w) {
        if (!kept_for_guard[w]) checkpoints[w]->release();
        windows[w].window.audio = AudioBuffer();
        windows[w].source_stretch = AudioBuffer();
    };

    // The windows render one after the other, the suggestion first on each: its render records
    // the window's checkpoints, and the store closes before any other variant renders it. The
    // suggestion's first window gives every later window of the suggestion its makeup gain; a
    // window's suggestion render (which reads the window again) may start while the previous
    // window's variants render, but not before the previous window's suggestion render (the
    // song is read by one render at a time) nor before the window two back is released, so
    // that at most two windows are held at once.
    std::vector<PassageTask> tasks;
    tasks.push_back({[&] {
                         render_window(0, 0);
                         checkpoints[0]->stop_recording();
                     },
                     {}});
    std::vector<std::size_t> first_window_task(variants.size(), 0);
    std::vector<std::size_t> release_task(window_count, 0);
    std::vector<std::size_t> window_tasks{0};
    std::size_t previous_suggestion_task = 0;
    for (std::size_t v = 1; v < variants.size(); ++v) {
        first_window_task[v] = tasks.size();
        window_tasks.push_back(tasks.size());
        tasks.push_back({[&, v] { render_window(v, 0); }, {0}});
    }
    release_task[0] = tasks.size();
    tasks.push_back({[&] { release_window(0); }, window_tasks});
    for (std::size_t w = 1; w < window_count; ++w) {
        std::vector<std::size_t> suggestion_after{0};
        if (w >= 2) suggestion_after = {previous_suggestion_task, release_task[w - 2]};
        const std::size_t suggestion_task = tasks.size();
        previous_suggestion_task = suggestion_task;
        tasks.push_back({[&, w] {
                             try {
                                 read_window(w);
                             } catch (...) {
                                 read_errors[w] = std::current_exception();
                                 return;
                             }
                             render_window(0, w);
                             checkpoints[w]->stop_recording();
                         },
                         suggestion_after});
        window_tasks = {suggestion_task};
        for (std::size_t v = 1; v < variants.size(); ++v) {
            window_tasks.push_back(tasks.size());
            tasks.push_back({[&, v, w] { render_window(v, w); }, {suggestion_task, first_window_task[v]}});
        }
        release_task[w] = tasks.size();
        tasks.push_back({[&, w] { release_window(w); }, window_tasks});
    }
    run_passage_tasks(tasks, passage_lanes(song, rate));
    for (const std::exception_ptr& error : read_errors) {
        if (error) std::rethrow_exception(error);
    }

    std::vector<ScoredVariant> scored;
    for (std::size_t v = 0; v < variants.size(); ++v) {
        const VariantRun& run = runs[v];
        const auto failed = std::find_if(run.errors.begin(), run.errors.end(),
                                         [](const std::optional<std::string>& error) { return error.has_value(); });
        if (failed != run.errors.end()) {
            io::log_line("smart candidate skipped: " + **failed);
            continue;
        }
        ScoredVariant result;
        result.index = v;
        result.windows = run.scores;
        const Signature s = signature_of(variants[v]);
        const double cost = 0.9 * std::abs(s.compression - base_signature.compression) +
                            0.8 * std::abs(s.compression_2 - base_signature.compression_2) +
                            0.08 * std::abs(s.push_db - base_signature.push_db);
        double sum = 0.0;
        double worst = result.windows.front().score;
        for (const WindowScore& window : result.windows) {
            sum += window.score;
            worst = std::max(worst, window.score);
        }
        result.total = sum / static_cast<double>(result.windows.size()) + 0.5 * worst + cost;
        scored.push_back(std::move(result));
    }

    const auto base = std::find_if(scored.begin(), scored.end(), [&](const ScoredVariant& candidate) {
        return signature_of(variants[candidate.index]) == base_signature;
    });
    if (base == scored.end()) return suggestion;

    const ScoredVariant* best = &*base;
    // Variants are scored in their order and only a strictly lower total moves the choice, so on
    // equal totals the earlier variant wins.
    for (const ScoredVariant& candidate : scored) {
        bool eligible = true;
        for (std::size_t w = 0; w < windows.size() && eligible; ++w) {
            const WindowScore& a = base->windows[w];
            const WindowScore& b = candidate.windows[w];
            eligible = b.score <= a.score + 0.35 && b.attack_db <= a.attack_db + 0.5 &&
                       b.pumping_db <= a.pumping_db + 0.4;
        }
        if (eligible && candidate.total < best->total) best = &candidate;
    }
    if (best == &*base || best->total > base->total - ADOPTION_MARGIN) return suggestion;

    std::vector<std::string> kinds;
    for (const ValidationWindow& window : windows) {
        if (std::find(kinds.begin(), kinds.end(), window.kind) == kinds.end()) kinds.push_back(window.kind);
    }
    std::string listed;
    for (const std::string& kind : kinds) listed += (listed.empty() ? "" : ", ") + kind;
    text::Json adopted = variants[best->index];
    append_observations(adopted, {{VERIFIED_TAG, "Compared dynamics settings through the recommended chain on " +
                                                     listed +
                                                     " passages, checking attacks and level movement."}});
    return adopted;
}

}  // namespace velmar::master
