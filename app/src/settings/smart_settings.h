#pragma once
// The settings Smart Analysis sets and tracks, as one plain value: the live settings (with the
// style preset) and the overall strength, which the live chain does not read. The Smart rules
// (applying a suggestion, the baseline, its comparison and reverts) are pure functions over it;
// the model reads it from its store and writes it back through the store's setters.
#include <string>

#include "model/processing/live_settings.h"
#include "settings/settings_store.h"

namespace velmar::settings {

struct SmartSettings {
    model::LiveSettings live;
    double intensity = 1.0;
};

// The store's values, with the document's style preset.
SmartSettings readSmartSettings(const SettingsStore& store, const std::string& selectedPresetID);

// Assigns every setting the live settings hold through its setter, in the field table's order:
// an equal value is stored silently, a different one notifies once. The style preset, the
// analysis text and the stems are the document's and are not written.
void assignLiveSettings(SettingsStore& store, const model::LiveSettings& live);

}  // namespace velmar::settings
