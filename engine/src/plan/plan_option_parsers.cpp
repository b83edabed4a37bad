#include "plan/plan_option_parsers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "analysis/evidence_ramps.h"
#include "core/engine_error.h"
#include "processors/dynamic_eq_four_band.h"
#include "text/float_text.h"
#include "text/json_fields.h"

namespace velmar::master {
namespace {

using text::Json;

constexpr double EQ_MIN_FREQ_HZ = 20.0;
constexpr double EQ_MAX_FREQ_HZ = 22000.0;
constexpr double EQ_DEFAULT_FREQ_HZ = 1000.0;
constexpr double EQ_GAIN_LIMIT_DB = 24.0;
constexpr double EQ_MIN_Q = 0.1;
constexpr double EQ_MAX_Q = 100.0;
constexpr double FILTER_Q = 0.707;
constexpr double SHELF_DEFAULT_Q = 0.707;
constexpr double BELL_DEFAULT_Q = 1.414;

constexpr double NOTCH_MIN_FREQ_HZ = 20.0;
constexpr double NOTCH_MAX_FREQ_HZ = 22000.0;
constexpr double NOTCH_MIN_Q = 0.5;
constexpr double NOTCH_MAX_Q = 20.0;
constexpr double NOTCH_MAX_DEPTH_DB = 12.0;

constexpr std::string_view BLANKS = " \t\n\v\f\r";

std::string_view trim_blanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(BLANKS);
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(BLANKS);
    return text.substr(first, last - first + 1);
}

std::string lower_case(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The text split at every occurrence of `separator`; n separators give n + 1 pieces.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::optional<double> finite_number(std::string_view text) {
    const std::optional<double> value = text::parse_float_text(text);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

// A whole decimal number: optional sign, digits, blanks around.
std::optional<std::int64_t> whole_number(std::string_view text) {
    std::string_view body = trim_blanks(text);
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (body.empty() || body.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::int64_t magnitude = 0;
    const auto [ptr, error] = std::from_chars(body.data(), body.data() + body.size(), magnitude);
    // Only zero against non-zero matters to the callers: a number too long for 64 bits is
    // still a non-zero whole number.
    if (error == std::errc::result_out_of_range) return 1;
    if (error != std::errc() || ptr != body.data() + body.size()) return std::nullopt;
    return negative ? -magnitude : magnitude;
}

bool is_one_of(std::string_view word, std::span<const std::string_view> allowed) {
    return std::find(allowed.begin(), allowed.end(), word) != allowed.end();
}

std::string json_type_name(const Json& value) {
    if (value.is_null()) return "null";
    if (value.is_array()) return "a list";
    if (value.is_object()) return "an object";
    return "a " + std::string(value.type_name());
}

// An EQ band number: JSON numbers and booleans as they are, numeric text read as a decimal.
double eq_band_number(const Json& value, std::string_view field) {
    if (const auto number = text::number_value(value)) return *number;
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (const auto number = text::parse_float_text(text)) return *number;
        throw value_error("could not convert string to float: '" + text + "'");
    }
    throw EngineError("TypeError", "Tonal EQ band " + std::string(field) + " must be a number, not " +
                                       json_type_name(value));
}

// The application's band type word as the engine's biquad kind; empty for any other word.
std::string eq_kind_of(const Json& type) {
    if (!type.is_string()) return {};
    const std::string& word = type.get_ref<const std::string&>();
    if (word == "highpass") return "highpass";
    if (word == "lowShelf") return "lowshelf";
    if (word == "bell") return "peak";
    if (word == "highShelf") return "highshelf";
    if (word == "lowpass") return "lowpass";
    return {};
}

std::string lower_word_or(const Json& element, std::string_view key, std::initializer_list<std::string_view> allowed,
                          std::string_view fallback) {
    const auto it = element.find(key);
    if (it == element.end() || !it->is_string()) return std::string(fallback);
    const std::string word = lower_case(it->get_ref<const std::string&>());
    for (std::string_view choice : allowed) {
        if (word == choice) return word;
    }
    return std::string(fallback);
}

Json eq_record_of(const Json& element, const std::string& kind) {
    const bool is_filter = kind == "highpass" || kind == "lowpass";
    const auto freq_it = element.find("freq");
    const auto gain_it = element.find("gain");
    const double freq = freq_it == element.end() ? EQ_DEFAULT_FREQ_HZ : eq_band_number(*freq_it, "freq");
    const double gain = gain_it == element.end() ? 0.0 : eq_band_number(*gain_it, "gain");
    double q = FILTER_Q;
    if (!is_filter) {
        const auto q_it = element.find("q");
        if (q_it == element.end() || q_it->is_null()) {
            q = kind == "peak" ? BELL_DEFAULT_Q : SHELF_DEFAULT_Q;
        } else {
            q = clamp_range(eq_band_number(*q_it, "q"), EQ_MIN_Q, EQ_MAX_Q);
        }
    }
    const std::string scope = lower_word_or(element, "scope", {"stereo", "mid", "side"}, "stereo");
    const std::string placement = is_filter ? "pre" : lower_word_or(element, "placement", {"pre", "post"}, "pre");
    const auto linear_it = element.find("linear_phase");
    const bool linear_phase = linear_it != element.end() && *linear_it == true && placement == "pre";

    Json band = Json::object();
    band["kind"] = kind;
    band["freq"] = clamp_range(freq, EQ_MIN_FREQ_HZ, EQ_MAX_FREQ_HZ);
    band["gain"] = clamp_range(gain, -EQ_GAIN_LIMIT_DB, EQ_GAIN_LIMIT_DB);
    band["q"] = q;
    band["scope"] = scope;
    band["placement"] = placement;
    band["linear_phase"] = linear_phase;
    return band;
}

// Six items from a list of any count: six as they are, four through the older layout,
// otherwise the defaults.
template <typename T>
std::array<T, SIX_BANDS> six_from_items(const std::vector<T>& items, const std::array<T, SIX_BANDS>& defaults) {
    if (items.size() != SIX_BANDS && items.size() != 4) return defaults;
    return dsp::expand_dyneq(std::span<const T>(items), defaults);
}

}  // namespace

std::optional<Json> parse_interactive_eq(std::string_view text) {
    if (text.empty()) return std::nullopt;
    Json decoded;
    try {
        decoded = text::parse_json(text);
    } catch (const EngineError&) {
        return std::nullopt;
    }
    if (!decoded.is_array()) return std::nullopt;

    Json bands = Json::array();
    for (const Json& element : decoded) {
        if (!element.is_object()) continue;
        const auto enabled = element.find("enabled");
        if (enabled == element.end() || *enabled != true) continue;
        const auto type = element.find("type");
        const std::string kind = type == element.end() ? std::string() : eq_kind_of(*type);
        if (kind.empty()) continue;
        bands.push_back(eq_record_of(element, kind));
    }
    return bands;
}

std::vector<dsp::EqBand> eq_bands_from_records(const Json& records) {
    std::vector<dsp::EqBand> bands;
    if (!records.is_array()) return bands;
    bands.reserve(records.size());
    for (const Json& record : records) {
        if (!record.is_object()) continue;
        dsp::EqBand band;
        band.kind = text::text_field(record, "kind", band.kind);
        band.freq = text::number_field(record, "freq", band.freq);
        band.gain = text::number_field(record, "gain", band.gain);
        band.q = text::number_field(record, "q", band.q);
        band.enabled = text::flag_field(record, "enabled", band.enabled);
        band.scope = text::text_field(record, "scope", band.scope);
        band.placement = text::text_field(record, "placement", band.placement);
        band.linear_phase = text::flag_field(record, "linear_phase", band.linear_phase);
        bands.push_back(std::move(band));
    }
    return bands;
}

std::vector<dsp::EqBand> eq_bands_field(const Json& record, std::string_view key) {
    const Json* list = text::given_field(record, key);
    if (list == nullptr) return {};
    if (!list->is_array()) throw text::field_type_error(key, "a list of EQ bands");
    return eq_bands_from_records(*list);
}

Json parse_resonance_notches(std::string_view text) {
    Json notches = Json::array();
    for (std::string_view raw_piece : split(text, ',')) {
        if (notches.size() == MAX_RESONANCE_NOTCHES) break;
        const std::string_view piece = trim_blanks(raw_piece);
        if (piece.empty()) continue;
        const std::vector<std::string_view> parts = split(piece, ':');
        if (parts.size() != 3 && parts.size() != 4) continue;
        const std::optional<double> freq = finite_number(parts[0]);
        const std::optional<double> q = finite_number(parts[1]);
        const std::optional<double> depth = finite_number(parts[2]);
        if (!freq || !q || !depth) continue;
        if (!(*freq > NOTCH_MIN_FREQ_HZ && *freq < NOTCH_MAX_FREQ_HZ) || !(*depth > 0.0)) continue;
        std::string field = "both";
        if (parts.size() == 4) {
            const std::string word = lower_case(trim_blanks(parts[3]));
            if (word == "mid" || word == "side" || word == "both") field = word;
        }
        Json notch = Json::object();
        notch["freq_hz"] = *freq;
        notch["q"] = clamp_range(*q, NOTCH_MIN_Q, NOTCH_MAX_Q);
        notch["depth_db"] = clamp_range(*depth, 0.0, NOTCH_MAX_DEPTH_DB);
        notch["field"] = field;
        notches.push_back(std::move(notch));
    }
    return notches;
}

std::vector<dsp::ResonanceNotch> notches_from_records(const Json& records) {
    std::vector<dsp::ResonanceNotch> notches;
    if (!records.is_array()) return notches;
    for (const Json& record : records) {
        if (!record.is_object()) continue;
        dsp::ResonanceNotch notch;
        notch.freq_hz = text::number_field(record, "freq_hz", notch.freq_hz);
        notch.q = text::number_field(record, "q", notch.q);
        notch.depth_db = text::number_field(record, "depth_db", notch.depth_db);
        notch.prominence_db = text::number_field(record, "prominence_db", notch.prominence_db);
        notch.persistence = text::number_field(record, "persistence", notch.persistence);
        notch.field = text::text_field(record, "field", notch.field);
        notches.push_back(std::move(notch));
    }
    return notches;
}

std::array<double, SIX_BANDS> six_value_numbers(std::string_view text, const std::array<double, SIX_BANDS>& defaults) {
    std::vector<double> items;
    for (std::string_view piece : split(text, ',')) {
        const std::optional<double> value = finite_number(trim_blanks(piece));
        if (!value) return defaults;
        items.push_back(*value);
    }
    return six_from_items(items, defaults);
}

std::array<std::string, SIX_BANDS> six_value_words(std::string_view text, std::span<const std::string_view> allowed,
                                                   std::string_view fallback,
                                                   const std::array<std::string, SIX_BANDS>& defaults) {
    std::vector<std::string> items;
    for (std::string_view piece : split(text, ',')) {
        const std::string_view word = trim_blanks(piece);
        items.emplace_back(is_one_of(word, allowed) ? word : fallback);
    }
    return six_from_items(items, defaults);
}

std::vector<std::optional<std::string>> saturator_pieces(std::string_view text, std::size_t count) {
    std::vector<std::optional<std::string>> positions(count);
    std::size_t next = 0;
    for (std::string_view piece : split(text, ',')) {
        if (next == count) break;
        if (piece.empty()) continue;
        positions[next++] = std::string(piece);
    }
    return positions;
}

std::vector<double> saturator_numbers(std::string_view text, std::span<const double> fallbacks) {
    const std::vector<std::optional<std::string>> pieces = saturator_pieces(text, fallbacks.size());
    std::vector<double> values(fallbacks.begin(), fallbacks.end());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!pieces[i]) continue;
        if (const std::optional<double> value = finite_number(*pieces[i])) values[i] = *value;
    }
    return values;
}

std::vector<bool> saturator_switches(std::string_view text, std::size_t count) {
    const std::vector<std::optional<std::string>> pieces = saturator_pieces(text, count);
    std::vector<bool> values(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        if (!pieces[i]) continue;
        if (const std::optional<std::int64_t> value = whole_number(*pieces[i])) values[i] = *value != 0;
    }
    return values;
}

std::vector<std::string> saturator_words(std::string_view text, std::size_t count,
                                         std::span<const std::string_view> allowed, std::string_view fallback) {
    const std::vector<std::optional<std::string>> pieces = saturator_pieces(text, count);
    std::vector<std::string> values(count, std::string(fallback));
    for (std::size_t i = 0; i < count; ++i) {
        if (!pieces[i]) continue;
        const std::string_view word = trim_blanks(*pieces[i]);
        if (is_one_of(word, allowed)) values[i] = std::string(word);
    }
    return values;
}

}  // namespace velmar::master
