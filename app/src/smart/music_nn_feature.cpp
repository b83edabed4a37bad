#include "smart/music_nn_feature.h"

#include <algorithm>
#include <cstdlib>

#include <QSettings>

#include "smart/nn/model_locator.h"
#include "smart/preference_switch.h"

namespace velmar::smart {

std::optional<std::string> MusicNNFeature::modelURL() { return modelURL(nn::ModelLocator::standard()); }

std::optional<std::string> MusicNNFeature::modelURL(const nn::ModelLocator& locator) {
    return locator.locate(nn::ModelLocator::MUSIC_NN);
}

bool MusicNNFeature::shouldEnable(std::optional<bool> preference, const std::map<std::string, std::string>& environment,
                                  bool resourceAvailable) {
    if (!resourceAvailable) return false;
    const auto variable = environment.find(ENVIRONMENT_VARIABLE);
    if (variable != environment.end()) {
        std::string value = variable->second;
        // ASCII lower-casing only: the words are ASCII and no locale may change the answer.
        std::transform(value.begin(), value.end(), value.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        if (value == "1" || value == "true" || value == "yes" || value == "on") return false;
    }
    return preference.value_or(true);
}

bool MusicNNFeature::isEnabled(const QSettings& preferences) {
    return isEnabled(preferences, nn::ModelLocator::standard());
}

bool MusicNNFeature::isEnabled(const QSettings& preferences, const nn::ModelLocator& locator) {
    if (!modelURL(locator)) return false;
    std::map<std::string, std::string> environment;
    if (const char* value = std::getenv(ENVIRONMENT_VARIABLE)) environment.emplace(ENVIRONMENT_VARIABLE, value);
    return shouldEnable(storedSwitch(preferences, PREFERENCE_KEY), environment, true);
}

}  // namespace velmar::smart
