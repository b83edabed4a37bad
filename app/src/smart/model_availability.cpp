#include "smart/model_availability.h"

#include <optional>
#include <utility>

namespace velmar::smart {

std::vector<SmartModelAvailability> smartModelAvailability(const nn::ModelLocator& locator) {
    const std::pair<const char*, const char*> models[] = {
        {nn::ModelLocator::MUSIC_CONTEXT_CORE, SOUND_CONTEXT_MODEL_MISSING},
        {nn::ModelLocator::MUSIC_NN, SECOND_CONTEXT_MODEL_MISSING},
        {nn::ModelLocator::MASTERING_ADVISOR, ADVISOR_MODEL_MISSING},
    };
    std::vector<SmartModelAvailability> out;
    for (const auto& [name, missing] : models) {
        const bool installed = locator.locate(name).has_value();
        out.push_back({name, installed, installed ? std::string() : std::string(missing)});
    }
    return out;
}

}  // namespace velmar::smart
