#include "ui/studio/color/color_section_parts.h"

#include <QVBoxLayout>

#include "document/app_model.h"
#include "ui/studio/color/single_band_saturation_spectrum_view.h"

namespace velmar::ui::studio::color {

ColorSectionParts::ColorSectionParts(document::AppModel& model, AnalogDepthModule::SmartRaw depthSmartRaw,
                                     QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("colorSectionParts"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    spectrum_ = new SingleBandSaturationSpectrumView(model_.realtimePlayer(), this);
    column->addWidget(spectrum_);
    module_ = new AnalogDepthModule(model_, std::move(depthSmartRaw), this);
    column->addWidget(module_);
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        switch (prop) {
        case settings::Prop::colorEnabled:
        case settings::Prop::drive:
        case settings::Prop::driveCharacter:
        case settings::Prop::saturatorMultiband:
            refresh();
            break;
        default: break;
        }
    });
    refresh();
}

void ColorSectionParts::refresh() {
    const settings::SettingsStore& s = model_.settings();
    spectrum_->setCharacter(QString::fromStdString(s.driveCharacter()));
    spectrum_->setEnabledState(s.colorEnabled() && s.drive() >= 0.005);
    spectrum_->setVisible(!s.saturatorMultiband());
}

}  // namespace velmar::ui::studio::color
