#include "processors/precision_settings.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string_view>

#include "core/engine_error.h"
#include "text/json_fields.h"

namespace velmar::dsp {

namespace {

using text::Json;

// A setting's number: the default when absent or not finite, else clamped to lo..hi. Values
// convert as a float conversion does (text::float_value): numbers, true and false, numeric text.
double precision_number(const Json& object, std::string_view key, double fallback, double lo, double hi) {
    const Json* value = text::find_field(object, key);
    if (value == nullptr) return fallback;
    const double d = text::float_value(*value);
    if (!std::isfinite(d)) return fallback;
    return std::clamp(d, lo, hi);
}

// A switch is on only for the JSON literal true.
bool precision_switch(const Json& object, std::string_view key) {
    const Json* value = text::find_field(object, key);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

// An object member that must itself be an object when present; absent reads as empty.
const Json& precision_object(const Json& object, std::string_view key, const char* message) {
    static const Json empty = Json::object();
    const Json* value = text::find_field(object, key);
    if (value == nullptr) return empty;
    if (!value->is_object()) throw value_error(message);
    return *value;
}

TemporalChannel parse_channel(const Json& temporal, std::string_view key) {
    const Json& channel = precision_object(temporal, key, "invalid temporal channel");
    TemporalChannel c;
    c.bass_db = precision_number(channel, "bassDB", 0.0, -3.0, 3.0);
    c.treble_db = precision_number(channel, "trebleDB", 0.0, -3.0, 3.0);
    c.color = precision_number(channel, "color", 0.0, 0.0, 0.5);
    c.width = precision_number(channel, "width", 1.0, 0.5, 1.5);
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
    const Json& temporal = precision_object(value, "temporal", "temporal must be an object");
    const Json& stereo = precision_object(value, "stereo", "stereo must be an object");
    PrecisionSettings p;

    p.temporal.enabled = precision_switch(temporal, "enabled");
    p.temporal.sensitivity = precision_number(temporal, "sensitivity", 0.5, 0.0, 1.0);
    p.temporal.transient = parse_channel(temporal, "transient");
    p.temporal.sustain = parse_channel(temporal, "sustain");

    p.stereo.recover_enabled = precision_switch(stereo, "recoverEnabled");
    p.stereo.stereoize_enabled = precision_switch(stereo, "stereoizeEnabled");
    p.stereo.recover = precision_number(stereo, "recover", 0.2, 0.0, 0.5);
    p.stereo.stereoize = precision_number(stereo, "stereoize", 0.2, 0.0, 0.5);

    if (const auto it = value.find("matchCurve"); it != value.end()) {
        if (!it->is_array() || it->size() != MATCH_CURVE_POINTS) throw value_error("Match EQ requires 64 bands");
        // Every entry is converted before any is judged, so a word in the list is reported as
        // such even after a null.
        for (std::size_t i = 0; i < MATCH_CURVE_POINTS; ++i) {
            const Json& entry = (*it)[i];
            p.match_curve[i] = entry.is_null() ? std::numeric_limits<double>::quiet_NaN() : text::float_value(entry);
        }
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
