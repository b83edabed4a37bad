#include "model/source/stem.h"

namespace velmar::model {
namespace {

constexpr double RESONANCE_OFF_BELOW = 0.005;
constexpr double RESONANCE_REDUCTION_PER_AMOUNT_DB = 9.0;
constexpr double RESONANCE_REDUCTION_OFF_DB = 3.0;

bool absent(const Json& json, const char* key) {
    const auto it = json.find(key);
    return it == json.end() || it->is_null();
}

}  // namespace

double defaultStemResonanceMaxReductionDB(double resonance) {
    return resonance <= RESONANCE_OFF_BELOW ? RESONANCE_REDUCTION_OFF_DB : RESONANCE_REDUCTION_PER_AMOUNT_DB * resonance;
}

Stem Stem::decodeJson(const Json& json) {
    if (!json.is_object()) wrongKind("an object", json);
    Stem stem;
    applyFields([&](const auto&... field) { (detail::decodeField(json, stem, field), ...); }, fields());
    if (absent(json, "resonanceMaxReductionDB")) {
        stem.resonanceMaxReductionDB = defaultStemResonanceMaxReductionDB(stem.resonance);
    }
    if (stem.repairHistory.empty() && stem.bakedRepair) {
        stem.repairHistory.push_back(StemRepairRecord{Uuid::random(), *stem.bakedRepair, Date::now(), std::nullopt});
    }
    return stem;
}

VELMAR_RECORD_INSTANTIATE(StemRepairRecord)
VELMAR_RECORD_INSTANTIATE(Stem)
VELMAR_RECORD_INSTANTIATE(StereoStemEQState)

}  // namespace velmar::model
