#include "ui/studio/chips/processor_bypass_chip.h"

#include "settings/control_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::main {

QString processorBypassTooltip(const QString& title, bool enabled) {
    if (enabled) {
        return QStringLiteral("Bypass only ") + title +
               QStringLiteral(" while preserving its settings. Other tools in this section remain active.");
    }
    return QStringLiteral("Turn ") + title + QStringLiteral(" back on. Its previous settings are preserved.");
}

kit::VelmarBypassChip* processorBypassChip(settings::ControlModel& model, const QString& title, bool enabled,
                                           std::function<void()> toggle, QWidget* parent) {
    auto* chip = new kit::VelmarBypassChip(enabled, title, true, std::nullopt, parent);
    kit::tip(chip, processorBypassTooltip(title, enabled));
    QObject::connect(chip, &QAbstractButton::clicked, chip, [&model, toggle = std::move(toggle)] {
        model.checkpoint();
        if (toggle) toggle();
    });
    return chip;
}

void setProcessorBypassChipEnabled(kit::VelmarBypassChip& chip, const QString& title, bool enabled) {
    chip.setProcessorEnabled(enabled);
    kit::tip(&chip, processorBypassTooltip(title, enabled));
}

}  // namespace velmar::ui::main
