#include "ui/repair/restore_steps.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "document/app_model.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "ui/main/main_window_state.h"
#include "ui/main/refresher.h"
#include "ui/repair/repair_controls.h"
#include "ui/repair/repair_model_binding.h"
#include "ui/repair/repair_panel_rules.h"
#include "ui/repair/repair_tool_card.h"
#include "ui/repair/repair_workbench_view.h"

namespace velmar::ui::repair {

using kit::kitFont;
using kit::TextLabel;
using kit::Theme;
using model::RepairTool;

namespace {

QString restore_steps_text(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

kit::AdaptiveColor restore_steps_tone(RepairStepTone tone) {
    switch (tone) {
    case RepairStepTone::dim: return Theme::textDim;
    case RepairStepTone::ready: return repairFaded(Theme::positive, 0.85);
    case RepairStepTone::previewing: return repairFixed(Theme::accent.withAlpha(0.9));
    }
    return Theme::textDim;
}

TextLabel* restore_steps_section_label(const QString& text, QWidget* parent) {
    auto* label = new TextLabel(text, kitFont(Theme::Typography::control), Theme::textDim, parent);
    label->setTracking(0.55);
    return label;
}

}  // namespace

RestoreSteps::RestoreSteps(document::AppModel& model, main::MainWindowState& state, QWidget* parent)
    : QWidget(parent), model_(model), state_(state) {
    setObjectName(QStringLiteral("restoreSteps"));
    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    workbench_ = new RepairWorkbenchView(model_, this);
    column->addWidget(workbench_);

    // Step 1.
    auto* stepRow = new QWidget(this);
    auto* step = new QHBoxLayout(stepRow);
    step->setContentsMargins(2, 0, 2, 0);
    step->setSpacing(10);
    stepGlyphSlot_ = new QWidget(stepRow);
    stepGlyphSlot_->setFixedSize(11, 11);
    new QHBoxLayout(stepGlyphSlot_);
    stepGlyphSlot_->layout()->setContentsMargins(0, 0, 0, 0);
    stepText_ = new TextLabel(QString(), kitFont(10, QFont::DemiBold), Theme::textDim, stepRow);
    stepText_->setObjectName(QStringLiteral("repairStepLabel"));
    auto* label = new QHBoxLayout();
    label->setSpacing(5);
    label->addWidget(stepGlyphSlot_, 0, Qt::AlignVCenter);
    label->addWidget(stepText_, 1, Qt::AlignVCenter);
    step->addLayout(label, 1);
    selection_ = new RepairButton(repairScopeButtonLook(QStringLiteral("Selection"),
                                                        QStringLiteral("selection.pin.in.out"), false),
                                  stepRow);
    selection_->setObjectName(QStringLiteral("repairScopeSelection"));
    wholeTrack_ = new RepairButton(repairScopeButtonLook(QStringLiteral("Whole Track"),
                                                         QStringLiteral("rectangle.expand.vertical"), false),
                                   stepRow);
    wholeTrack_->setObjectName(QStringLiteral("repairScopeWholeTrack"));
    kit::tip(wholeTrack_, QStringLiteral("Explicitly apply the repair from beginning to end. Often useful for hum, "
                                         "hiss, and warble."));
    clear_ = new RepairRegionPill(QStringLiteral("Clear"), QStringLiteral("xmark"), stepRow);
    kit::tip(clear_, QStringLiteral("Clear the current region selection."));
    step->addWidget(selection_);
    step->addWidget(wholeTrack_);
    step->addWidget(clear_);
    column->addWidget(stepRow);

    auto* intro = new TextLabel(QStringLiteral("Repair defects in the finished mix. Start gently; check Changes for "
                                               "drums, cymbals, and musical tails."),
                                kitFont(11, QFont::Normal), Theme::textSecondary, this);
    intro->setWrapping(true);
    column->addWidget(intro);

    auto* columns = new QHBoxLayout();
    columns->setSpacing(20);
    auto* tools = new QWidget(this);
    tools->setFixedWidth(190);
    auto* toolColumn = new QVBoxLayout(tools);
    toolColumn->setContentsMargins(0, 0, 0, 0);
    toolColumn->setSpacing(10);
    toolColumn->addWidget(restore_steps_section_label(QStringLiteral("2 \u00B7 CHOOSE A TOOL"), tools));
    for (RepairTool tool : repairMainTools()) toolColumn->addWidget(makeToolRow(tool, tools));
    RepairButtonLook disclosure;
    disclosure.symbol = QStringLiteral("chevron.right");
    disclosure.symbolSize = 9;
    disclosure.title = QStringLiteral("Specialist restoration");
    disclosure.titleSize = 11;
    disclosure.titleWeight = QFont::DemiBold;
    disclosure.ink = Theme::textSecondary;
    disclosure.leading = true;
    disclosure.padX = 0;
    disclosure.height = 22;
    disclosure_ = new RepairButton(disclosure, tools);
    disclosure_->setObjectName(QStringLiteral("repairSpecialistDisclosure"));
    toolColumn->addWidget(disclosure_);
    specialist_ = new QWidget(tools);
    auto* specialist = new QVBoxLayout(specialist_);
    specialist->setContentsMargins(0, 8, 0, 0);
    specialist->setSpacing(6);
    for (RepairTool tool : repairSpecialistTools()) specialist->addWidget(makeToolRow(tool, specialist_));
    toolColumn->addWidget(specialist_);
    toolColumn->addStretch(1);
    columns->addWidget(tools, 0, Qt::AlignTop);

    auto* action = new QVBoxLayout();
    action->setSpacing(12);
    action->addWidget(restore_steps_section_label(QStringLiteral("3 \u00B7 PREVIEW   \u2192   4 \u00B7 APPLY"), this));
    card_ = new RepairToolCard(model_, state_, state_.selectedRepairTool(), this);
    action->addWidget(card_);
    sparseNote_ = new TextLabel(REPAIR_SPARSE_NOTE, kitFont(11, QFont::Normal), Theme::textSecondary, this);
    sparseNote_->setObjectName(QStringLiteral("repairSparseNote"));
    sparseNote_->setWrapping(true);
    action->addWidget(sparseNote_);
    action->addStretch(1);
    columns->addLayout(action, 1);
    column->addLayout(columns);

    connect(selection_, &QAbstractButton::clicked, this, [this] {
        if (model_.repairSelectionIsWholeTrack()) model_.clearRepairSelection(true);
        model_.setStatus("Drag across the waveform to choose the repair passage.");
    });
    connect(wholeTrack_, &QAbstractButton::clicked, this, [this] { model_.selectWholeTrackForRepair(); });
    connect(clear_, &QAbstractButton::clicked, this, [this] { model_.clearRepairSelection(true); });
    connect(disclosure_, &QAbstractButton::clicked, this,
            [this] { state_.setShowSpecialistRepairs(!state_.showSpecialistRepairs()); });

    watchRepairModel(model_, this, [this] { refresher_->request(); });
    connect(&state_, &main::MainWindowState::changed, this, [this](main::StateMember member) {
        if (member == main::StateMember::selectedRepairTool || member == main::StateMember::showSpecialistRepairs) {
            refresher_->request();
        }
    });
    refresh();
}

RestoreSteps::~RestoreSteps() = default;

void RestoreSteps::flush() {
    refresher_->flush();
    workbench_->flush();
    card_->flush();
}

QString RestoreSteps::stepSymbol() const { return stepSymbol_; }

RepairButton* RestoreSteps::toolRow(RepairTool tool) const {
    const auto found = rows_.find(tool);
    return found == rows_.end() ? nullptr : found->second;
}

RepairButton* RestoreSteps::makeToolRow(RepairTool tool, QWidget* parent) {
    RepairButtonLook look;
    look.title = restore_steps_text(model::title(tool));
    look.titleSize = 11;
    look.titleWeight = QFont::DemiBold;
    look.leading = true;
    look.radius = 9;
    look.height = 34;
    look.padX = 10;
    auto* row = new RepairButton(look, parent);
    row->setObjectName(QStringLiteral("repairToolRow.") + QString::fromUtf8(model::word(tool).data()));
    kit::tip(row, restore_steps_text(model::repairDescription(tool)));
    rows_[tool] = row;
    connect(row, &QAbstractButton::clicked, this, [this, tool] {
        // Another tool stops the previous tool's preview; the same tool changes nothing.
        if (tool == state_.selectedRepairTool()) return;
        model_.stopRepairPreview(false);
        state_.setSelectedRepairTool(tool);
    });
    return row;
}

void RestoreSteps::refresh() {
    const bool hasSelection = repairHasSelection(model_);
    const bool whole = model_.repairSelectionIsWholeTrack();
    const std::optional<RepairTool> previewTool =
        model_.repairPreviewActive() ? model_.settings().repairPreviewTool() : std::nullopt;
    const RepairStepLabel step = repairStepLabel(hasSelection, previewTool);
    stepText_->setText(step.text);
    const kit::AdaptiveColor tone = restore_steps_tone(step.tone);
    stepText_->setColor(tone);
    if (step.symbol != stepSymbol_ || int(step.tone) != stepTone_) {
        stepSymbol_ = step.symbol;
        stepTone_ = int(step.tone);
        delete stepGlyph_;
        stepGlyph_ = new kit::GlyphView(step.symbol, 11, tone, stepGlyphSlot_);
        stepGlyphSlot_->layout()->addWidget(stepGlyph_);
    }

    const bool selectionActive = hasSelection && !whole;
    selection_->setLook(
        repairScopeButtonLook(QStringLiteral("Selection"), QStringLiteral("selection.pin.in.out"), selectionActive));
    kit::tip(selection_, selectionActive ? QStringLiteral("The repair will affect only the highlighted passage.")
                                         : QStringLiteral("Drag across the waveform to define a passage."));
    wholeTrack_->setLook(
        repairScopeButtonLook(QStringLiteral("Whole Track"), QStringLiteral("rectangle.expand.vertical"), whole));
    clear_->setVisible(hasSelection);

    const RepairTool selected = state_.selectedRepairTool();
    const bool rowsOff = model_.isRepairing() || model_.isRepairPreviewRendering();
    for (const auto& [tool, row] : rows_) {
        RepairButtonLook look = row->look();
        const bool chosen = tool == selected;
        const RepairRowMark mark = repairRowMark(model_.repairPreviewActive() && previewTool == tool,
                                                 model_.repairAmount(tool));
        look.mark = mark == RepairRowMark::speaker ? RepairButtonLook::Mark::speaker
                    : mark == RepairRowMark::dot   ? RepairButtonLook::Mark::dot
                                                   : RepairButtonLook::Mark::none;
        look.ink = chosen ? Theme::textPrimary : Theme::textSecondary;
        look.fill = chosen ? RepairButtonLook::Fill::solid : RepairButtonLook::Fill::none;
        look.fillFrom = repairFixed(Theme::accent.withAlpha(0.12));
        look.selected = chosen;
        row->setLook(look);
        row->setEnabled(!rowsOff);
    }
    const bool open = state_.showSpecialistRepairs();
    RepairButtonLook disclosure = disclosure_->look();
    disclosure.symbol = open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
    disclosure_->setLook(disclosure);
    disclosure_->setAccessibleDescription(open ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
    specialist_->setVisible(open);

    card_->setTool(selected);
    sparseNote_->setVisible(repairShowsSparseNote(selected));
}

}  // namespace velmar::ui::repair
