#include "ui/main/content_controller.h"

#include <QUuid>

#include <algorithm>

#include "document/app_model.h"
#include "ui/kit/motion.h"
#include "ui/main/app_bus.h"
#include "ui/main/character_navigation.h"

namespace velmar::ui::main {

namespace {

// An analysis this close to the end counts as done: the card says so and offers no Cancel.
constexpr double CONTENT_CONTROLLER_COMPLETE_PROGRESS = 0.999;

}  // namespace

std::optional<QString> notificationText(const QVariant& object) {
    if (object.typeId() != QMetaType::QString) return std::nullopt;
    return object.toString();
}

std::optional<QStringList> notificationTexts(const QVariant& object) {
    if (object.typeId() == QMetaType::QStringList) return object.toStringList();
    if (object.typeId() != QMetaType::QVariantList) return std::nullopt;
    QStringList texts;
    for (const QVariant& element : object.toList()) {
        const auto text = notificationText(element);
        if (!text) return std::nullopt;
        texts.push_back(*text);
    }
    return texts;
}

std::optional<model::Uuid> notificationUuid(const QVariant& object) {
    if (object.typeId() == QMetaType::QUuid) {
        const QUuid uuid = object.toUuid();
        if (uuid.isNull()) return std::nullopt;
        return model::Uuid::parse(uuid.toString(QUuid::WithoutBraces).toUpper().toStdString());
    }
    if (const auto text = notificationText(object)) return model::Uuid::parse(text->toStdString());
    return std::nullopt;
}

ContentController::ContentController(MainWindowState& state, document::AppModel& model,
                                     tools::ToolWindowStore* toolWindows, Actions actions, QObject* parent)
    : QObject(parent), state_(state), model_(model), toolWindows_(toolWindows), actions_(std::move(actions)) {}

// ---- Derived values ----

WorkspaceMode ContentController::effectiveMode() const {
    if (const auto shown = state_.displayedWorkspaceMode()) return *shown;
    return state_.workspaceModeRaw() == QLatin1String("Studio") ? WorkspaceMode::studio : WorkspaceMode::guided;
}

bool ContentController::studioWorkspaceVisible() const { return effectiveMode() == WorkspaceMode::studio; }

bool ContentController::isBlockingImportWork() const {
    if (model_.isSummingStems() || model_.isInitialProcessing()) return true;
    if (!model_.isAnalyzing()) return false;
    return effectiveMode() == WorkspaceMode::studio || !model_.settings().analysis().has_value();
}

RootPage ContentController::rootPage() const {
    if (model_.inputURL()) return RootPage::mainScreen;
    return isBlockingImportWork() ? RootPage::background : RootPage::importScreen;
}

ImportOverlayContent ContentController::importOverlay() const {
    const bool summing = model_.isSummingStems();
    const bool analysing = model_.isAnalyzing();
    const bool complete = analysing && model_.analyzeProgress() >= CONTENT_CONTROLLER_COMPLETE_PROGRESS;
    ImportOverlayContent card;
    card.icon = QStringLiteral("waveform.and.magnifyingglass");
    if (summing) {
        card.title = QStringLiteral("Summing Stems");
        card.caption = QStringLiteral("Combining the stems into one piece of audio, then analyzing it");
    } else if (complete) {
        card.title = QStringLiteral("Smart Analysis Complete");
        card.caption = QStringLiteral("Recommendations applied · live monitoring ready");
    } else if (analysing) {
        card.title = QStringLiteral("Analyzing Audio");
        card.caption = QStringLiteral("Measuring loudness · dynamics · stereo image · tonal balance");
    } else {
        card.title = QString::fromStdString(model_.initialProcessingStage());
        card.caption = QStringLiteral("Applying the smart analysis · setting the live chain");
    }
    card.fileName = QString::fromStdString(summing ? model_.summingLabel() : model_.fileName());
    if (summing) {
        card.progress = model_.summingProgress();
    } else if (model_.isInitialProcessing()) {
        card.progress = model_.initialProcessingProgress();
    } else {
        card.progress = model_.analyzeProgress();
    }
    card.showsCancel = !complete && !summing;
    return card;
}

void ContentController::cancelImportOverlay() {
    if (model_.isInitialProcessing()) {
        if (actions_.cancelInitialProcessing) actions_.cancelInitialProcessing();
        return;
    }
    if (actions_.cancelAnalyze) actions_.cancelAnalyze();
}

model::VisualQualityMode ContentController::effectiveStereoVisualQuality() const {
    if (!model_.inputURL()) return model::VisualQualityMode::eco;
    return model_.visualQuality();
}

bool ContentController::studioChangedFilterActive(ProcessingTab displayedTab) const {
    if (!state_.studioChangedOnly()) return false;
    if (displayedTab == ProcessingTab::stems || displayedTab == ProcessingTab::direction) return false;
    return !(displayedTab == ProcessingTab::tone && state_.showStereoStemEQ());
}

bool ContentController::waveformIsCompact() const {
    if (state_.detachedRepair()) return false;
    if (model_.settings().repairMode()) {
        return toolWindows_ && toolWindows_->openTools().contains(tools::ToolWindow::repair);
    }
    return state_.compactWaveformWorkspace();
}

bool ContentController::exitFocusShortcutActive() const {
    return state_.processorFocused() && studioWorkspaceVisible() && !state_.detachedRepair() &&
           !state_.studioQuickCustomizing();
}

// ---- Escape ----

bool ContentController::handleEscape() {
    MainWindowState& s = state_;
    // The open sheets and panels, topmost first.
    if (s.showingQuickFind()) return s.setShowingQuickFind(false), true;
    if (s.studioQuickCustomizing()) return s.setStudioQuickCustomizing(false), true;
    if (s.showingExportOptions()) return s.setShowingExportOptions(false), true;
    if (s.showingQualityPreview()) return s.setShowingQualityPreview(false), true;
    if (s.showingFullSongReview()) return s.setShowingFullSongReview(false), true;
    if (s.showingSmartComparison()) return s.setShowingSmartComparison(false), true;
    if (s.showingDeliveryReview()) return s.setShowingDeliveryReview(false), true;
    if (s.showingCodecPreview()) return s.setShowingCodecPreview(false), true;
    if (s.showingHelpGuide()) return s.setShowingHelpGuide(false), true;
    if (s.showingAlbum()) return s.setShowingAlbum(false), true;
    if (s.showingExportMetadata()) return s.setShowingExportMetadata(false), true;
    if (s.showingSaveCustomPreset()) return s.setShowingSaveCustomPreset(false), true;
    if (s.renamingSession()) {
        s.setRenamingSession(false);
        s.setSessionNameDraft(QString());
        s.setSessionNameFocused(false);
        return true;
    }
    if (s.renamingStem()) {
        s.setRenamingStem(std::nullopt);
        s.setRenameDraft(std::nullopt);
        s.setFocusedStemName(std::nullopt);
        return true;
    }
    if (s.pendingAppReset()) return s.setPendingAppReset(std::nullopt), true;
    if (s.pendingStemReset()) return s.setPendingStemReset(std::nullopt), true;
    if (model_.isExporting()) return model_.cancelExport(), true;
    if (s.processorFocused() && studioWorkspaceVisible() && !s.detachedRepair()) {
        return s.setProcessorFocused(false), true;
    }
    return false;
}

// ---- Reset alert ----

void ContentController::confirmPendingReset() {
    const auto target = state_.pendingAppReset();
    if (!target) return;
    if (actions_.performConfirmedReset) actions_.performConfirmedReset(*target);
    state_.setPendingAppReset(std::nullopt);
}

void ContentController::cancelPendingReset() { state_.setPendingAppReset(std::nullopt); }

// ---- Navigation ----

void ContentController::leaveCurrentTab() {
    ProcessorScrollMemory& memory = state_.processorScrollMemory();
    memory.recordCurrentOffset();
    memory.restoring = true;
}

void ContentController::selectCharacterTab(CharacterTab tab) {
    // The tool being left stops being heard alone; leaving Resonance also ends the band solo.
    settings::SettingsStore& s = model_.settings();
    const CharacterSwitchEnds ends =
        characterTabSwitchEnds(state_.characterTab(), tab, s.auditionTarget(), s.resonanceListenID().has_value());
    if (tab == state_.characterTab()) return;
    if (ends.audition) model_.clearRealtimeDeltaAudition();
    if (ends.solo && s.sootheSoloBand()) s.setSootheSoloBand(std::nullopt);
    state_.setCharacterTab(tab);
}

void ContentController::selectResonanceMode(ResonanceMode mode) {
    // Choosing the mode already shown keeps the solo and any audition.
    settings::SettingsStore& s = model_.settings();
    const CharacterSwitchEnds ends =
        resonanceModeSwitchEnds(state_.resonanceMode(), mode, s.auditionTarget(), s.resonanceListenID().has_value());
    if (mode == state_.resonanceMode()) return;
    state_.setResonanceMode(mode);
    if (ends.audition) model_.clearRealtimeDeltaAudition();
    if (ends.solo && s.sootheSoloBand()) s.setSootheSoloBand(std::nullopt);
}

void ContentController::markStudioWorkspaceLoaded() { state_.setStudioWorkspaceLoaded(true); }

void ContentController::openGuidedDetails() {
    state_.setGuidedDetailsExpanded(true);
    state_.setGuidedDetailsRequest(state_.guidedDetailsRequest() + 1);
}

void ContentController::openStudio(ProcessingTab tab) {
    state_.setSelectedProcessingTab(tab);
    state_.setWorkspaceModeRaw(QStringLiteral("Studio"));
}

void ContentController::editAudio() {
    state_.setWorkspaceModeRaw(QStringLiteral("Studio"));
    state_.setCompactWaveformWorkspace(false);
}

void ContentController::presentComparisons() {
    if (toolWindows_ && toolWindows_->openTools().contains(tools::ToolWindow::comparisons)) {
        toolWindows_->show(tools::ToolWindow::comparisons);
        return;
    }
    state_.setShowingSmartComparison(true);
}

void ContentController::navigateQuickFind(QuickFindDestination destination) {
    state_.setShowingQuickFind(false);
    state_.setQuickFindHighlight(std::nullopt);
    if (const auto tool = quickFindToolWindow(destination)) {
        state_.setQuickFindDestination(std::nullopt);
        state_.setQuickFindRequest(model::Uuid::random());
        // After the sheet has gone: one turn of the event loop, dropped with the window.
        QPointer<ContentController> guard(this);
        kit::uiScheduler().schedule(0.0, [guard, tool = *tool] {
            if (guard && guard->toolWindows_) guard->toolWindows_->show(tool);
        });
        return;
    }
    const auto tab = quickFindTab(destination);
    if (!tab) return;
    leaveCurrentTab();
    state_.setStudioChangedOnly(false);
    state_.setShowStereoStemEQ(false);
    state_.setSelectedProcessingTab(*tab);
    switch (destination) {
    case QuickFindDestination::cleanup: selectCharacterTab(CharacterTab::cleanup); break;
    case QuickFindDestination::smoothness:
        selectCharacterTab(CharacterTab::resonance);
        selectResonanceMode(ResonanceMode::adaptive);
        break;
    case QuickFindDestination::fixedCuts:
        selectCharacterTab(CharacterTab::resonance);
        selectResonanceMode(ResonanceMode::fixedCuts);
        break;
    case QuickFindDestination::clarity: selectCharacterTab(CharacterTab::clarity); break;
    case QuickFindDestination::air: selectCharacterTab(CharacterTab::air); break;
    case QuickFindDestination::lowEnd: state_.setSelectedDynamicsSubtab(DynamicsSubtab::lowEnd); break;
    case QuickFindDestination::compression: state_.setSelectedDynamicsSubtab(DynamicsSubtab::compression); break;
    case QuickFindDestination::temporal: state_.setSelectedDynamicsSubtab(DynamicsSubtab::temporal); break;
    case QuickFindDestination::impact: state_.setSelectedDynamicsSubtab(DynamicsSubtab::impact); break;
    default: break;
    }
    state_.setWorkspaceModeRaw(QStringLiteral("Studio"));
    state_.setQuickFindDestination(destination);
    state_.setQuickFindRequest(model::Uuid::random());
}

void ContentController::presentHelp() {
    if (toolWindows_ && toolWindows_->openTools().contains(tools::ToolWindow::help)) {
        toolWindows_->show(tools::ToolWindow::help);
        return;
    }
    state_.setShowingHelpGuide(true);
}

void ContentController::presentReview(tools::ReviewPage page) {
    if (toolWindows_ && toolWindows_->openTools().contains(tools::ToolWindow::review)) {
        toolWindows_->show(tools::ToolWindow::review, page);
        return;
    }
    switch (page) {
    case tools::ReviewPage::codec: state_.setShowingCodecPreview(true); break;
    case tools::ReviewPage::sound: state_.setShowingQualityPreview(true); break;
    case tools::ReviewPage::song: state_.setShowingFullSongReview(true); break;
    case tools::ReviewPage::overview:
    case tools::ReviewPage::delivery:
        state_.setDeliveryReviewInitialPage(page);
        state_.setShowingDeliveryReview(true);
        break;
    }
}

void ContentController::closeReviewsForExport() {
    state_.setShowingDeliveryReview(false);
    state_.setShowingQualityPreview(false);
    state_.setShowingCodecPreview(false);
    state_.setShowingFullSongReview(false);
    QPointer<ContentController> guard(this);
    kit::uiScheduler().schedule(EXPORT_HANDOVER_SEC, [guard] {
        if (guard) guard->state_.setShowingExportOptions(true);
    });
}

// ---- Notifications ----

void ContentController::observe(AppBus& bus) {
    connect(&bus, &AppBus::posted, this, &ContentController::handleNotification);
}

void ContentController::handleNotification(const QString& name, const QVariant& object) {
    if (name == QLatin1String(bus::quickFind)) {
        if (model_.inputURL()) state_.setShowingQuickFind(true);
    } else if (name == QLatin1String(bus::showAlbum)) {
        showAlbum();
    } else if (name == QLatin1String(bus::showCodec)) {
        presentReview(tools::ReviewPage::codec);
    } else if (name == QLatin1String(bus::exportCommand)) {
        const auto command = notificationText(object);
        if (command && actions_.handleFileExportCommand) actions_.handleFileExportCommand(*command);
    } else if (name == QLatin1String(bus::showHelp)) {
        presentHelp();
    } else if (name == QLatin1String(bus::showSmartBoundaries)) {
        showSmartBoundaries();
    } else if (name == QLatin1String(bus::selectTab)) {
        selectTab(object);
    } else if (name == QLatin1String(bus::selectCharacterTab)) {
        const auto text = notificationText(object);
        if (!text) return;
        if (const auto target = characterNotificationTarget(text->toStdString())) {
            if (target->mode) selectResonanceMode(*target->mode);
            selectCharacterTab(target->tab);
        }
    } else if (name == QLatin1String(bus::selectDynamicsTab)) {
        const auto text = notificationText(object);
        if (!text) return;
        if (const auto tab = model::fromWord<DynamicsSubtab>(text->toStdString())) state_.setSelectedDynamicsSubtab(*tab);
    } else if (name == QLatin1String(bus::expandStem)) {
        const auto id = notificationUuid(object);
        if (!id) return;
        std::set<model::Uuid> expanded = state_.expandedStems();
        if (!expanded.erase(*id)) expanded.insert(*id);
        state_.setExpandedStems(expanded);
    } else if (name == QLatin1String(bus::stemEditorTab)) {
        const auto texts = notificationTexts(object);
        if (!texts || texts->size() != 2) return;
        const auto id = model::Uuid::parse(texts->at(0).toStdString());
        const auto tab = model::fromWord<StemEditorTab>(texts->at(1).toStdString());
        if (!id || !tab) return;
        auto tabs = state_.stemEditorTab();
        tabs[*id] = *tab;
        state_.setStemEditorTab(tabs);
    } else if (name == QLatin1String(bus::stemRenameControl)) {
        handleStemRenameControl(object);
    }
}

void ContentController::showAlbum() {
    if (toolWindows_) {
        toolWindows_->show(tools::ToolWindow::album);
        return;
    }
    state_.setShowingAlbum(true);
}

void ContentController::showSmartBoundaries() {
    if (state_.selectedProcessingTab() != ProcessingTab::direction) leaveCurrentTab();
    state_.setSelectedProcessingTab(ProcessingTab::direction);
    QPointer<ContentController> guard(this);
    kit::uiScheduler().schedule(SMART_BOUNDARIES_DELAY_SEC, [guard] {
        if (guard) guard->state_.setShowingSmartAnalysisBoundaries(true);
    });
}

void ContentController::selectTab(const QVariant& object) {
    const auto text = notificationText(object);
    if (!text) return;
    auto tab = model::fromWord<ProcessingTab>(text->toStdString());
    if (!tab) return;
    if (*tab == ProcessingTab::stems && model_.stems().empty()) tab = ProcessingTab::direction;
    if (state_.selectedProcessingTab() != *tab) leaveCurrentTab();
    state_.setSelectedProcessingTab(*tab);
}

void ContentController::handleStemRenameControl(const QVariant& object) {
    const auto texts = notificationTexts(object);
    if (!texts || texts->size() < 2) return;
    const std::optional<model::Uuid> id = model::Uuid::parse(texts->at(0).toStdString());
    const QString& command = texts->at(1);
    if (command == QLatin1String("begin")) {
        state_.setRenamingStem(id);
        std::optional<QString> draft;
        for (const model::Stem& stem : model_.stems()) {
            if (id && stem.id == *id) {
                draft = QString::fromStdString(stem.name);
                break;
            }
        }
        state_.setRenameDraft(draft);
    } else if (command == QLatin1String("type")) {
        state_.setRenameDraft(texts->size() > 2 ? texts->at(2) : QString());
    } else if (command == QLatin1String("commit")) {
        state_.setFocusedStemName(std::nullopt);
        const auto renaming = state_.renamingStem();
        const auto draft = state_.renameDraft();
        if (renaming && draft) {
            const std::vector<model::Stem> stems = model_.stems();
            const auto found = std::find_if(stems.begin(), stems.end(),
                                            [&](const model::Stem& stem) { return stem.id == *renaming; });
            if (found != stems.end()) model_.renameStem(size_t(found - stems.begin()), draft->toStdString());
        }
        state_.setRenamingStem(std::nullopt);
        state_.setRenameDraft(std::nullopt);
    } else {
        state_.setRenamingStem(std::nullopt);
        state_.setRenameDraft(std::nullopt);
        state_.setFocusedStemName(std::nullopt);
    }
}

}  // namespace velmar::ui::main
