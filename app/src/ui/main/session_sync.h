#pragma once
// Keeps the main window's own state in step with the model and the session, and the live engine's
// visual feeds limited to what is on screen. It watches the window state, the model, the live
// engine and the tool-window store; each watched value runs its action only when it changes
// (never for the value it starts with). The visual feeds are decided by decideVisibleWork
// (visible_work.h) over inputs read fresh on every sync. Only the main window's root has one; the
// detached repair workspace has none. Main thread only.
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "model/records/value_types.h"
#include "ui/main/visible_work.h"
#include "ui/main/workspace_enums.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::tools {
class ToolWindowStore;
}

namespace velmar::ui::main {

class ContentController;

class SessionSync final : public QObject {
    Q_OBJECT
public:
    // The controller (with its state and model) and the store outlive the sync; `toolWindows`
    // may be null. `processorScrollReset` forgets the Studio list's saved offsets (a new song).
    SessionSync(ContentController& controller, tools::ToolWindowStore* toolWindows, QObject* parent = nullptr);

    // The appearance action: the first-run introduction asked for a moment later while it has
    // never been finished, the tab correction, a sync and the tooltip suspension.
    void appear();
    // How long after the window appears the first-run introduction is asked for.
    static constexpr double FIRST_RUN_DELAY_SEC = 0.4;
    // Reads the screen and tells the engine; the inputs and plan of the last call are kept.
    void syncVisibleWork();
    VisibleWorkInputs currentInputs() const;
    const std::optional<VisibleWorkPlan>& lastPlan() const { return lastPlan_; }
    // Leaves the Stems tab for Direction when the session has no stems.
    void leaveStemsTabIfNeeded();
    // The stems whose EQ editor is open on its EQ tab with its analyzer on.
    std::set<int> analyzedStemIndices() const;
    // A blocking activity shows (analysis, initial processing, export, stem summing).
    bool tooltipSuppressedByOverlay() const;

private:
    // The watched values, in the order their actions run.
    struct Watched {
        ProcessingTab selectedTab = ProcessingTab::direction;
        WorkspaceMode mode = WorkspaceMode::guided;
        bool focusInStudio = false;
        bool auditionEditorActive = false;
        bool playingReference = false;
        bool repairMode = false;
        std::set<int> visibleTools;
        uint64_t sessionGeneration = 0;
        bool showStereoStemEQ = false;
        int stemEQTarget = 0;
        bool stemEQReady = false;
        bool toneAnalyzerEnabled = true;
        bool saturatorMultiband = false;
        bool hasStems = false;
        std::optional<std::string> inputURL;
        std::set<model::Uuid> expandedStems;
        std::vector<std::pair<model::Uuid, int>> stemEditorTab;
        std::set<model::Uuid> disabledStemAnalyzers;
        bool tooltipSuppressed = false;
    };
    Watched read() const;
    void follow();
    void newSession();
    void songChanged();

    ContentController& controller_;
    QPointer<tools::ToolWindowStore> toolWindows_;
    Watched seen_;
    bool following_ = false;
    std::optional<VisibleWorkPlan> lastPlan_;
};

// Hands a plan to the engine: six calls, the meters requirement and the pump only when changed.
void applyVisibleWork(const VisibleWorkPlan& plan, document::AppModel& model);

}  // namespace velmar::ui::main
