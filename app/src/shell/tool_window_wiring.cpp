// The application's tool-window registry: made with the model, its windows built by the shell,
// the Window menu's tool entries and the teardown each tool's window runs when it closes.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/translation_check.h"
#include "playback/output/playback_coordinator.h"
#include "shell/app_delegate.h"
#include "shell/tool_window_controller.h"

namespace velmar::shell {

namespace {

using ToolWiringOwner = playback::PlaybackCoordinator::Owner;

// Stops the coordinator's audition when it belongs to one of `owners`.
void toolWiringStopAuditionOf(std::initializer_list<ToolWiringOwner> owners) {
    playback::PlaybackCoordinator& coordinator = playback::PlaybackCoordinator::shared();
    const auto owner = coordinator.owner();
    if (!owner) return;
    for (ToolWiringOwner candidate : owners) {
        if (*owner == candidate) {
            coordinator.stopCurrentAudition();
            return;
        }
    }
}

void toolWiringCollectShortcuts(const QList<QAction*>& actions, QList<QAction*>& into) {
    for (QAction* action : actions) {
        if (QMenu* submenu = action->menu()) {
            toolWiringCollectShortcuts(submenu->actions(), into);
        } else if (!action->shortcut().isEmpty()) {
            into.push_back(action);
        }
    }
}

}  // namespace

QList<QAction*> AppDelegate::menuShortcuts() const {
    QList<QAction*> actions;
    if (menuBar_) toolWiringCollectShortcuts(menuBar_->actions(), actions);
    return actions;
}

void AppDelegate::makeToolWindows(document::AppModel& model) {
    if (toolWindows_) return;
    toolWindows_ = std::make_unique<ui::tools::ToolWindowStore>(model);
    toolWindows_->setWindowFactory([this](ToolWindow tool, ui::tools::ToolWindowStore& store) -> QWidget* {
        return new ToolWindowController(tool, store, *services_.preferences, menuShortcuts(), services_.toolScreens,
                                        services_.filePanels);
    });
    toolWindows_->setTeardown(ToolWindow::comparisons, [] { toolWiringStopAuditionOf({ToolWiringOwner::smartCompare}); });
    toolWindows_->setTeardown(ToolWindow::stemEQ, [&model] {
        model.setStereoStemEQSolo(std::nullopt);
        model.setStereoStemEQDelta(false);
    });
    toolWindows_->setTeardown(ToolWindow::review, [&model] {
        toolWiringStopAuditionOf({ToolWiringOwner::fullSongReview, ToolWiringOwner::qualityPreview,
                                  ToolWiringOwner::codec, ToolWiringOwner::deliveryReview});
        // Closing the Review window ends the codec preview and deletes its files.
        model.stopCodecPreview();
    });
    // The Repair Workbench works in repair mode: its first window starts a repair session, a
    // window opened while repair mode is on keeps the session as it is.
    toolWindows_->setPrepareRepair([&model] {
        if (model.settings().repairMode()) return;
        model.settings().setRepairMode(true);
        model.beginRepairSession();
        model.refreshRepairZoomWave();
    });
    toolWindows_->setTeardown(ToolWindow::repair, [&model] { model.closeRepairWorkbenchWindow(); });
    toolWindows_->setTeardown(ToolWindow::album, [] { toolWiringStopAuditionOf({ToolWiringOwner::album}); });
    toolWindows_->setTeardown(ToolWindow::translation, [&model] { model.realtimePlayer().translationCheck().end(); });
    connect(&events_, &AppEvents::showToolWindow, toolWindows_.get(), [this](const QString& identifier) {
        if (const auto tool = toolWindowFromIdentifier(identifier.toStdString())) toolWindows_->show(*tool);
    });
    // The Tools and Window menus follow which windows are open.
    connect(toolWindows_.get(), &ui::tools::ToolWindowStore::openToolsChanged, this, [this] { validateMenus(); });
}

}  // namespace velmar::shell
