#include "ui/repair/repair_operation_editor.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "document/app_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/main/refresher.h"
#include "ui/repair/repair_history_rules.h"
#include "ui/repair/repair_model_binding.h"
#include "ui/repair/repair_recipe_controls.h"

namespace velmar::ui::repair {

using kit::kitFont;
using kit::TextLabel;
using kit::Theme;

RepairOperationEditor::RepairOperationEditor(document::AppModel& model, const model::RepairOperation& operation,
                                             std::function<void()> close, QWidget* parent)
    : QDialog(parent), model_(model), operation_(operation), close_(std::move(close)) {
    setObjectName(QStringLiteral("repairOperationEditor"));
    setWindowTitle(repairEditorHeading(operation_.tool));
    setFixedWidth(WIDTH);
    kit::repaintOnThemeChange(this);
    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    const QFont body = kitFont(Theme::Typography::supporting);

    heading_ = new TextLabel(repairEditorHeading(operation_.tool), kitFont(20, QFont::Bold), Theme::textPrimary, this);
    column->addWidget(heading_);
    auto* note = new TextLabel(REPAIR_EDITOR_NOTE, body, Theme::textSecondary, this);
    note->setWrapping(true);
    column->addWidget(note);

    enabled_ = new QCheckBox(QStringLiteral("Enabled"), this);
    enabled_->setChecked(operation_.enabled);
    connect(enabled_, &QCheckBox::toggled, this, [this](bool on) {
        operation_.enabled = on;
        refresher_->request();
    });
    column->addWidget(enabled_);

    auto* amountRow = new QHBoxLayout();
    amountRow->setSpacing(10);
    amountRow->addWidget(new TextLabel(QStringLiteral("Amount"), body, Theme::textPrimary, this), 0, Qt::AlignVCenter);
    amount_ = new kit::MiniSlider(operation_.amount, this);
    amount_->setAccessibleName(QStringLiteral("Amount"));
    amountRow->addWidget(amount_, 1, Qt::AlignVCenter);
    amountText_ = new TextLabel(QString(), body, Theme::textSecondary, this);
    amountText_->setTabularDigits(true);
    amountText_->setFixedWidth(48);
    amountRow->addWidget(amountText_, 0, Qt::AlignVCenter);
    connect(amount_, &kit::MiniSlider::valueEdited, this, [this](double value) {
        operation_.amount = value;
        refresher_->request();
    });
    column->addLayout(amountRow);

    // The passage: numbers typed and shown in the user's locale.
    auto* passage = new QHBoxLayout();
    passage->setSpacing(10);
    const auto field = [this, passage, body](const QString& title, double value, int index, double model::RepairOperation::*slot) {
        passage->addWidget(new TextLabel(title, body, Theme::textPrimary, this), 0, Qt::AlignVCenter);
        auto* edit = new QLineEdit(repairLocaleNumberText(value, QLocale()), this);
        edit->setPlaceholderText(title);
        edit->setAccessibleName(title);
        passage->addWidget(edit, 1);
        connect(edit, &QLineEdit::textEdited, this, [this, index, slot](const QString& text) {
            if (const std::optional<double> typed = repairParseLocaleNumber(text, QLocale())) {
                operation_.*slot = *typed;
                invalidFields_.erase(index);
            } else {
                invalidFields_.insert(index);
            }
            refresher_->request();
        });
        return edit;
    };
    start_ = field(QStringLiteral("Start (seconds)"), operation_.start, 0, &model::RepairOperation::start);
    end_ = field(QStringLiteral("End (seconds)"), operation_.end, 1, &model::RepairOperation::end);
    const bool passageEditable = repairEditorPassageEditable(operation_.tool);
    start_->setEnabled(passageEditable);
    end_->setEnabled(passageEditable);
    column->addLayout(passage);

    recipe_ = new RepairRecipeControls(operation_, [this] { refresher_->request(); }, this);
    column->addWidget(recipe_);

    column->addStretch(1);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addStretch(1);
    cancel_ = new kit::VelmarButton(QStringLiteral("Cancel"), kit::VelmarActionButtonStyle{kit::VelmarChipKind::quiet, false}, this);
    cancel_->setObjectName(QStringLiteral("repairEditorCancel"));
    update_ = new kit::VelmarButton(QStringLiteral("Update Repair"),
                                    kit::VelmarActionButtonStyle{kit::VelmarChipKind::primary, false}, this);
    update_->setObjectName(QStringLiteral("repairEditorUpdate"));
    buttons->addWidget(cancel_);
    buttons->addWidget(update_);
    column->addLayout(buttons);
    connect(cancel_, &QAbstractButton::clicked, this, [this] { cancel(); });
    connect(update_, &QAbstractButton::clicked, this, [this] { commit(); });
    // Update Repair is the default action.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { commit(); });
    }

    watchRepairModel(model_, this, [this] { refresher_->request(); });
    refresh();
}

RepairOperationEditor::~RepairOperationEditor() = default;

void RepairOperationEditor::flush() { refresher_->flush(); }

void RepairOperationEditor::refresh() {
    amountText_->setText(repairEditorPercentText(operation_.amount));
    const bool usable = invalidFields_.empty() && !recipe_->hasInvalidField() &&
                        repairEditorCanUpdate(operation_, model_.repairAudioDuration(), model_.isRepairing());
    update_->setEnabled(usable);
}

void RepairOperationEditor::cancel() { finish(); }

void RepairOperationEditor::commit() {
    refresh();
    if (!update_->isEnabled()) return;
    operation_ = repairEditorCommitted(operation_);
    model_.updateRepairOperation(operation_);
    finish();
}

void RepairOperationEditor::finish() {
    if (finished_) return;
    finished_ = true;
    if (close_) {
        close_();
    } else {
        done(QDialog::Rejected);
    }
}

void RepairOperationEditor::reject() {
    // Escape or the window's close button: the same as Cancel.
    if (close_) {
        finish();
        return;
    }
    finished_ = true;
    QDialog::reject();
}

void RepairOperationEditor::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::bg.resolve());
}

}  // namespace velmar::ui::repair
