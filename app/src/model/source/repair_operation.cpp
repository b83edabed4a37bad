#include "model/source/repair_operation.h"

#include <algorithm>
#include <cmath>

#include "model/records/json_io.h"
#include "model/records/value_rules.h"

namespace velmar::model {

// Highest frequency of the spectral repair area, Hz.
constexpr double SPECTRAL_MAX_HZ = 48000.0;

RepairTuning RepairTuning::sanitized() const {
    RepairTuning s = *this;  // switches kept
    s.clickSensitivity = clampOr(clickSensitivity, 0.0, 1.0, 0.5);
    s.clickStrength = clampOr(clickStrength, 0.0, 1.0, 1.0);
    s.noiseMaxDB = clampOr(noiseMaxDB, 0.0, 36.0, 6.0);
    s.noiseSensitivity = clampOr(noiseSensitivity, 0.0, 1.0, 0.5);
    s.noisePreserve = clampOr(noisePreserve, 0.0, 1.0, 0.9);
    s.spectralAmount = clampOr(spectralAmount, 0.0, 1.0, 0.0);
    s.spectralLow = clampOr(spectralLow, 0.0, SPECTRAL_MAX_HZ, 100.0);
    // The fallback too is kept at or above the lower edge.
    s.spectralHigh = std::clamp(clampOr(spectralHigh, s.spectralLow, SPECTRAL_MAX_HZ, 10000.0), s.spectralLow,
                                SPECTRAL_MAX_HZ);
    s.dropoutAmount = clampOr(dropoutAmount, 0.0, 1.0, 0.0);
    s.mouthAmount = clampOr(mouthAmount, 0.0, 1.0, 0.0);
    s.reverbAmount = clampOr(reverbAmount, 0.0, 1.0, 0.0);
    return s;
}

RepairTuning RepairTuning::forTool(RepairTool tool) const {
    RepairTuning t = sanitized();
    if (tool != RepairTool::spectral) t.spectralAmount = 0.0;
    if (tool != RepairTool::dropout) t.dropoutAmount = 0.0;
    if (tool != RepairTool::mouthClick) t.mouthAmount = 0.0;
    if (tool != RepairTool::deReverb) t.reverbAmount = 0.0;
    return t;
}

VELMAR_RECORD_INSTANTIATE(RepairTuning)
VELMAR_RECORD_INSTANTIATE(RepairRenderParams)
VELMAR_RECORD_INSTANTIATE(RepairOperation)

std::string RepairTuning::signature() const {
    try {
        return writeJson(toJson(sanitized()), WriteOptions{.sortedKeys = true});
    } catch (const EncodeError&) {
        return {};
    }
}

}  // namespace velmar::model
