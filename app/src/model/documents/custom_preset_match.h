#pragma once
// Whether the live settings still match a stored custom preset, the test behind the preset's
// "modified" mark.
#include "model/documents/custom_preset_settings.h"

namespace velmar::model {

// `live` is captured from the live settings (every optional field present, except the notches
// when there are none and the pre-balance profile while Adaptive Balance is off); `stored` is
// the preset's record. Field by field, each within the step below which its control shows no
// change; a field an older record lacks counts as its default or is left out, by its rule.
bool customPresetSettingsMatch(const CustomPresetSettings& live, const CustomPresetSettings& stored);

}  // namespace velmar::model
