#include "ui/main/property_binding.h"

#include <algorithm>

#include "ui/kit/knob.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/pills.h"
#include "ui/main/fade_controls.h"

namespace velmar::ui::main {

std::function<QMetaObject::Connection(QObject*, std::function<void()>)> watchSettings(
    const settings::SettingsStore& store, std::vector<settings::Prop> props) {
    return [&store, props = std::move(props)](QObject* context, std::function<void()> changed) {
        return QObject::connect(&store, &settings::SettingsStore::propertyChanged, context,
                                [props, changed = std::move(changed)](settings::Prop prop) {
                                    if (std::find(props.begin(), props.end(), prop) != props.end()) changed();
                                });
    };
}

PropertyBinding::PropertyBinding(QObject* control, BoundProperty property, std::function<void()> beginEdit,
                                 std::function<void(const QVariant&)> show)
    : QObject(control), property_(std::move(property)), beginEdit_(std::move(beginEdit)), show_(std::move(show)) {
    if (property_.watch) property_.watch(this, [this] { pull(); });
    pull();
}

void PropertyBinding::pull() {
    if (property_.get && show_) show_(property_.get());
}

void PropertyBinding::write(const QVariant& value) {
    if (property_.set) property_.set(value);
    // The setter may have limited the value, or stored an equal one without a change signal.
    pull();
}

PropertyBinding* PropertyBinding::bind(kit::Knob* knob, BoundProperty property, std::function<void()> beginEdit) {
    auto* binding = new PropertyBinding(knob, std::move(property), std::move(beginEdit),
                                        [knob](const QVariant& value) { knob->setValue(value.toDouble()); });
    connect(knob, &kit::Knob::editStarted, binding, [binding] {
        if (binding->beginEdit_) binding->beginEdit_();
    });
    connect(knob, &kit::Knob::valueEdited, binding, [binding](double value) { binding->write(value); });
    return binding;
}

PropertyBinding* PropertyBinding::bind(kit::PillSelector* pills, BoundProperty property, std::function<void()> beginEdit) {
    auto* binding = new PropertyBinding(pills, std::move(property), std::move(beginEdit),
                                        [pills](const QVariant& value) { pills->setSelection(value); });
    connect(pills, &kit::PillSelector::selectionChanged, binding, [binding](const QVariant& value) {
        if (binding->beginEdit_) binding->beginEdit_();
        binding->write(value);
    });
    return binding;
}

PropertyBinding* PropertyBinding::bind(kit::MiniSlider* slider, BoundProperty property, std::function<void()> beginEdit) {
    auto* binding = new PropertyBinding(slider, std::move(property), std::move(beginEdit),
                                        [slider](const QVariant& value) { slider->setValue(value.toDouble()); });
    connect(slider, &kit::MiniSlider::editStarted, binding, [binding] {
        if (binding->beginEdit_) binding->beginEdit_();
    });
    connect(slider, &kit::MiniSlider::valueEdited, binding, [binding](double value) { binding->write(value); });
    return binding;
}

PropertyBinding* PropertyBinding::bind(FadeShapeMenu* menu, BoundProperty property, std::function<void()> beginEdit) {
    auto* binding = new PropertyBinding(menu, std::move(property), std::move(beginEdit),
                                        [menu](const QVariant& value) { menu->setShape(value.toDouble()); });
    connect(menu, &FadeShapeMenu::shapeChosen, binding, [binding](double value) {
        if (binding->beginEdit_) binding->beginEdit_();
        binding->write(value);
    });
    return binding;
}

}  // namespace velmar::ui::main
