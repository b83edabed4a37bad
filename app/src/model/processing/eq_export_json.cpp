#include "model/processing/eq_export_json.h"

#include "model/records/json_io.h"

namespace velmar::model {
namespace {

std::string_view scopeWord(const EQBandParam& band) {
    if (band.scopeRouting && *band.scopeRouting != EQScopeRoutingMode::perBand) return word(*band.scopeRouting);
    return word(band.scope.value_or(EQScopeMode::stereo));
}

}  // namespace

std::string exportEQJSON(const std::vector<EQBandParam>& bands) {
    const EQPhaseMode mode = inferredEQPhaseMode(bands);
    Json list = Json::array();
    for (const EQBandParam& band : bands) {
        Json object = Json::object();
        object["id"] = band.id;
        object["type"] = std::string(word(band.type));
        object["freq"] = band.freq;
        object["gain"] = band.gain;
        object["q"] = band.effectiveQ();
        object["enabled"] = band.enabled;
        object["scope"] = std::string(scopeWord(band));
        object["placement"] = std::string(word(band.effectivePlacement()));
        object["linear_phase"] = band.usesLinearPhase(mode);
        list.push_back(std::move(object));
    }
    try {
        return writeJson(list);
    } catch (const EncodeError&) {
        return {};
    }
}

}  // namespace velmar::model
