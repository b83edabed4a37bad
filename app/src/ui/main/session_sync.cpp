#include "ui/main/session_sync.h"

#include <QPointer>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/monitoring_controls.h"
#include "playback/monitoring/visual_feed_pumps.h"
#include "ui/kit/motion.h"
#include "ui/kit/tooltips.h"
#include "ui/main/content_controller.h"
#include "ui/tools/tool_window_store.h"

namespace velmar::ui::main {

SessionSync::SessionSync(ContentController& controller, tools::ToolWindowStore* toolWindows, QObject* parent)
    : QObject(parent), controller_(controller), toolWindows_(toolWindows) {
    document::AppModel& model = controller_.model();
    seen_ = read();
    const auto changed = [this] { follow(); };
    connect(&controller_.state(), &MainWindowState::changed, this, changed);
    connect(&model, &document::AppModel::documentChanged, this, changed);
    connect(&model, &document::AppModel::sessionGenerationChanged, this, changed);
    connect(&model.settings(), &settings::SettingsStore::propertyChanged, this, changed);
    connect(&model.realtimePlayer(), &playback::RealtimeEngine::playingReferenceChanged, this, changed);
    if (toolWindows_) {
        connect(toolWindows_, &tools::ToolWindowStore::visibleToolsChanged, this, changed);
        connect(toolWindows_, &tools::ToolWindowStore::openToolsChanged, this, changed);
    }
}

bool SessionSync::tooltipSuppressedByOverlay() const {
    const document::AppModel& m = controller_.model();
    return m.isAnalyzing() || m.isInitialProcessing() || m.isExporting() || m.isSummingStems();
}

std::set<int> SessionSync::analyzedStemIndices() const {
    const MainWindowState& s = controller_.state();
    std::vector<model::Uuid> ids;
    for (const model::Stem& stem : controller_.model().stems()) ids.push_back(stem.id);
    return main::analyzedStemIndices(ids, s.expandedStems(), s.stemEditorTab(), s.disabledStemAnalyzers());
}

VisibleWorkInputs SessionSync::currentInputs() const {
    const document::AppModel& m = controller_.model();
    const MainWindowState& s = controller_.state();
    VisibleWorkInputs in;
    in.hasSong = m.inputURL().has_value();
    in.studioVisible = controller_.studioWorkspaceVisible();
    in.tab = displayedProcessingTab(s.selectedProcessingTab(), !m.stems().empty());
    if (toolWindows_) {
        in.metersShown = toolWindows_->visibleTools().contains(tools::ToolWindow::meters);
        in.stemEQShown = toolWindows_->visibleTools().contains(tools::ToolWindow::stemEQ);
        in.stemEQDetached = toolWindows_->openTools().contains(tools::ToolWindow::stemEQ);
    }
    in.stemEQReady = const_cast<document::AppModel&>(m).settings().stereoStemEQ().has_value();
    in.showStereoStemEQ = s.showStereoStemEQ();
    in.toneAnalyzerEnabled = s.toneAnalyzerEnabled();
    in.saturatorMultiband = const_cast<document::AppModel&>(m).settings().saturatorMultiband();
    in.stemEQTargetIndex = int(m.stereoStemEQTarget());
    in.analyzedStemIndices = analyzedStemIndices();
    return in;
}

void SessionSync::syncVisibleWork() {
    const VisibleWorkPlan plan = decideVisibleWork(currentInputs());
    applyVisibleWork(plan, controller_.model());
    lastPlan_ = plan;
}

void SessionSync::leaveStemsTabIfNeeded() {
    MainWindowState& s = controller_.state();
    if (s.selectedProcessingTab() == ProcessingTab::stems && controller_.model().stems().empty()) {
        s.setSelectedProcessingTab(ProcessingTab::direction);
    }
}

void SessionSync::appear() {
    MainWindowState& state = controller_.state();
    if (!state.didCompleteFirstRun()) {
        // A one-shot request; the window's sheets show it once nothing else is on screen.
        QPointer<MainWindowState> guard(&state);
        kit::uiScheduler().schedule(FIRST_RUN_DELAY_SEC, [guard] {
            if (guard) guard->setShowingFirstRun(true);
        });
    }
    leaveStemsTabIfNeeded();
    syncVisibleWork();
    kit::TooltipCenter::shared().setSuspended(tooltipSuppressedByOverlay());
    seen_ = read();
}

SessionSync::Watched SessionSync::read() const {
    document::AppModel& m = controller_.model();
    const MainWindowState& s = controller_.state();
    Watched w;
    w.selectedTab = s.selectedProcessingTab();
    w.mode = controller_.effectiveMode();
    w.focusInStudio = s.processorFocused() && controller_.studioWorkspaceVisible();
    w.auditionEditorActive = m.settings().auditionEditorActive();
    w.playingReference = m.realtimePlayer().playingReference();
    w.repairMode = m.settings().repairMode();
    if (toolWindows_) {
        for (tools::ToolWindow tool : toolWindows_->visibleTools()) w.visibleTools.insert(int(tool));
    }
    w.sessionGeneration = m.sessionGeneration();
    w.showStereoStemEQ = s.showStereoStemEQ();
    w.stemEQTarget = int(m.stereoStemEQTarget());
    w.stemEQReady = m.settings().stereoStemEQ().has_value();
    w.toneAnalyzerEnabled = s.toneAnalyzerEnabled();
    w.saturatorMultiband = m.settings().saturatorMultiband();
    w.hasStems = !m.stems().empty();
    w.inputURL = m.inputURL();
    w.expandedStems = s.expandedStems();
    for (const auto& [stem, tab] : s.stemEditorTab()) w.stemEditorTab.emplace_back(stem, int(tab));
    w.disabledStemAnalyzers = s.disabledStemAnalyzers();
    w.tooltipSuppressed = tooltipSuppressedByOverlay();
    return w;
}

void SessionSync::follow() {
    // An action's own writes come back here; the outer pass sees them on its next read.
    if (following_) return;
    following_ = true;
    document::AppModel& m = controller_.model();
    MainWindowState& s = controller_.state();
    kit::TooltipCenter& tips = kit::TooltipCenter::shared();
    // Up to a few passes: an action may change a value watched earlier in the list.
    for (int pass = 0; pass < 4; ++pass) {
        const Watched now = read();
        const Watched was = seen_;
        seen_ = now;
        bool sync = false;
        bool any = false;
        if (now.selectedTab != was.selectedTab) tips.dismissAll(), sync = true, any = true;
        if (now.mode != was.mode) tips.dismissAll(), sync = true, any = true;
        if (now.focusInStudio != was.focusInStudio) tips.dismissAll(), any = true;
        if (now.auditionEditorActive != was.auditionEditorActive) {
            any = true;
            if (now.auditionEditorActive) s.setProcessorFocused(false);
        }
        if ((now.playingReference != was.playingReference && now.playingReference) ||
            (now.repairMode != was.repairMode && now.repairMode)) {
            any = true;
            m.settings().setAuditionEditorActive(false);
            m.settings().setAuditionDraft(std::nullopt);
        }
        if (now.playingReference != was.playingReference || now.repairMode != was.repairMode) any = true;
        if (now.visibleTools != was.visibleTools) sync = true, any = true;
        if (now.sessionGeneration != was.sessionGeneration) newSession(), any = true;
        if (now.showStereoStemEQ != was.showStereoStemEQ || now.stemEQTarget != was.stemEQTarget ||
            now.stemEQReady != was.stemEQReady || now.toneAnalyzerEnabled != was.toneAnalyzerEnabled ||
            now.saturatorMultiband != was.saturatorMultiband) {
            sync = true, any = true;
        }
        if (now.hasStems != was.hasStems) leaveStemsTabIfNeeded(), any = true;
        if (now.inputURL != was.inputURL) songChanged(), sync = true, any = true;
        if (now.expandedStems != was.expandedStems || now.stemEditorTab != was.stemEditorTab ||
            now.disabledStemAnalyzers != was.disabledStemAnalyzers) {
            sync = true, any = true;
        }
        if (now.tooltipSuppressed != was.tooltipSuppressed) tips.setSuspended(now.tooltipSuppressed), any = true;
        if (sync) syncVisibleWork();
        if (!any) break;
    }
    following_ = false;
}

void SessionSync::newSession() {
    MainWindowState& s = controller_.state();
    s.setProcessorFocused(false);
    s.setGuidedPlaybackPinned(false);
    s.setShowingQuickFind(false);
    s.setQuickFindDestination(std::nullopt);
    s.setQuickFindHighlight(std::nullopt);
    s.setQuickFindRequest(model::Uuid::random());
    if (toolWindows_) toolWindows_->sessionChanged();
}

void SessionSync::songChanged() {
    MainWindowState& s = controller_.state();
    s.processorScrollMemory().resetForNewSession();
    if (!controller_.model().inputURL()) {
        // The next song starts like a new window: no cross-fade, the Studio layer built afresh.
        s.setStudioWorkspaceLoaded(false);
        s.setDisplayedWorkspaceMode(std::nullopt);
        s.setWorkspaceOpacity(1.0);
        s.setWorkspaceTransitioning(false);
    }
    leaveStemsTabIfNeeded();
}

void applyVisibleWork(const VisibleWorkPlan& plan, document::AppModel& model) {
    playback::RealtimeEngine& engine = model.realtimePlayer();
    playback::MonitoringControls& monitoring = engine.monitoring();
    if (plan.colorAsksPostSpectrum) {
        monitoring.setSingleBandColorSpectrumEnabled(plan.singleBandColorSpectrum);
        monitoring.setSpectrumAnalyzerMode(playback::EQAnalyzerMode::post);
    } else {
        monitoring.setSingleBandColorSpectrumEnabled(false);
    }
    if (monitoring.meterSpectrumRequired() != plan.meterSpectrumRequired) {
        // The capture taps are chosen again with the new requirement.
        monitoring.setMeterSpectrumRequired(plan.meterSpectrumRequired);
        monitoring.setSpectrumAnalyzerMode(monitoring.requestedSpectrumMode());
    }
    monitoring.setSpectrumEnabled(plan.spectrumEnabled);
    if (engine.visualFeeds().spectrumPumpActive() != plan.spectrumPump) {
        engine.visualFeeds().setSpectrumPumpActive(plan.spectrumPump);
    }
    monitoring.setStereoScopeEnabled(plan.stereoScope);
    monitoring.setAnalyzedStems(plan.analyzedStems);
}

}  // namespace velmar::ui::main
