#include "ui/repair/repair_tools_panel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "ui/kit/buttons.h"
#include "ui/kit/motion.h"
#include "ui/kit/pills.h"
#include "ui/kit/state_panel.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/main/main_window_state.h"
#include "ui/main/refresher.h"
#include "ui/main/workspace_enums.h"
#include "ui/repair/artifact_repair_view.h"
#include "ui/repair/diagnose_panel.h"
#include "ui/repair/repair_controls.h"
#include "ui/repair/repair_history_list.h"
#include "ui/repair/repair_model_binding.h"
#include "ui/repair/repair_panel_rules.h"
#include "ui/repair/restore_steps.h"
#include "ui/repair/uncompress_panel.h"

namespace velmar::ui::repair {

using kit::kitFont;
using kit::TextLabel;
using kit::Theme;
using model::RepairTab;

namespace {

constexpr RepairTab REPAIR_PANEL_TABS[] = {RepairTab::restore, RepairTab::artifacts, RepairTab::uncompress,
                                           RepairTab::source};

TextLabel* repair_panel_section_label(const QString& text, QWidget* parent) {
    auto* label = new TextLabel(text, kitFont(Theme::Typography::control), Theme::textDim, parent);
    label->setTracking(0.55);
    return label;
}

RepairButtonLook repair_panel_tab_look(RepairTab tab, bool selected, bool dot) {
    RepairButtonLook look;
    look.symbol = repairTabSymbol(tab);
    look.title = repairTabLabel(tab);
    look.titleSize = 11;
    look.ink = Theme::textPrimary;
    if (selected) {
        look.fill = RepairButtonLook::Fill::horizontalGradient;
        look.fillFrom = look.fillTo = repairFixed(Theme::accent.withAlpha(0.2));
    }
    look.padX = 13;
    look.spacing = 6;
    look.height = 11 + 14 + 4;
    if (dot) look.statusDot = Theme::positive;
    look.selected = selected;
    return look;
}

}  // namespace

// ---- The tools card ----

RepairToolsPanel::RepairToolsPanel(document::AppModel& model, main::MainWindowState& state, QWidget* parent)
    : QWidget(parent), model_(model), state_(state) {
    setObjectName(QStringLiteral("repairToolsPanel"));
    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* chrome = new kit::SchemeCardChrome(18, false, this);
    outer->addWidget(chrome);
    auto* column = new QVBoxLayout(chrome);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(16);

    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    auto* title = new QHBoxLayout();
    title->setSpacing(8);
    title->addWidget(repair_panel_section_label(QStringLiteral("RESTORATION"), chrome));
    info_ = new kit::InfoDot(QStringLiteral("RESTORATION TOOLS"), repairInfoLines(), chrome);
    title->addWidget(info_);
    title->addStretch(1);
    header->addLayout(title, 1);

    auto* picker = new RepairTrack(Theme::sink(0.28), Theme::stroke, chrome);
    picker->setObjectName(QStringLiteral("repairTabPicker"));
    auto* tabsRow = new QHBoxLayout(picker);
    tabsRow->setContentsMargins(3, 3, 3, 3);
    tabsRow->setSpacing(3);
    for (RepairTab tab : REPAIR_PANEL_TABS) {
        auto* button = new RepairButton(repair_panel_tab_look(tab, false, false), picker);
        button->setObjectName(QStringLiteral("repairTab.") + QString::fromUtf8(model::word(tab).data()));
        kit::tip(button, repairTabTooltip(tab));
        tabs_[tab] = button;
        tabsRow->addWidget(button);
        connect(button, &QAbstractButton::clicked, this, [this, tab] {
            // No checkpoint and no preview stop: only the tab.
            if (model_.settings().repairTab() != tab) model_.settings().setRepairTab(tab);
        });
    }
    header->addWidget(picker, 0);

    auto* status = new QHBoxLayout();
    status->setSpacing(8);
    status->addStretch(1);
    previewChip_ = new RepairStatusChip(QStringLiteral("PREVIEW"), repairFixed(Theme::accent), chrome);
    repairedChip_ = new RepairStatusChip(QStringLiteral("REPAIRED"), Theme::positive, chrome);
    undo_ = new RepairButton(repairHeaderActionLook(QStringLiteral("Undo"), QStringLiteral("arrow.uturn.backward"),
                                                    Theme::textSecondary, false),
                             chrome);
    undo_->setObjectName(QStringLiteral("repairUndo"));
    kit::tip(undo_, QStringLiteral("Undo the last applied repair (also Ctrl+Z for the full edit history)."));
    revertAll_ = new RepairButton(repairHeaderActionLook(QStringLiteral("Revert All"),
                                                         QStringLiteral("arrow.counterclockwise"),
                                                         repairFixed(Theme::meterWarn), true),
                                  chrome);
    revertAll_->setObjectName(QStringLiteral("repairRevertAll"));
    kit::tip(revertAll_, QStringLiteral("Discard every applied repair and return to the original source."));
    for (QWidget* item : {static_cast<QWidget*>(previewChip_), static_cast<QWidget*>(repairedChip_),
                          static_cast<QWidget*>(undo_), static_cast<QWidget*>(revertAll_)}) {
        status->addWidget(item, 0, Qt::AlignVCenter);
    }
    header->addLayout(status, 1);
    column->addLayout(header);
    connect(undo_, &QAbstractButton::clicked, this, [this] { model_.undoRepair(); });
    // Revert All only asks: the window's reset confirmation performs it.
    connect(revertAll_, &QAbstractButton::clicked, this,
            [this] { state_.setPendingAppReset(main::AppResetTarget::allRepairs); });

    restore_ = new RestoreSteps(model_, state_, chrome);
    bodyOf_[RepairTab::restore] = restore_;
    artifacts_ = new ArtifactRepairView(model_, chrome);
    bodyOf_[RepairTab::artifacts] = artifacts_;
    uncompress_ = new UncompressPanel(model_, state_, chrome);
    bodyOf_[RepairTab::uncompress] = uncompress_;
    diagnose_ = new DiagnosePanel(model_, state_, chrome);
    bodyOf_[RepairTab::source] = diagnose_;
    for (RepairTab tab : REPAIR_PANEL_TABS) column->addWidget(bodyOf_[tab]);
    history_ = new RepairHistoryList(model_, &state_, true, chrome);
    column->addWidget(history_);

    watchRepairModel(model_, this, [this] { refresher_->request(); });
    refresh();
}

RepairToolsPanel::~RepairToolsPanel() = default;

void RepairToolsPanel::flush() {
    refresher_->flush();
    restore_->flush();
    artifacts_->flush();
    uncompress_->flush();
    diagnose_->flush();
    history_->flush();
}

RepairButton* RepairToolsPanel::tabButton(RepairTab tab) const { return tabs_.at(tab); }

QStringList RepairToolsPanel::statusItems() const {
    QStringList items;
    if (!previewChip_->isHidden()) items << previewChip_->text();
    if (!repairedChip_->isHidden()) items << repairedChip_->text();
    if (!undo_->isHidden()) items << undo_->title();
    if (!revertAll_->isHidden()) items << revertAll_->title();
    return items;
}

QWidget* RepairToolsPanel::currentBody() const { return bodyOf_.at(model_.settings().repairTab()); }

void RepairToolsPanel::refresh() {
    // A change of what the readouts rest on empties them; a change of a repair setting re-renders
    // the playing preview. Neither runs for the first look, nor for a hidden panel (the other
    // window's panel answers then).
    const std::string readout = model_.repairReadoutSignature();
    const std::string repair = model_.currentRepairSignature();
    const bool act = isVisible();
    if (readoutSignature_ && *readoutSignature_ != readout && act) model_.clearRepairReadoutsIfStale();
    if (repairSignature_ && *repairSignature_ != repair && act) model_.refreshRepairPreviewLive();
    readoutSignature_ = readout;
    repairSignature_ = repair;

    const RepairTab selected = model_.settings().repairTab();
    const RepairTabActivityInputs activity = repairTabActivity(model_);
    for (RepairTab tab : REPAIR_PANEL_TABS) {
        tabs_[tab]->setLook(repair_panel_tab_look(tab, tab == selected, repairTabShowsDot(tab, selected, activity)));
        bodyOf_[tab]->setVisible(tab == selected);
    }
    const QStringList items =
        repairStatusItems(model_.repairPreviewActive(), model_.hasAppliedRepairs(), model_.canUndoRepair());
    previewChip_->setVisible(items.contains(QStringLiteral("PREVIEW")));
    repairedChip_->setVisible(items.contains(QStringLiteral("REPAIRED")));
    undo_->setVisible(items.contains(QStringLiteral("Undo")));
    revertAll_->setVisible(items.contains(QStringLiteral("Revert All")));
    history_->setVisible(!model_.repairHistory().empty());
}

// ---- The unavailable card ----

RepairUnavailablePanel::RepairUnavailablePanel(document::AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("repairUnavailablePanel"));
    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* chrome = new kit::SchemeCardChrome(18, true, this);
    outer->addWidget(chrome);
    auto* column = new QVBoxLayout(chrome);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(16);
    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    top->addWidget(repair_panel_section_label(QStringLiteral("RESTORATION"), chrome));
    top->addStretch(1);
    repaired_ = new RepairStatusChip(QStringLiteral("REPAIRED"), Theme::positive, chrome);
    top->addWidget(repaired_);
    column->addLayout(top);
    panelSlot_ = new QWidget(chrome);
    auto* slot = new QVBoxLayout(panelSlot_);
    slot->setContentsMargins(0, 0, 0, 0);
    column->addWidget(panelSlot_);
    history_ = new RepairHistoryList(model_, nullptr, false, chrome);
    column->addWidget(history_);
    watchRepairModel(model_, this, [this] { refresher_->request(); });
    refresh();
}

RepairUnavailablePanel::~RepairUnavailablePanel() = default;

void RepairUnavailablePanel::flush() {
    refresher_->flush();
    history_->flush();
}

void RepairUnavailablePanel::refresh() {
    repaired_->setVisible(model_.hasAppliedRepairs());
    history_->setVisible(!model_.repairHistory().empty());
    const bool reference = model_.realtimePlayer().playingReference();
    if (playingReference_ == reference) return;
    playingReference_ = reference;
    delete panel_;
    document::AppModel* model = &model_;
    panel_ = new kit::VelmarStatePanel(
        kit::VelmarWorkspaceState::selectionRecommended, QStringLiteral("Repair tools work on the Mastered source"),
        repairUnavailableExplanation(reference), kit::VelmarStatePanelStyle::banner, QStringLiteral("Switch to Mastered"),
        [model] { model->realtimePlayer().switchTo(true); }, {}, std::nullopt, panelSlot_);
    panel_->setObjectName(QStringLiteral("repairUnavailableState"));
    panelSlot_->layout()->addWidget(panel_);
}

// ---- The host ----

RepairPanelHost::RepairPanelHost(document::AppModel& model, main::MainWindowState& state, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("repairPanelHost"));
    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    tools_ = new RepairToolsPanel(model_, state, this);
    unavailable_ = new RepairUnavailablePanel(model_, this);
    column->addWidget(tools_);
    column->addWidget(unavailable_);
    watchRepairModel(model_, this, [this] { refresher_->request(); });
    refresh();
}

RepairPanelHost::~RepairPanelHost() = default;

void RepairPanelHost::flush() {
    refresher_->flush();
    tools_->flush();
    unavailable_->flush();
}

QWidget* RepairPanelHost::shownPanel() const {
    return model_.isAuditioningMastered() ? static_cast<QWidget*>(tools_) : static_cast<QWidget*>(unavailable_);
}

void RepairPanelHost::refresh() {
    const bool mastered = model_.isAuditioningMastered();
    tools_->setVisible(mastered);
    unavailable_->setVisible(!mastered);
}

}  // namespace velmar::ui::repair
