// The user's custom presets: saving the live settings under a name, loading one as a single undo
// step, updating or reverting to the active one, renaming and deleting. The whole list is
// written to the preferences after every change.
#include <QString>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "document/app_model.h"
#include "model/documents/custom_preset.h"

namespace velmar::document {

namespace {

constexpr double CUSTOM_PRESET_STATUS_SEC = 3.2;
constexpr const char* CUSTOM_PRESET_NAME_NEEDED = "Preset needs a name.";

// White space and line breaks cut from both ends; none when nothing else is left. Names need
// not be unique: presets are told apart by their ids.
std::optional<std::string> customPresetName(const std::string& text) {
    const QString trimmed = QString::fromStdString(text).trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed.toStdString();
}

}  // namespace

bool SessionJob::persistCustomPresets() {
    // A list that cannot be encoded (a number that is not finite) is not written: the stored list
    // stays as it was and the one in memory as it is now. One that cannot be written stays
    // pending and the next change tries again; either way the user learns that it is not kept.
    if (customPresetStore_->persist(customPresets_)) return true;
    // Stays until another status replaces it: the change is lost at the next start otherwise.
    setStatus("The preset could not be saved: " + customPresetStore_->unsaved().value_or("") + ".");
    return false;
}

std::optional<std::string> SessionJob::customPresetsUnsaved() const {
    return customPresetStore_ ? customPresetStore_->unsaved() : std::nullopt;
}

void SessionJob::saveCustomPreset(const std::string& name) {
    const std::optional<std::string> trimmed = customPresetName(name);
    if (!trimmed) {
        // Stays until another status replaces it.
        setStatus(CUSTOM_PRESET_NAME_NEEDED);
        return;
    }
    const model::Date now = model::Date::now();
    model::CustomPreset preset{model::Uuid::random(), *trimmed, now, now, currentCustomPresetSettings()};
    std::vector<model::CustomPreset> presets = customPresets_;
    presets.push_back(preset);
    model::sortByUpdate(presets);
    setCustomPresets(presets);
    const bool stored = persistCustomPresets();
    setActiveCustomPresetID(preset.id);
    setIsCustomPresetModified(false);
    if (stored) setTransientStatus("Saved preset: " + *trimmed + ".", CUSTOM_PRESET_STATUS_SEC);
}

void SessionJob::loadCustomPreset(const model::CustomPreset& preset) {
    checkpoint();
    applyCustomPresetSettings(preset.settings);
    // The settings pass that follows compares the applied settings with the preset again.
    setActiveCustomPresetID(preset.id);
    setIsCustomPresetModified(false);
    setTransientStatus("Loaded preset: " + preset.name + ".", CUSTOM_PRESET_STATUS_SEC);
}

void SessionJob::updateActiveCustomPreset() {
    const std::optional<model::CustomPreset> active = activeCustomPreset();
    if (!active) return;
    const model::CustomPresetSettings settings = currentCustomPresetSettings();
    // Keeps its place in the list until the next sort (a save, a rename or the next start).
    modifyCustomPresets([&](std::vector<model::CustomPreset>& presets) {
        const auto found = std::find_if(presets.begin(), presets.end(),
                                        [&](const model::CustomPreset& p) { return p.id == active->id; });
        if (found == presets.end()) return;
        found->settings = settings;
        found->updatedAt = model::Date::now();
    });
    const bool stored = persistCustomPresets();
    setIsCustomPresetModified(false);
    if (stored) setTransientStatus("Updated preset: " + active->name + ".", CUSTOM_PRESET_STATUS_SEC);
}

void SessionJob::revertToActiveCustomPreset() {
    const std::optional<model::CustomPreset> active = activeCustomPreset();
    if (!active) return;
    checkpoint();
    applyCustomPresetSettings(active->settings);
    setActiveCustomPresetID(active->id);
    setIsCustomPresetModified(false);
    setTransientStatus("Reverted to preset: " + active->name + ".", CUSTOM_PRESET_STATUS_SEC);
}

void SessionJob::renameCustomPreset(const model::CustomPreset& preset, const std::string& name) {
    const std::optional<std::string> trimmed = customPresetName(name);
    if (!trimmed) {
        setStatus(CUSTOM_PRESET_NAME_NEEDED);
        return;
    }
    std::vector<model::CustomPreset> presets = customPresets_;
    const auto found = std::find_if(presets.begin(), presets.end(),
                                    [&](const model::CustomPreset& p) { return p.id == preset.id; });
    if (found == presets.end()) return;
    found->name = *trimmed;
    found->updatedAt = model::Date::now();
    model::sortByUpdate(presets);
    setCustomPresets(presets);
    if (persistCustomPresets()) setTransientStatus("Renamed preset: " + *trimmed + ".", CUSTOM_PRESET_STATUS_SEC);
}

void SessionJob::deleteCustomPreset(const model::CustomPreset& preset) {
    std::vector<model::CustomPreset> presets = customPresets_;
    std::erase_if(presets, [&](const model::CustomPreset& p) { return p.id == preset.id; });
    setCustomPresets(presets);
    if (activeCustomPresetID_ == preset.id) {
        setActiveCustomPresetID(std::nullopt);
        setIsCustomPresetModified(false);
    }
    // Written even when nothing was removed; no live setting changes and no undo step is taken.
    if (persistCustomPresets()) setTransientStatus("Deleted preset: " + preset.name + ".", CUSTOM_PRESET_STATUS_SEC);
}

}  // namespace velmar::document
