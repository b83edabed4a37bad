#include "model/processing/resonance_notch.h"

#include <algorithm>
#include <cmath>

#include <QString>

#include "model/records/value_types.h"

namespace velmar::model {
namespace {

constexpr double FALLBACK_FREQ_HZ = 1000.0;
constexpr double RESONANCE_NOTCH_MIN_FREQ_HZ = 20.0;
constexpr double RESONANCE_NOTCH_MAX_FREQ_HZ = 22000.0;
constexpr double DEFAULT_Q = 6.0;
constexpr double RESONANCE_NOTCH_MIN_Q = 0.5;
constexpr double RESONANCE_NOTCH_MAX_Q = 20.0;
constexpr double MAX_DEPTH_DB = 12.0;

// The value under `key`, or none when it is missing or null.
const Json* present(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// A number under `key` (any JSON number, NaN and infinities from the engine's text included);
// none when missing; a value of another kind fails.
std::optional<double> numberAt(const Json& object, const char* key) {
    const Json* value = present(object, key);
    if (!value) return std::nullopt;
    if (!value->is_number()) {
        throw DecodeError(key, "expected a number, found " + jsonKindName(*value));
    }
    return value->get<double>();
}

// A finite stored number, else the fallback.
double resonanceNotchFiniteOr(const std::optional<double>& value, double fallback) {
    return value && std::isfinite(*value) ? *value : fallback;
}

}  // namespace

ResonanceField parseResonanceField(const std::optional<std::string>& text) {
    if (!text) return ResonanceField::both;
    const QString word = QString::fromStdString(*text).trimmed().toLower();
    if (word == QLatin1String("mid")) return ResonanceField::mid;
    if (word == QLatin1String("side")) return ResonanceField::side;
    return ResonanceField::both;
}

ResonanceNotch ResonanceNotch::decodeJson(const Json& json) {
    if (!json.is_object()) wrongKind("an object", json);
    ResonanceNotch notch;

    std::optional<std::string> id;
    if (const Json* value = present(json, "id")) {
        try {
            id = JsonCodec<std::string>::decode(*value);
        } catch (const DecodeError& error) {
            throw error.within("id");
        }
    }
    notch.id = id && !id->empty() ? *id : Uuid::random().text();

    const std::optional<double> freq = numberAt(json, "freq_hz");
    if (!freq) throw DecodeError("freq_hz", "missing key");
    notch.freqHz = std::clamp(resonanceNotchFiniteOr(freq, FALLBACK_FREQ_HZ), RESONANCE_NOTCH_MIN_FREQ_HZ, RESONANCE_NOTCH_MAX_FREQ_HZ);
    notch.q = std::clamp(resonanceNotchFiniteOr(numberAt(json, "q"), DEFAULT_Q), RESONANCE_NOTCH_MIN_Q, RESONANCE_NOTCH_MAX_Q);
    notch.depthDB = std::clamp(resonanceNotchFiniteOr(numberAt(json, "depth_db"), 0.0), 0.0, MAX_DEPTH_DB);

    if (const Json* value = present(json, "enabled")) {
        try {
            notch.enabled = JsonCodec<bool>::decode(*value);
        } catch (const DecodeError& error) {
            throw error.within("enabled");
        }
    }
    notch.prominenceDB = resonanceNotchFiniteOr(numberAt(json, "prominence_db"), 0.0);
    notch.persistence = std::clamp(resonanceNotchFiniteOr(numberAt(json, "persistence"), 0.0), 0.0, 1.0);

    std::optional<std::string> fieldText;
    if (const Json* value = present(json, "field")) {
        try {
            fieldText = JsonCodec<std::string>::decode(*value);
        } catch (const DecodeError& error) {
            throw error.within("field");
        }
    }
    notch.field = parseResonanceField(fieldText);
    return notch;
}

VELMAR_RECORD_INSTANTIATE(ResonanceNotch)

}  // namespace velmar::model
