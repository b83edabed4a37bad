#include "ui/studio/direction/custom_preset_controls.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include "document/app_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/tooltips.h"
#include "ui/main/main_window_state.h"
#include "ui/studio/direction/direction_look.h"

namespace velmar::ui::studio::direction {

using kit::Theme;

CustomPresetControls::CustomPresetControls(document::AppModel& model, main::MainWindowState& state, QWidget* parent)
    : QWidget(parent), model_(model), state_(state) {
    setObjectName(QStringLiteral("customPresetControls"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    save_ = new kit::VelmarChip(QStringLiteral("Save Preset"), QStringLiteral("plus"), kit::VelmarChipKind::quiet, true, true,
                                std::nullopt, false, this);
    kit::tip(save_, QStringLiteral("Save the current mastering controls as a reusable preset."));
    connect(save_, &QAbstractButton::clicked, this, [this] {
        // The proposal is taken once, now; the sheet edits its own copy.
        state_.setCustomPresetName(
            suggestedCustomPresetName(model_.activeCustomPreset(), model_.presets(), model_.selectedPresetID()));
        state_.setShowingSaveCustomPreset(true);
    });
    row->addWidget(save_);
    presets_ = new kit::VelmarChip(QStringLiteral("Presets"), QStringLiteral("folder"), kit::VelmarChipKind::quiet, true, true,
                                   std::nullopt, false, this);
    kit::tip(presets_, QStringLiteral("Load, rename, or delete saved mastering settings."));
    connect(presets_, &QAbstractButton::clicked, this, [this] {
        QMenu* shown = menu();
        shown->popup(presets_->mapToGlobal(QPoint(0, presets_->height())));
    });
    row->addWidget(presets_);
    refresh();
}

void CustomPresetControls::refresh() {
    // The label is dimmed while there is nothing to load.
    presets_->setProperty("velmarDimmed", model_.customPresets().empty());
}

QMenu* CustomPresetControls::menu() {
    if (menu_) menu_->deleteLater();
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("customPresetMenu"));
    const auto presets = model_.customPresets();
    if (presets.empty()) {
        menu_->addAction(QStringLiteral("No presets yet"))->setEnabled(false);
        return menu_;
    }
    for (const model::CustomPreset& preset : presets) {
        QMenu* sub = menu_->addMenu(QString::fromStdString(preset.name));
        connect(sub->addAction(QStringLiteral("Load")), &QAction::triggered, this,
                [this, preset] { model_.loadCustomPreset(preset); });
        connect(sub->addAction(QStringLiteral("Rename…")), &QAction::triggered, this, [this, preset] {
            state_.setCustomPresetRenameName(QString::fromStdString(preset.name));
            state_.setCustomPresetBeingRenamed(preset);
        });
        sub->addSeparator();
        connect(sub->addAction(QStringLiteral("Delete")), &QAction::triggered, this,
                [this, preset] { model_.deleteCustomPreset(preset); });
    }
    return menu_;
}

CustomPresetActiveChip::CustomPresetActiveChip(document::AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("customPresetActiveChip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(9, 5, 9, 5);
    row->setSpacing(7);
    name_ = label(QString(), 10, QFont::Bold, Theme::positive, this);
    row->addWidget(name_);
    modified_ = label(QStringLiteral("MODIFIED"), 8, QFont::Black, Theme::Semantic::warningInk, this);
    modified_->setTracking(0.7);
    row->addWidget(modified_);
    update_ = new kit::VelmarChip(QStringLiteral("Update"), std::nullopt, kit::VelmarChipKind::positive, true, true,
                                  std::nullopt, false, this);
    connect(update_, &QAbstractButton::clicked, this, [this] { model_.updateActiveCustomPreset(); });
    row->addWidget(update_);
    revert_ = new kit::VelmarChip(QStringLiteral("Revert"), std::nullopt, kit::VelmarChipKind::quiet, true, true,
                                  std::nullopt, false, this);
    connect(revert_, &QAbstractButton::clicked, this, [this] { model_.revertToActiveCustomPreset(); });
    row->addWidget(revert_);
    refresh();
}

QString CustomPresetActiveChip::name() const { return name_->text(); }
bool CustomPresetActiveChip::showsModified() const { return !modified_->isHidden(); }

void CustomPresetActiveChip::refresh() {
    const auto active = model_.activeCustomPreset();
    setVisible(active.has_value());
    if (!active) return;
    const bool modified = model_.isCustomPresetModified();
    name_->setText(QString::fromStdString(active->name));
    name_->setColor(modified ? Theme::Semantic::warningInk : Theme::positive);
    modified_->setVisible(modified);
    update_->setVisible(modified);
    revert_->setVisible(modified);
    kit::tip(this, modified ? QStringLiteral("This preset has unsaved changes. Update it or revert to the saved version.")
                            : QStringLiteral("Currently loaded preset."));
    update();
}

void CustomPresetActiveChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = (model_.isCustomPresetModified() ? Theme::Semantic::warningInk : Theme::positive).resolve();
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = shape.height() / 2.0;
    QColor fill = ink;
    fill.setAlphaF(0.1f);
    QColor border = ink;
    border.setAlphaF(0.28f);
    painter.setPen(QPen(border, 1.0));
    painter.setBrush(fill);
    painter.drawRoundedRect(shape, radius, radius);
}

}  // namespace velmar::ui::studio::direction
