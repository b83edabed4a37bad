#include "document/app_model.h"

#include <QThread>

#include <exception>
#include <utility>

#include "bridge/engine_runner.h"
#include "bridge/stem_eq/stereo_stem_eq_preparation.h"
#include "document/core/app_model_settings_host.h"
#include "document/core/export_work_folders.h"
#include "document/core/temp_purge.h"
#include "playback/output/playback_coordinator.h"

namespace velmar::document {

using settings::Prop;
using Owner = playback::PlaybackCoordinator::Owner;

AppModel::AppModel(AppModelServices services, QObject* parent) : QObject(parent) {
    // Every part is built; from here on the shared part reaches the whole model. What needs the
    // services is made now, in the order of its members.
    facade_ = this;
    services_ = std::move(services);
    studioComparisons_.setObserver([this] { Q_EMIT studioComparisonsChanged(); });
    customPresetStore_.emplace(*services_.preferences);
    smartVerification_ = makeSmartVerification(*services_.preferences);
    playback::RealtimeEngineOptions playerOptions = services_.playerOptions;
    if (playerOptions.headphonePreferences == nullptr) playerOptions.headphonePreferences = services_.preferences;
    player_.emplace(std::move(playerOptions));
    passagePlayer_.emplace(*player_);
    life_ = std::make_shared<AppModel*>(this);
    fullSongReview_ = makeFullSongReview();
    settingsHost_ = std::make_unique<AppModelSettingsHost>(*this);

    // Start values are in place; the visual quality depends on the machine.
    const int cores = services_.processorCores.value_or(QThread::idealThreadCount());
    store_.setVisualQuality(cores >= 8 ? model::VisualQualityMode::high : model::VisualQualityMode::standard);
    store_.setAssignHook([this](Prop prop, bool differed) { onSettingAssigned(prop, differed); });
    connect(&store_, &settings::SettingsStore::propertyChanged, this, [this](Prop prop) { onSettingChanged(prop); });

    readPreferences();
    registerStopHandlers();

    std::weak_ptr<AppModel*> weak = life_;
    player_->setOnPlaybackStart([weak, coordinator = &playback::PlaybackCoordinator::shared()] {
        const auto life = weak.lock();
        if (!life) return;
        AppModel& model = **life;
        coordinator->claim(model.stemRepairPreview_ ? Owner::stemRepair : Owner::transport);
    });

    loadCustomPresets();

    const bool another =
        services_.anotherInstanceIsRunning ? services_.anotherInstanceIsRunning() : anotherVelmarInstanceIsRunning();
    // With a stand-in folder (tests) the own folder is not made.
    const std::string render = services_.purgeFolder ? std::string() : renderFolder();
    purgeTempArtifacts(tempPurgeFolders(services_.purgeFolder, render), {}, another);
    // Work files that exports killed midway left in the user's folders; a running copy's stay,
    // so this runs whoever else runs.
    if (const std::string list = exportWorkFoldersList(); !list.empty()) purgeExportWorkFolders(list);
    // Stem EQ preparations of an earlier run (with a stand-in purge folder, tests, the user's own
    // cache is left alone).
    if (!another && !services_.purgeFolder) {
        bridge::removeLeftoverStereoStemEQPreparations(bridge::stereoStemEQPreparationsFolder());
    }

    armLoops();

    try {
        engine_ = services_.makeEngine ? services_.makeEngine() : std::make_shared<const bridge::EngineRunner>();
    } catch (const std::exception& error) {
        setErrorMessage(std::string(error.what()));
        return;
    }
    if (engine_) startPresetsLoad();
}

AppModel::~AppModel() {
    // Queued loop work and handlers hold the model weakly; they find it gone from here on.
    life_.reset();
    // The recovery controller goes first, while everything its checkpoints read still exists.
    recoveryController_.reset();
}

}  // namespace velmar::document
