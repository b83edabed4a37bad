#include "processors/precision_settings.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string_view>

#include "core/engine_error.h"
#include "text/float_text.h"

namespace velmar::dsp {

namespace {

using text::Json;

// A JSON value as a number the way the application means it: numbers as they are, true and
// false as 1 and 0, numeric text read as a decimal; null reads as NaN only where the caller
// allows it. Anything else cannot be converted.
double to_number(const Json& v, bool null_is_nan) {
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        if (const auto parsed = text::parse_float_text(s)) return *parsed;
        throw value_error("could not convert string to float: '" + s + "'");
    }
    if (v.is_null() && null_is_nan) return std::numeric_limits<double>::quiet_NaN();
    const char* what = v.is_null() ? "null" : v.is_array() ? "an array" : "an object";
    throw value_error(std::string("could not convert ") + what + " to float");
}

// The number under `key` (the default when absent or not finite), clamped to lo..hi.
double number_at(const Json& object, std::string_view key, double fallback, double lo, double hi) {
    const auto it = object.find(key);
    if (it == object.end()) return fallback;
    const double d = to_number(*it, false);
    if (!std::isfinite(d)) return fallback;
    return std::clamp(d, lo, hi);
}

// A switch is on only for the JSON literal true.
bool switch_at(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// An object member that must itself be an object when present; absent reads as empty.
const Json& object_at(const Json& object, std::string_view key, const char* message) {
    static const Json empty = Json::object();
    const auto it = object.find(key);
    if (it == object.end()) return empty;
    if (!it->is_object()) throw value_error(message);
    return *it;
}

TemporalChannel parse_channel(const Json& temporal, std::string_view key) {
    const Json& channel = object_at(temporal, key, "invalid temporal channel");
    TemporalChannel c;
    c.bass_db = number_at(channel, "bassDB", 0.0, -3.0, 3.0);
    c.treble_db = number_at(channel, "trebleDB", 0.0, -3.0, 3.0);
    c.color = number_at(channel, "color", 0.0, 0.0, 0.5);
    c.width = number_at(channel, "width", 1.0, 0.5, 1.5);
    return c;
}

void parse_words(const Json& object, std::string_view key, std::initializer_list<std::string_view> allowed,
                 const char* message, std::array<std::string, PRECISION_DYNEQ_BANDS>& out) {
    const auto it = object.find(key);
    if (it == object.end()) return;
    if (!it->is_array() || it->size() != PRECISION_DYNEQ_BANDS) throw value_error(message);
    for (std::size_t i = 0; i < PRECISION_DYNEQ_BANDS; ++i) {
        const Json& word = (*it)[i];
        if (!word.is_string() ||
            std::find(allowed.begin(), allowed.end(), word.get_ref<const std::string&>()) == allowed.end()) {
            throw value_error(message);
        }
        out[i] = word.get<std::string>();
    }
}

Json channel_json(const TemporalChannel& c) {
    Json j = Json::object();
    j["bassDB"] = c.bass_db;
    j["trebleDB"] = c.treble_db;
    j["color"] = c.color;
    j["width"] = c.width;
    return j;
}

}  // namespace

PrecisionSettings parse_precision(const Json& value) {
    if (!value.is_object()) throw value_error("precision settings must be an object");
    const Json& temporal = object_at(value, "temporal", "temporal must be an object");
    const Json& stereo = object_at(value, "stereo", "stereo must be an object");
    PrecisionSettings p;

    p.temporal.enabled = switch_at(temporal, "enabled");
    p.temporal.sensitivity = number_at(temporal, "sensitivity", 0.5, 0.0, 1.0);
    p.temporal.transient = parse_channel(temporal, "transient");
    p.temporal.sustain = parse_channel(temporal, "sustain");

    p.stereo.recover_enabled = switch_at(stereo, "recoverEnabled");
    p.stereo.stereoize_enabled = switch_at(stereo, "stereoizeEnabled");
    p.stereo.recover = number_at(stereo, "recover", 0.2, 0.0, 0.5);
    p.stereo.stereoize = number_at(stereo, "stereoize", 0.2, 0.0, 0.5);

    if (const auto it = value.find("matchCurve"); it != value.end()) {
        if (!it->is_array() || it->size() != MATCH_CURVE_POINTS) throw value_error("Match EQ requires 64 bands");
        // Every entry is converted before any is judged, so a word in the list is reported as
        // such even after a null.
        for (std::size_t i = 0; i < MATCH_CURVE_POINTS; ++i) p.match_curve[i] = to_number((*it)[i], true);
        for (double& g : p.match_curve) {
            if (!std::isfinite(g)) throw value_error("Match EQ contains non-finite values");
            g = std::clamp(g, -MATCH_CURVE_LIMIT_DB, MATCH_CURVE_LIMIT_DB);
        }
    }

    parse_words(value, "directions", {"cut", "boost"}, "invalid directions", p.directions);
    parse_words(value, "routing", {"stereo", "mid", "side"}, "invalid routing", p.routing);
    return p;
}

Json precision_json(const PrecisionSettings& p) {
    Json j = Json::object();
    j["directions"] = Json::array();
    for (const auto& d : p.directions) j["directions"].push_back(d);
    j["routing"] = Json::array();
    for (const auto& r : p.routing) j["routing"].push_back(r);
    Json temporal = Json::object();
    temporal["enabled"] = p.temporal.enabled;
    temporal["sensitivity"] = p.temporal.sensitivity;
    temporal["transient"] = channel_json(p.temporal.transient);
    temporal["sustain"] = channel_json(p.temporal.sustain);
    j["temporal"] = std::move(temporal);
    Json stereo = Json::object();
    stereo["recoverEnabled"] = p.stereo.recover_enabled;
    stereo["stereoizeEnabled"] = p.stereo.stereoize_enabled;
    stereo["recover"] = p.stereo.recover;
    stereo["stereoize"] = p.stereo.stereoize;
    j["stereo"] = std::move(stereo);
    j["matchCurve"] = Json::array();
    for (double g : p.match_curve) j["matchCurve"].push_back(g);
    return j;
}

Json normalize_precision(const Json& value) { return precision_json(parse_precision(value)); }

}  // namespace velmar::dsp
