#include "ui/repair/repair_history_actions.h"

#include <QHBoxLayout>

#include "document/app_model.h"
#include "ui/kit/buttons.h"
#include "ui/main/main_window_state.h"
#include "ui/repair/repair_history_rules.h"
#include "ui/repair/repair_operation_editor.h"

namespace velmar::ui::repair {

using kit::VelmarActionButtonStyle;
using kit::VelmarChipKind;

RepairHistoryActions::RepairHistoryActions(document::AppModel& model, main::MainWindowState* state,
                                           model::RepairHistoryEntry entry, QWidget* parent)
    : QWidget(parent), model_(model), state_(state), entry_(std::move(entry)) {
    setObjectName(QStringLiteral("repairHistoryActions"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const VelmarActionButtonStyle style{VelmarChipKind::quiet, true};
    bypass_ = new kit::VelmarButton(repairHistoryBypassLabel(entry_.operation), style, this);
    bypass_->setObjectName(QStringLiteral("repairHistoryBypass"));
    edit_ = new kit::VelmarButton(QStringLiteral("Edit"), style, this);
    edit_->setObjectName(QStringLiteral("repairHistoryEdit"));
    row->addWidget(bypass_, 0, Qt::AlignVCenter);
    row->addWidget(edit_, 0, Qt::AlignVCenter);
    connect(bypass_, &QAbstractButton::clicked, this, [this] { bypass(); });
    connect(edit_, &QAbstractButton::clicked, this, [this] { edit(); });
    refresh();
}

void RepairHistoryActions::setEntry(const model::RepairHistoryEntry& entry) {
    entry_ = entry;
    refresh();
}

void RepairHistoryActions::refresh() {
    const QString label = repairHistoryBypassLabel(entry_.operation);
    if (bypass_->text() != label) {
        bypass_->setText(label);
        bypass_->setAccessibleName(label);
        bypass_->updateGeometry();
        bypass_->update();
    }
    setEnabled(!model_.isRepairing());
}

void RepairHistoryActions::bypass() {
    // The model replays the history; the label follows once the rebuilt history is installed.
    if (!entry_.operation || model_.isRepairing()) return;
    model_.updateRepairOperation(repairHistoryToggled(*entry_.operation));
}

void RepairHistoryActions::edit() {
    if (!entry_.operation || model_.isRepairing()) return;
    if (state_ && !state_->detachedRepair()) {
        state_->setEditingRepairOperation(entry_.operation->id);
        return;
    }
    if (dialog_) {
        dialog_->raise();
        return;
    }
    // The detached window has no sheets: the same editor as a window-modal dialog.
    auto* dialog = new RepairOperationEditor(model_, *entry_.operation, {}, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog_ = dialog;
    connect(dialog, &QDialog::finished, this, &RepairHistoryActions::dialogClosed);
    dialog->open();
}

}  // namespace velmar::ui::repair
