#include "ui/repair/repair_readout_tab.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/main/refresher.h"
#include "ui/repair/repair_model_binding.h"
#include "ui/repair/repair_tool_card.h"

namespace velmar::ui::repair {

RepairReadoutTab::RepairReadoutTab(document::AppModel& model, main::MainWindowState& state, model::RepairTool tool,
                                   RepairAutoStart::Probe measure, QWidget* parent)
    : QWidget(parent), model_(model) {
    refresher_ = std::make_unique<main::Refresher>([this] { refreshNow(); });
    autoStart_ = std::make_unique<RepairAutoStart>(std::move(measure));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    readout_ = new RepairTabCard(this);
    row->addWidget(readout_, 1);
    card_ = new RepairToolCard(model_, state, tool, this);
    card_->setFixedWidth(250);
    row->addWidget(card_, 0, Qt::AlignTop);
    column_ = new QVBoxLayout(readout_);
    column_->setContentsMargins(14, 14, 14, 14);
    column_->setSpacing(12);
    // The derived tab is whole by the time the deferred refresh runs.
    watchRepairModel(model_, this, [this] { refresher_->request(); });
}

RepairReadoutTab::~RepairReadoutTab() = default;

void RepairReadoutTab::flush() {
    refresher_->flush();
    card_->flush();
}

void RepairReadoutTab::refreshNow() {
    if (isVisible()) autoStart_->check();
    refresh();
}

void RepairReadoutTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresher_->request();
}

}  // namespace velmar::ui::repair
