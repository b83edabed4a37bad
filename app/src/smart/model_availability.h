#pragma once
// Which on-device models Smart Analysis can use on this machine, and for each missing one the
// sentence the controls that need it show (tooltip and accessible description) while disabled.
#include <string>
#include <vector>

#include "smart/nn/model_locator.h"

namespace velmar::smart {

struct SmartModelAvailability {
    std::string name;       // the model's file name without extension (nn::ModelLocator's names)
    bool installed = false;
    std::string reason;     // empty when installed

    friend bool operator==(const SmartModelAvailability&, const SmartModelAvailability&) = default;
};

inline constexpr const char* SOUND_CONTEXT_MODEL_MISSING =
    "Sound Context needs the on-device music-context model, which is not installed.";
inline constexpr const char* SECOND_CONTEXT_MODEL_MISSING = "The second music-context model is not installed.";
inline constexpr const char* ADVISOR_MODEL_MISSING = "The on-device mastering advisor model is not installed.";

// The music-context model, the second music-context model and the mastering advisor, in this
// order, as `locator` finds them. Only looks for the files; never loads a model.
std::vector<SmartModelAvailability> smartModelAvailability(const nn::ModelLocator& locator);

}  // namespace velmar::smart
