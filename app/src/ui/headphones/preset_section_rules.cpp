#include "ui/headphones/preset_section_rules.h"

namespace velmar::ui::headphones {

std::vector<PresetMenuItem> presetMenuItems(const std::vector<velmar::headphones::HeadphoneListeningPreset>& saved) {
    using Kind = PresetMenuItem::Kind;
    if (saved.empty()) return {PresetMenuItem{Kind::inert, QString::fromUtf8(NO_PRESETS), {}}};
    std::vector<PresetMenuItem> items;
    for (const auto& preset : saved)
        items.push_back(PresetMenuItem{Kind::recall, QString::fromStdString(preset.name), preset.id});
    items.push_back(PresetMenuItem{Kind::divider, {}, {}});
    for (const auto& preset : saved)
        items.push_back(PresetMenuItem{Kind::remove, QString::fromStdString(preset.name), preset.id});
    return items;
}

bool presetNameSavable(const QString& name) {
    return !velmar::headphones::presetNameFrom(name.toStdString()).empty();
}

}  // namespace velmar::ui::headphones
