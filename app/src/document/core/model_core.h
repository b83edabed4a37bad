#pragma once
// What every job of the document shares, the lowest part of the façade `AppModel`
// (document/app_model.h): the services the model is built with, the owned store, player, passage
// match and running work, the observable document state and its change notification, the five
// tracking loops and the coalesced settings pass, the settings side (undo and redo, the live
// settings, settings that change together, fades, delta listening), the live activity notice and
// the steps that job folders fill (the virtual functions below). Each job class inherits it
// virtually, so all of them share this one part and reach it without qualification.
//
// Observation: the settings live in the owned SettingsStore (`settings()`, its propertyChanged
// signal); the document state below notifies through the façade's `documentChanged(prop)`, by
// the same rule (an equal value is stored silently, a different one notifies once). The tracking
// loops are one-shot and re-armed on a later turn of the scheduler, so any number of changes in
// one turn cause one run of its work, which sees the final values.
#include <QObject>
#include <QPointer>

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "document/core/app_model_services.h"
#include "document/core/document_state.h"
#include "document/core/stem_repair_preview.h"
#include "document/core/owned_parts.h"
#include "document/core/passage_player.h"
#include "document/core/work_registry.h"
#include "document/core/export_road.h"
#include "document/core/codec_preview.h"
#include "document/core/session_recovery_hooks.h"
#include "model/processing/live_settings.h"
#include "model/documents/custom_preset.h"
#include "model/documents/mastering_state.h"
#include "model/documents/session_document.h"
#include "model/documents/session_load_plan.h"
#include "model/documents/session_package.h"
#include "model/documents/session_recovery_candidate.h"
#include "model/documents/studio_comparisons.h"
#include "model/processing/preset.h"
#include "model/processing/setting_enums.h"
#include "model/reports/delivery.h"
#include "model/reports/master_report.h"
#include "model/reports/suggestion.h"
#include "playback/engine/chain_loudness_probe.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/passage_match_controller.h"
#include "scheduling/scheduler.h"
#include "settings/control_model.h"
#include "settings/history_controller.h"
#include "settings/setting_operations.h"
#include "settings/smart_check_change.h"
#include "settings/settings_store.h"
#include "settings/style_tables.h"
#include "smart/model_availability.h"

class QSettings;

namespace velmar::bridge {
class EngineRunner;
}

namespace velmar::document {

class AppModel;
class AppModelSettingsHost;
class FullSongReviewController;
class ModelCore : public playback::PassageMatchModel, public settings::ControlModel, public model::StudioSettingsHost {
public:
    ~ModelCore() override;
    // The façade this part belongs to.
    AppModel& model() { return *facade_; }
    const AppModel& model() const { return *facade_; }

    settings::SettingsStore& settings() { return store_; }
    const settings::SettingsStore& settings() const override { return store_; }
    playback::RealtimeEngine& realtimePlayer() { return *player_; }
    playback::PassageMatchController& passageMatch() { return passageMatch_; }
    WorkRegistry& work() { return work_; }
    Prompter* prompter() const { return services_.prompter; }
    settings::VisualQualityMode visualQuality() const { return store_.visualQuality(); }

    // Getters return copies, so the few that the passage match also reads are its overrides.
    // An in-place edit (inserting into a set, raising a counter) notifies without comparing and
    // counts as a change for the hooks.
#define VELMAR_DOCUMENT_ACCESS(Type, name, Name, start)                        \
    Type name() const { return name##_; }                                      \
    void set##Name(const Type& value) {                                        \
        const bool differed = !documentValuesEqual(name##_, value);            \
        name##_ = value;                                                       \
        if (differed) emitDocumentChanged(DocProp::name);                          \
        afterDocumentAssignment(DocProp::name, differed);                      \
    }                                                                          \
    template <class Edit>                                                      \
    void modify##Name(Edit&& edit) {                                           \
        std::forward<Edit>(edit)(name##_);                                     \
        emitDocumentChanged(DocProp::name);                                        \
        afterDocumentAssignment(DocProp::name, true);                          \
    }
    VELMAR_DOCUMENT_FIELDS(VELMAR_DOCUMENT_ACCESS)
#undef VELMAR_DOCUMENT_ACCESS

    // Bookkeeping no view watches: stored without notifying anyone.
#define VELMAR_PLAIN_ACCESS(Type, name, Name, start)                           \
    const Type& name() const { return name##_; }                               \
    void set##Name(const Type& value) { name##_ = value; }
    VELMAR_DOCUMENT_PLAIN_FIELDS(VELMAR_PLAIN_ACCESS)
    VELMAR_REPAIR_PLAIN_FIELDS(VELMAR_PLAIN_ACCESS)
#undef VELMAR_PLAIN_ACCESS

    FullSongReviewController& fullSongReview() { return *fullSongReview_; }
    const FullSongReviewController& fullSongReview() const { return *fullSongReview_; }

    // The Studio's A/B pairs; a new session generation empties them.
    model::StudioComparisons& studioComparisons() { return studioComparisons_; }
    const model::StudioComparisons& studioComparisons() const { return studioComparisons_; }
    // One section's settings as they are now, and writing such a value back: every field in
    // order, then the section's monitoring (solos, delta listening, an audition, the reference-match
    // snapshot) ends. Neither records an undo step; the settings sync carries the writes.
    model::StudioProcessorSettings studioSettings(model::StudioProcessor processor) const override;
    void applyStudioSettings(const model::StudioProcessorSettings& settings) override;
    // Forgets the EQ kept from before a reference match, the match's snapshot and the matched flag,
    // without changing a setting.
    void clearReferenceMatchSnapshot();

    // Not observed; every assignment empties the Studio comparisons and the per-session
    // audition state.
    uint64_t sessionGeneration() const override { return sessionGeneration_; }
    void setSessionGeneration(uint64_t value);

    // Shows `text` now and puts the resting text back after `seconds` unless something else
    // replaced it meanwhile; a newer message cancels the older one's reset.
    void setTransientStatus(const std::string& text, double seconds);
    // Flips personalization and stores the choice.
    void toggleSmartPersonalization();
    // Update checks: flips the automatic-check choice and stores it.
    void toggleAutomaticUpdateChecks();

    // ControlModel (checkpoint() is the undo history's, below).
    void setCompressionAmount(int stage, double amount) override;
    void setCompressionMode(int stage, const std::string& mode) override;
    // The captured Smart recommendation's amount; none before one is captured or while the
    // dynamics section is barred from Smart changes.
    // Fade and trim controls (core/fade_settings.cpp).
    void setFadeLength(settings::FadeEnd end, double seconds) override;
    void setFadeShape(settings::FadeEnd end, double shape) override;

    std::shared_ptr<const bridge::EngineRunner> engine() const override { return engine_; }
    bool settingsSyncScheduled() const { return settingsSyncScheduled_; }

    // The storage key of the custom presets.
    static constexpr const char* CUSTOM_PRESET_STORAGE_KEY = model::CustomPresetStore::STORAGE_KEY;
    bool passageMatchUsesFullMix() const override;
    // The file every engine job reads: the repaired source when there is one, else the input.
    std::optional<std::string> effectiveInputURL() const override {
        return repairedSourceURL_ ? repairedSourceURL_ : inputURL_;
    }
    std::optional<std::string> referenceURL() const override { return store_.referenceURL(); }
    double trimStart() const override { return store_.trimStart(); }
    double trimEnd() const override { return store_.trimEnd(); }
    double fadeIn() const override { return store_.fadeIn(); }
    double fadeOut() const override { return store_.fadeOut(); }
    double fadeInShape() const override { return store_.fadeInShape(); }
    double fadeOutShape() const override { return store_.fadeOutShape(); }
    model::ReferenceCuePair referenceCues() const override { return store_.referenceCues(); }
    playback::PassageMatchPlayer& player() override { return *passagePlayer_; }
    void linkReferenceCues() override;

    // Undo and redo: every edit calls checkpoint() first, then changes the settings.
    void checkpoint() override;
    void undo();
    void redo();
    void pushRedoState(const model::MasteringState& state);
    void discardNoopCheckpoint(size_t undoCountBefore, const std::vector<model::MasteringState>& redoBefore,
                               bool couldRedoBefore);
    void moveToHistoryStep(int64_t index);
    // Empties the history (a new document, the import screen).
    void clearHistory();
    const settings::HistoryController& history() const;
    // Every mastering setting as one value, and the way back.
    model::MasteringState currentMasteringState() const;
    void applyMasteringState(const model::MasteringState& state);
    // After a render: what its chain added to the live estimate and what it lowered its master by
    // after the limiter, heard from the next sync on.
    void captureChainLoudnessDelta(const model::MasterReport& report, double inputGainDB);
    double chainLoudnessDeltaDB() const { return chainLoudnessDeltaDB_; }
    // A delta a render measured holds the whole chain, a lowering after the limiter included.
    void setChainLoudnessDeltaDB(double value) {
        chainLoudnessDeltaDB_ = value, postLimiterLoweringDB_ = 0.0, limiterCeilingLoweringDB_ = 0.0;
    }
    // While no render is current, the chain's loudness change is measured on an offline copy of
    // the live chain once the settings rest (core/chain_loudness_estimate.cpp), so the live master
    // keeps the export's level after every edit. True while a measurement waits or runs.
    bool chainLoudnessEstimatePending() const;
    // Shows `text`, whose last sentence says that live monitoring is ready, at once when the live
    // master is loaded; until then without that sentence, which is added when it loads (unless
    // another status replaced the text meanwhile).
    void setStatusWhenLiveReady(const std::string& text);
    // The settings as the live chain and render requests read them.
    model::LiveSettings liveSettings() const;
    // The tonal EQ's list-wide scope and phase mode, kept in every band; setting either records
    // a checkpoint first unless it is already in place.
    model::EQScopeRoutingMode globalEQScope() const;
    void setGlobalEQScope(model::EQScopeRoutingMode mode);
    void setTonalPhaseMode(model::EQPhaseMode mode);
    // The preferences the model was built with (the window's stored choices live there too).
    QSettings& preferences() const { return *services_.preferences; }
protected:
    virtual void scanArtifacts() {}
public:
    SmartVerificationController& smartVerification() { return *smartVerification_; }
    const SmartVerificationController& smartVerification() const { return *smartVerification_; }

    // Settings that change together (see settings/setting_operations.h).
    void setSaturatorMultiband(bool on);
    void withSaturatorBand(int index, const std::function<void(model::SaturatorBandSettings&)>& edit);
    settings::SaturatorBandBinding saturatorBinding(int index, double model::SaturatorBandSettings::*field, double fallback);
    std::optional<int> saturatorSoloIndex() const;
    void setSaturatorCrossovers(double low, double high);
    void applySoothePreset(const std::string& id);
    std::optional<std::string> matchingSootheStartingPointId() const;
    void setSootheFocus(double low, double high);
    // A loaded song on an older processing revision, nothing rendering or exporting.
    bool canUpgradeProcessing() const;
    void upgradeProcessing();

    // Delta listening: one processor's difference at a time.
    void toggleRealtimeDelta(model::AuditionTarget target);
    void clearRealtimeDeltaAudition();
    // The notice about the export master, none when there is nothing to tell; its identity
    // ("none", or kind-title-showsCancel) tells one notice from the next.
    std::optional<LiveActivityToast> liveActivityToast() const;
    std::string liveActivityToastIdentity() const;
    // A render bringing the export master up to date runs.
    bool isPreparingExportMaster() const;
    // The custom preset the settings came from, none when none is active or it was deleted.
    std::optional<model::CustomPreset> activeCustomPreset() const;
    // The clock the model's timed work runs on (the recovery controller's too).
    scheduling::Scheduler& scheduler() const { return *services_.scheduler; }
protected:
    // Maps every setting onto the live chain and publishes it (core/app_model_settings.cpp).
    virtual void syncRTParams();
    // The same mapping and publication without its switch from the original to the master: for
    // what the model does on its own (a loudness estimate landing, a song installed), which must
    // not change what the listener hears.
    void publishLiveParameters();
    // The offline chain given the live one's stem mix, or none.
    void holdStemMix(playback::RealtimeEngine& chain);
    // The chain loudness estimate: started again (after the settings rest) when no render is
    // current, dropped when one is; cancelling drops a waiting or running one.
    void scheduleChainLoudnessEstimate();
    void cancelChainLoudnessEstimate();
    // Cancels and lets the offline chain go, with the audio (a stem mix) it was given.
    void releaseChainLoudnessProbe();
    void startChainLoudnessEstimate();
    // The live engine installed a song: the settings that depend on its level are converted again.
    void liveSongInstalled();
    void finishLiveReadyStatus();
    virtual void updateActiveCustomPresetState();
    virtual void syncMeasuredGainMatch();
    // An export or a repair preview runs (the history does not jump meanwhile).
    virtual bool exportOrRepairPreviewRunning() const { return isExporting_ || repairPreviewActive_; }
    // Neighbouring steps of loading and closing a document that their own subsystems fill.
    virtual void clearStereoStemEQ() {}
    // Loads the stereo stem EQ's separated sources of the current source into the player.
    virtual void installStereoStemEQAudio() {}
    void readPreferences();
    void registerStopHandlers();
    void loadCustomPresets();
    // The list of export work folders this model records in and purges; empty: none.
    std::string exportWorkFoldersList() const;
    // Lists `folder` there before an export makes its first work file in it; a list that cannot
    // be written does not stop the export.
    void noteExportWorkFolder(const std::string& folder) const;
    void armLoops();
    void onSettingChanged(settings::Prop prop);
    void onSettingAssigned(settings::Prop prop, bool differed);
    void afterDocumentAssignment(DocProp prop, bool differed);
    void scheduleSettingsSync();
    void runSettingsSyncPass();
    // Runs `work` on a later scheduler turn unless the model is gone by then.
    void later(std::function<void(AppModel&)> work);
    void syncPlaybackSource();
    void startPresetsLoad();

    AppModelServices services_;
    std::shared_ptr<AppModel*> life_;
    settings::SettingsStore store_;
    // Made by the façade from the services (a part inherited virtually is built before the
    // façade's arguments exist, so whatever needs them waits for the façade).
    std::optional<model::CustomPresetStore> customPresetStore_;
public:
    // The album queue: the first owned object made, released with the model; no session
    // operation touches it.
    AlbumProcessor& album() { return *album_; }
    const AlbumProcessor& album() const { return *album_; }
protected:
    OwnedPart<AlbumProcessor> album_ = makeAlbumProcessor();
    // Full-song review, then the Smart check: placed after the album queue, before the Studio
    // comparisons, the passage match and the player (the review is made by the façade, as it
    // reaches the codec audition's devices).
    friend class FullSongReviewController;
    OwnedPart<FullSongReviewController> fullSongReview_;
    OwnedPart<SmartVerificationController> smartVerification_;
    model::StudioComparisons studioComparisons_;
    playback::PassageMatchController passageMatch_;
    std::optional<playback::RealtimeEngine> player_;
    std::optional<ModelPassagePlayer> passagePlayer_;
    std::shared_ptr<const bridge::EngineRunner> engine_;
    WorkRegistry work_;

#define VELMAR_DOCUMENT_MEMBER(Type, name, Name, start) Type name##_ = start;
    VELMAR_DOCUMENT_FIELDS(VELMAR_DOCUMENT_MEMBER)
    VELMAR_DOCUMENT_PLAIN_FIELDS(VELMAR_DOCUMENT_MEMBER)
    VELMAR_REPAIR_PLAIN_FIELDS(VELMAR_DOCUMENT_MEMBER)
#undef VELMAR_DOCUMENT_MEMBER

    uint64_t sessionGeneration_ = 0;
    bool settingsSyncScheduled_ = false;
    bool liveArmed_ = false;
    bool repairArmed_ = false;
    bool visualArmed_ = false;
    bool sessionArmed_ = false;
    bool playbackArmed_ = false;
    std::optional<uint64_t> transientReset_;
    double chainLoudnessDeltaDB_ = 0.0;
    // The live chain's lowering after its limiter, from the chain's loudness estimate.
    double postLimiterLoweringDB_ = 0.0;
    // The live limiter's ceiling below the target's, from the same estimate.
    double limiterCeilingLoweringDB_ = 0.0;
    std::unique_ptr<playback::ChainLoudnessProbe> chainProbe_;
    std::optional<uint64_t> chainEstimateTimer_;
    uint64_t chainEstimateGeneration_ = 0;
    // The short and the full status while the live master loads.
    std::optional<std::pair<std::string, std::string>> pendingLiveReadyStatus_;
    friend class AppModelSettingsHost;
    std::unique_ptr<AppModelSettingsHost> settingsHost_;
    // State that more than one job reads or resets.
    // The master: which render is current, its settings' fingerprint, whether it plays at the
    // source's rate, and the stop of the export that uses it.
    uint64_t renderGen_ = 0;
    std::optional<std::string> lastRenderedFingerprint_;
    bool masteredIsSourceRate_ = true;
    std::stop_source exportStop_;
    // Session save: the fingerprint of the clean session and whether a recovered one still
    // needs saving.
    std::optional<std::string> cleanSessionFingerprint_;
    bool currentSessionNeedsRecoverySave_ = false;
    // Session open: what the package could not give back (see sessionOpenDrops), and the notice
    // of the open in progress, which outranks the routine "Opened session: …" line.
    std::vector<std::string> sessionOpenDrops_;
    std::optional<std::string> sessionOpenNotice_;
public:
    // Steps that the shared part and every job call and one job fills (its header says what each
    // promises); a test model may override them.
    // song/
    virtual void scheduleAutomaticMaster() = 0;
    virtual void analyzeReference(const std::string& url) = 0;
    // session/
    virtual void updateSessionDirtyState() = 0;
    virtual void endRecoverySession() = 0;
    virtual void markSessionClean() = 0;
    virtual void applyCustomPresetSettings(const model::CustomPresetSettings& stored) = 0;
    virtual void requestRecoveryCheckpoint() = 0;
    virtual void reinstallSessionVersions(const model::VelmarSession& saved, const std::string& packageURL) = 0;
    virtual void finishRecoveryRestore(const std::optional<model::SessionRecoveryCandidate>& recovering, const std::string& name) = 0;
    // export/
    virtual void stopCodecPreview() = 0;
    virtual void pauseCodecAudition() = 0;
    // repair/
    virtual void syncRepairLoopRegion() = 0;
    virtual void reloadAfterRepairSourceChange(const std::string& status) = 0;
    virtual void stopRepairPreview(bool deletingFile) = 0;
    virtual void cancelRestorationScan() = 0;
    virtual void cancelRepairDiagnoses() = 0;
    virtual void resetRepairTools(bool recordUndo = false) = 0;
    virtual void resetRepairZoom() = 0;
    // stems/
    virtual void loadStems(const std::vector<std::string>& urls, bool performSmartAnalysis) = 0;
    virtual void clearStemSession() = 0;
    virtual void stopStemRepairPreview(bool discardingRender) = 0;
    // The stored stem EQ re-bound to the session's copies of its targets and installed (open, save).
    virtual void restoreStereoStemEQ(const std::optional<model::StereoStemEQState>& stored,
                                     const std::string& sessionURL) = 0;
    virtual void endSummingPhase() = 0;
    virtual void refreshStaleAnalysisBanner() = 0;
    // smart/
    virtual void cancelReviewAndSmartCheck() = 0;
    virtual void startSmartCheck() = 0;
    virtual void updateSmartRecommendationChangeState() = 0;
    virtual void clearSmartRecommendation() = 0;
    virtual std::vector<model::EQBandParam> smartAdaptiveEQBands(const model::AnalysisFocus& focus, const std::string& presetID) const = 0;
    // review/
    virtual bool fullSongReviewWorking() const = 0;
    virtual void startFullSongReview() = 0;
    virtual void cancelFullSongReview() = 0;

protected:
    ModelCore();
    // The façade's documentChanged signal.
    virtual void emitDocumentChanged(DocProp prop) = 0;

private:
    friend class AppModel;
    AppModel* facade_ = nullptr;
};

}  // namespace velmar::document
