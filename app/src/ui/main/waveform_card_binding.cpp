#include "ui/main/waveform_card_binding.h"

#include "document/app_model.h"
#include "playback/engine/engine_output_devices.h"
#include "playback/engine/realtime_engine.h"
#include "playback/output/playback_coordinator.h"
#include "ui/main/content_controller.h"
#include "ui/main/audition_passages.h"
#include "ui/main/fade_controls.h"
#include "ui/main/headphone_reference_control.h"
#include "ui/main/input_signal_mini.h"
#include "ui/main/listening_controls_binding.h"
#include "ui/main/listening_note_markers_binding.h"
#include "ui/main/main_window_state.h"
#include "ui/main/output_device_picker.h"
#include "ui/tools/tool_window_store.h"
#include "ui/tools/workspace_tools_menu.h"
#include "ui/viz/engine_player_readings.h"
#include "ui/viz/loudness_readings.h"

namespace velmar::ui::main {

struct AppModelWaveformCard::Owned {
    Owned(document::AppModel& model, tools::ToolWindowStore* toolWindows)
        : readings(model.realtimePlayer()),
          loudness(model.realtimePlayer()),
          transport(model),
          comparison(model),
          noteMarkers(model, toolWindows) {}
    viz::EnginePlayerReadings readings;
    viz::EngineLoudnessReadings loudness;
    AppModelTransport transport;
    AppModelSourceComparison comparison;
    AppModelListeningNoteMarkers noteMarkers;
};

AppModelWaveformCard::AppModelWaveformCard(document::AppModel& model, ContentController& controller,
                                           std::function<void()> openAudio, playback::EngineOutputDevices* devices,
                                           QObject* parent)
    : WaveformCardModel(parent),
      model_(model),
      controller_(controller),
      openAudio_(std::move(openAudio)),
      devices_(devices),
      owned_(std::make_unique<Owned>(model, controller.toolWindows())) {
    const auto changed = [this] {
        followRepairSpectrogram();
        Q_EMIT stateChanged();
    };
    connect(&model_, &document::AppModel::documentChanged, this, changed);
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, changed);
    playback::RealtimeEngine& engine = model_.realtimePlayer();
    connect(&engine, &playback::RealtimeEngine::playingMasteredChanged, this, changed);
    connect(&engine, &playback::RealtimeEngine::playingReferenceChanged, this, changed);
    connect(&engine, &playback::RealtimeEngine::durationChanged, this, changed);
    connect(&engine.monitoring(), &playback::MonitoringControls::channelMuteChanged, this, changed);
    connect(&controller_.state(), &MainWindowState::changed, this, changed);
    if (tools::ToolWindowStore* store = controller_.toolWindows()) {
        connect(store, &tools::ToolWindowStore::openToolsChanged, this, changed);
    }
}

AppModelWaveformCard::~AppModelWaveformCard() = default;

void AppModelWaveformCard::followRepairSpectrogram() {
    const std::pair<std::string, bool> key{model_.repairSpectroSignature(), model_.settings().repairMode()};
    if (spectroKey_ == key) return;
    spectroKey_ = key;
    model_.scheduleRepairSpectrogram();
}

WaveformCardInputs AppModelWaveformCard::inputs() const {
    const settings::SettingsStore& s = model_.settings();
    playback::RealtimeEngine& engine = model_.realtimePlayer();
    const MainWindowState& state = controller_.state();
    tools::ToolWindowStore* store = controller_.toolWindows();
    WaveformCardInputs in;
    WaveformCanvasInputs& c = in.canvas;
    // The master's waveform while the mastered side plays and it exists, else the source's.
    const playback::WaveformPeaks mastered = model_.masteredWave();
    const bool masteredHeard = !engine.playingReference() && engine.playingMastered();
    c.displayWave = masteredHeard && WaveformCanvasLayers::hasPeaks(mastered) ? mastered : model_.originalWave();
    c.hasInput = model_.inputURL().has_value();
    c.auditioningMastered = model_.isAuditioningMastered();
    c.repairMode = s.repairMode();
    c.auditionEditorActive = s.auditionEditorActive();
    c.repairShowSpectrogram = s.repairShowSpectrogram();
    c.spectralSelection = s.repairTuning().spectralSelection;
    c.repairViewStart = s.repairViewStart();
    c.repairViewEnd = s.repairViewEnd();
    c.repairZoomWave = model_.repairZoomWave();
    c.repairPreviewActive = model_.repairPreviewActive();
    c.repairPreviewProgress = model_.repairPreviewProgress();
    c.repairSelectionStart = s.repairSelectionStart();
    c.repairSelectionEnd = s.repairSelectionEnd();
    c.repairSpectrogram = model_.repairSpectrogram();
    c.repairSpectrogramLoading = s.repairSpectrogramLoading();
    c.spectralLow = s.repairTuning().spectralLow;
    c.spectralHigh = s.repairTuning().spectralHigh;
    c.spectralAmount = s.repairTuning().spectralAmount;
    c.playbackSource = engine.playbackSource();
    c.duration = engine.duration();
    c.channelMute = engine.monitoring().channelMute();
    c.fades = kit::FadeEnvelope{s.fadeIn(), s.fadeOut(), s.fadeInShape(), s.fadeOutShape(), s.trimStart(), s.trimEnd()};
    c.compact = controller_.waveformIsCompact();
    c.storedCompact = state.compactWaveformWorkspace();
    c.studioWorkspaceVisible = controller_.studioWorkspaceVisible();
    c.detachedRepair = state.detachedRepair();

    if (c.hasInput) in.fileName = QString::fromStdString(model_.fileName());
    in.hasToolStore = store != nullptr;
    in.repairToolDetached = store && store->openTools().count(tools::ToolWindow::repair) > 0;
    in.repairPreviewRendering = model_.isRepairPreviewRendering();
    in.exportCurrent = model_.isExportCurrent();
    in.hasReport = model_.report().has_value();
    in.studioListeningDetails = state.studioListeningDetails();
    in.processorFocused = state.processorFocused();
    in.targetLUFS = s.target().lufs;
    in.ceilingDBTP = s.target().ceilingDBTP;
    in.inputSignal = inputSignalState(s.analysis(), s.inputGainDB());
    return in;
}

void AppModelWaveformCard::openAudio() {
    if (openAudio_) openAudio_();
}
void AppModelWaveformCard::seek(double fraction) { model_.realtimePlayer().seek(fraction); }
void AppModelWaveformCard::toggleChannelMute(model::OutputChannelMute side) {
    model_.realtimePlayer().monitoring().toggleChannelMute(side);
}
void AppModelWaveformCard::checkpoint() { model_.checkpoint(); }

void AppModelWaveformCard::editFade(kit::FadeEnvelopeOverlay::Handle handle, double value) {
    using Handle = kit::FadeEnvelopeOverlay::Handle;
    switch (handle) {
    case Handle::fadeIn: model_.setFadeLength(settings::FadeEnd::in, value); return;
    case Handle::fadeOut: model_.setFadeLength(settings::FadeEnd::out, value); return;
    case Handle::fadeInCurve: model_.setFadeShape(settings::FadeEnd::in, value); return;
    case Handle::fadeOutCurve: model_.setFadeShape(settings::FadeEnd::out, value); return;
    case Handle::trimStart: model_.settings().setTrimStart(value); return;
    case Handle::trimEnd: model_.settings().setTrimEnd(value); return;
    }
}

void AppModelWaveformCard::zoomRepair(double factor, double pivot) { model_.zoomRepair(factor, pivot); }
void AppModelWaveformCard::panRepair(double windowFraction) { model_.panRepair(windowFraction); }
void AppModelWaveformCard::setRepairMode(bool on) {
    settings::SettingsStore& s = model_.settings();
    s.setRepairMode(on);
    if (on) {
        // Every repair starts from tools at rest, without an undo step.
        model_.beginRepairSession();
    } else {
        model_.stopRepairPreview(false);
        if (s.repairDeltaTool()) s.setRepairDeltaTool(std::nullopt);
        // Leaving repair drops the region, which is no step of the undo history.
        model_.clearRepairSelection(false);
    }
    model_.refreshRepairZoomWave();
}
void AppModelWaveformCard::setCompactWaveformWorkspace(bool compact) {
    controller_.state().setCompactWaveformWorkspace(compact);
}
void AppModelWaveformCard::setStudioListeningDetails(bool shown) {
    controller_.state().setStudioListeningDetails(shown);
}
void AppModelWaveformCard::refreshRepairZoomWave() { model_.refreshRepairZoomWave(); }

void AppModelWaveformCard::setRepairSelection(double startSec, double endSec) {
    settings::SettingsStore& s = model_.settings();
    s.setRepairSelectionStart(startSec);
    s.setRepairSelectionEnd(endSec);
}

void AppModelWaveformCard::seekRepair(double seconds) { model_.seekFromRepairWaveform(seconds); }

void AppModelWaveformCard::writeSpectralSelection(double startSec, double endSec, double lowHz, double highHz,
                                                  double amount) {
    settings::SettingsStore& s = model_.settings();
    s.setRepairSelectionStart(startSec);
    s.setRepairSelectionEnd(endSec);
    model::RepairTuning tuning = s.repairTuning();
    tuning.spectralLow = lowHz;
    tuning.spectralHigh = highHz;
    tuning.spectralAmount = amount;
    s.setRepairTuning(tuning);
}

void AppModelWaveformCard::setRepairView(double start, double end) {
    settings::SettingsStore& s = model_.settings();
    s.setRepairViewStart(start);
    s.setRepairViewEnd(end);
    model_.refreshRepairZoomWave();
}
void AppModelWaveformCard::stopRepairPreviewKeepingFile() {
    // The model registers exactly this stop (playing and rendering end, the file stays) as the
    // repair preview's handler with the playback coordinator.
    auto& stops = playback::PlaybackCoordinator::shared().stops;
    const auto stop = stops.find(playback::PlaybackCoordinator::Owner::repair);
    if (stop != stops.end() && stop->second) stop->second();
}
void AppModelWaveformCard::showRepairWindow() {
    if (tools::ToolWindowStore* store = controller_.toolWindows()) store->show(tools::ToolWindow::repair);
}
void AppModelWaveformCard::returnRepairHere() {
    if (tools::ToolWindowStore* store = controller_.toolWindows()) store->close(tools::ToolWindow::repair);
}

ListeningParts AppModelWaveformCard::parts() {
    ListeningParts p;
    p.readings = &owned_->readings;
    p.transport = &owned_->transport;
    p.comparison = &owned_->comparison;
    p.loudness = &owned_->loudness;
    p.noteMarkers = &owned_->noteMarkers;
    if (devices_) {
        playback::EngineOutputDevices* devices = devices_;
        p.makeOutputPicker = [devices](QWidget* parent) -> QWidget* { return new OutputDevicePicker(*devices, parent); };
    }
    document::AppModel* model = &model_;
    p.makeInputMini = [model](QWidget* parent) -> QWidget* {
        return new InputSignalMini(
            *model, [model](double gainDB) { model->settings().setInputGainDB(gainDB); }, parent);
    };
    tools::ToolWindowStore* store = controller_.toolWindows();
    p.makeToolsMenu = [store](QWidget* parent) -> QWidget* {
        return store ? new tools::WorkspaceToolsMenu(store, parent) : nullptr;
    };
    p.makeFadeControls = [model](QWidget* parent) { return new FadeControls(*model, parent); };
    p.makePassagesButton = [model](QWidget* parent) -> QWidget* { return new AuditionRegionsButton(*model, parent); };
    p.makePassageLayer = [model](QWidget* parent) -> QWidget* { return new PassageLayer(*model, parent); };
    p.makePassageEditorBar = [model](QWidget* parent) -> QWidget* { return new PassageEditorBar(*model, parent); };
    p.makeHeadphoneControl = [model, store](QWidget* parent) -> QWidget* {
        return new HeadphoneReferenceControl(HeadphoneReferenceControl::Presentation::compact, *model, store, parent);
    };
    return p;
}

}  // namespace velmar::ui::main
