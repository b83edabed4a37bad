#pragma once
// Applying stored custom preset settings onto the live values, as a pure function: every
// absent value resolved, every number clamped to the range in which it takes effect, the
// group switches resolved in their order.
#include "model/documents/custom_preset_settings.h"
#include "model/documents/mastering_state.h"
#include "model/processing/setting_enums.h"

namespace velmar::model {

// The four band widths recommended for a style, in percent (the model computes them from
// the stored overall width, mono-bass frequency, analysis focus and style).
struct StereoBandWidths {
    double low = 100.0;
    double lowMid = 100.0;
    double highMid = 100.0;
    double high = 100.0;
};

// The live values stored settings are applied onto: the mastering controls and the analyzer
// quality, which no mastering state holds.
struct PresetApplyTarget {
    MasteringState state;
    VisualQualityMode visualQuality = VisualQualityMode::standard;
};

// `current` with `stored` applied. Values the stored record leaves absent where the rule is
// "kept" stay as they are (passing through the field's range where it has one); fields the
// settings do not cover (repair, stems, reference match ...) are untouched. Beyond the stored
// ranges: fade shapes keep -1..1 (a negative curve is valid everywhere a fade is used); the
// saturator crossovers are set as one pair (the first 60..800 Hz, the second at least
// 1.5 x the first and 800 Hz, at most 12000 Hz, in single precision); the sootheMidOnly flag
// follows the applied stereo mode; the Character and Dynamics group switches end on.
// The tonal EQ's scope routing is left for the model to normalise afterwards.
PresetApplyTarget applyCustomPresetSettings(const CustomPresetSettings& stored, PresetApplyTarget current,
                                            const StereoBandWidths& recommended);

}  // namespace velmar::model
