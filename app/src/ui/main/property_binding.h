#pragma once
// Ties one model value to one kit control: the model's change signal shows the value in the
// control (control setters never report edits, so nothing loops back), the control's edit signals
// take the model's checkpoint once at the start of each edit and then write through the model's
// setter, after which the control shows what the model really stored (a setter may limit it).
// The binding is a child of its control and lives as long as it. Main thread only.
#include <QMetaObject>
#include <QObject>
#include <QVariant>

#include <functional>
#include <vector>

#include "settings/settings_store.h"

namespace velmar::ui::kit {
class Knob;
class MiniSlider;
class PillSelector;
}  // namespace velmar::ui::kit

namespace velmar::ui::main {

class FadeShapeMenu;

// The model's side of one bound value.
struct BoundProperty {
    std::function<QVariant()> get;
    std::function<void(const QVariant&)> set;
    // Calls `changed` (within `context`) whenever the value may have changed.
    std::function<QMetaObject::Connection(QObject* context, std::function<void()> changed)> watch;
};

// A watch on the store's change signal for the settings `props` (any of them).
std::function<QMetaObject::Connection(QObject*, std::function<void()>)> watchSettings(
    const settings::SettingsStore& store, std::vector<settings::Prop> props);

class PropertyBinding final : public QObject {
    Q_OBJECT
public:
    // A knob's position: editStarted() checkpoints, valueEdited() writes.
    static PropertyBinding* bind(kit::Knob* knob, BoundProperty property, std::function<void()> beginEdit);
    // A pill selector's selection: each choice checkpoints, then writes.
    static PropertyBinding* bind(kit::PillSelector* pills, BoundProperty property, std::function<void()> beginEdit);
    // A mini slider's position: editStarted() (once per drag or key step) checkpoints,
    // valueEdited() writes.
    static PropertyBinding* bind(kit::MiniSlider* slider, BoundProperty property, std::function<void()> beginEdit);
    // A fade curve menu: each choice checkpoints, then writes, even when it is the value shown.
    static PropertyBinding* bind(FadeShapeMenu* menu, BoundProperty property, std::function<void()> beginEdit);

    // Shows the model's value in the control now.
    void pull();

private:
    PropertyBinding(QObject* control, BoundProperty property, std::function<void()> beginEdit,
                    std::function<void(const QVariant&)> show);
    void write(const QVariant& value);

    BoundProperty property_;
    std::function<void()> beginEdit_;
    std::function<void(const QVariant&)> show_;
};

}  // namespace velmar::ui::main
