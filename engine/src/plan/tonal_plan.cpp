#include "plan/tonal_plan.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/engine_error.h"
#include "text/float_text.h"
#include "text/decimal_rounding.h"
#include "analysis/evidence_ramps.h"
#include "advice/intents.h"
#include "advice/presets.h"
#include "analysis/record_fields.h"
#include "text/json_fields.h"

namespace velmar::master {

namespace {

// Indices of the templates in TONAL_UI_DEFAULTS.
enum TonalBand : std::size_t { HP = 0, LS, LM, M, PR, HM, HS, LP, BAND_COUNT };

// The six shaping bands, in the order the note looks for the largest move.
constexpr std::array<TonalBand, 6> SHAPING_BANDS = {LS, LM, M, PR, HM, HS};

constexpr double BELL_CUT_THRESHOLD_DB = -0.25;      // a bell below this is a cut
constexpr double RESONANCE_NARROWING_MIN = 0.02;     // less resonance leaves the bell's q alone
constexpr double LINEAR_PHASE_MIN_MOVE_DB = 0.45;    // smaller moves do not count as moves
constexpr double LINEAR_PHASE_MAX_MOVE_DB = 2.6;     // larger moves keep the EQ minimum-phase
constexpr double LINEAR_PHASE_MIN_CORRELATION = 0.88;
constexpr double LINEAR_PHASE_MIN_CREST_DB = 9.5;
constexpr double ENGINE_EQ_MIN_GAIN_DB = 0.25;       // shelves and bells below this are dropped

const TonalStyleFilter* find_style_filter(std::string_view style) {
    for (const TonalStyleFilter& f : TONAL_STYLE_FILTERS) {
        if (f.style == style) return &f;
    }
    return nullptr;
}

// The measured error of a band, compressed above the soft knee so that one extreme band does
// not dominate the correction.
double soft_error(double raw) {
    const double magnitude = std::abs(raw);
    if (magnitude <= TONAL_ERROR_SOFT_KNEE) return raw;
    return std::copysign(TONAL_ERROR_SOFT_KNEE + (magnitude - TONAL_ERROR_SOFT_KNEE) * TONAL_ERROR_SOFT_RATIO,
                         raw);
}

// A correction gain as the plan stores it: limited, tiny moves dropped, one decimal.
double shaping_gain(double gain_db) {
    const double limited = clamp_range(gain_db, -TONAL_GAIN_LIMIT_DB, TONAL_GAIN_LIMIT_DB);
    if (std::abs(limited) < TONAL_MIN_GAIN_DB) return 0.0;
    return text::round_decimals(limited, 1);
}

bool is_cut_filter(TonalBand band) { return band == HP || band == LP; }

struct PlannedBand {
    double freq_hz = 0.0;
    double gain_db = 0.0;
    double q = 0.0;
    bool enabled = false;
    std::string_view scope = "stereo";
};

StyleCurve target_curve(std::string_view preset_id, const text::Json* style_curve) {
    if (style_curve != nullptr && style_curve->is_object() && !style_curve->empty()) {
        StyleCurve curve{};
        for (std::size_t i = 0; i < STYLE_CURVE_BANDS.size(); ++i) {
            curve[i] = text::optional_number_field(*style_curve, STYLE_CURVE_BANDS[i]).value_or(0.0);
        }
        return curve;
    }
    return preset_or_universal(preset_id).curve;
}

// Python-like truthiness of a JSON value (null, false, 0, "", [] and {} are false).
bool truthy(const text::Json& value) {
    if (value.is_null()) return false;
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0.0;
    if (value.is_string()) return !value.get_ref<const std::string&>().empty();
    return !value.empty();
}

std::string tonal_plan_json_type_name(const text::Json& value) {
    if (value.is_null()) return "NoneType";
    if (value.is_object()) return "dict";
    if (value.is_array()) return "list";
    return value.type_name();
}

// A band entry's value as a number: numbers and booleans as they are, text that holds a
// decimal number (surrounding blanks allowed); anything else fails.
double read_band_number(const text::Json& value) {
    if (const auto number = text::number_value(value)) return *number;
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (const auto parsed = text::parse_float_text(text)) return *parsed;
        throw value_error("could not convert string to float: '" + text + "'");
    }
    throw EngineError("TypeError",
                      "float() argument must be a string or a real number, not '" + tonal_plan_json_type_name(value) + "'");
}

std::string lower_ascii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A text field of a band entry, lower-cased; `fallback` when absent, empty or not a text.
std::string band_text(const text::Json& entry, std::string_view key, std::string_view fallback) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
        return std::string(fallback);
    }
    return lower_ascii(it->get<std::string>());
}

}  // namespace

text::Json plan_tonal(const text::Json& record, std::string_view preset_id, double intensity, std::string_view intent,
                    const text::Json* style_curve) {
    const text::Json& decision = decision_focus_of(record);
    const text::Json* balance_json = text::object_field(decision, "spectral_balance");
    const BandLevels bal = balance_json != nullptr ? band_levels(*balance_json) : BandLevels{};
    const StyleCurve curve = target_curve(preset_id, style_curve);
    const Preset& preset = preset_or_universal(preset_id);

    const double macro = std::pow(clamp01(intensity), 0.8);
    const double strength =
        TONAL_STRENGTH * (0.55 + 0.45 * macro) * intent_policy(intent).tonal_strength_scale;

    const std::array<double, 7> measured = {bal.sub, bal.low, bal.low_mid, bal.mid,
                                            bal.high_mid, bal.presence, bal.air};
    std::array<double, 7> err{};
    for (std::size_t i = 0; i < err.size(); ++i) err[i] = soft_error(measured[i] - curve[i]);
    enum { SUB = 0, LOW, LOW_MID, MID, HIGH_MID, PRESENCE, AIR };

    std::array<PlannedBand, BAND_COUNT> bands{};
    for (std::size_t b = 0; b < BAND_COUNT; ++b) {
        bands[b].freq_hz = TONAL_UI_DEFAULTS[b].freq_hz;
        bands[b].gain_db = TONAL_UI_DEFAULTS[b].gain_db;
        bands[b].q = TONAL_UI_DEFAULTS[b].q;
        bands[b].enabled = TONAL_UI_DEFAULTS[b].enabled;
    }
    bands[LS].gain_db = shaping_gain(-strength * (0.4 * err[SUB] + 0.6 * err[LOW]));
    bands[LM].gain_db = shaping_gain(-strength * (0.7 * err[LOW_MID] + 0.3 * err[MID]));
    bands[M].gain_db = shaping_gain(-strength * 0.85 * (0.7 * err[HIGH_MID] + 0.3 * err[MID]));
    bands[PR].gain_db = shaping_gain(-strength * (0.5 * err[PRESENCE]));
    bands[HM].gain_db = shaping_gain(-strength * (0.5 * err[PRESENCE]));
    bands[HS].gain_db = shaping_gain(-strength * (0.85 * err[AIR]));

    // Bells cutting into a resonant (intermittent) region get narrower, so the cut hits the
    // resonance rather than the whole region.
    const std::array<std::pair<TonalBand, std::string_view>, 4> bell_regions = {
        {{LM, "low_mid"}, {M, "high_mid"}, {PR, "presence"}, {HM, "presence"}}};
    for (const auto& [band, region] : bell_regions) {
        const double resonance = band_intermittency(decision, region);
        PlannedBand& bell = bands[band];
        if (bell.gain_db < BELL_CUT_THRESHOLD_DB && resonance > RESONANCE_NARROWING_MIN) {
            const double narrowed =
                clamp_range(bell.q + resonance * (SMART_MAX_RESONANCE_Q - bell.q), bell.q, SMART_MAX_RESONANCE_Q);
            bell.q = text::round_decimals(narrowed, 2);
        }
    }

    const double treble = (bal.presence + bal.air) / 2.0;
    const double true_peak_db = text::optional_number_field(decision, "true_peak_db")
                                    .value_or(text::optional_number_field(record, "true_peak_db").value_or(-6.0));
    const double corr = text::optional_number_field(decision, "correlation").value_or(0.75);
    const double crest_db = text::optional_number_field(decision, "crest_factor_db").value_or(10.0);

    const TonalStyleFilter* style_filter = find_style_filter(preset_id);
    const bool rumble_need = bal.sub > 3.2 || bal.sub - bal.low > 2.0 || true_peak_db > -0.4;
    if (style_filter != nullptr && style_filter->highpass_hz) {
        bands[HP].freq_hz = *style_filter->highpass_hz;
        bands[HP].enabled = rumble_need || *style_filter->highpass_hz > 30.0;
    } else {
        bands[HP].freq_hz = bal.sub > 4.0 ? 34.0 : 28.0;
        bands[HP].enabled = rumble_need;
    }
    const bool harsh_top = treble > 4.0 || bal.air > 4.0;
    if (style_filter != nullptr && style_filter->lowpass_hz &&
        (harsh_top || preset_id == "vintage" || preset_id == "lofi")) {
        bands[LP].freq_hz = *style_filter->lowpass_hz;
        bands[LP].enabled = true;
    } else {
        bands[LP].freq_hz = harsh_top ? 18500.0 : 20000.0;
        bands[LP].enabled = harsh_top;
    }

    // Mid/side scope where the measured image of a region asks for it.
    bool per_band_routing = false;
    const text::Json* band_corr = text::object_field(decision, "band_correlations");
    if (band_corr != nullptr && !band_corr->empty()) {
        const auto bc = [&](std::string_view key) { return text::optional_number_field(*band_corr, key).value_or(corr); };
        const double low = bc("low");
        const double low_mid = bc("low_mid");
        const double high_mid = bc("high_mid");
        const double high = bc("high");
        const std::array<double, BAND_COUNT> band_correlation = {
            low, low, low_mid, (low_mid + high_mid) / 2.0, (high_mid + high) / 2.0, high_mid, high, high};
        for (std::size_t b = 0; b < BAND_COUNT; ++b) {
            PlannedBand& band = bands[b];
            const auto id = static_cast<TonalBand>(b);
            const double g = band.gain_db;
            const double c = band_correlation[b];
            const bool audible = band.enabled && (is_cut_filter(id) || std::abs(g) >= TONAL_MIN_GAIN_DB);
            if (audible && g <= -0.7 && c <= 0.28) {
                band.scope = "side";
            } else if (audible && g <= -0.9 && c >= 0.94) {
                band.scope = "mid";
            } else if (audible && (id == HS || id == HM) && g >= 0.8 && g <= 2.2 && c >= 0.92 && corr >= 0.76) {
                band.scope = "side";
            } else if (id == HP && band.enabled && low <= 0.4) {
                band.scope = "side";
            } else if (id == LP && band.enabled && high <= 0.22) {
                band.scope = "side";
            } else {
                band.scope = "stereo";
            }
            per_band_routing = per_band_routing || band.scope != "stereo";
        }
    }

    // Linear phase only for several gentle moves on a wide-open, dynamic, well-correlated mix
    // with no cut filter (a linear-phase cut filter would pre-ring).
    bool any_cut_enabled = false;
    int active_moves = 0;
    bool moves_gentle = true;
    for (std::size_t b = 0; b < BAND_COUNT; ++b) {
        const auto id = static_cast<TonalBand>(b);
        if (is_cut_filter(id)) {
            any_cut_enabled = any_cut_enabled || bands[b].enabled;
        } else if (bands[b].enabled && std::abs(bands[b].gain_db) >= LINEAR_PHASE_MIN_MOVE_DB) {
            ++active_moves;
            moves_gentle = moves_gentle && std::abs(bands[b].gain_db) <= LINEAR_PHASE_MAX_MOVE_DB;
        }
    }
    const bool linear_phase = !any_cut_enabled && active_moves >= 2 && moves_gentle &&
                              corr >= LINEAR_PHASE_MIN_CORRELATION && crest_db >= LINEAR_PHASE_MIN_CREST_DB;

    // The note names the largest move (the first of equal ones).
    TonalBand largest = SHAPING_BANDS.front();
    for (const TonalBand b : SHAPING_BANDS) {
        if (std::abs(bands[b].gain_db) > std::abs(bands[largest].gain_db)) largest = b;
    }
    const std::string label(preset.label);
    std::string note;
    if (std::abs(bands[largest].gain_db) >= TONAL_MIN_GAIN_DB) {
        note = "Toward " + label + " curve: " + std::string(TONAL_UI_DEFAULTS[largest].id) + " " +
               text::fixed_text(bands[largest].gain_db, 1, true) + " dB";
    } else {
        note = "Already close to the " + label + " style curve: minimal tonal EQ.";
    }

    text::Json band_list = text::Json::array();
    for (std::size_t b = 0; b < BAND_COUNT; ++b) {
        const PlannedBand& band = bands[b];
        text::Json entry = text::Json::object();
        entry["id"] = TONAL_UI_DEFAULTS[b].id;
        entry["type"] = TONAL_UI_DEFAULTS[b].type;
        entry["freq"] = band.freq_hz;
        entry["gain"] = band.gain_db;
        entry["q"] = band.q;
        entry["enabled"] = band.enabled;
        entry["scope"] = band.scope;
        entry["placement"] = "pre";
        entry["linear_phase"] = linear_phase;
        entry["scope_routing"] = per_band_routing ? "perBand" : "stereo";
        band_list.push_back(std::move(entry));
    }

    text::Json plan = text::Json::object();
    plan["schema"] = 1;
    plan["preset"] = preset_id;
    plan["style_curve"] = style_curve_to_json(curve);
    plan["bands"] = std::move(band_list);
    plan["notes"] = text::Json::array({note});
    return plan;
}

text::Json tonal_plan_to_engine_eq(const text::Json& tonal_plan) {
    text::Json eq = text::Json::array();
    if (!tonal_plan.is_object()) return eq;
    const auto bands_it = tonal_plan.find("bands");
    if (bands_it == tonal_plan.end() || !bands_it->is_array()) return eq;

    for (const text::Json& entry : *bands_it) {
        if (!entry.is_object()) continue;
        const auto enabled_it = entry.find("enabled");
        if (enabled_it == entry.end() || !truthy(*enabled_it)) continue;

        const auto type_it = entry.find("type");
        if (type_it == entry.end() || !type_it->is_string()) continue;
        const std::string& type = type_it->get_ref<const std::string&>();
        std::string_view kind;
        if (type == "highpass") kind = "highpass";
        else if (type == "lowShelf") kind = "lowshelf";
        else if (type == "bell") kind = "peak";
        else if (type == "highShelf") kind = "highshelf";
        else if (type == "lowpass") kind = "lowpass";
        else continue;
        const bool cut_filter = kind == "highpass" || kind == "lowpass";

        const auto gain_it = entry.find("gain");
        const double gain_db =
            (gain_it == entry.end() || gain_it->is_null()) ? 0.0 : read_band_number(*gain_it);
        if (!cut_filter && std::abs(gain_db) < ENGINE_EQ_MIN_GAIN_DB) continue;

        const auto freq_it = entry.find("freq");
        const double freq_hz =
            clamp_range(freq_it == entry.end() ? 1000.0 : read_band_number(*freq_it), 20.0, 22000.0);

        const auto q_it = entry.find("q");
        double q = (q_it == entry.end() || q_it->is_null()) ? 0.0 : read_band_number(*q_it);
        if (q == 0.0) q = kind == "peak" ? 1.0 : 0.707;
        q = clamp_range(q, 0.1, 100.0);

        std::string scope = band_text(entry, "scope", "stereo");
        if (scope != "stereo" && scope != "mid" && scope != "side") scope = "stereo";
        std::string placement = band_text(entry, "placement", "pre");
        if ((placement != "pre" && placement != "post") || cut_filter) placement = "pre";

        const auto lp_it = entry.find("linear_phase");
        const bool linear_phase = lp_it != entry.end() && truthy(*lp_it) && placement == "pre";

        text::Json band = text::Json::object();
        band["kind"] = kind;
        band["freq"] = freq_hz;
        band["gain"] = text::round_decimals(gain_db, 2);
        band["q"] = q;
        band["scope"] = scope;
        band["placement"] = placement;
        band["linear_phase"] = linear_phase;
        eq.push_back(std::move(band));
    }
    return eq;
}

}  // namespace velmar::master
