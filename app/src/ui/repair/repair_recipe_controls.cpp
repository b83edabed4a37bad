#include "ui/repair/repair_recipe_controls.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

#include <cmath>

#include "ui/kit/buttons.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/text.h"
#include "ui/repair/repair_history_rules.h"
#include "ui/repair/repair_recipe_rules.h"

namespace velmar::ui::repair {

using kit::kitFont;
using kit::TextLabel;
using kit::Theme;

RepairRecipeControls::RepairRecipeControls(model::RepairOperation& operation, std::function<void()> changed,
                                           QWidget* parent)
    : QWidget(parent), operation_(operation), changed_(std::move(changed)) {
    setObjectName(QStringLiteral("repairRecipeControls"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    const QFont font = kitFont(Theme::Typography::supporting);
    for (const RepairRecipeRow& row : repairRecipeRows(operation_.tool)) {
        ++rows_;
        const QString label = row.label;
        switch (row.kind) {
        case RepairRecipeRowKind::slider: {
            auto* line = new QHBoxLayout();
            line->setSpacing(10);
            line->addWidget(new TextLabel(label, font, Theme::textPrimary, this), 0, Qt::AlignVCenter);
            const double span = row.upper - row.lower;
            auto* slider = new kit::MiniSlider((row.get(operation_) - row.lower) / span, this);
            slider->setAccessibleName(label);
            auto* value = new TextLabel(repairRecipeReadout(row.get(operation_)), font, Theme::textSecondary, this);
            value->setTabularDigits(true);
            line->addWidget(slider, 1, Qt::AlignVCenter);
            line->addWidget(value, 0, Qt::AlignVCenter);
            connect(slider, &kit::MiniSlider::valueEdited, this, [this, row, value](double t) {
                row.set(operation_, row.lower + t * (row.upper - row.lower));
                value->setText(repairRecipeReadout(row.get(operation_)));
                if (changed_) changed_();
            });
            sliders_[label] = slider;
            readouts_[label] = value;
            column->addLayout(line);
            break;
        }
        case RepairRecipeRowKind::toggle: {
            auto* box = new QCheckBox(label, this);
            box->setChecked(row.get(operation_) != 0.0);
            connect(box, &QCheckBox::toggled, this, [this, row](bool on) {
                row.set(operation_, on ? 1.0 : 0.0);
                if (changed_) changed_();
            });
            toggles_[label] = box;
            column->addWidget(box);
            break;
        }
        case RepairRecipeRowKind::number: {
            auto* line = new QHBoxLayout();
            line->setSpacing(10);
            line->addWidget(new TextLabel(label, font, Theme::textPrimary, this), 0, Qt::AlignVCenter);
            auto* edit = new QLineEdit(repairLocaleNumberText(row.get(operation_), QLocale()), this);
            edit->setPlaceholderText(label);
            edit->setAccessibleName(label);
            line->addWidget(edit, 1);
            // Typed numbers follow the user's locale; a value beyond the bounds stays as typed.
            connect(edit, &QLineEdit::textEdited, this, [this, row, label](const QString& text) {
                if (const std::optional<double> value = repairParseLocaleNumber(text, QLocale())) {
                    row.set(operation_, *value);
                    invalid_.erase(label);
                } else {
                    invalid_.insert(label);
                }
                if (changed_) changed_();
            });
            fields_[label] = edit;
            column->addLayout(line);
            break;
        }
        case RepairRecipeRowKind::stepper: {
            auto* line = new QHBoxLayout();
            line->setSpacing(8);
            const auto count = [this, row] { return int(std::lround(row.get(operation_))); };
            stepperLabel_ = new TextLabel(repairHarmonicsLabel(count()), font, Theme::textPrimary, this);
            stepperLabel_->setTabularDigits(true);
            const kit::VelmarActionButtonStyle style{kit::VelmarChipKind::quiet, true};
            stepDown_ = new kit::VelmarButton(QStringLiteral("\u2212"), style, this);
            stepDown_->setAccessibleName(QStringLiteral("Fewer harmonics"));
            stepUp_ = new kit::VelmarButton(QStringLiteral("+"), style, this);
            stepUp_->setAccessibleName(QStringLiteral("More harmonics"));
            line->addWidget(stepperLabel_, 0, Qt::AlignVCenter);
            line->addWidget(stepDown_, 0, Qt::AlignVCenter);
            line->addWidget(stepUp_, 0, Qt::AlignVCenter);
            line->addStretch(1);
            const auto show = [this, count] {
                stepperLabel_->setText(repairHarmonicsLabel(count()));
                stepDown_->setEnabled(count() > REPAIR_HARMONICS_MIN);
                stepUp_->setEnabled(count() < REPAIR_HARMONICS_MAX);
            };
            const auto step = [this, row, count, show](int by) {
                row.set(operation_, repairHarmonicsStepped(count(), by));
                show();
                if (changed_) changed_();
            };
            connect(stepDown_, &QAbstractButton::clicked, this, [step] { step(-1); });
            connect(stepUp_, &QAbstractButton::clicked, this, [step] { step(1); });
            show();
            column->addLayout(line);
            break;
        }
        }
    }
    setVisible(rows_ > 0);
}

kit::MiniSlider* RepairRecipeControls::slider(const QString& label) const {
    const auto found = sliders_.find(label);
    return found == sliders_.end() ? nullptr : found->second;
}

kit::TextLabel* RepairRecipeControls::readout(const QString& label) const {
    const auto found = readouts_.find(label);
    return found == readouts_.end() ? nullptr : found->second;
}

QCheckBox* RepairRecipeControls::toggle(const QString& label) const {
    const auto found = toggles_.find(label);
    return found == toggles_.end() ? nullptr : found->second;
}

QLineEdit* RepairRecipeControls::field(const QString& label) const {
    const auto found = fields_.find(label);
    return found == fields_.end() ? nullptr : found->second;
}

}  // namespace velmar::ui::repair
