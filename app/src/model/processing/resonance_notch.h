#pragma once
// One static resonance cut of the master, with the enumerations of its settings family:
// which part of the stereo signal a notch cuts, how a resonance scan runs and the circuit
// era of the analog depth stage. The notch's JSON keys are snake_case: the engine's
// `resonances` output prints the same form, and reading it repairs out-of-range values.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "model/records/enum_words.h"
#include "model/records/record.h"

namespace velmar::model {

VELMAR_WORD_ENUM(ResonanceField, true, both, mid, side);
VELMAR_WORD_ENUM(ResonanceScanLength, true, section, track);
VELMAR_WORD_ENUM(ResonanceScanHearing, true, source, afterTone);
// The word is also the engine's --analog-era value.
VELMAR_WORD_ENUM(AnalogDepthEra, true, modern, console, tape, vintage);

// Tolerant reading of a notch's field: trimmed, lower-cased; "mid" and "side" name their
// cases, anything else (no text included) is both.
ResonanceField parseResonanceField(const std::optional<std::string>& text);

struct ResonanceNotch {
    std::string id;              // identity in its list
    double freqHz = 1000.0;      // centre, 20..22000 Hz
    double q = 6.0;              // 0.5..20
    double depthDB = 0.0;        // cut depth, 0..12 dB (positive = cut)
    bool enabled = true;
    double prominenceDB = 0.0;   // how far the resonance stood out (information only)
    double persistence = 0.0;    // share of the analysed time it was present, 0..1
    ResonanceField field = ResonanceField::both;

    // Reads a notch repairing what it can: only a missing or non-numeric "freq_hz", a
    // non-object, or a present key of the wrong JSON kind fails.
    static ResonanceNotch decodeJson(const Json& json);

    static constexpr auto fields() {
        return FieldList{
            stored("id", &ResonanceNotch::id),
            stored("freq_hz", &ResonanceNotch::freqHz),
            stored("q", &ResonanceNotch::q),
            stored("depth_db", &ResonanceNotch::depthDB),
            stored("enabled", &ResonanceNotch::enabled),
            stored("prominence_db", &ResonanceNotch::prominenceDB),
            stored("persistence", &ResonanceNotch::persistence),
            stored("field", &ResonanceNotch::field),
        };
    }
    VELMAR_RECORD_EQUALITY(ResonanceNotch)
};

// Codecs compiled once, in resonance_notch.cpp.
VELMAR_RECORD_EXTERN(ResonanceNotch)

}  // namespace velmar::model
