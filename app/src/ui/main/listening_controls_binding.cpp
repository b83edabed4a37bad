#include "ui/main/listening_controls_binding.h"

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/monitoring_controls.h"

namespace velmar::ui::main {

using document::DocProp;
using playback::RealtimeEngine;

AppModelTransport::AppModelTransport(document::AppModel& model, QObject* parent)
    : TransportModel(parent), model_(model) {
    connect(&model_, &document::AppModel::documentChanged, this, [this](DocProp prop) {
        switch (prop) {
        case DocProp::inputURL:
        case DocProp::isSummingStems:
        case DocProp::isAnalyzing:
        case DocProp::isInitialProcessing:
        case DocProp::repairPreviewActive: Q_EMIT stateChanged(); break;
        default: break;
        }
    });
    // The transport's length follows the song and which source plays.
    RealtimeEngine& engine = model_.realtimePlayer();
    connect(&engine, &RealtimeEngine::durationChanged, this, &TransportModel::stateChanged);
    connect(&engine, &RealtimeEngine::playingReferenceChanged, this, &TransportModel::stateChanged);
}

bool AppModelTransport::hasInput() const { return model_.inputURL().has_value(); }
bool AppModelTransport::isSummingStems() const { return model_.isSummingStems(); }
bool AppModelTransport::isAnalyzing() const { return model_.isAnalyzing(); }
bool AppModelTransport::isInitialProcessing() const { return model_.isInitialProcessing(); }
bool AppModelTransport::repairPreviewActive() const { return model_.repairPreviewActive(); }
double AppModelTransport::transportDuration() const { return model_.realtimePlayer().transportDuration(); }
void AppModelTransport::play() { model_.realtimePlayer().play(); }
void AppModelTransport::pause() { model_.realtimePlayer().pause(); }
void AppModelTransport::stop() { model_.realtimePlayer().stop(); }
void AppModelTransport::seek(double fraction) { model_.realtimePlayer().seek(fraction); }

AppModelSourceComparison::AppModelSourceComparison(document::AppModel& model, QObject* parent)
    : SourceComparisonModel(parent), model_(model) {
    RealtimeEngine& engine = model_.realtimePlayer();
    for (auto signal : {&RealtimeEngine::playingReferenceChanged, &RealtimeEngine::playingMasteredChanged,
                        &RealtimeEngine::masteredReadyChanged, &RealtimeEngine::durationChanged})
        connect(&engine, signal, this, &SourceComparisonModel::stateChanged);
    connect(&engine.monitoring(), &playback::MonitoringControls::gainMatchEnabledChanged, this,
            &SourceComparisonModel::stateChanged);
    connect(&engine.monitoring(), &playback::MonitoringControls::monoCheckEnabledChanged, this,
            &SourceComparisonModel::stateChanged);
    // Versions, the loaded version, the master and the export master's state are document
    // values; a rendered master or a reference arriving shows in the master and reference URLs.
    connect(&model_, &document::AppModel::documentChanged, this, [this](DocProp prop) {
        if (prop != DocProp::status) Q_EMIT stateChanged();
    });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        if (prop == settings::Prop::referenceURL) Q_EMIT stateChanged();
    });
}

bool AppModelSourceComparison::playingReference() const { return model_.realtimePlayer().playingReference(); }
bool AppModelSourceComparison::playingMastered() const { return model_.realtimePlayer().playingMastered(); }
bool AppModelSourceComparison::masteredReady() const { return model_.realtimePlayer().masteredReady(); }
bool AppModelSourceComparison::hasRenderedMaster() const {
    return model_.realtimePlayer().renderedMasterPlayer() != nullptr;
}
bool AppModelSourceComparison::hasReference() const { return model_.realtimePlayer().referencePlayer() != nullptr; }
bool AppModelSourceComparison::gainMatchEnabled() const {
    return model_.realtimePlayer().monitoring().gainMatchEnabled();
}
bool AppModelSourceComparison::monoCheckEnabled() const {
    return model_.realtimePlayer().monitoring().monoCheckEnabled();
}
bool AppModelSourceComparison::isPreparingExportMaster() const { return model_.isPreparingExportMaster(); }

std::vector<SavedVersionPill> AppModelSourceComparison::versions() const {
    std::vector<SavedVersionPill> pills;
    for (const model::MasterSnapshot& snapshot : model_.snapshots()) {
        pills.push_back({QString::fromStdString(snapshot.id.text()),
                         QString::fromStdString(model_.snapshotSlotLabel(snapshot)),
                         QString::fromStdString(snapshot.name), model_.isSnapshotCurrent(snapshot)});
    }
    return pills;
}

void AppModelSourceComparison::switchTo(bool mastered) { model_.realtimePlayer().switchTo(mastered); }
void AppModelSourceComparison::switchToReference() { model_.realtimePlayer().switchToReference(); }
void AppModelSourceComparison::setGainMatchEnabled(bool on) {
    model_.realtimePlayer().monitoring().setGainMatchEnabled(on);
}
void AppModelSourceComparison::setMonoCheck(bool on) { model_.realtimePlayer().monitoring().setMonoCheck(on); }

void AppModelSourceComparison::loadVersion(const QString& id) {
    const std::string wanted = id.toStdString();
    for (const model::MasterSnapshot& snapshot : model_.snapshots()) {
        if (snapshot.id.text() == wanted) {
            model_.loadSnapshot(snapshot);
            return;
        }
    }
}

}  // namespace velmar::ui::main
