#pragma once
// What the Character panels share around their controls: the capitalised section label, the
// header row each panel opens with, its delta-listen chip and the knob tile. Main thread only.
#include <QString>
#include <QWidget>

#include <vector>

#include "model/processing/setting_enums.h"

class QHBoxLayout;

namespace velmar::document {
class AppModel;
}

namespace velmar::ui::kit {
class Knob;
class ListenChip;
class TextLabel;
}  // namespace velmar::ui::kit

namespace velmar::ui::studio::character {

// A capitalised label: control type, tracking 0.55, the dim ink.
kit::TextLabel* characterSectionLabel(const QString& text, QWidget* parent);

// A panel's header row: the title as a section label at least 36 high, whose tip and accessible
// description are the panel's one-line `summary`; flexible room of at least 8; the `middle` (the
// Resonance mode selector) with the same room after it, when there is one; then `trailing`, in
// order. The widgets are given to `parent`.
QHBoxLayout* characterModuleHeader(const QString& title, const QString& summary, QWidget* middle,
                                   const std::vector<QWidget*>& trailing, QWidget* parent);

// A panel's delta-listen chip: on as `on`, not compact, its tip; a click toggles the delta of
// `target` through the model, which ends every other audition first.
kit::ListenChip* characterListenChip(document::AppModel& model, model::AuditionTarget target, bool on,
                                     const QString& objectName, const QString& tip, QWidget* parent);

// A knob tile: the dial framed `knobWidth` wide beside its caption (11 pt semibold, wrapping), the
// `detail` as the tile's tip, in a control tile at least 108 high.
QWidget* characterKnobTile(kit::Knob* knob, const QString& caption, const QString& detail, int knobWidth,
                           QWidget* parent);

}  // namespace velmar::ui::studio::character
