#include "model/source/stem.h"

#include <algorithm>
#include <cmath>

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

std::vector<EQBandParam> Stem::defaultEQ(const Uuid& id) {
    struct Row {
        const char* suffix;
        EQBandType type;
        double freq;
        bool enabled;
    };
    static constexpr Row rows[] = {
        {"-hp", EQBandType::highpass, 30.0, false},   {"-ls", EQBandType::lowShelf, 120.0, true},
        {"-b1", EQBandType::bell, 350.0, true},       {"-b2", EQBandType::bell, 1200.0, true},
        {"-b3", EQBandType::bell, 4000.0, true},      {"-hs", EQBandType::highShelf, 10000.0, true},
        {"-lp", EQBandType::lowpass, 20000.0, false},
    };
    const std::string prefix = id.text();
    std::vector<EQBandParam> bands;
    bands.reserve(std::size(rows));
    for (const Row& row : rows) {
        EQBandParam band;
        band.id = prefix + row.suffix;
        band.type = row.type;
        band.freq = row.freq;
        band.gain = 0.0;
        band.enabled = row.enabled;
        bands.push_back(std::move(band));
    }
    return bands;
}

bool Stem::hasProcessing() const {
    if (!activeEQ().empty()) return true;
    if (compression > 0.01 && compressionMix > 0.001) return true;
    if (resonance > RESONANCE_OFF_BELOW) return true;
    if (saturation > 0.005) return true;
    return bakedRepair.has_value() || !repairHistory.empty();
}

const std::map<std::string, double>& Stem::resonanceThresholds() {
    static const std::map<std::string, double> table = {{"gentle", 9.0}, {"balanced", 6.0}, {"deep", 3.5}};
    return table;
}

double Stem::resonanceThreshold(const std::string& mode) {
    const auto& table = resonanceThresholds();
    const auto it = table.find(mode);
    return it == table.end() ? 6.0 : it->second;
}

std::array<double, 9> Stem::resonanceCentres(double low, double high) {
    constexpr double FLOOR_HZ = 20.0;
    constexpr double CEILING_HZ = 20000.0;
    const double lo = high * 0.5 < low ? high * 0.5 : low;
    double start = FLOOR_HZ;
    double top = 0.0;
    if (lo >= FLOOR_HZ) {
        start = lo;
        top = std::min(high <= 2.0 * lo ? 2.0 * lo : high, CEILING_HZ);
    } else {
        top = high > 2.0 * FLOOR_HZ ? std::min(high, CEILING_HZ) : 2.0 * FLOOR_HZ;
    }
    const double ratio = std::pow(top / start, 1.0 / 8.0);
    std::array<double, 9> centres{};
    for (int i = 0; i < 9; ++i) centres[static_cast<std::size_t>(i)] = start * std::pow(ratio, i);
    return centres;
}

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
