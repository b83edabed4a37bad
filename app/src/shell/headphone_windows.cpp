#include "shell/headphone_windows.h"

#include <QPointer>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "shell/prompter.h"
#include "ui/headphones/headphone_reference_panel.h"
#include "ui/main/headphone_reference_control.h"
#include "ui/tools/tool_window_store.h"

namespace velmar::shell {

namespace {

FilePanels*& roomPanels() {
    static FilePanels* panels = nullptr;
    return panels;
}

}  // namespace

void installHeadphonePanels(FilePanels* panels) {
    roomPanels() = panels;
    ui::main::HeadphoneReferenceControl::setPanelFactory(
        [](document::AppModel& model, ui::tools::ToolWindowStore* toolWindows, std::function<void()> onClose,
           QWidget* parent) { return makeHeadphonePanel(model, toolWindows, std::nullopt, std::move(onClose), parent); });
}

QWidget* makeHeadphonePanel(document::AppModel& model, ui::tools::ToolWindowStore* toolWindows,
                            std::optional<ui::tools::ToolWindow> detachedTool, std::function<void()> onClose,
                            QWidget* parent) {
    ui::headphones::HeadphonePanelOptions options;
    if (FilePanels* panels = roomPanels()) {
        options.chooseRoomFile = [panels](const QString& message) {
            OpenPanel panel;
            panel.message = message.toStdString();
            return panels->openRoomResponse(panel);
        };
        options.chooseProfileFile = [panels](const QString& message) {
            OpenPanel panel;
            panel.message = message.toStdString();
            return panels->openHeadphoneProfile(panel);
        };
    }
    return new ui::headphones::HeadphoneReferencePanel(model.realtimePlayer(), model.preferences(), toolWindows,
                                                       detachedTool, std::move(onClose), std::move(options), parent);
}

QWidget* makeHeadphoneWindowPage(ui::tools::ToolWindowStore& store, QWidget* parent) {
    QPointer<ui::tools::ToolWindowStore> guard(&store);
    return makeHeadphonePanel(store.model(), &store, ui::tools::ToolWindow::headphones, [guard] {
        if (guard) guard->close(ui::tools::ToolWindow::headphones);
    }, parent);
}

}  // namespace velmar::shell
