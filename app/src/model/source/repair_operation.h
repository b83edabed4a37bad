#pragma once
// Source repair records: the fine-tuning shared by the repair tools, the repair recipe of one
// request and one applied, editable repair operation.
#include <optional>
#include <string>
#include <tuple>

#include "model/processing/setting_enums.h"
#include "model/records/record.h"
#include "model/records/value_types.h"

namespace velmar::model {

// Fine-tuning values shared by the repair tools. The defaults are those of a new stem
// repair pass and the fallbacks of `sanitized`.
struct RepairTuning {
    bool humDynamic = true;
    double clickSensitivity = 0.5;  // 0..1
    double clickStrength = 1.0;     // 0..1
    bool noiseAdaptive = true;
    bool noiseMultires = true;
    double noiseMaxDB = 6.0;        // 0..36 dB
    double noiseSensitivity = 0.5;  // 0..1
    double noisePreserve = 0.9;     // 0..1
    bool clipIterative = false;
    double spectralAmount = 0.0;    // 0..1
    double spectralLow = 100.0;     // 0..48000 Hz
    double spectralHigh = 10000.0;  // spectralLow..48000 Hz
    bool spectralReplace = false;
    bool spectralSelection = false;
    double dropoutAmount = 0.0;     // 0..1
    double mouthAmount = 0.0;       // 0..1
    double reverbAmount = 0.0;      // 0..1

    // Switches kept, every number in range, a value that is not finite taking its fallback.
    RepairTuning sanitized() const;
    // The tuning a recipe of `tool` carries: sanitized, with only that tool's amount among the
    // four amounts the tuning holds (the others 0), so no recipe carries a second tool's amount.
    RepairTuning forTool(RepairTool tool) const;
    // The sanitized tuning as sorted-key JSON: equal tunings give equal text, any change of a
    // sanitized value changes it. Empty when the tuning cannot be written.
    std::string signature() const;

    static constexpr auto fields() {
        return FieldList{
            stored("humDynamic", &RepairTuning::humDynamic),
            stored("clickSensitivity", &RepairTuning::clickSensitivity),
            stored("clickStrength", &RepairTuning::clickStrength),
            stored("noiseAdaptive", &RepairTuning::noiseAdaptive),
            stored("noiseMultires", &RepairTuning::noiseMultires),
            stored("noiseMaxDB", &RepairTuning::noiseMaxDB),
            stored("noiseSensitivity", &RepairTuning::noiseSensitivity),
            stored("noisePreserve", &RepairTuning::noisePreserve),
            stored("clipIterative", &RepairTuning::clipIterative),
            stored("spectralAmount", &RepairTuning::spectralAmount),
            stored("spectralLow", &RepairTuning::spectralLow),
            stored("spectralHigh", &RepairTuning::spectralHigh),
            stored("spectralReplace", &RepairTuning::spectralReplace),
            stored("spectralSelection", &RepairTuning::spectralSelection),
            stored("dropoutAmount", &RepairTuning::dropoutAmount),
            stored("mouthAmount", &RepairTuning::mouthAmount),
            stored("reverbAmount", &RepairTuning::reverbAmount),
        };
    }
    VELMAR_RECORD_EQUALITY(RepairTuning)
};

// The repair recipe of one repair request (amounts 0..1, times in seconds).
struct RepairRenderParams {
    std::optional<RepairTuning> tuning;
    std::optional<bool> stemFidelity;
    std::optional<double> stemEssHz;
    std::optional<double> stemEssMaxDB;
    std::optional<bool> stemReverbLinked;
    std::optional<double> stemReverbMaxDB;
    std::optional<double> stemReverbPreserve;
    bool mainRepair = false;
    std::optional<double> repairStart;
    std::optional<double> repairEnd;
    double deClick = 0.0;
    double deCrackle = 0.0;
    double deHum = 0.0;
    double deClip = 0.0;
    double deNoise = 0.0;
    double deEss = 0.0;
    double deReverb = 0.0;
    double dePlosive = 0.0;
    double deWarble = 0.0;
    double transientReconstruct = 0.0;
    double unCompress = 0.0;
    bool alignFlipPolarity = false;
    double alignDelaySamples = 0.0;
    double deClipThresholdDB = 0.0;
    double deHumBaseHz = 0.0;
    int deHumHarmonics = 0;
    double deClickFreqBias = 0.0;
    double deCrackleFreqBias = 0.0;
    double deWarbleMaxCents = 0.0;
    double deWarblePreserve = 0.0;
    double transientMaxLiftDB = 0.0;
    double transientFocusHz = 0.0;
    std::optional<std::string> noiseProfilePath;
    std::optional<std::string> deltaTool;  // engineToken of the monitored tool in a preview
    bool clipOnly = false;
    double prerollSec = 0.0;
    double maxClipSec = 0.0;
    double previewGainDB = 0.0;
    bool matchLoudness = false;
    std::optional<double> uncompressThresholdDB;

    static constexpr auto fields() {
        using P = RepairRenderParams;
        return FieldList{
            stored("tuning", &P::tuning),
            stored("stemFidelity", &P::stemFidelity),
            stored("stemEssHz", &P::stemEssHz),
            stored("stemEssMaxDB", &P::stemEssMaxDB),
            stored("stemReverbLinked", &P::stemReverbLinked),
            stored("stemReverbMaxDB", &P::stemReverbMaxDB),
            stored("stemReverbPreserve", &P::stemReverbPreserve),
            stored("mainRepair", &P::mainRepair),
            stored("repairStart", &P::repairStart),
            stored("repairEnd", &P::repairEnd),
            stored("deClick", &P::deClick),
            stored("deCrackle", &P::deCrackle),
            stored("deHum", &P::deHum),
            stored("deClip", &P::deClip),
            stored("deNoise", &P::deNoise),
            stored("deEss", &P::deEss),
            stored("deReverb", &P::deReverb),
            stored("dePlosive", &P::dePlosive),
            stored("deWarble", &P::deWarble),
            stored("transientReconstruct", &P::transientReconstruct),
            stored("unCompress", &P::unCompress),
            stored("alignFlipPolarity", &P::alignFlipPolarity),
            stored("alignDelaySamples", &P::alignDelaySamples),
            stored("deClipThresholdDB", &P::deClipThresholdDB),
            stored("deHumBaseHz", &P::deHumBaseHz),
            stored("deHumHarmonics", &P::deHumHarmonics),
            stored("deClickFreqBias", &P::deClickFreqBias),
            stored("deCrackleFreqBias", &P::deCrackleFreqBias),
            stored("deWarbleMaxCents", &P::deWarbleMaxCents),
            stored("deWarblePreserve", &P::deWarblePreserve),
            stored("transientMaxLiftDB", &P::transientMaxLiftDB),
            stored("transientFocusHz", &P::transientFocusHz),
            stored("noiseProfilePath", &P::noiseProfilePath),
            stored("deltaTool", &P::deltaTool),
            stored("clipOnly", &P::clipOnly),
            stored("prerollSec", &P::prerollSec),
            stored("maxClipSec", &P::maxClipSec),
            stored("previewGainDB", &P::previewGainDB),
            stored("matchLoudness", &P::matchLoudness),
            stored("uncompressThresholdDB", &P::uncompressThresholdDB),
        };
    }
    VELMAR_RECORD_EQUALITY(RepairRenderParams)
};

// One applied, editable source repair.
struct RepairOperation {
    Uuid id;
    RepairTool tool = RepairTool::deClick;
    double amount = 0.0;
    double start = 0.0;  // seconds
    double end = 0.0;    // seconds
    RepairRenderParams params;
    bool enabled = true;

    // The operation fitted to a song of `duration` seconds as a whole-source repair of its region
    // (Uncompress and Alignment over the whole song), its recipe's tool settings brought into
    // range; none when its numbers are unusable or 10 ms or less of it lies inside the song.
    std::optional<RepairOperation> validated(double duration) const;
    // Stores the amount (0...1, a non-finite value 0) where the operation's tool reads it in the
    // recipe; every other tool amount becomes 0 and the tuning is the tool's sanitized one.
    void setAmount(double value);

    static constexpr auto fields() {
        return FieldList{
            stored("id", &RepairOperation::id),
            stored("tool", &RepairOperation::tool),
            stored("amount", &RepairOperation::amount),
            stored("start", &RepairOperation::start),
            stored("end", &RepairOperation::end),
            stored("params", &RepairOperation::params),
            stored("enabled", &RepairOperation::enabled),
        };
    }
    VELMAR_RECORD_EQUALITY(RepairOperation)
};

// Codecs compiled once, in repair_operation.cpp.
VELMAR_RECORD_EXTERN(RepairTuning)
VELMAR_RECORD_EXTERN(RepairRenderParams)
VELMAR_RECORD_EXTERN(RepairOperation)

}  // namespace velmar::model
