#include "document/app_model.h"

#include <QSettings>
#include <QThread>
#include <QThreadPool>

#include <exception>
#include <stdexcept>
#include <utility>

#include "bridge/engine_runner.h"
#include "bridge/private_temp_folder.h"
#include "document/core/app_model_settings_host.h"
#include "document/core/export_work_folders.h"
#include "document/core/temp_purge.h"
#include "model/records/json_io.h"
#include "playback/output/playback_coordinator.h"
#include "settings/analysis_assists.h"

namespace velmar::document {

using settings::Prop;
using Owner = playback::PlaybackCoordinator::Owner;

namespace {

constexpr const char* APP_MODEL_UPDATES_KEY = "velmar.automaticallyChecksForUpdates";
constexpr const char* APP_MODEL_PERSONALIZATION_KEY = "velmar.smartPersonalization.enabled";
constexpr const char* APP_MODEL_PERMISSIONS_KEY = "velmar.smartAnalysisPermissions";

}  // namespace

ModelCore::ModelCore() = default;
ModelCore::~ModelCore() = default;

void ModelCore::readPreferences() {
    QSettings& prefs = *services_.preferences;
    setAutomaticallyChecksForUpdates(prefs.contains(APP_MODEL_UPDATES_KEY) ? prefs.value(APP_MODEL_UPDATES_KEY).toBool() : true);
    setSmartPersonalizationEnabled(prefs.value(APP_MODEL_PERSONALIZATION_KEY, true).toBool());
    if (prefs.contains(APP_MODEL_PERMISSIONS_KEY)) {
        const QByteArray bytes = prefs.value(APP_MODEL_PERMISSIONS_KEY).toByteArray();
        try {
            const auto json = model::parseJson(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
            setSmartAnalysisPermissions(model::fromJson<model::SmartAnalysisPermissions>(json));
        } catch (const std::exception&) {
            // Undecodable boundaries are dropped: every section stays allowed.
        }
    }
}

std::string ModelCore::exportWorkFoldersList() const {
    if (services_.exportWorkFolders) return *services_.exportWorkFolders;
    return services_.purgeFolder ? std::string() : exportWorkFoldersFile();
}

void ModelCore::noteExportWorkFolder(const std::string& folder) const {
    const std::string list = exportWorkFoldersList();
    if (!list.empty()) recordExportWorkFolder(list, folder);
}

void ModelCore::loadCustomPresets() {
    // Newest first; a list that does not decode counts as none and is kept aside by the next write.
    setCustomPresets(customPresetStore_->load());
}

void ModelCore::registerStopHandlers() {
    auto& coordinator = playback::PlaybackCoordinator::shared();
    std::weak_ptr<AppModel*> weak = life_;
    const auto withModel = [weak](std::function<void(AppModel&)> action) {
        return [weak, action = std::move(action)] {
            if (const auto life = weak.lock()) action(**life);
        };
    };
    coordinator.stops[Owner::transport] = withModel([](AppModel& m) { m.player_->pause(); });
    coordinator.stops[Owner::repair] = withModel([](AppModel& m) { m.stopRepairPreview(false); });
    coordinator.stops[Owner::stemRepair] = withModel([](AppModel& m) {
        m.player_->pause();
        m.stopStemRepairPreview(true);
    });
    coordinator.stops[Owner::codec] = withModel([](AppModel& m) { m.pauseCodecAudition(); });
}

void ModelCore::armLoops() {
    // Live settings, repair loop, visual quality, session workflow, playback source. Arming reads
    // nothing here: the loops hear every setter, and an armed flag makes each one-shot.
    liveArmed_ = true;
    repairArmed_ = true;
    visualArmed_ = true;
    sessionArmed_ = true;
    playbackArmed_ = true;
    QObject::connect(&*player_, &playback::RealtimeEngine::playingMasteredChanged, &model(), [this] {
        if (!playbackArmed_) return;
        playbackArmed_ = false;
        later([](AppModel& m) {
            m.syncPlaybackSource();
            m.playbackArmed_ = true;
        });
    });
    QObject::connect(&*player_, &playback::RealtimeEngine::songInstalled, &model(), [this] { liveSongInstalled(); });
    QObject::connect(&*player_, &playback::RealtimeEngine::masteredReadyChanged, &model(),
                     [this] { finishLiveReadyStatus(); });
    QObject::connect(&*player_, &playback::RealtimeEngine::originalLoadFailed, &model(),
            [this](const std::string& path, const std::string& reason) { model().failSongLoad(path, reason); });
    QObject::connect(&*player_, &playback::RealtimeEngine::playingReferenceChanged, &model(), [this] {
        if (!playbackArmed_) return;
        playbackArmed_ = false;
        later([](AppModel& m) {
            m.syncPlaybackSource();
            m.playbackArmed_ = true;
        });
    });
}

void ModelCore::later(std::function<void(AppModel&)> work) {
    std::weak_ptr<AppModel*> weak = life_;
    services_.scheduler->schedule(0.0, [weak, work = std::move(work)] {
        if (const auto life = weak.lock()) work(**life);
    });
}

void ModelCore::onSettingChanged(Prop prop) {
    if (liveArmed_ && settings::hasFlag(prop, settings::LIVE)) {
        liveArmed_ = false;
        scheduleSettingsSync();
        later([](AppModel& m) { m.liveArmed_ = true; });
    }
    if (repairArmed_ && settings::hasFlag(prop, settings::REPAIR)) {
        repairArmed_ = false;
        later([](AppModel& m) {
            m.syncRepairLoopRegion();
            m.updateSessionDirtyState();
            m.repairArmed_ = true;
        });
    }
    if (visualArmed_ && settings::hasFlag(prop, settings::VISUAL)) {
        visualArmed_ = false;
        later([](AppModel& m) {
            m.updateActiveCustomPresetState();
            m.updateSessionDirtyState();
            m.visualArmed_ = true;
        });
    }
    if (sessionArmed_ && settings::hasFlag(prop, settings::SESSION)) {
        sessionArmed_ = false;
        later([](AppModel& m) {
            m.updateSessionDirtyState();
            m.sessionArmed_ = true;
        });
    }
}

void ModelCore::scheduleSettingsSync() {
    if (settingsSyncScheduled_) return;
    settingsSyncScheduled_ = true;
    later([](AppModel& m) { m.runSettingsSyncPass(); });
}

void ModelCore::runSettingsSyncPass() {
    settingsSyncScheduled_ = false;
    setHistoryRevision(historyRevision_ + 1);  // unsigned: wraps to 0 after the largest value
    // The stale check comes before the sync, so that the one publication of this pass carries the
    // loudness correction that holds for these settings (a render's while it is current).
    scheduleAutomaticMaster();
    syncRTParams();
    // Without a current render the correction is measured again for the new settings; until that
    // lands the live master keeps the last one.
    if (!isExportCurrent_) scheduleChainLoudnessEstimate();
    updateSessionDirtyState();
    updateSmartRecommendationChangeState();
}

void ModelCore::onSettingAssigned(Prop prop, bool differed) {
    switch (prop) {
    case Prop::stereoStemEQ:
        if (differed) model().stereoStemEQAssigned();
        break;
    case Prop::auditionRegions:
        if (differed) {
            passageMatch_.invalidate(*passagePlayer_);
            updateSessionDirtyState();
        }
        break;
    case Prop::activeAuditionRegionID:
        if (differed) passageMatch_.invalidate(*passagePlayer_);
        break;
    case Prop::referenceCues:
        // The player gets a sane pair; the model keeps the pair as given.
        player_->setReferenceCues(store_.referenceCues().sanitized());
        if (differed) {
            passageMatch_.invalidate(*passagePlayer_);
            updateSessionDirtyState();
        }
        break;
    case Prop::listeningNotes:
        if (differed) updateSessionDirtyState();
        break;
    case Prop::referenceURL:
        // Reference track: a different file invalidates the passage match and its drawing.
        if (differed) {
            passageMatch_.invalidate(*passagePlayer_);
            setReferenceWave(playback::WaveformPeaks::empty);
        }
        break;
    // Analysis assists: the settings Adaptive Balance's state is read from.
    case Prop::dynEqLowAmt:
    case Prop::dynEqLowMidAmt:
    case Prop::dynEqMidAmt:
    case Prop::dynEqPresenceAmt:
    case Prop::dynEqHighMidAmt:
    case Prop::dynEqHighAmt:
    case Prop::dynEqMode:
    case Prop::adaptiveBalancePreviousDynamicEQ:
        if (differed) setIsAdaptiveBalanceActive(settings::isAdaptiveBalanceActive(store_));
        break;
    default:
        break;
    }
}

void ModelCore::afterDocumentAssignment(DocProp prop, bool differed) {
    switch (prop) {
    case DocProp::originalWave:
        if (differed) {
            if (auto& task = work_.task(WorkTask::masteredWavePreviewTask)) task->cancel(), task.reset();
            model().applyMasteredWavePreview();
        }
        break;
    case DocProp::isExportCurrent:
        syncMeasuredGainMatch();
        break;
    case DocProp::exportMetadata:
        updateSessionDirtyState();
        break;
    // Stem sessions.
    case DocProp::stems:
        if (differed) model().stemsAssigned();
        break;
    case DocProp::mutedStems:
    case DocProp::soloedStems:
    case DocProp::listeningStems:
    case DocProp::stereoStemEQSolo:
    case DocProp::stereoStemEQDelta:
        model().stemMonitorSetAssigned(prop);
        break;
    case DocProp::report:
        syncMeasuredGainMatch();
        if (report_) {
            setDeliveryChecks(model::DeliveryReport::evaluate(report_->after.lufs, report_->after.truePeakDB,
                                                              model::kDeliveryPlatforms()));
        } else {
            setDeliveryChecks({});
        }
        break;
    default:
        break;
    }
}

void ModelCore::setSessionGeneration(uint64_t value) {
    sessionGeneration_ = value;
    studioComparisons_.clear();
    passageMatch_.invalidate(*passagePlayer_);
    store_.setAuditionEditorActive(false);
    store_.setAuditionDraft(std::nullopt);
    Q_EMIT model().sessionGenerationChanged();
}

void ModelCore::syncPlaybackSource() {
    const bool mastered = player_->playingReference() ? false : player_->playingMastered();
    if (mastered != isAuditioningMastered_) setIsAuditioningMastered(mastered);
}

void ModelCore::setTransientStatus(const std::string& text, double seconds) {
    if (transientReset_) services_.scheduler->cancel(*transientReset_);
    setStatus(text);
    std::weak_ptr<AppModel*> weak = life_;
    transientReset_ = services_.scheduler->schedule(seconds, [weak, text] {
        const auto life = weak.lock();
        if (!life) return;
        AppModel& m = **life;
        m.transientReset_.reset();
        if (m.status_ == text) m.setStatus(m.inputURL_ ? std::string() : std::string(RESTING_STATUS));
    });
}

void ModelCore::setCompressionAmount(int stage, double amount) { settings::writeCompressionAmount(store_, stage, amount); }

void ModelCore::setCompressionMode(int stage, const std::string& mode) {
    settings::writeCompressionMode(store_, stage, mode);
}

void ModelCore::toggleSmartPersonalization() {
    setSmartPersonalizationEnabled(!smartPersonalizationEnabled_);
    services_.preferences->setValue(APP_MODEL_PERSONALIZATION_KEY, smartPersonalizationEnabled_);
}

void ModelCore::startPresetsLoad() {
    // The engine call runs off the main thread; its list lands on the main thread, and only while
    // the model still exists. The guard is asked there only: asked on the worker, it would read a
    // model the main thread may be destroying at that moment.
    QPointer<AppModel> guard(&model());
    std::shared_ptr<const bridge::EngineRunner> runner = engine_;
    QThreadPool::globalInstance()->start([guard, runner] {
        std::vector<model::Preset> list;
        try {
            list = runner->presets();
        } catch (const std::exception&) {
            list.clear();
        }
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(), [guard, list = std::move(list)] {
                if (guard) guard->setPresets(list);
            },
            Qt::QueuedConnection);
    });
}

bool ModelCore::passageMatchUsesFullMix() const {
    // Stem listening states join when the stem session lives in the model.
    playback::FullMixConditions c;
    // Muted or soloed stems: playback is not the whole mix.
    c.anyStemMuted = !mutedStems_.empty();
    c.anyStemSoloed = !soloedStems_.empty();
    c.colorDeltaListen = store_.colorDeltaListen();
    c.sootheDeltaListen = store_.sootheDeltaListen();
    c.clarityDeltaListen = store_.clarityDeltaListen();
    c.airDeltaListen = store_.airDeltaListen();
    c.dynEqDeltaListen = store_.dynEqDeltaListen();
    c.bassControlDeltaListen = store_.bassControlDeltaListen();
    c.resonanceListen = store_.resonanceListenID().has_value();
    c.saturatorSoloBand = store_.saturatorSoloBand().has_value();
    c.sootheSoloBand = store_.sootheSoloBand().has_value();
    c.dynEqSoloBand = store_.dynEqSoloBand().has_value();
    return playback::usesFullMix(c);
}

void ModelCore::linkReferenceCues() {
    model::ReferenceCuePair cues = store_.referenceCues();
    cues.enabled = true;
    store_.setReferenceCues(cues);
}

}  // namespace velmar::document
