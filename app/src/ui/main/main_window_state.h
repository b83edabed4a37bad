#pragma once
// The stored state of the main window's root view: every member in declaration order, with its
// start value, each change announced once through `changed(member)` (an equal value is stored
// silently). Seven members are user preferences kept in the model's QSettings under their
// "velmar.*" keys; a preference written through one window's state shows in every other state on
// the same QSettings (the Repair Workbench's detached instance and the main window). Everything
// else is the window's own and starts afresh with each state object. Main thread only.
//
// Members 2-6 of the view (the tool-window registry, the model, the colour scheme, the width tier,
// reduce motion) come from the view's environment and are not held here; the Studio selection's
// geometry namespace needs no state in this toolkit.
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QScrollBar>
#include <QString>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "model/documents/custom_preset.h"
#include "model/processing/setting_enums.h"
#include "model/records/value_types.h"
#include "ui/main/workspace_enums.h"
#include "ui/tools/tool_window_store.h"

class QSettings;

namespace velmar::ui::main {

// Remembers the Studio processor list's vertical offset per tab and Focus state, so that a change
// of tab, of Focus or a return from Guided lands where the user was on that tab, instead of at an
// arbitrary offset. It follows the list's scroll bar (every move is recorded) and, when the shown
// layout changes, restores the remembered offset once the new content has laid out: 0.24 s later
// between two Studio layouts, on the next turn when Studio has just come back. Each change of
// layout and each reset makes earlier scheduled restores stale (a generation count), so only the
// newest one scrolls. `restoring` keeps the offsets that a change itself produces from being
// recorded: callers about to change the tab or Focus record first, then set it. Main thread only.
class ProcessorScrollMemory {
public:
    static constexpr double STUDIO_RESTORE_DELAY_SEC = 0.24;

    ProcessorScrollMemory();
    ~ProcessorScrollMemory();
    ProcessorScrollMemory(const ProcessorScrollMemory&) = delete;
    ProcessorScrollMemory& operator=(const ProcessorScrollMemory&) = delete;

    // Binds to the scroll bar of the list (a different bar replaces the old one and its observer)
    // and reports the layout on show; the first report only stores it.
    void attach(QScrollBar* bar, ProcessingTab tab, bool studio, bool focused);
    // Stores the offset under the current tab and Focus state (not while restoring, nor while
    // Studio is hidden).
    void recordCurrentOffset();
    // Forgets every offset, makes pending restores stale and scrolls the list to the top.
    void resetForNewSession();
    bool restoring = false;

    // The remembered offset of a tab in a Focus state.
    std::optional<int> offset(ProcessingTab tab, bool focused) const;
    int restoreGeneration() const { return generation_; }

private:
    void restoreAfterLayout(int generation, double delaySec);

    QPointer<QScrollBar> bar_;
    QMetaObject::Connection observer_;
    std::map<std::pair<ProcessingTab, bool>, int> offsets_;
    bool focused_ = false;
    std::optional<ProcessingTab> currentTab_;
    bool studioVisible_ = false;
    int generation_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // scheduled restores hold it weakly
};

// A per-stem tab reset awaiting confirmation.
struct StemResetRequest {
    model::Uuid stem;
    StemEditorTab tab = StemEditorTab::eq;
    friend bool operator==(const StemResetRequest&, const StemResetRequest&) = default;
};

using StemEnd = std::pair<model::Uuid, bool>;  // (stem, isLow)
using DragStart = std::pair<double, double>;
using StemBandMap = std::map<model::Uuid, QString>;
using StemTabMap = std::map<model::Uuid, StemEditorTab>;

// X(Type, name, Name, start, preferenceKey): the members in declaration order; preferenceKey is
// nullptr for the window's own state.
#define VELMAR_MAIN_WINDOW_STATE(X)                                                                         \
    X(bool, dropTargeted, DropTargeted, false, nullptr)                                                     \
    X(bool, analysisPulse, AnalysisPulse, false, nullptr)                                                   \
    X(ProcessingTab, selectedProcessingTab, SelectedProcessingTab, ProcessingTab::direction, nullptr)       \
    X(bool, showStereoStemEQ, ShowStereoStemEQ, false, nullptr)                                             \
    X(double, workspaceViewportHeight, WorkspaceViewportHeight, 640.0, nullptr)                             \
    X(bool, processorFocused, ProcessorFocused, false, nullptr)                                             \
    X(bool, studioQuickCustomizing, StudioQuickCustomizing, false, nullptr)                                 \
    X(bool, studioChangedOnly, StudioChangedOnly, false, nullptr)                                           \
    X(bool, showingQuickFind, ShowingQuickFind, false, nullptr)                                             \
    X(std::optional<QuickFindDestination>, quickFindDestination, QuickFindDestination, std::nullopt, nullptr) \
    X(model::Uuid, quickFindRequest, QuickFindRequest, model::Uuid::random(), nullptr)                      \
    X(std::optional<QString>, quickFindHighlight, QuickFindHighlight, std::nullopt, nullptr)                \
    X(bool, showStereoDisplayAdvanced, ShowStereoDisplayAdvanced, false, nullptr)                           \
    X(DynamicsSubtab, selectedDynamicsSubtab, SelectedDynamicsSubtab, DynamicsSubtab::compression, nullptr) \
    X(bool, showingSaveCustomPreset, ShowingSaveCustomPreset, false, nullptr)                               \
    X(QString, customPresetName, CustomPresetName, QString(), nullptr)                                      \
    X(std::optional<model::CustomPreset>, customPresetBeingRenamed, CustomPresetBeingRenamed, std::nullopt, \
      nullptr)                                                                                              \
    X(QString, customPresetRenameName, CustomPresetRenameName, QString(), nullptr)                          \
    X(bool, showingHelpGuide, ShowingHelpGuide, false, nullptr)                                             \
    X(bool, showingExportOptions, ShowingExportOptions, false, nullptr)                                     \
    X(tools::ReviewPage, deliveryReviewInitialPage, DeliveryReviewInitialPage, tools::ReviewPage::overview, \
      nullptr)                                                                                              \
    X(model::RepairTool, selectedRepairTool, SelectedRepairTool, model::RepairTool::deClick, nullptr)       \
    X(bool, showingExportMetadata, ShowingExportMetadata, false, nullptr)                                   \
    X(bool, showingAlbum, ShowingAlbum, false, nullptr)                                                     \
    X(bool, guidedPlaybackPinned, GuidedPlaybackPinned, false, nullptr)                                     \
    X(bool, guidedDetailsExpanded, GuidedDetailsExpanded, false, nullptr)                                   \
    X(int, guidedDetailsRequest, GuidedDetailsRequest, 0, nullptr)                                          \
    X(QString, workspaceModeRaw, WorkspaceModeRaw, QStringLiteral("Guided"), "velmar.workspaceMode")        \
    X(bool, studioWorkspaceLoaded, StudioWorkspaceLoaded, false, nullptr)                                   \
    X(std::optional<WorkspaceMode>, displayedWorkspaceMode, DisplayedWorkspaceMode, std::nullopt, nullptr)  \
    X(double, workspaceOpacity, WorkspaceOpacity, 1.0, nullptr)                                             \
    X(bool, workspaceTransitioning, WorkspaceTransitioning, false, nullptr)                                 \
    X(bool, compactWaveformWorkspace, CompactWaveformWorkspace, true, "velmar.compactWaveformWorkspace.v3") \
    X(bool, studioListeningDetails, StudioListeningDetails, false, "velmar.studioListeningDetails")         \
    X(bool, toneAnalyzerEnabled, ToneAnalyzerEnabled, true, "velmar.toneAnalyzerEnabled")                   \
    X(bool, didCompleteFirstRun, DidCompleteFirstRun, false, "velmar.didCompleteFirstRun")                  \
    X(bool, showingFirstRun, ShowingFirstRun, false, nullptr)                                               \
    X(bool, deliveryCheckExpanded, DeliveryCheckExpanded, false, "velmar.deliveryCheckExpanded")            \
    X(bool, directionWhyExpanded, DirectionWhyExpanded, false, "velmar.directionWhyExpanded")               \
    X(std::set<model::Uuid>, expandedStems, ExpandedStems, {}, nullptr)                                     \
    X(StemBandMap, selectedStemBand, SelectedStemBand, {}, nullptr)                                        \
    X(std::set<model::Uuid>, disabledStemAnalyzers, DisabledStemAnalyzers, {}, nullptr)                     \
    X(StemTabMap, stemEditorTab, StemEditorTab, {}, nullptr)                                                \
    X(std::optional<StemResetRequest>, pendingStemReset, PendingStemReset, std::nullopt, nullptr)           \
    X(std::optional<AppResetTarget>, pendingAppReset, PendingAppReset, std::nullopt, nullptr)               \
    X(CharacterTab, characterTab, CharacterTab, CharacterTab::cleanup, nullptr)                             \
    X(ResonanceMode, resonanceMode, ResonanceMode, ResonanceMode::adaptive, nullptr)                        \
    X(std::optional<int>, sootheDragHandle, SootheDragHandle, std::nullopt, nullptr)                        \
    X(std::optional<DragStart>, sootheBandDragStart, SootheBandDragStart, std::nullopt, nullptr)            \
    X(std::optional<model::Uuid>, pendingResonanceRangeResetStem, PendingResonanceRangeResetStem,           \
      std::nullopt, nullptr)                                                                                \
    X(std::optional<model::Uuid>, pendingStemRepairRevert, PendingStemRepairRevert, std::nullopt, nullptr)  \
    X(std::optional<model::Uuid>, renamingStem, RenamingStem, std::nullopt, nullptr)                        \
    X(std::optional<QString>, renameDraft, RenameDraft, std::nullopt, nullptr)                              \
    X(std::optional<model::Uuid>, focusedStemName, FocusedStemName, std::nullopt, nullptr)                  \
    X(bool, renamingSession, RenamingSession, false, nullptr)                                               \
    X(QString, sessionNameDraft, SessionNameDraft, QString(), nullptr)                                      \
    X(std::optional<StemEnd>, draggingResonanceEnd, DraggingResonanceEnd, std::nullopt, nullptr)            \
    X(bool, sessionNameFocused, SessionNameFocused, false, nullptr)                                         \
    X(bool, showingCodecPreview, ShowingCodecPreview, false, nullptr)                                       \
    X(bool, showingQualityPreview, ShowingQualityPreview, false, nullptr)                                   \
    X(bool, showingDeliveryReview, ShowingDeliveryReview, false, nullptr)                                   \
    X(bool, showingSmartComparison, ShowingSmartComparison, false, nullptr)                                 \
    X(bool, showingFullSongReview, ShowingFullSongReview, false, nullptr)                                   \
    X(bool, showingSmartAnalysisBoundaries, ShowingSmartAnalysisBoundaries, false, nullptr)                 \
    X(bool, showingSmartSoundContext, ShowingSmartSoundContext, false, nullptr)                             \
    X(std::set<model::RepairTool>, expandedRepairControls, ExpandedRepairControls, {}, nullptr)             \
    X(bool, showSpecialistRepairs, ShowSpecialistRepairs, false, nullptr)                                   \
    X(std::optional<model::Uuid>, editingRepairOperation, EditingRepairOperation, std::nullopt, nullptr)

enum class StateMember {
#define VELMAR_MAIN_STATE_ENUM(Type, name, Name, start, key) name,
    VELMAR_MAIN_WINDOW_STATE(VELMAR_MAIN_STATE_ENUM)
#undef VELMAR_MAIN_STATE_ENUM
};

// The member's name as declared, and its preference key (none for the window's own state).
std::string_view stateMemberName(StateMember member);
std::optional<std::string_view> statePreferenceKey(StateMember member);

// Tells every state on one QSettings that a window preference was written (a child of the
// QSettings object, made by the first state that needs it).
class PreferenceEcho final : public QObject {
    Q_OBJECT
public:
    static PreferenceEcho& of(QSettings& preferences);
    using QObject::QObject;
Q_SIGNALS:
    void written(const QString& key);
};

class MainWindowState final : public QObject {
    Q_OBJECT
public:
    // The content types the window takes when files are dropped, in order.
    static constexpr std::array<std::string_view, 5> audioTypes{"audio/*", "audio/wav", "audio/aiff", "audio/mpeg",
                                                                "audio/mp4"};

    // `preferences` holds the seven stored preferences and must outlive the state.
    MainWindowState(QSettings& preferences, bool detachedRepair, QObject* parent = nullptr);
    ~MainWindowState() override;

    bool detachedRepair() const { return detachedRepair_; }
    ProcessorScrollMemory& processorScrollMemory() { return *processorScrollMemory_; }

#define VELMAR_MAIN_STATE_ACCESS(Type, name, Name, start, key)                                   \
    const Type & name() const { return name##_; }                        \
    void set##Name(const Type & value) {                                 \
        if (name##_ == value) return;                                                            \
        name##_ = value;                                                                         \
        storePreference(StateMember::name);                                                      \
        Q_EMIT changed(StateMember::name);                                                       \
    }
    VELMAR_MAIN_WINDOW_STATE(VELMAR_MAIN_STATE_ACCESS)
#undef VELMAR_MAIN_STATE_ACCESS

Q_SIGNALS:
    void changed(velmar::ui::main::StateMember member);

private:
    void storePreference(StateMember member);
    void readPreference(StateMember member, bool announce);

    QSettings& preferences_;
    const bool detachedRepair_;
    std::unique_ptr<ProcessorScrollMemory> processorScrollMemory_;
#define VELMAR_MAIN_STATE_MEMBER(Type, name, Name, start, key) Type name##_ = start;
    VELMAR_MAIN_WINDOW_STATE(VELMAR_MAIN_STATE_MEMBER)
#undef VELMAR_MAIN_STATE_MEMBER
};

}  // namespace velmar::ui::main
