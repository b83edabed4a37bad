#include "ui/studio/tone/tone_processing_content.h"

#include <QVBoxLayout>

#include <algorithm>

#include "document/app_model.h"
#include "model/processing/analyzer_space.h"
#include "playback/engine/realtime_engine.h"
#include "ui/main/content_controller.h"
#include "ui/main/main_window_state.h"
#include "ui/main/refresher.h"
#include "ui/main/visible_work.h"
#include "ui/main/workspace_enums.h"
#include "ui/studio/tone/eq_card.h"
#include "ui/studio/tone/live_eq_analyzer.h"
#include "ui/studio/tone/tone_tab.h"

namespace velmar::ui::tone {

using main::ProcessingTab;
using main::StateMember;

ToneProcessingContent::ToneProcessingContent(document::AppModel& model, main::ContentController& controller,
                                             QWidget* parent, model::AnalyzerPreferences* analyzer)
    : kit::CardSurface(16.0, false, parent),
      model_(model),
      controller_(controller),
      analyzer_(analyzer ? *analyzer : model::AnalyzerPreferences::shared()) {
    setObjectName(QStringLiteral("toneProcessingContent"));
    auto* column = new QVBoxLayout(this);
    // The card surface keeps half its radius as its own inset; the card sits 16 points in.
    const int inset = 8;
    column->setContentsMargins(16 - inset, 16 - inset, 16 - inset, 16 - inset);
    playback::RealtimeEngine& engine = model_.realtimePlayer();
    card_ = new EQCard(engine.monitoring(), [&engine] { return engine.analysisSampleRate(); }, this);
    connect(&engine, &playback::RealtimeEngine::analysisSampleRateChanged, card_->plot(), &LiveEQAnalyzer::takeSampleRate);
    column->addWidget(card_);

    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop) { refresher_->request(); });
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp) { refresher_->request(); });
    connect(&analyzer_, &model::AnalyzerPreferences::valuesChanged, this, [this] { refresher_->request(); });
    connect(&controller_.state(), &main::MainWindowState::changed, this, [this](StateMember member) {
        switch (member) {
        case StateMember::toneAnalyzerEnabled:
        case StateMember::selectedProcessingTab:
        case StateMember::workspaceViewportHeight:
        case StateMember::processorFocused:
        case StateMember::studioChangedOnly:
        case StateMember::showStereoStemEQ:
        case StateMember::displayedWorkspaceMode:
        case StateMember::workspaceModeRaw:
            refresher_->request();
            break;
        default: break;
        }
    });
    refresh();
}

ToneProcessingContent::~ToneProcessingContent() = default;

void ToneProcessingContent::flush() { refresher_->flush(); }

double ToneProcessingContent::plotHeight() const {
    // The plot's height follows the workspace's room: more of it while a processor is focused.
    const main::MainWindowState& state = controller_.state();
    const bool focus = state.processorFocused() && controller_.studioWorkspaceVisible() && !state.detachedRepair();
    const double viewport = state.workspaceViewportHeight();
    return model::height(analyzer_.size(QStringLiteral("Tone")), toneStandardPlotHeight(viewport, focus), viewport, 180.0);
}

EQCardInputs ToneProcessingContent::inputs() const {
    const settings::SettingsStore& store = model_.settings();
    const main::MainWindowState& state = controller_.state();
    EQCardInputs in;
    in.bands = store.eqBands();
    const auto& smart = model_.smartRecommendationState();
    if (smart && !model_.smartAnalysisBlockedSections().contains(model::SmartSection::tone)) in.smartBands = smart->eqBands;
    in.globalScope = model_.globalEQScope();
    in.phaseMode = model::inferredEQPhaseMode(in.bands);
    in.analyzerEnabled = state.toneAnalyzerEnabled();
    const ProcessingTab shown = main::displayedProcessingTab(state.selectedProcessingTab(), !model_.stems().empty());
    in.analyzerActive = model_.inputURL().has_value() && controller_.studioWorkspaceVisible() &&
                        shown == ProcessingTab::tone && in.analyzerEnabled &&
                        !controller_.studioChangedFilterActive(shown) &&
                        !(state.showStereoStemEQ() && model_.stems().empty());
    in.plotHeight = plotHeight();
    DynamicEQDisplay& dyn = in.dynEq;
    dyn.depths = {store.dynEqLowAmt(), store.dynEqLowMidAmt(), store.dynEqMidAmt(),
                  store.dynEqPresenceAmt(), store.dynEqHighMidAmt(), store.dynEqHighAmt()};
    dyn.rangeDB = store.dynEqRangeDB();
    dyn.q = store.dynEqQ();
    dyn.type = store.dynEqType();
    dyn.freq = store.dynEqFreq();
    dyn.mode = store.dynEqMode();
    dyn.directions = store.precision().sanitized().directions;
    dyn.processingRevision = store.processingRevision();
    in.intensity = 1.0;
    in.isAdaptiveBalanceOn = model_.isAdaptiveBalanceActive();
    in.isMatchReferenceOn = store.referenceProfileMatched() || store.eqBandsBeforeReferenceMatch().has_value();
    in.isMatchReferenceAnalyzing = model_.isAnalyzingReference();
    DynamicEQValues& values = in.dynEqValues;
    values.amounts = {store.dynEqLowAmt(), store.dynEqLowMidAmt(), store.dynEqMidAmt(),
                      store.dynEqPresenceAmt(), store.dynEqHighMidAmt(), store.dynEqHighAmt()};
    values.sensitivity = store.dynEqSensitivity();
    values.rangeDB = store.dynEqRangeDB();
    values.response = store.dynEqResponse();
    values.q = store.dynEqQ();
    values.type = store.dynEqType();
    values.mode = store.dynEqMode();
    values.freq = store.dynEqFreq();
    values.precision = store.precision();
    values.soloBand = store.dynEqSoloBand();
    values.deltaListen = store.dynEqDeltaListen();
    values.adaptiveBalanceOn = in.isAdaptiveBalanceOn;
    return in;
}

void ToneProcessingContent::refresh() {
    const settings::SettingsStore& store = model_.settings();
    EQCardActions actions;
    actions.setBands = [this](std::vector<model::EQBandParam> bands) { model_.settings().setEqBands(std::move(bands)); };
    actions.setGlobalScope = [this](model::EQScopeRoutingMode mode) { model_.setGlobalEQScope(mode); };
    actions.setPhaseMode = [this](model::EQPhaseMode mode) { model_.setTonalPhaseMode(mode); };
    actions.setAnalyzerEnabled = [this](bool on) { controller_.state().setToneAnalyzerEnabled(on); };
    actions.onBeginEdit = [this] { model_.checkpoint(); };
    if (store.analysis() && model_.referenceAnalysis()) actions.onMatchReference = [this] { model_.toggleReferenceMatch(); };
    if (store.analysis() || model_.isAdaptiveBalanceActive()) actions.onAdaptiveBalance = [this] { model_.toggleAdaptiveBalance(); };
    DynamicEQActions& dyn = actions.dynEq;
    dyn.setAmount = [this](int band, double amount) {
        settings::SettingsStore& s = model_.settings();
        switch (band) {
        case 0: s.setDynEqLowAmt(amount); break;
        case 1: s.setDynEqLowMidAmt(amount); break;
        case 2: s.setDynEqMidAmt(amount); break;
        case 3: s.setDynEqPresenceAmt(amount); break;
        case 4: s.setDynEqHighMidAmt(amount); break;
        default: s.setDynEqHighAmt(amount); break;
        }
    };
    dyn.setSensitivity = [this](std::vector<double> v) { model_.settings().setDynEqSensitivity(std::move(v)); };
    dyn.setRangeDB = [this](std::vector<double> v) { model_.settings().setDynEqRangeDB(std::move(v)); };
    dyn.setResponse = [this](std::vector<model::DynamicEQResponse> v) { model_.settings().setDynEqResponse(std::move(v)); };
    dyn.setQ = [this](std::vector<double> v) { model_.settings().setDynEqQ(std::move(v)); };
    dyn.setType = [this](std::vector<model::DynamicEQBandType> v) { model_.settings().setDynEqType(std::move(v)); };
    dyn.setMode = [this](std::vector<model::DynamicEQBandMode> v) { model_.settings().setDynEqMode(std::move(v)); };
    dyn.setFreq = [this](std::vector<double> v) { model_.settings().setDynEqFreq(std::move(v)); };
    dyn.setPrecision = [this](model::PrecisionSettings p) { model_.settings().setPrecision(std::move(p)); };
    // Solo and delta change only what plays: no undo step.
    dyn.setSoloBand = [this](std::optional<int> band) { model_.settings().setDynEqSoloBand(band); };
    dyn.setDeltaListen = [this](bool on) {
        if (!on && model_.settings().dynEqDeltaListen()) model_.clearRealtimeDeltaAudition();
    };
    dyn.onToggleDelta = [this] { model_.toggleRealtimeDelta(model::AuditionTarget::dynamicEQ); };
    card_->setActions(std::move(actions));
    card_->setInputs(inputs());
}

}  // namespace velmar::ui::tone
