#pragma once
// The compact On/Bypassed chip in the header of a processor module (Cleanup, Smoothness, Clarity,
// Air, Static Cuts, Saturation, Compression, Low-End Leveler, Impact): a click records one undo
// step, then runs the caller's toggle of its flag. The chip shows the flag it is given; the
// module calls `setProcessorBypassChipEnabled` when the flag changes, which also rewrites the
// tooltip. Main thread only.
#include <QString>

#include <functional>

class QWidget;

namespace velmar::settings {
class ControlModel;
}

namespace velmar::ui::kit {
class VelmarBypassChip;
}

namespace velmar::ui::main {

// "Bypass only <title> while preserving its settings. Other tools in this section remain active."
// while on; "Turn <title> back on. Its previous settings are preserved." while bypassed.
QString processorBypassTooltip(const QString& title, bool enabled);

kit::VelmarBypassChip* processorBypassChip(settings::ControlModel& model, const QString& title, bool enabled,
                                           std::function<void()> toggle, QWidget* parent = nullptr);
void setProcessorBypassChipEnabled(kit::VelmarBypassChip& chip, const QString& title, bool enabled);

}  // namespace velmar::ui::main
