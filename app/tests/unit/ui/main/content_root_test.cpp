// The main window's root, offscreen: its stored state and preferences, the progress card, Escape,
// the window notifications, Quick Find, the import question, the reset alert, the detached Repair
// Workbench and the narrow refresh scopes, over a model without an engine on the manual clock.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <cmath>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sndfile.h>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "support/offline_model.h"
#include "unit/bridge/test_support.h"
#include "ui/kit/progress_overlay_card.h"
#include "ui/kit/text.h"
#include "ui/main/app_bus.h"
#include "ui/main/content_controller.h"
#include "ui/main/content_view.h"
#include "ui/main/main_screen.h"
#include "ui/main/import_analysis_sheet.h"
#include "ui/main/main_window_state.h"
#include "ui/main/observation.h"
#include "ui/main/sheet_host.h"
#include "ui/main/workspace_enums.h"
#include "ui/tools/tool_window_store.h"
#include "view_test.h"

namespace velmar::ui::main {
namespace content_root_test {

using document::AppModel;

class ContentRootTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        model = std::make_unique<AppModel>(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
    }
    void TearDown() override {
        views.clear();
        controller.reset();
        state.reset();
        store.reset();
        model.reset();
        ViewTest::TearDown();
    }
    // A controller over a fresh window state, with recording fakes for the model's cancels.
    ContentController& makeController(bool withStore = false) {
        if (withStore) makeStore();
        state = std::make_unique<MainWindowState>(*prefs, false);
        ContentController::Actions actions;
        actions.cancelAnalyze = [this] { calls.push_back("cancelAnalyze"); };
        actions.cancelInitialProcessing = [this] { calls.push_back("cancelInitialProcessing"); };
        actions.performConfirmedReset = [this](AppResetTarget target) {
            calls.push_back("reset " + std::string(model::word(target)));
        };
        controller = std::make_unique<ContentController>(*state, *model, store.get(), actions);
        return *controller;
    }
    // A registry whose windows are plain widgets, recorded as they are made.
    void makeStore() {
        store = std::make_unique<tools::ToolWindowStore>(*model);
        store->setWindowFactory([this](tools::ToolWindow tool, tools::ToolWindowStore&) -> QWidget* {
            opened.push_back(tool);
            auto* window = new QWidget(nullptr, Qt::Window);
            window->setAttribute(Qt::WA_DeleteOnClose);
            return window;
        });
    }
    ContentView& makeView(bool detached = false, bool withStore = false) {
        if (withStore && !store) makeStore();
        ContentController::Actions actions;
        actions.cancelAnalyze = [this] { calls.push_back("cancelAnalyze"); };
        actions.cancelInitialProcessing = [this] { calls.push_back("cancelInitialProcessing"); };
        actions.performConfirmedReset = [this](AppResetTarget target) {
            calls.push_back("reset " + std::string(model::word(target)));
        };
        views.push_back(std::make_unique<ContentView>(*model, store.get(), detached, actions));
        return *views.back();
    }
    model::Stem stem(const char* id, const char* name, const char* file) {
        model::Stem s;
        s.id = *model::Uuid::parse(id);
        s.name = name;
        s.url = QUrl::fromLocalFile(QString::fromLatin1(file));
        s.sourceURL = s.url;
        return s;
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<tools::ToolWindowStore> store;
    std::unique_ptr<MainWindowState> state;
    std::unique_ptr<ContentController> controller;
    std::vector<std::unique_ptr<ContentView>> views;
    std::vector<tools::ToolWindow> opened;
    std::vector<std::string> calls;
};

constexpr const char* STEM_A = "6F9619FF-8B86-4D11-B42D-00C04FC964FF";
constexpr const char* STEM_B = "11111111-2222-4333-8444-555555555555";

// ---- State and preferences -------------------------------------------------------------------

TEST_F(ContentRootTest, FreshSettingsGiveTheFirstLaunchChoices) {
    MainWindowState fresh(*prefs, false);
    EXPECT_EQ(fresh.workspaceModeRaw(), QStringLiteral("Guided"));
    EXPECT_TRUE(fresh.compactWaveformWorkspace());
    EXPECT_TRUE(fresh.toneAnalyzerEnabled());
    EXPECT_FALSE(fresh.studioListeningDetails());
    EXPECT_FALSE(fresh.didCompleteFirstRun());
    EXPECT_FALSE(fresh.deliveryCheckExpanded());
    EXPECT_FALSE(fresh.directionWhyExpanded());
    EXPECT_EQ(fresh.selectedProcessingTab(), ProcessingTab::direction);
    EXPECT_EQ(fresh.selectedDynamicsSubtab(), DynamicsSubtab::compression);
    EXPECT_EQ(fresh.characterTab(), CharacterTab::cleanup);
    EXPECT_EQ(fresh.resonanceMode(), ResonanceMode::adaptive);
    EXPECT_EQ(fresh.selectedRepairTool(), model::RepairTool::deClick);
    EXPECT_EQ(fresh.workspaceViewportHeight(), 640.0);
    EXPECT_EQ(fresh.workspaceOpacity(), 1.0);
    // Reading the defaults writes nothing.
    EXPECT_TRUE(prefs->allKeys().isEmpty());
}

TEST_F(ContentRootTest, TheSevenPreferencesAreTheStoredMembersUnderTheirKeys) {
    std::vector<std::pair<std::string, std::string>> stored;
    for (size_t i = 0; i <= size_t(StateMember::showSpecialistRepairs); ++i) {
        if (const auto key = statePreferenceKey(StateMember(i))) {
            stored.emplace_back(stateMemberName(StateMember(i)), *key);
        }
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"workspaceModeRaw", "velmar.workspaceMode"},
        {"compactWaveformWorkspace", "velmar.compactWaveformWorkspace.v3"},
        {"studioListeningDetails", "velmar.studioListeningDetails"},
        {"toneAnalyzerEnabled", "velmar.toneAnalyzerEnabled"},
        {"didCompleteFirstRun", "velmar.didCompleteFirstRun"},
        {"deliveryCheckExpanded", "velmar.deliveryCheckExpanded"},
        {"directionWhyExpanded", "velmar.directionWhyExpanded"},
    };
    EXPECT_EQ(stored, expected);
}

TEST_F(ContentRootTest, DetachedStateIsItsOwnButPreferencesAreShared) {
    MainWindowState main(*prefs, false);
    MainWindowState detached(*prefs, true);
    int detachedChanges = 0;
    QObject::connect(&detached, &MainWindowState::changed, [&](StateMember member) {
        if (member == StateMember::toneAnalyzerEnabled) ++detachedChanges;
    });
    main.setSelectedProcessingTab(ProcessingTab::loudness);
    main.setShowingExportOptions(true);
    EXPECT_EQ(detached.selectedProcessingTab(), ProcessingTab::direction);
    EXPECT_FALSE(detached.showingExportOptions());
    main.setToneAnalyzerEnabled(false);
    EXPECT_FALSE(detached.toneAnalyzerEnabled());
    EXPECT_EQ(detachedChanges, 1);
    detached.setWorkspaceModeRaw(QStringLiteral("Studio"));
    EXPECT_EQ(main.workspaceModeRaw(), QStringLiteral("Studio"));
    // A relaunch (a new state on the same preferences) keeps the mode, not the tab.
    MainWindowState relaunched(*prefs, false);
    EXPECT_EQ(relaunched.workspaceModeRaw(), QStringLiteral("Studio"));
    EXPECT_FALSE(relaunched.toneAnalyzerEnabled());
    EXPECT_EQ(relaunched.selectedProcessingTab(), ProcessingTab::direction);
}

TEST_F(ContentRootTest, AnUnreadableStoredBoolCountsAsItsDefault) {
    prefs->setValue("velmar.toneAnalyzerEnabled", "maybe");
    prefs->setValue("velmar.studioListeningDetails", "true");
    MainWindowState read(*prefs, false);
    EXPECT_TRUE(read.toneAnalyzerEnabled());
    EXPECT_TRUE(read.studioListeningDetails());
}

TEST_F(ContentRootTest, AnEqualValueIsStoredSilently) {
    MainWindowState s(*prefs, false);
    int changes = 0;
    QObject::connect(&s, &MainWindowState::changed, [&](StateMember) { ++changes; });
    s.setSelectedProcessingTab(ProcessingTab::direction);
    s.setCompactWaveformWorkspace(true);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(prefs->contains("velmar.compactWaveformWorkspace.v3"));
    s.setCompactWaveformWorkspace(false);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(prefs->value("velmar.compactWaveformWorkspace.v3").toString(), QStringLiteral("false"));
}

// ---- Enumerations ----------------------------------------------------------------------------

TEST_F(ContentRootTest, RawWordsMatchExactlyAndTheTabBarHidesStemsOutsideAStemSession) {
    EXPECT_EQ(model::fromWord<ProcessingTab>("stems"), std::nullopt);
    EXPECT_EQ(model::fromWord<ProcessingTab>("Stems"), ProcessingTab::stems);
    EXPECT_EQ(model::fromWord<ResonanceMode>("Fixed Cuts"), ResonanceMode::fixedCuts);
    EXPECT_EQ(model::fromWord<DynamicsSubtab>("Transient/Sustain"), DynamicsSubtab::temporal);
    EXPECT_EQ(model::fromWord<WorkspaceMode>("studio"), std::nullopt);
    const auto single = visibleProcessingTabs(false);
    const auto stems = visibleProcessingTabs(true);
    ASSERT_EQ(single.size(), 7u);
    EXPECT_EQ(single.front(), ProcessingTab::direction);
    ASSERT_EQ(stems.size(), 8u);
    EXPECT_EQ(stems.front(), ProcessingTab::stems);
    EXPECT_EQ(stems.back(), ProcessingTab::loudness);
}

// ---- Blocking work and the progress card -------------------------------------------------------

TEST_F(ContentRootTest, TheProgressCardFollowsTheWork) {
    struct Case {
        const char* name;
        bool summing, initial, analysing;
        double analyzeProgress;
        const char* title;
        const char* caption;
        double progress;
        bool cancel;
    } cases[] = {
        {"summing wins", true, true, true, 0.5, "Summing Stems",
         "Combining the stems into one piece of audio, then analyzing it", 0.25, false},
        {"analysing", false, false, true, 0.4, "Analyzing Audio",
         "Measuring loudness · dynamics · stereo image · tonal balance", 0.4, true},
        {"complete at 0.999", false, false, true, 0.999, "Smart Analysis Complete",
         "Recommendations applied · live monitoring ready", 0.999, false},
        {"just short of complete", false, false, true, 0.998, "Analyzing Audio",
         "Measuring loudness · dynamics · stereo image · tonal balance", 0.998, true},
        {"initial processing", false, true, false, 0.0, "Rendering Master",
         "Applying the smart analysis · setting the live chain", 0.6, true},
    };
    ContentController& c = makeController();
    model->setInputURL("/music/Night Drive.wav");
    model->setSummingLabel("4 stems");
    model->setSummingProgress(0.25);
    model->setInitialProcessingProgress(0.6);
    model->setInitialProcessingStage("Rendering Master");
    for (const Case& k : cases) {
        model->setIsSummingStems(k.summing);
        model->setIsInitialProcessing(k.initial);
        model->setIsAnalyzing(k.analysing);
        model->setAnalyzeProgress(k.analyzeProgress);
        const ImportOverlayContent card = c.importOverlay();
        EXPECT_EQ(card.title, QString::fromUtf8(k.title)) << k.name;
        EXPECT_EQ(card.caption, QString::fromUtf8(k.caption)) << k.name;
        EXPECT_EQ(card.progress, k.progress) << k.name;
        EXPECT_EQ(card.showsCancel, k.cancel) << k.name;
        EXPECT_EQ(card.fileName, k.summing ? QStringLiteral("4 stems") : QStringLiteral("Night Drive.wav")) << k.name;
        EXPECT_EQ(card.icon, QStringLiteral("waveform.and.magnifyingglass"));
    }
}

TEST_F(ContentRootTest, AGuidedReanalysisOfAnAnalysedSongDoesNotBlockButStudioDoes) {
    ContentController& c = makeController();
    model->setInputURL("/music/Song.wav");
    EXPECT_FALSE(c.isBlockingImportWork());
    model->setIsAnalyzing(true);
    EXPECT_TRUE(c.isBlockingImportWork()) << "no analysis yet";
    model->settings().setAnalysis(model::Analysis{});
    EXPECT_FALSE(c.isBlockingImportWork()) << "Guided, analysed";
    state->setWorkspaceModeRaw(QStringLiteral("Studio"));
    EXPECT_TRUE(c.isBlockingImportWork()) << "Studio";
    // During a cross-fade the mode on screen decides; an unknown stored word counts as Guided.
    state->setDisplayedWorkspaceMode(WorkspaceMode::guided);
    EXPECT_FALSE(c.isBlockingImportWork());
    state->setDisplayedWorkspaceMode(std::nullopt);
    state->setWorkspaceModeRaw(QStringLiteral("studio"));
    EXPECT_EQ(c.effectiveMode(), WorkspaceMode::guided);
    EXPECT_FALSE(c.isBlockingImportWork());
}

TEST_F(ContentRootTest, TheCardsCancelStopsInitialProcessingOrTheAnalysisLoudly) {
    ContentController& c = makeController();
    model->setIsInitialProcessing(true);
    model->setIsAnalyzing(true);
    c.cancelImportOverlay();
    model->setIsInitialProcessing(false);
    c.cancelImportOverlay();
    EXPECT_EQ(calls, (std::vector<std::string>{"cancelInitialProcessing", "cancelAnalyze"}));
}

TEST_F(ContentRootTest, TheRootShowsTheImportScreenTheBackgroundOrTheMainScreen) {
    ContentView& view = makeView();
    show(view, QSize(1280, 805));
    view.flush();
    EXPECT_EQ(view.page(), RootPage::importScreen);
    EXPECT_EQ(view.importOverlay(), nullptr);
    // Stems summed before the song exists: the plain background under the card.
    model->setSummingLabel("3 stems");
    model->setIsSummingStems(true);
    view.flush();
    EXPECT_EQ(view.page(), RootPage::background);
    ASSERT_NE(view.importOverlay(), nullptr);
    EXPECT_EQ(view.importOverlay()->accessibleName(), QStringLiteral("Summing Stems"));
    EXPECT_EQ(view.importOverlay()->cancelButton(), nullptr);
    model->setIsSummingStems(false);
    model->setInputURL("/music/Song.wav");
    view.flush();
    EXPECT_EQ(view.page(), RootPage::mainScreen);
    EXPECT_EQ(view.importOverlay(), nullptr);
    EXPECT_EQ(view.mainScreen()->headline(), QStringLiteral("Song.wav"));
}

TEST_F(ContentRootTest, AtTheMinimumSizeTheCardIsWholeAndCentred) {
    ContentView& view = makeView();
    model->setIsAnalyzing(true);
    model->setAnalyzeProgress(0.3);
    show(view, QSize(1080, 740));
    view.flush();
    ASSERT_NE(view.importOverlay(), nullptr);
    EXPECT_EQ(view.importOverlay()->geometry(), QRect(0, 0, 1080, 740));
    const QRectF card = view.importOverlay()->cardRect();
    EXPECT_GE(card.left(), 0.0);
    EXPECT_GE(card.top(), 0.0);
    EXPECT_LE(card.right(), 1080.0);
    EXPECT_LE(card.bottom(), 740.0);
    EXPECT_NEAR(card.center().x(), 540.0, 1.0);
    EXPECT_NEAR(card.center().y(), 370.0, 1.0);
    // Clicking Cancel runs the analysis cancel.
    ASSERT_NE(view.importOverlay()->cancelButton(), nullptr);
    view.importOverlay()->cancelButton()->click();
    EXPECT_EQ(calls, std::vector<std::string>{"cancelAnalyze"});
}

// ---- Escape ----------------------------------------------------------------------------------

// Presses Escape in the sheet on show as a user would: the sheet is the active window and the
// key goes to its focused widget.
void pressEscapeIn(QDialog* sheet) {
    ASSERT_NE(sheet, nullptr);
    sheet->activateWindow();
    QApplication::setActiveWindow(sheet);
    QWidget* target = sheet->focusWidget() ? sheet->focusWidget() : sheet;
    QTest::keyClick(target, Qt::Key_Escape);
}

TEST_F(ContentRootTest, EscapeClosesTheTopmostThingInOrder) {
    ContentController& c = makeController();
    state->setWorkspaceModeRaw(QStringLiteral("Studio"));
    using Set = void (MainWindowState::*)(const bool&);
    using Get = const bool& (MainWindowState::*)() const;
    const std::pair<Set, Get> flags[] = {
        {&MainWindowState::setShowingQuickFind, &MainWindowState::showingQuickFind},
        {&MainWindowState::setStudioQuickCustomizing, &MainWindowState::studioQuickCustomizing},
        {&MainWindowState::setShowingExportOptions, &MainWindowState::showingExportOptions},
        {&MainWindowState::setShowingQualityPreview, &MainWindowState::showingQualityPreview},
        {&MainWindowState::setShowingFullSongReview, &MainWindowState::showingFullSongReview},
        {&MainWindowState::setShowingSmartComparison, &MainWindowState::showingSmartComparison},
        {&MainWindowState::setShowingDeliveryReview, &MainWindowState::showingDeliveryReview},
        {&MainWindowState::setShowingCodecPreview, &MainWindowState::showingCodecPreview},
        {&MainWindowState::setShowingHelpGuide, &MainWindowState::showingHelpGuide},
        {&MainWindowState::setShowingAlbum, &MainWindowState::showingAlbum},
        {&MainWindowState::setShowingExportMetadata, &MainWindowState::showingExportMetadata},
        {&MainWindowState::setShowingSaveCustomPreset, &MainWindowState::showingSaveCustomPreset},
        {&MainWindowState::setRenamingSession, &MainWindowState::renamingSession},
    };
    for (const auto& [set, get] : flags) ((*state).*set)(true);
    state->setSessionNameDraft(QStringLiteral("Mix"));
    state->setRenamingStem(model::Uuid::parse(STEM_A));
    state->setRenameDraft(QStringLiteral("Kick"));
    state->setPendingAppReset(AppResetTarget::tone);
    state->setPendingStemReset(StemResetRequest{*model::Uuid::parse(STEM_A), StemEditorTab::eq});
    state->setProcessorFocused(true);
    // Each Escape closes exactly the first open thing of the list.
    for (size_t i = 0; i < std::size(flags); ++i) {
        ASSERT_TRUE(c.handleEscape());
        EXPECT_FALSE(((*state).*flags[i].second)()) << i;
        if (i + 1 < std::size(flags)) {
            EXPECT_TRUE(((*state).*flags[i + 1].second)()) << i;
        }
    }
    EXPECT_EQ(state->sessionNameDraft(), QString());
    EXPECT_TRUE(state->renamingStem().has_value());
    ASSERT_TRUE(c.handleEscape());
    EXPECT_FALSE(state->renamingStem().has_value());
    EXPECT_FALSE(state->renameDraft().has_value());
    ASSERT_TRUE(c.handleEscape());
    EXPECT_FALSE(state->pendingAppReset().has_value());
    EXPECT_TRUE(state->pendingStemReset().has_value());
    ASSERT_TRUE(c.handleEscape());
    EXPECT_FALSE(state->pendingStemReset().has_value());
    EXPECT_TRUE(state->processorFocused());
    ASSERT_TRUE(c.handleEscape());
    EXPECT_FALSE(state->processorFocused());
    EXPECT_FALSE(c.handleEscape());
    EXPECT_TRUE(calls.empty()) << "Escape never resets";
}

TEST_F(ContentRootTest, EscapeWithExportOptionsOverFocusClosesTheSheetThenLeavesFocus) {
    ContentView& view = makeView();
    show(view, QSize(1280, 805));
    MainWindowState& s = view.state();
    s.setWorkspaceModeRaw(QStringLiteral("Studio"));
    s.setProcessorFocused(true);
    s.setShowingExportOptions(true);
    EXPECT_TRUE(view.controller().exitFocusShortcutActive());
    // The sheet is window-modal: the key goes to it, and its Escape is the window's.
    pressEscapeIn(view.sheets()->dialog());
    EXPECT_FALSE(s.showingExportOptions());
    EXPECT_TRUE(s.processorFocused());
    view.window()->activateWindow();
    QApplication::setActiveWindow(view.window());
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_FALSE(s.processorFocused());
    // In Guided, or while customising the quick controls, Focus is not left by Escape.
    s.setProcessorFocused(true);
    s.setWorkspaceModeRaw(QStringLiteral("Guided"));
    // Guided shows once the cross-fade has flipped the workspace.
    scheduler().advanceMs(400);
    EXPECT_FALSE(view.controller().exitFocusShortcutActive());
    EXPECT_FALSE(view.controller().handleEscape());
}

TEST_F(ContentRootTest, ASheetsEscapeIsTheWindowsEscape) {
    // A sheet with a text field that has the focus, as the real metadata sheet has.
    QPointer<QLineEdit> field;
    ContentView::Hooks hooks;
    hooks.sheetFactory = [&field](RootSheet sheet, const SheetCalls& calls, QWidget* parent) -> QDialog* {
        if (sheet != RootSheet::exportMetadata) return nullptr;
        auto* dialog = new QDialog(parent);
        field = new QLineEdit(dialog);
        field->setFocus();
        QObject::connect(dialog, &QDialog::rejected, dialog, calls.close);
        return dialog;
    };
    views.push_back(std::make_unique<ContentView>(*model, nullptr, false, ContentController::Actions{}, hooks));
    ContentView& view = *views.back();
    show(view, QSize(1280, 805));
    MainWindowState& s = view.state();
    ASSERT_NE(view.sheets(), nullptr);
    s.setWorkspaceModeRaw(QStringLiteral("Studio"));
    s.setProcessorFocused(true);
    s.setShowingExportMetadata(true);
    QDialog* sheet = view.sheets()->dialog();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(field);
    // Customising the quick controls comes before the metadata sheet in the window's order: the
    // first Escape ends it and leaves the sheet up, as the window's own Escape does.
    s.setStudioQuickCustomizing(true);
    pressEscapeIn(sheet);
    EXPECT_FALSE(s.studioQuickCustomizing());
    EXPECT_TRUE(s.showingExportMetadata());
    EXPECT_EQ(view.sheets()->dialog(), sheet);
    EXPECT_TRUE(s.processorFocused());
    // The next closes the sheet (and only the sheet: Focus stays).
    pressEscapeIn(sheet);
    EXPECT_FALSE(s.showingExportMetadata());
    EXPECT_EQ(view.sheets()->dialog(), nullptr);
    EXPECT_TRUE(s.processorFocused());

    // The introduction covers the window: its first Escape skips it, as "Skip" does (stored as
    // finished), and the window underneath takes no step of its own (Focus stays).
    s.setShowingFirstRun(true);
    ASSERT_NE(view.sheets()->dialog(), nullptr);
    pressEscapeIn(view.sheets()->dialog());
    EXPECT_FALSE(s.showingFirstRun());
    EXPECT_TRUE(s.didCompleteFirstRun());
    EXPECT_EQ(view.sheets()->dialog(), nullptr);
    EXPECT_TRUE(s.processorFocused());
}

TEST_F(ContentRootTest, AReviewSheetsExportReplacesItWithTheOptionsAQuarterSecondLater) {
    ContentView& view = makeView();
    show(view, QSize(1280, 805));
    MainWindowState& s = view.state();
    view.controller().presentReview(tools::ReviewPage::overview);
    auto* review = qobject_cast<PlaceholderSheet*>(view.sheets()->dialog());
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->sheet(), RootSheet::deliveryReview);
    ASSERT_TRUE(review->trigger(QStringLiteral("export")));
    EXPECT_FALSE(s.showingDeliveryReview());
    EXPECT_EQ(view.sheets()->dialog(), nullptr);
    scheduler().advanceMs(249);
    EXPECT_FALSE(s.showingExportOptions());
    scheduler().advanceMs(1);
    EXPECT_TRUE(s.showingExportOptions());
    EXPECT_EQ(view.sheets()->current(), RootSheet::exportOptions);
}

TEST_F(ContentRootTest, EscapeDuringAnExportCancelsIt) {
    ContentController& c = makeController();
    model->setIsExporting(true);
    EXPECT_TRUE(c.handleEscape());
    EXPECT_FALSE(model->isExporting());
}

// ---- Notifications ---------------------------------------------------------------------------

TEST_F(ContentRootTest, TabNotificationsSelectValidTargetsAndIgnoreTheRest) {
    ContentController& c = makeController();
    c.handleNotification("velmar.selectTab", QStringLiteral("Stems"));
    EXPECT_EQ(state->selectedProcessingTab(), ProcessingTab::direction) << "single-track session";
    c.handleNotification("velmar.selectTab", QStringLiteral("Loudness"));
    EXPECT_EQ(state->selectedProcessingTab(), ProcessingTab::loudness);
    EXPECT_TRUE(state->processorScrollMemory().restoring) << "leaving a tab keeps its scroll position";
    c.handleNotification("velmar.selectTab", QStringLiteral("loudness"));
    c.handleNotification("velmar.selectTab", 3);
    c.handleNotification("velmar.selectTab", QStringList{QStringLiteral("Tone")});
    EXPECT_EQ(state->selectedProcessingTab(), ProcessingTab::loudness);

    c.handleNotification("velmar.selectCharacterTab", QStringLiteral("Cuts"));
    EXPECT_EQ(state->characterTab(), CharacterTab::resonance);
    EXPECT_EQ(state->resonanceMode(), ResonanceMode::fixedCuts);
    c.handleNotification("velmar.selectCharacterTab", QStringLiteral("Air"));
    c.handleNotification("velmar.selectCharacterTab", QStringLiteral("Resonance"));
    EXPECT_EQ(state->characterTab(), CharacterTab::resonance);
    EXPECT_EQ(state->resonanceMode(), ResonanceMode::fixedCuts) << "a raw sub-tab keeps the mode";
    c.handleNotification("velmar.selectCharacterTab", QStringLiteral("Smoothness"));
    EXPECT_EQ(state->resonanceMode(), ResonanceMode::adaptive);

    c.handleNotification("velmar.selectDynamicsTab", QStringLiteral("Low-End"));
    EXPECT_EQ(state->selectedDynamicsSubtab(), DynamicsSubtab::lowEnd);
    c.handleNotification("velmar.selectDynamicsTab", 2);
    c.handleNotification("velmar.selectDynamicsTab", QStringLiteral("Punch"));
    EXPECT_EQ(state->selectedDynamicsSubtab(), DynamicsSubtab::lowEnd);

    // In a stem session "Stems" is a tab of its own.
    model->setStems({stem(STEM_A, "Drums", "/m/drums.wav")});
    c.handleNotification("velmar.selectTab", QStringLiteral("Stems"));
    EXPECT_EQ(state->selectedProcessingTab(), ProcessingTab::stems);
}

TEST_F(ContentRootTest, StemNotificationsToggleEditorsAndChooseTabs) {
    ContentController& c = makeController();
    const model::Uuid a = *model::Uuid::parse(STEM_A);
    c.handleNotification("velmar.expandStem", QVariant::fromValue(QUuid(QString::fromLatin1(STEM_A))));
    EXPECT_EQ(state->expandedStems(), std::set<model::Uuid>{a});
    c.handleNotification("velmar.expandStem", QVariant::fromValue(QUuid(QString::fromLatin1(STEM_A))));
    EXPECT_TRUE(state->expandedStems().empty()) << "a second post closes it again";
    c.handleNotification("velmar.expandStem", 7);
    EXPECT_TRUE(state->expandedStems().empty());

    c.handleNotification("velmar.stemEditorTab", QStringList{STEM_A, "Saturation"});
    c.handleNotification("velmar.stemEditorTab", QStringList{STEM_B, "Saturation", "extra"});
    c.handleNotification("velmar.stemEditorTab", QStringList{"not-a-uuid", "EQ"});
    c.handleNotification("velmar.stemEditorTab", QStringList{STEM_B, "eq"});
    const std::map<model::Uuid, StemEditorTab> expected{{a, StemEditorTab::saturation}};
    EXPECT_EQ(state->stemEditorTab(), expected);
}

TEST_F(ContentRootTest, AnEmptyRenameFallsBackToTheStemsFileName) {
    ContentController& c = makeController();
    model->setStems({stem(STEM_B, "Bass", "/m/bass.wav"), stem(STEM_A, "Drums", "/m/Kick Room.v2.wav")});
    c.handleNotification("velmar.stemRenameControl", QStringList{STEM_A, "begin"});
    EXPECT_EQ(state->renamingStem(), model::Uuid::parse(STEM_A));
    EXPECT_EQ(state->renameDraft(), QStringLiteral("Drums"));
    c.handleNotification("velmar.stemRenameControl", QStringList{STEM_A, "type"});
    EXPECT_EQ(state->renameDraft(), QString());
    state->setFocusedStemName(model::Uuid::parse(STEM_A));
    c.handleNotification("velmar.stemRenameControl", QStringList{STEM_B, "commit"});
    EXPECT_EQ(model->stems()[1].name, "Kick Room.v2");
    EXPECT_EQ(model->stems()[0].name, "Bass") << "the id in the commit is not used";
    EXPECT_FALSE(state->renamingStem().has_value());
    EXPECT_FALSE(state->renameDraft().has_value());
    EXPECT_FALSE(state->focusedStemName().has_value());
    EXPECT_TRUE(model->canUndo()) << "one undo step";

    // A typed name is trimmed; a commit for a stem that does not exist changes nothing.
    c.handleNotification("velmar.stemRenameControl", QStringList{STEM_B, "begin"});
    c.handleNotification("velmar.stemRenameControl", QStringList{STEM_B, "type", "  Sub Bass "});
    c.handleNotification("velmar.stemRenameControl", QStringList{STEM_B, "commit"});
    EXPECT_EQ(model->stems()[0].name, "Sub Bass");
    c.handleNotification("velmar.stemRenameControl", QStringList{"22222222-2222-4222-8222-222222222222", "begin"});
    EXPECT_FALSE(state->renameDraft().has_value());
    c.handleNotification("velmar.stemRenameControl", QStringList{STEM_B, "type", "Other"});
    c.handleNotification("velmar.stemRenameControl", QStringList{STEM_B, "commit"});
    EXPECT_EQ(model->stems()[0].name, "Sub Bass");
    EXPECT_EQ(model->stems()[1].name, "Kick Room.v2");
    EXPECT_FALSE(state->renamingStem().has_value());
}

TEST_F(ContentRootTest, QuickFindHelpAndReviewNotifications) {
    ContentController& c = makeController();
    c.handleNotification("velmar.quickFind", {});
    EXPECT_FALSE(state->showingQuickFind()) << "no song";
    model->setInputURL("/music/Song.wav");
    c.handleNotification("velmar.quickFind", {});
    EXPECT_TRUE(state->showingQuickFind());
    c.handleNotification("velmar.showHelp", {});
    EXPECT_TRUE(state->showingHelpGuide());
    c.handleNotification("velmar.showAlbum", {});
    EXPECT_TRUE(state->showingAlbum()) << "no tool-window registry: the sheet";
    c.handleNotification("velmar.showCodec", {});
    EXPECT_TRUE(state->showingCodecPreview());
    c.presentReview(tools::ReviewPage::delivery);
    EXPECT_TRUE(state->showingDeliveryReview());
    EXPECT_EQ(state->deliveryReviewInitialPage(), tools::ReviewPage::delivery);
}

TEST_F(ContentRootTest, SmartBoundariesShowAFifthOfASecondAfterTheDirectionTab) {
    ContentController& c = makeController();
    state->setSelectedProcessingTab(ProcessingTab::tone);
    c.handleNotification("velmar.showSmartBoundaries", {});
    EXPECT_EQ(state->selectedProcessingTab(), ProcessingTab::direction);
    scheduler().advanceMs(199);
    EXPECT_FALSE(state->showingSmartAnalysisBoundaries());
    scheduler().advanceMs(1);
    EXPECT_TRUE(state->showingSmartAnalysisBoundaries());
    // A closed window drops the delayed step.
    state->setShowingSmartAnalysisBoundaries(false);
    c.handleNotification("velmar.showSmartBoundaries", {});
    controller.reset();
    scheduler().advanceMs(500);
    EXPECT_FALSE(state->showingSmartAnalysisBoundaries());
}

TEST_F(ContentRootTest, TheBusDeliversOnlyVelmarNames) {
    ContentView& view = makeView();
    EXPECT_FALSE(AppBus::shared().post("selectTab", QStringLiteral("Tone")));
    EXPECT_EQ(view.state().selectedProcessingTab(), ProcessingTab::direction);
    EXPECT_TRUE(AppBus::shared().post("velmar.selectTab", QStringLiteral("Tone")));
    EXPECT_EQ(view.state().selectedProcessingTab(), ProcessingTab::tone);
    // The detached instance observes no notifications.
    ContentView& detached = makeView(true);
    AppBus::shared().post("velmar.selectTab", QStringLiteral("Color"));
    EXPECT_EQ(detached.state().selectedProcessingTab(), ProcessingTab::direction);
}

// ---- Quick Find ------------------------------------------------------------------------------

TEST_F(ContentRootTest, AToolDestinationOpensItsWindowAfterOneTurn) {
    ContentController& c = makeController(true);
    model->setInputURL("/music/Song.wav");
    state->setShowingQuickFind(true);
    state->setQuickFindDestination(QuickFindDestination::air);
    state->setQuickFindHighlight(QStringLiteral("air.amount"));
    const model::Uuid before = state->quickFindRequest();
    c.navigateQuickFind(QuickFindDestination::history);
    EXPECT_FALSE(state->showingQuickFind());
    EXPECT_FALSE(state->quickFindDestination().has_value());
    EXPECT_FALSE(state->quickFindHighlight().has_value());
    EXPECT_NE(state->quickFindRequest(), before);
    EXPECT_TRUE(opened.empty());
    scheduler().advanceMs(0);
    EXPECT_EQ(opened, std::vector<tools::ToolWindow>{tools::ToolWindow::history});
    store->closeAll();
}

TEST_F(ContentRootTest, WithoutARegistryAToolDestinationOpensNothing) {
    ContentController& c = makeController(false);
    c.navigateQuickFind(QuickFindDestination::notes);
    scheduler().advanceMs(10);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(state->workspaceModeRaw(), QStringLiteral("Guided"));
}

TEST_F(ContentRootTest, StudioDestinationsSetTabSubTabModeThenStudio) {
    struct Case {
        QuickFindDestination destination;
        ProcessingTab tab;
        CharacterTab character;
        ResonanceMode resonance;
        DynamicsSubtab dynamics;
    } cases[] = {
        {QuickFindDestination::fixedCuts, ProcessingTab::character, CharacterTab::resonance, ResonanceMode::fixedCuts,
         DynamicsSubtab::compression},
        {QuickFindDestination::smoothness, ProcessingTab::character, CharacterTab::resonance, ResonanceMode::adaptive,
         DynamicsSubtab::compression},
        {QuickFindDestination::air, ProcessingTab::character, CharacterTab::air, ResonanceMode::adaptive,
         DynamicsSubtab::compression},
        {QuickFindDestination::temporal, ProcessingTab::dynamics, CharacterTab::cleanup, ResonanceMode::adaptive,
         DynamicsSubtab::temporal},
        {QuickFindDestination::monoBass, ProcessingTab::stereo, CharacterTab::cleanup, ResonanceMode::adaptive,
         DynamicsSubtab::compression},
        {QuickFindDestination::depth, ProcessingTab::color, CharacterTab::cleanup, ResonanceMode::adaptive,
         DynamicsSubtab::compression},
    };
    for (const Case& k : cases) {
        ContentController& c = makeController();
        state->setStudioChangedOnly(true);
        state->setShowStereoStemEQ(true);
        std::vector<StateMember> order;
        QObject::connect(state.get(), &MainWindowState::changed, [&](StateMember m) { order.push_back(m); });
        c.navigateQuickFind(k.destination);
        const std::string name(model::word(k.destination));
        EXPECT_EQ(state->selectedProcessingTab(), k.tab) << name;
        EXPECT_EQ(state->characterTab(), k.character) << name;
        EXPECT_EQ(state->resonanceMode(), k.resonance) << name;
        EXPECT_EQ(state->selectedDynamicsSubtab(), k.dynamics) << name;
        EXPECT_EQ(state->workspaceModeRaw(), QStringLiteral("Studio")) << name;
        EXPECT_FALSE(state->studioChangedOnly()) << name;
        EXPECT_FALSE(state->showStereoStemEQ()) << name;
        EXPECT_EQ(state->quickFindDestination(), k.destination) << name;
        // The tab comes before the mode switch, the request last.
        const auto at = [&](StateMember m) { return std::find(order.begin(), order.end(), m) - order.begin(); };
        EXPECT_LT(at(StateMember::selectedProcessingTab), at(StateMember::workspaceModeRaw)) << name;
        EXPECT_EQ(order.back(), StateMember::quickFindRequest) << name;
        prefs->remove("velmar.workspaceMode");
    }
}

// ---- The import question ---------------------------------------------------------------------

TEST_F(ContentRootTest, TheImportQuestionFollowsThePendingImport) {
    ContentView& view = makeView();
    show(view, QSize(1280, 805));
    ImportAnalysisSheetModifier* hook = view.importSheet();
    EXPECT_EQ(hook->sheet(), nullptr);
    model::PendingImport first{model::Uuid::random(), {QUrl::fromLocalFile("/m/first.wav")},
                               model::PendingImport::Kind::track};
    model->setPendingImport(first);
    ASSERT_NE(hook->sheet(), nullptr);
    EXPECT_EQ(hook->sheet()->request().id, first.id);
    // Another file arriving replaces the question.
    bridge::test::writeAudio(dir.filePath("second.wav").toStdString(), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 480,
                             [](long, int) { return 0.1f; });
    model::PendingImport second{model::Uuid::random(), {QUrl::fromLocalFile(dir.filePath("second.wav"))},
                                model::PendingImport::Kind::track};
    model->setPendingImport(second);
    ASSERT_NE(hook->sheet(), nullptr);
    EXPECT_EQ(hook->sheet()->request().id, second.id);
    // Escape on the sheet is Cancel: nothing loads.
    hook->sheet()->reject();
    EXPECT_FALSE(model->pendingImport().has_value());
    EXPECT_FALSE(model->inputURL().has_value());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(hook->sheet(), nullptr);
    // Skip Analysis loads the newest file without analysing it.
    model->setPendingImport(second);
    ASSERT_NE(hook->sheet(), nullptr);
    hook->sheet()->skipButton()->click();
    EXPECT_EQ(model->inputURL(), dir.filePath("second.wav").toStdString());
    EXPECT_FALSE(model->isAnalyzing());
    EXPECT_FALSE(model->isInitialProcessing());
}

// A stereo 16-bit WAV of one second of a quiet 220 Hz tone.
void writeSecondOfTone(const QString& path) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> frames(size_t(2 * 44100));
    for (size_t i = 0; i < frames.size() / 2; ++i) {
        const float v = 0.2f * float(std::sin(2.0 * M_PI * 220.0 * double(i) / 44100.0));
        frames[2 * i] = frames[2 * i + 1] = v;
    }
    sf_writef_float(file, frames.data(), sf_count_t(frames.size() / 2));
    sf_close(file);
}

// The dialogs a user sees over the window.
std::vector<QDialog*> visibleDialogs() {
    std::vector<QDialog*> shown;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible()) shown.push_back(dialog);
    }
    return shown;
}

// Return typed into whatever window is in front, as a user types it.
void pressReturnInFront() {
    const std::vector<QDialog*> shown = visibleDialogs();
    ASSERT_EQ(shown.size(), 1u);
    shown.front()->activateWindow();
    QApplication::setActiveWindow(shown.front());
    QWidget* target = shown.front()->focusWidget() ? shown.front()->focusWidget() : shown.front();
    QTest::keyClick(target, Qt::Key_Return);
}

TEST_F(ContentRootTest, TheFirstRunIntroductionWaitsBehindTheImportQuestionAndReturnAnswersTheQuestion) {
    ContentView& view = makeView();
    show(view, QSize(1280, 805));
    const QString path = dir.filePath("Song.wav");
    writeSecondOfTone(path);
    model->setPendingImport(
        model::PendingImport{model::Uuid::random(), {QUrl::fromLocalFile(path)}, model::PendingImport::Kind::track});
    ImportAnalysisSheet* question = view.importSheet()->sheet();
    ASSERT_NE(question, nullptr);
    // Asked for 0.4 s after the window appeared, never before.
    scheduler().advanceMs(390);
    EXPECT_FALSE(view.state().showingFirstRun());
    scheduler().advanceMs(20);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.state().showingFirstRun());
    // The question stays the one sheet on screen; the introduction waits.
    EXPECT_EQ(view.sheets()->dialog(), nullptr);
    EXPECT_EQ(view.sheets()->queued(), std::deque<RootSheet>{RootSheet::firstRun});
    EXPECT_EQ(visibleDialogs(), std::vector<QDialog*>{question});
    // Return answers the question (Smart Analysis) and the song loads.
    pressReturnInFront();
    EXPECT_FALSE(model->pendingImport().has_value());
    EXPECT_EQ(model->inputURL(), path.toStdString());
    // Then the introduction shows, over whatever the song's loading shows.
    QCoreApplication::processEvents();
    ASSERT_NE(view.sheets()->dialog(), nullptr);
    EXPECT_EQ(view.sheets()->current(), RootSheet::firstRun);
    EXPECT_EQ(view.importSheet()->sheet(), nullptr);
    EXPECT_TRUE(view.sheets()->queued().empty());
}

TEST_F(ContentRootTest, AQuestionWhileTheIntroductionShowsWaitsAndAFinishedIntroductionNeverReturns) {
    {
        ContentView& view = makeView();
        show(view, QSize(1280, 805));
        scheduler().advanceMs(400);
        QCoreApplication::processEvents();
        ASSERT_EQ(view.sheets()->current(), RootSheet::firstRun);
        // A file handed over by a second start while the introduction is up: its question waits.
        model->setPendingImport(model::PendingImport{
            model::Uuid::random(), {QUrl::fromLocalFile(dir.filePath("later.wav"))}, model::PendingImport::Kind::track});
        EXPECT_EQ(view.importSheet()->sheet(), nullptr);
        EXPECT_EQ(visibleDialogs().size(), 1u);
        auto* intro = qobject_cast<PlaceholderSheet*>(view.sheets()->dialog());
        ASSERT_NE(intro, nullptr);
        ASSERT_TRUE(intro->trigger(QStringLiteral("finish")));
        EXPECT_TRUE(view.state().didCompleteFirstRun());
        QCoreApplication::processEvents();
        ASSERT_NE(view.importSheet()->sheet(), nullptr);
        EXPECT_TRUE(view.importSheet()->sheet()->isVisible());
        view.importSheet()->sheet()->cancel();
        QCoreApplication::processEvents();
    }
    // The next window of a user who finished it once is not asked again.
    views.clear();
    ContentView& again = makeView();
    show(again, QSize(1280, 805));
    scheduler().advanceMs(2000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(again.state().showingFirstRun());
    EXPECT_EQ(again.sheets()->dialog(), nullptr);
}

TEST_F(ContentRootTest, ClosingTheIntroductionsStandInFinishesItButQuittingOverItDoesNot) {
    const std::vector<std::pair<std::string, std::function<void(QDialog*)>>> closings = {
        {"its Close button",
         [](QDialog* sheet) { sheet->findChild<QPushButton*>(QStringLiteral("closeButton"))->click(); }},
        {"the window's close button", [](QDialog* sheet) { sheet->close(); }},
    };
    for (const auto& [way, closeIt] : closings) {
        prefs->remove(QStringLiteral("velmar.didCompleteFirstRun"));
        {
            ContentView& view = makeView();
            show(view, QSize(1280, 805));
            scheduler().advanceMs(400);
            QCoreApplication::processEvents();
            ASSERT_EQ(view.sheets()->current(), RootSheet::firstRun) << way;
            closeIt(view.sheets()->dialog());
            QCoreApplication::processEvents();
            EXPECT_EQ(view.sheets()->dialog(), nullptr) << way;
            EXPECT_FALSE(view.state().showingFirstRun()) << way;
            EXPECT_TRUE(view.state().didCompleteFirstRun()) << way;
        }
        views.clear();
        ContentView& again = makeView();
        show(again, QSize(1280, 805));
        scheduler().advanceMs(2000);
        QCoreApplication::processEvents();
        EXPECT_EQ(again.sheets()->dialog(), nullptr) << way;
        views.clear();
    }
    // The window goes while the introduction is up (the application quits): asked again next time.
    prefs->remove(QStringLiteral("velmar.didCompleteFirstRun"));
    {
        ContentView& view = makeView();
        show(view, QSize(1280, 805));
        scheduler().advanceMs(400);
        QCoreApplication::processEvents();
        ASSERT_EQ(view.sheets()->current(), RootSheet::firstRun);
    }
    views.clear();
    QCoreApplication::processEvents();
    ContentView& next = makeView();
    show(next, QSize(1280, 805));
    scheduler().advanceMs(400);
    QCoreApplication::processEvents();
    EXPECT_EQ(next.sheets()->current(), RootSheet::firstRun);
}

// ---- Reset alert -----------------------------------------------------------------------------

TEST_F(ContentRootTest, TheResetAlertAsksThenResetsOrClearsWithoutResetting) {
    for (const bool detached : {false, true}) {
        calls.clear();
        ContentView& view = makeView(detached);
        show(view, QSize(1280, 805));
        view.state().setPendingAppReset(AppResetTarget::stereo);
        QMessageBox* alert = view.resetAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), QStringLiteral("Reset Stereo?"));
        EXPECT_EQ(alert->informativeText(), QStringLiteral("This returns all four band widths to 100% and turns Mono "
                                                           "Bass off. Other processing sections are not changed."));
        QPushButton* reset = nullptr;
        for (QAbstractButton* button : alert->buttons()) {
            if (button->text() == QStringLiteral("Reset")) reset = qobject_cast<QPushButton*>(button);
        }
        ASSERT_NE(reset, nullptr);
        reset->click();
        EXPECT_EQ(calls, std::vector<std::string>{"reset stereo"});
        EXPECT_FALSE(view.state().pendingAppReset().has_value());
        // Escape (or any other dismissal) clears it without resetting.
        view.state().setPendingAppReset(AppResetTarget::allRepairs);
        ASSERT_NE(view.resetAlert(), nullptr);
        EXPECT_EQ(view.resetAlert()->text(), QStringLiteral("Revert All Repairs?"));
        view.resetAlert()->reject();
        EXPECT_FALSE(view.state().pendingAppReset().has_value());
        EXPECT_EQ(calls, std::vector<std::string>{"reset stereo"});
    }
}

// ---- The detached Repair Workbench -----------------------------------------------------------

TEST_F(ContentRootTest, TheDetachedWorkbenchAsksForRepairAndReturnsToTheWorkspace) {
    makeStore();
    model->setInputURL("/music/Song.wav");
    ContentView& view = makeView(true, true);
    show(view, QSize(900, 700));
    EXPECT_TRUE(view.detachedRepair());
    EXPECT_EQ(view.importSheet(), nullptr);
    ASSERT_NE(view.returnToWorkspaceChip(), nullptr);
    EXPECT_EQ(view.returnToWorkspaceChip()->title(), QStringLiteral("Return to workspace"));
    EXPECT_TRUE(view.repairOffText()->isVisible());
    EXPECT_EQ(view.repairOffText()->text(), QStringLiteral("Enable Repair in the workspace to continue."));
    bool titled = false;
    for (const kit::TextLabel* label : view.findChildren<kit::TextLabel*>()) {
        titled = titled || label->text() == QStringLiteral("Repair Workbench");
    }
    EXPECT_TRUE(titled);
    model->settings().setRepairMode(true);
    view.flush();
    EXPECT_FALSE(view.repairOffText()->isVisible());
    // Its waveform is never compact; the chip closes the Repair window through the registry.
    EXPECT_FALSE(view.controller().waveformIsCompact());
    store->show(tools::ToolWindow::repair);
    ASSERT_TRUE(store->openTools().contains(tools::ToolWindow::repair));
    view.returnToWorkspaceChip()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(store->openTools().contains(tools::ToolWindow::repair));
}

// ---- Refresh scopes --------------------------------------------------------------------------

TEST_F(ContentRootTest, AnIslandReEvaluatesOnceATurnAndTheObserverSyncsOnPlaybackChangesOnly) {
    int builds = 0;
    ObservationIsland island([&] {
        ++builds;
        return new QWidget();
    });
    EXPECT_EQ(builds, 1);
    island.invalidate();
    island.invalidate();
    island.invalidate();
    EXPECT_EQ(builds, 1);
    scheduler().advanceMs(0);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(island.evaluations(), 2);

    int syncs = 0;
    QWidget host;
    auto* observer = new PlaybackVisibleWorkObserver(*model, [&] { ++syncs; }, &host);
    show(host, QSize(100, 100));
    EXPECT_EQ(syncs, 0) << "showing it does not sync";
    EXPECT_EQ(observer->size(), QSize(0, 0));
    Q_EMIT model->realtimePlayer().isPlayingChanged();
    Q_EMIT model->realtimePlayer().isPlayingChanged();
    EXPECT_EQ(syncs, 2);
}

}  // namespace content_root_test
}  // namespace velmar::ui::main
