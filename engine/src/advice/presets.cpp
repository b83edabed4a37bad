#include "advice/presets.h"

namespace velmar::master {

std::size_t style_curve_band_index(std::string_view band) noexcept {
    std::size_t i = 0;
    while (i < STYLE_CURVE_BANDS.size() && STYLE_CURVE_BANDS[i] != band) ++i;
    return i;
}

text::Json style_curve_to_json(const StyleCurve& curve) {
    text::Json out = text::Json::object();
    for (std::size_t i = 0; i < STYLE_CURVE_BANDS.size(); ++i) {
        out[std::string(STYLE_CURVE_BANDS[i])] = curve[i];
    }
    return out;
}

const Preset* find_preset(std::string_view id) noexcept {
    for (const Preset& preset : PRESETS) {
        if (preset.id == id) return &preset;
    }
    return nullptr;
}

const Preset& preset_or_universal(std::string_view id) noexcept {
    const Preset* preset = find_preset(id);
    return preset ? *preset : PRESETS.front();
}

std::vector<std::string> preset_ids() {
    std::vector<std::string> ids;
    ids.reserve(PRESETS.size());
    for (const Preset& preset : PRESETS) ids.emplace_back(preset.id);
    return ids;
}

text::Json presets_document() {
    text::Json document = text::Json::array();
    for (const Preset& p : PRESETS) {
        text::Json item = text::Json::object();
        item["id"] = std::string(p.id);
        item["label"] = std::string(p.label);
        item["description"] = std::string(p.description);
        item["intensity"] = p.intensity;
        item["target"] = std::string(p.target);
        item["bass_mono"] = p.bass_mono;
        item["drive"] = p.drive;
        item["soothe"] = p.soothe;
        item["de_mud"] = p.de_mud;
        item["de_ess"] = p.de_ess;
        item["width_pct"] = p.width_pct;
        item["compression"] = p.compression;
        item["comp_mode"] = std::string(p.comp_mode);
        item["impact_attack"] = p.impact_attack;
        item["impact_sustain"] = p.impact_sustain;
        item["drive_character"] = std::string(p.drive_character);
        document.push_back(std::move(item));
    }
    return document;
}

}  // namespace velmar::master
