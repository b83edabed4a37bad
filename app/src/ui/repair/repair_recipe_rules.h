#pragma once
// Which recipe rows an applied repair's tool offers in the operation editor, and what each row
// reads and writes in the editor's working copy: labelled sliders, switches, number fields and
// the harmonics stepper. Tuning fields are read through the default tuning when the recipe
// carries none; a write stores the complete tuning. Nothing here clamps: the replay does.
#include <QString>

#include <functional>
#include <vector>

#include "model/processing/setting_enums.h"
#include "model/source/repair_operation.h"

namespace velmar::ui::repair {

enum class RepairRecipeRowKind { slider, toggle, number, stepper };

struct RepairRecipeRow {
    RepairRecipeRowKind kind = RepairRecipeRowKind::slider;
    QString label;
    // A slider's range; the stepper's bounds.
    double lower = 0.0;
    double upper = 1.0;
    // A switch reads 0 or 1, the stepper a whole number.
    std::function<double(const model::RepairOperation&)> get;
    std::function<void(model::RepairOperation&, double)> set;
};

// The rows of `tool`, in order; none for Dropout, De-reverb and Uncompress.
std::vector<RepairRecipeRow> repairRecipeRows(model::RepairTool tool);

// The tuning the rows show: the recipe's own, else the default tuning.
model::RepairTuning repairRecipeTuning(const model::RepairOperation& operation);
// A labelled slider's readout, "%0.2f" ("0.50", "6.00", "35.00").
QString repairRecipeReadout(double value);
// "Harmonics: " and the count.
QString repairHarmonicsLabel(int count);
// The stepper's next count: one step from `count`, kept within 1…12.
int repairHarmonicsStepped(int count, int step);
inline constexpr int REPAIR_HARMONICS_MIN = 1;
inline constexpr int REPAIR_HARMONICS_MAX = 12;

}  // namespace velmar::ui::repair
