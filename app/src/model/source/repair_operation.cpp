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

void RepairOperation::setAmount(double value) {
    amount = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    RepairRenderParams& p = params;
    p.deClick = p.deCrackle = p.deHum = p.deClip = p.deNoise = p.deEss = p.deReverb = p.dePlosive = p.deWarble =
        p.transientReconstruct = p.unCompress = 0.0;
    RepairTuning t = p.tuning.value_or(RepairTuning{}).forTool(tool);
    switch (tool) {
    case RepairTool::deCrackle: p.deCrackle = amount; break;
    case RepairTool::deClick: p.deClick = amount; break;
    case RepairTool::deHum: p.deHum = amount; break;
    case RepairTool::deClip: p.deClip = amount; break;
    case RepairTool::deNoise: p.deNoise = amount; break;
    case RepairTool::spectral: t.spectralAmount = amount; break;
    case RepairTool::dropout: t.dropoutAmount = amount; break;
    case RepairTool::mouthClick: t.mouthAmount = amount; break;
    // De-reverb reads the recipe's amount; the tuning's own stays as sanitized.
    case RepairTool::deReverb: p.deReverb = amount; break;
    case RepairTool::deWarble: p.deWarble = amount; break;
    case RepairTool::transientReconstruct: p.transientReconstruct = amount; break;
    case RepairTool::unCompress: p.unCompress = amount; break;
    case RepairTool::alignment: break;  // the armed correction is the repair; no amount to carry
    }
    p.tuning = t;
}

std::optional<RepairOperation> RepairOperation::validated(double duration) const {
    if (!std::isfinite(duration) || duration <= 0.0) return std::nullopt;
    if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(amount) || !(start < end)) return std::nullopt;
    RepairOperation v = *this;
    v.start = std::clamp(start, 0.0, duration);
    v.end = std::clamp(end, 0.0, duration);
    if (!(v.end - v.start > 0.01)) return std::nullopt;
    if (v.tool == RepairTool::unCompress || v.tool == RepairTool::alignment) {
        v.start = 0.0;
        v.end = duration;
    }
    v.amount = std::clamp(amount, 0.0, 1.0);
    RepairRenderParams& p = v.params;
    p.mainRepair = true;
    p.clipOnly = false;
    p.previewGainDB = 0.0;
    p.matchLoudness = false;
    p.deltaTool.reset();
    p.repairStart = v.start;
    p.repairEnd = v.end;
    p.tuning = p.tuning.value_or(RepairTuning{}).forTool(v.tool);
    p.deClipThresholdDB = clampOr(p.deClipThresholdDB, -6.0, 0.0, -0.13);
    p.deHumBaseHz = clampOr(p.deHumBaseHz, 0.0, 70.0, 0.0);
    p.deHumHarmonics = std::clamp(p.deHumHarmonics, 1, 12);
    p.deClickFreqBias = clampOr(p.deClickFreqBias, 0.0, 1.0, 0.5);
    p.deCrackleFreqBias = clampOr(p.deCrackleFreqBias, 0.0, 1.0, 0.5);
    p.deWarbleMaxCents = clampOr(p.deWarbleMaxCents, 5.0, 80.0, 35.0);
    p.deWarblePreserve = clampOr(p.deWarblePreserve, 0.0, 1.0, 0.72);
    p.transientMaxLiftDB = clampOr(p.transientMaxLiftDB, 0.5, 8.0, 3.0);
    p.transientFocusHz = clampOr(p.transientFocusHz, 30.0, 5000.0, 120.0);
    p.alignDelaySamples = clampOr(p.alignDelaySamples, -2048.0, 2048.0, 0.0);
    if (p.uncompressThresholdDB && !std::isfinite(*p.uncompressThresholdDB)) p.uncompressThresholdDB.reset();
    v.setAmount(v.amount);
    return v;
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
