#pragma once
// The root view of the main window, and (with `detachedRepair`) of the Repair Workbench tool
// window. The main window's instance shows the import screen while no song is loaded, the main
// screen once one is, or the plain background while import work blocks the window, with the
// progress card over it; it handles Escape, takes dropped files, asks the import question, follows
// the window notifications and asks before a section reset. The detached instance shows only the
// Repair Workbench (and the same reset alert). Each instance keeps its own window state; the
// stored preferences are shared through the model's QSettings.
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/main/content_controller.h"
#include "ui/main/import_screen.h"
#include "ui/main/main_screen.h"
#include "ui/main/main_window_state.h"
#include "ui/main/refresher.h"
#include "ui/main/sheet_host.h"
#include "ui/main/window_chrome_binding.h"

class QStackedLayout;

namespace velmar::document {
class AppModel;
class RecentSessionStore;
}
namespace velmar::ui::kit {
class ProgressOverlayCard;
class TextLabel;
class VelmarChip;
}  // namespace velmar::ui::kit

namespace velmar::ui::main {

class ImportAnalysisSheetModifier;
class MainScreen;
class PlaybackVisibleWorkObserver;
class SessionSync;
class AppModelWaveformCard;
class WaveformCard;

// What the root hands to its owner (the shell).
struct ContentViewHooks {
    // Files dropped on the window, in order (opened on the next turn).
    std::function<void(const std::vector<std::string>&)> openDropped;
    // The import screen's ways in. "Album / Batch Master" opens the album tool window, or the
    // album sheet in a window without the registry; the support link opens in the browser.
    ImportScreen::Actions importActions;
    // The header's open, save and appearance (the application's).
    WindowChromeHooks chrome;
    // The sessions offered for resuming (the application's store when null), and the Home list
    // that shows them (a plain column of names when left empty).
    document::RecentSessionStore* recentSessions = nullptr;
    ImportScreen::RecentColumnFactory recentColumn;
    // The window's sheets: the views of the windows built above this one (stand-ins where none is
    // made) and the export commands their buttons run. Quick Find, the reviews and the reviews'
    // export button are the root's own when left empty.
    SheetHost::Factory sheetFactory;
    SheetActions sheetActions;
    // The Guided workspace's views: the listening view, the card around it, the pinned bar
    // (stand-ins where left empty).
    GuidedViewFactories guidedViews;
    // The Studio workspace's views: the processor navigator and the workspace column (stand-ins
    // where left empty).
    StudioViewFactories studioViews;
    // The repair tools panel of the waveform card's repair area and of the Repair Workbench
    // window, made over the window's own state (the area's stand-in stays where left empty).
    using RepairPanelFactory = std::function<QWidget*(MainWindowState& state, QWidget* parent)>;
    RepairPanelFactory repairPanel;
    // The repair view row over the waveform (the view switch, the region pill, the zoom capsule).
    std::function<QWidget*(QWidget* parent)> repairToolbar;
};

class ContentView final : public QWidget {
    Q_OBJECT
public:
    using Hooks = ContentViewHooks;

    // `toolWindows` may be null. The model and the registry outlive the view.
    ContentView(document::AppModel& model, tools::ToolWindowStore* toolWindows, bool detachedRepair,
                ContentController::Actions actions = {}, Hooks hooks = {}, QWidget* parent = nullptr);
    ~ContentView() override;

    MainWindowState& state() const { return *state_; }
    ContentController& controller() const { return *controller_; }
    bool detachedRepair() const { return state_->detachedRepair(); }

    // ---- Main window instance ----
    RootPage page() const;
    ImportScreen* importScreen() const { return importScreen_; }
    MainScreen* mainScreen() const { return mainScreen_; }
    // The progress card while import work blocks the window; null otherwise.
    kit::ProgressOverlayCard* importOverlay() const { return overlay_; }
    ImportAnalysisSheetModifier* importSheet() const { return importSheet_; }
    // The window's sheets (null in the detached instance, which has none).
    SheetHost* sheets() const { return sheets_; }
    PlaybackVisibleWorkObserver* visibleWorkObserver() const { return visibleWork_; }
    // Applies pending changes now (a test or a grab about to read the view).
    void flush();
    // Tells the live engine which visual work the screen on show needs.
    void syncVisibleWork();
    // The window state kept in step with the session (null in the detached instance).
    SessionSync* sessionSync() const { return sessionSync_; }
    // A modal alert or panel of the application over this window: while one is on screen no
    // sheet opens (requests wait, the introduction steps back behind it), and the next waiting
    // sheet opens once the last has gone. Calls nest.
    void alertBegins();
    void alertEnds();
    bool alertShowing() const { return alertDepth_ > 0; }

    // ---- Both instances ----
    // The reset confirmation while a reset is pending; null otherwise.
    QMessageBox* resetAlert() const { return resetAlert_; }

    // ---- Detached instance ----
    kit::VelmarChip* returnToWorkspaceChip() const { return returnChip_; }
    kit::TextLabel* repairOffText() const { return repairOffText_; }
    // The waveform card in its detached form, and the repair tools panel below it.
    WaveformCard* detachedWaveformCard() const { return detachedCard_; }
    QWidget* detachedRepairPanel() const { return detachedPanel_; }

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(class QDragEnterEvent* event) override;
    void dragLeaveEvent(class QDragLeaveEvent* event) override;
    void dropEvent(class QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildRoot();
    void buildDetached();
    void refresh();
    void refreshOverlay();
    void refreshDetached();
    void followResetAlert();

    document::AppModel& model_;
    QPointer<tools::ToolWindowStore> toolWindows_;
    Hooks hooks_;
    std::unique_ptr<MainWindowState> state_;
    ContentController* controller_ = nullptr;
    std::unique_ptr<Refresher> refresher_;
    QStackedLayout* pages_ = nullptr;
    ImportScreen* importScreen_ = nullptr;
    MainScreen* mainScreen_ = nullptr;
    SessionSync* sessionSync_ = nullptr;
    QWidget* background_ = nullptr;
    kit::ProgressOverlayCard* overlay_ = nullptr;
    ImportOverlayContent overlayContent_;
    bool wasBlocking_ = false;
    bool appeared_ = false;
    int alertDepth_ = 0;
    ImportAnalysisSheetModifier* importSheet_ = nullptr;
    SheetHost* sheets_ = nullptr;
    PlaybackVisibleWorkObserver* visibleWork_ = nullptr;
    QPointer<QMessageBox> resetAlert_;
    kit::VelmarChip* returnChip_ = nullptr;
    kit::TextLabel* repairOffText_ = nullptr;
    QWidget* repairOnContent_ = nullptr;
    AppModelWaveformCard* detachedCardModel_ = nullptr;
    WaveformCard* detachedCard_ = nullptr;
    QWidget* detachedPanel_ = nullptr;
};

}  // namespace velmar::ui::main
