#pragma once
// The listening presets strip's words and menu as pure functions of the saved list: what the
// pull-down lists and in which order, and when a typed name can be saved.
#include <QString>

#include <string>
#include <vector>

#include "headphones/headphone_listening_preset.h"

namespace velmar::ui::headphones {

inline constexpr const char* PRESETS_MENU_TITLE = "Listening presets";
inline constexpr const char* NO_PRESETS = "No saved listening presets";
inline constexpr const char* DELETE_PRESET_MENU = "Delete preset";
inline constexpr const char* SAVE_PRESET_TOGGLE = "Save preset\u2026";
inline constexpr const char* PRESET_NAME_PLACEHOLDER = "Name this listening setup";

// One entry of the pull-down, top to bottom. `remove` entries sit in the "Delete preset" submenu.
struct PresetMenuItem {
    enum class Kind { inert, recall, divider, remove };
    Kind kind = Kind::inert;
    QString title;
    std::string presetID;
    bool operator==(const PresetMenuItem&) const = default;
};

// Empty list: only the inert "No saved listening presets". Otherwise one recall entry per preset
// in stored order, a divider, then one removal entry per preset in the same order.
std::vector<PresetMenuItem> presetMenuItems(const std::vector<velmar::headphones::HeadphoneListeningPreset>& saved);

// Whether Save is on: something is left once white space and line ends are trimmed.
bool presetNameSavable(const QString& name);

}  // namespace velmar::ui::headphones
