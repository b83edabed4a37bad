#pragma once
// One built-in mastering style as `velmar-engine presets` prints it. The application never
// stores the list: it reads it from the engine at start. Values are not clamped here.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "model/records/record.h"

namespace velmar::model {

struct Preset {
    std::string id;           // identity; the value of the render option --preset
    std::string label;        // display name
    std::string description;  // one sentence
    double intensity = 0.0;   // 0..1
    std::string target;       // loudness target id
    double bassMono = 0.0;    // Hz below which the low end is made mono, 0 = off
    double drive = 0.0;
    double soothe = 0.0;
    double deMud = 0.0;
    double deEss = 0.0;
    std::optional<double> widthPct;           // absent is read as 100 where applied
    double compression = 0.0;
    std::optional<std::string> compMode;      // absent is read as "glue" where applied
    std::optional<double> impactAttack;
    std::optional<double> impactSustain;
    std::optional<std::string> driveCharacter;

    static constexpr auto fields() {
        using R = Preset;
        return FieldList{
            stored("id", &R::id),
            stored("label", &R::label),
            stored("description", &R::description),
            stored("intensity", &R::intensity),
            stored("target", &R::target),
            stored("bass_mono", &R::bassMono),
            stored("drive", &R::drive),
            stored("soothe", &R::soothe),
            stored("de_mud", &R::deMud),
            stored("de_ess", &R::deEss),
            stored("width_pct", &R::widthPct),
            stored("compression", &R::compression),
            stored("comp_mode", &R::compMode),
            stored("impact_attack", &R::impactAttack),
            stored("impact_sustain", &R::impactSustain),
            stored("drive_character", &R::driveCharacter),
        };
    }
    VELMAR_RECORD_EQUALITY(Preset)
};

// Every field in stored order; an absent optional feeds a marker different from the one
// that precedes a present value, and 0 and -0 hash alike, so equal presets hash equally.
std::size_t hashValue(const Preset& preset);

// Codecs compiled once, in preset.cpp.
VELMAR_RECORD_EXTERN(Preset)

}  // namespace velmar::model

template <>
struct std::hash<velmar::model::Preset> {
    std::size_t operator()(const velmar::model::Preset& preset) const { return velmar::model::hashValue(preset); }
};
