#include "ui/repair/repair_recipe_rules.h"

#include <algorithm>
#include <cmath>

#include "ui/repair/repair_history_rules.h"

namespace velmar::ui::repair {

using model::RepairOperation;
using model::RepairTool;
using model::RepairTuning;
using Kind = RepairRecipeRowKind;

namespace {

// A field of the recipe itself.
RepairRecipeRow repair_recipe_param(Kind kind, const QString& label, double lower, double upper,
                                    double model::RepairRenderParams::*field) {
    RepairRecipeRow row;
    row.kind = kind;
    row.label = label;
    row.lower = lower;
    row.upper = upper;
    row.get = [field](const RepairOperation& op) { return op.params.*field; };
    row.set = [field](RepairOperation& op, double value) { op.params.*field = value; };
    return row;
}

RepairRecipeRow repair_recipe_param_switch(const QString& label, bool model::RepairRenderParams::*field) {
    RepairRecipeRow row;
    row.kind = Kind::toggle;
    row.label = label;
    row.get = [field](const RepairOperation& op) { return op.params.*field ? 1.0 : 0.0; };
    row.set = [field](RepairOperation& op, double value) { op.params.*field = value != 0.0; };
    return row;
}

// A field of the tuning, through the default tuning when the recipe has none.
RepairRecipeRow repair_recipe_tuning(Kind kind, const QString& label, double lower, double upper,
                                     double RepairTuning::*field) {
    RepairRecipeRow row;
    row.kind = kind;
    row.label = label;
    row.lower = lower;
    row.upper = upper;
    row.get = [field](const RepairOperation& op) { return repairRecipeTuning(op).*field; };
    row.set = [field](RepairOperation& op, double value) {
        RepairTuning tuning = repairRecipeTuning(op);
        tuning.*field = value;
        op.params.tuning = tuning;
    };
    return row;
}

RepairRecipeRow repair_recipe_tuning_switch(const QString& label, bool RepairTuning::*field) {
    RepairRecipeRow row;
    row.kind = Kind::toggle;
    row.label = label;
    row.get = [field](const RepairOperation& op) { return repairRecipeTuning(op).*field ? 1.0 : 0.0; };
    row.set = [field](RepairOperation& op, double value) {
        RepairTuning tuning = repairRecipeTuning(op);
        tuning.*field = value != 0.0;
        op.params.tuning = tuning;
    };
    return row;
}

}  // namespace

RepairTuning repairRecipeTuning(const RepairOperation& operation) {
    return operation.params.tuning.value_or(RepairTuning{});
}

std::vector<RepairRecipeRow> repairRecipeRows(RepairTool tool) {
    using P = model::RepairRenderParams;
    using T = RepairTuning;
    switch (tool) {
    case RepairTool::deCrackle:
        return {repair_recipe_param(Kind::slider, QStringLiteral("Frequency bias"), 0, 1, &P::deCrackleFreqBias)};
    case RepairTool::deClick:
    case RepairTool::mouthClick:
        return {repair_recipe_tuning(Kind::slider, QStringLiteral("Sensitivity"), 0, 1, &T::clickSensitivity),
                repair_recipe_tuning(Kind::slider, QStringLiteral("Repair strength"), 0, 1, &T::clickStrength)};
    case RepairTool::deHum: {
        RepairRecipeRow harmonics;
        harmonics.kind = Kind::stepper;
        harmonics.label = QStringLiteral("Harmonics: ");
        harmonics.lower = REPAIR_HARMONICS_MIN;
        harmonics.upper = REPAIR_HARMONICS_MAX;
        harmonics.get = [](const RepairOperation& op) { return double(op.params.deHumHarmonics); };
        harmonics.set = [](RepairOperation& op, double value) { op.params.deHumHarmonics = int(std::lround(value)); };
        return {repair_recipe_tuning_switch(QStringLiteral("Track frequency drift"), &T::humDynamic),
                repair_recipe_param(Kind::number, QStringLiteral("Fundamental (Hz; 0 = Auto)"), 0, 0, &P::deHumBaseHz),
                harmonics};
    }
    case RepairTool::deClip:
        return {repair_recipe_tuning_switch(QStringLiteral("Iterative reconstruction"), &T::clipIterative),
                repair_recipe_param(Kind::number, QStringLiteral("Threshold (dBFS)"), 0, 0, &P::deClipThresholdDB)};
    case RepairTool::deNoise:
        return {repair_recipe_tuning_switch(QStringLiteral("Adaptive noise tracking"), &T::noiseAdaptive),
                repair_recipe_tuning_switch(QStringLiteral("Multiple resolutions"), &T::noiseMultires),
                repair_recipe_tuning(Kind::slider, QStringLiteral("Maximum reduction (dB)"), 0, 36, &T::noiseMaxDB),
                repair_recipe_tuning(Kind::slider, QStringLiteral("Sensitivity"), 0, 1, &T::noiseSensitivity),
                repair_recipe_tuning(Kind::slider, QStringLiteral("Preserve music"), 0, 1, &T::noisePreserve)};
    case RepairTool::spectral:
        return {repair_recipe_tuning_switch(QStringLiteral("Reconstruct"), &T::spectralReplace),
                repair_recipe_tuning(Kind::number, QStringLiteral("Low frequency (Hz)"), 0, 0, &T::spectralLow),
                repair_recipe_tuning(Kind::number, QStringLiteral("High frequency (Hz)"), 0, 0, &T::spectralHigh)};
    case RepairTool::deWarble:
        return {repair_recipe_param(Kind::slider, QStringLiteral("Maximum correction (cents)"), 5, 80, &P::deWarbleMaxCents),
                repair_recipe_param(Kind::slider, QStringLiteral("Preserve expression"), 0, 1, &P::deWarblePreserve)};
    case RepairTool::transientReconstruct:
        return {repair_recipe_param(Kind::slider, QStringLiteral("Maximum lift (dB)"), 0.5, 8, &P::transientMaxLiftDB),
                repair_recipe_param(Kind::number, QStringLiteral("Frequency focus (Hz)"), 0, 0, &P::transientFocusHz)};
    case RepairTool::alignment:
        return {repair_recipe_param_switch(QStringLiteral("Flip right-channel polarity"), &P::alignFlipPolarity),
                repair_recipe_param(Kind::number, QStringLiteral("Channel delay (samples)"), 0, 0, &P::alignDelaySamples)};
    case RepairTool::dropout:
    case RepairTool::deReverb:
    case RepairTool::unCompress: return {};
    }
    return {};
}

QString repairRecipeReadout(double value) { return repairDecimalText(value, 2); }

QString repairHarmonicsLabel(int count) { return QStringLiteral("Harmonics: ") + QString::number(count); }

int repairHarmonicsStepped(int count, int step) {
    return std::clamp(count + step, REPAIR_HARMONICS_MIN, REPAIR_HARMONICS_MAX);
}

}  // namespace velmar::ui::repair
