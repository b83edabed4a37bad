#pragma once
// The one model of the application: the open document's state and every setting, on the main
// thread, observed by all views; the views receive it and never own it.
//
// Observation: the settings live in the owned SettingsStore (`settings()`, its propertyChanged
// signal); the document state below notifies through `documentChanged(prop)`, by the same rule
// (an equal value is stored silently, a different one notifies once). Five tracking loops keep
// derived state current; each is one-shot and re-armed on a later turn of the scheduler, so any
// number of changes in one turn cause one run of its work, which sees the final values.
#include <QObject>
#include <QPointer>

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "document/session_fields.h"
#include "document/smart_analysis_run.h"
#include "document/work_registry.h"
#include "document/workflow_fields.h"
#include "model/processing/live_settings.h"
#include "model/documents/custom_preset.h"
#include "model/documents/mastering_state.h"
#include "model/documents/studio_comparisons.h"
#include "model/processing/preset.h"
#include "model/processing/setting_enums.h"
#include "model/reports/delivery.h"
#include "model/reports/master_report.h"
#include "model/reports/suggestion.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/passage_match_controller.h"
#include "scheduling/scheduler.h"
#include "settings/control_model.h"
#include "settings/history_controller.h"
#include "settings/settings_store.h"

class QSettings;

namespace velmar::bridge {
class EngineRunner;
}

namespace velmar::document {

// Shows an alert to the user (a sheet in the application, a recorder in tests).
class Prompter {
public:
    virtual ~Prompter() = default;
    virtual void alert(const std::string& title, const std::string& message) = 0;
};

// What the model is built with. `preferences` and `scheduler` are required and must outlive it.
struct AppModelServices {
    QSettings* preferences = nullptr;
    scheduling::Scheduler* scheduler = nullptr;
    Prompter* prompter = nullptr;
    // Makes the engine runner; throws when the engine cannot be found. Default: EngineRunner().
    std::function<std::shared_ptr<const bridge::EngineRunner>()> makeEngine;
    playback::RealtimeEngineOptions playerOptions;
    // The folder the start-up purge cleans. Default: the user's private temporary folder.
    std::optional<std::string> purgeFolder;
    // Whether another copy runs. Default: anotherVelmarInstanceIsRunning().
    std::function<bool()> anotherInstanceIsRunning;
    // Active processor cores. Default: what the machine reports.
    std::optional<int> processorCores;
    // Smart Analysis, which a load with analysis starts. None: such a load ends its overlay and
    // loads the song neutral.
    std::shared_ptr<SmartAnalysisRun> smartAnalysis;
};

inline constexpr const char* RESTING_STATUS = "Drop a track to begin.";

// X(Type, name, Name, start): observable document state.
#define VELMAR_DOCUMENT_FIELDS(X)                                                                  \
    X(std::string, status, Status, RESTING_STATUS)                                                 \
    X(std::optional<std::string>, errorMessage, ErrorMessage, std::nullopt)                        \
    X(bool, isWorking, IsWorking, false)                                                           \
    X(bool, canUndo, CanUndo, false)                                                               \
    X(bool, canRedo, CanRedo, false)                                                               \
    X(bool, smartApplyFlash, SmartApplyFlash, false)                                               \
    X(uint64_t, historyRevision, HistoryRevision, 0)                                               \
    X(bool, isAuditioningMastered, IsAuditioningMastered, true)                                    \
    X(std::optional<std::string>, inputURL, InputURL, std::nullopt)                                \
    X(std::optional<std::string>, masteredURL, MasteredURL, std::nullopt)                          \
    X(std::optional<std::string>, currentSessionURL, CurrentSessionURL, std::nullopt)              \
    X(bool, isSessionDirty, IsSessionDirty, false)                                                 \
    X(std::string, initialProcessingStage, InitialProcessingStage, "Analyzing Audio")              \
    X(std::optional<model::MasterReport>, report, Report, std::nullopt)                            \
    X(std::vector<model::DeliveryCheck>, deliveryChecks, DeliveryChecks, {})                       \
    X(bool, isExportCurrent, IsExportCurrent, false)                                               \
    X(model::ExportMetadata, exportMetadata, ExportMetadata, model::ExportMetadata{})              \
    X(std::vector<model::Preset>, presets, Presets, {})                                            \
    X(std::vector<model::CustomPreset>, customPresets, CustomPresets, {})                          \
    X(std::string, selectedPresetID, SelectedPresetID, "universal")                                \
    X(model::SmartIntent, smartIntent, SmartIntent, model::SmartIntent::balanced)                  \
    X(model::SmartAnalysisPermissions, smartAnalysisPermissions, SmartAnalysisPermissions,         \
      model::SmartAnalysisPermissions::all())                                                      \
    X(bool, automaticallyChecksForUpdates, AutomaticallyChecksForUpdates, true)                    \
    X(bool, smartPersonalizationEnabled, SmartPersonalizationEnabled, true)                        \
    X(std::optional<std::string>, stemRepairPreview, StemRepairPreview, std::nullopt)               \
    VELMAR_WORKFLOW_FIELDS(X)                                                                      \
    VELMAR_SESSION_FIELDS(X)

// Whether values of T compare; a list or an optional value compares when its elements do.
template <class T>
struct DocumentEquatable : std::bool_constant<requires(const T& a) { { a == a } -> std::convertible_to<bool>; }> {};
template <class T>
struct DocumentEquatable<std::vector<T>> : DocumentEquatable<T> {};
template <class T>
struct DocumentEquatable<std::optional<T>> : DocumentEquatable<T> {};

// Values of a type without equality (the engine's report) always count as changed.
template <class T>
bool documentValuesEqual(const T& a, const T& b) {
    if constexpr (DocumentEquatable<T>::value) {
        return a == b;
    } else {
        return false;
    }
}

enum class DocProp : uint8_t {
#define VELMAR_DOCUMENT_ENUM(Type, name, Name, start) name,
    VELMAR_DOCUMENT_FIELDS(VELMAR_DOCUMENT_ENUM)
#undef VELMAR_DOCUMENT_ENUM
};

class AppModelSettingsHost;

class AppModel : public QObject, public playback::PassageMatchModel, public settings::ControlModel {
    Q_OBJECT
public:
    explicit AppModel(AppModelServices services, QObject* parent = nullptr);
    // Releases what the model holds; cancels no work (queued loop work finds the model gone).
    ~AppModel() override;

    settings::SettingsStore& settings() { return store_; }
    const settings::SettingsStore& settings() const override { return store_; }
    playback::RealtimeEngine& realtimePlayer() { return player_; }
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
        if (differed) Q_EMIT documentChanged(DocProp::name);                   \
        afterDocumentAssignment(DocProp::name, differed);                      \
    }                                                                          \
    template <class Edit>                                                      \
    void modify##Name(Edit&& edit) {                                           \
        std::forward<Edit>(edit)(name##_);                                     \
        Q_EMIT documentChanged(DocProp::name);                                 \
        afterDocumentAssignment(DocProp::name, true);                          \
    }
    VELMAR_DOCUMENT_FIELDS(VELMAR_DOCUMENT_ACCESS)
#undef VELMAR_DOCUMENT_ACCESS

    // Bookkeeping no view watches: stored without notifying anyone.
#define VELMAR_PLAIN_ACCESS(Type, name, Name, start)                           \
    const Type& name() const { return name##_; }                               \
    void set##Name(const Type& value) { name##_ = value; }
    VELMAR_DOCUMENT_PLAIN_FIELDS(VELMAR_PLAIN_ACCESS)
#undef VELMAR_PLAIN_ACCESS

    // The Studio's A/B pairs; a new session generation empties them.
    model::StudioComparisons& studioComparisons() { return studioComparisons_; }
    const model::StudioComparisons& studioComparisons() const { return studioComparisons_; }

    // Not observed; every assignment empties the Studio comparisons and the per-session
    // audition state.
    uint64_t sessionGeneration() const override { return sessionGeneration_; }
    void setSessionGeneration(uint64_t value);

    // Shows `text` now and puts the resting text back after `seconds` unless something else
    // replaced it meanwhile; a newer message cancels the older one's reset.
    void setTransientStatus(const std::string& text, double seconds);
    // Flips personalization and stores the choice.
    void toggleSmartPersonalization();

    // ControlModel (checkpoint() is the undo history's, below).
    void setCompressionAmount(int stage, double amount) override;
    void setCompressionMode(int stage, const std::string& mode) override;
    // The analysis' suggested amount while the dynamics section may take Smart changes.
    std::optional<double> smartCompressionAmount(int stage) const override;

    std::shared_ptr<const bridge::EngineRunner> engine() const override { return engine_; }
    bool settingsSyncScheduled() const { return settingsSyncScheduled_; }

    // The storage key of the custom presets.
    static constexpr const char* CUSTOM_PRESET_STORAGE_KEY = "velmar.customPresets.v1";

    // PassageMatchModel.
    bool canEditAuditionRegions() const override;
    bool passageMatchUsesFullMix() const override;
    // The file every engine job reads: the input (a repaired source joins with source repair).
    std::optional<std::string> effectiveInputURL() const override { return inputURL_; }
    std::optional<std::string> referenceURL() const override { return store_.referenceURL(); }
    void verifyMaster() override;
    double trimStart() const override { return store_.trimStart(); }
    double trimEnd() const override { return store_.trimEnd(); }
    double fadeIn() const override { return store_.fadeIn(); }
    double fadeOut() const override { return store_.fadeOut(); }
    double fadeInShape() const override { return store_.fadeInShape(); }
    double fadeOutShape() const override { return store_.fadeOutShape(); }
    model::ReferenceCuePair referenceCues() const override { return store_.referenceCues(); }
    std::optional<std::string> fullSongReviewIdentity() const override;
    std::optional<bridge::MasterRenderRequest> passageOriginalRequest(const std::string& output) const override;
    playback::PassageMatchPlayer& player() override { return passagePlayer_; }
    void linkReferenceCues() override;

    // ---- Settings side (app_model_settings.cpp) ----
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
    // After a render: what its chain added to the live estimate, heard from the next sync on.
    void captureChainLoudnessDelta(const model::MasterReport& report, double inputGainDB);
    double chainLoudnessDeltaDB() const { return chainLoudnessDeltaDB_; }
    void setChainLoudnessDeltaDB(double value) { chainLoudnessDeltaDB_ = value; }
    // The settings as the live chain and render requests read them.
    model::LiveSettings liveSettings() const;
    // The tonal EQ's list-wide scope and phase mode, kept in every band; setting either records
    // a checkpoint first unless it is already in place.
    model::EQScopeRoutingMode globalEQScope() const;
    void setGlobalEQScope(model::EQScopeRoutingMode mode);
    void setTonalPhaseMode(model::EQPhaseMode mode);

    // ---- Document workflow (session_work.cpp, song_load.cpp, render_fingerprint.cpp,
    // master_render.cpp, master_preview.cpp) ----
    // Closes the document: stops its work, drops its audio, master, analysis, reference and
    // history; ends with "Import cancelled.". The settings stay until the next load.
    void returnToImportScreen();
    // Deletes `path` only when it lies directly in `renderFolder()`, its name begins with
    // "velmar_" and its extension is exactly "wav"; a failed removal is ignored.
    void deleteTempRender(const std::optional<std::string>& path) const;
    // As above unless `path`, standardised, names `keeping`.
    void deleteTempRender(const std::optional<std::string>& path, const std::string& keeping) const;
    // The folder renders are written to: the engine's private temporary folder.
    std::string renderFolder() const;

    // Opens `url` as the new document, with the settings of a session being opened, a reference
    // to load with it and Smart Analysis or a neutral load.
    void load(const std::string& url, const std::optional<model::CustomPresetSettings>& restoring,
              const std::optional<std::string>& reference, bool performSmartAnalysis);
    // Loads the files waiting for the import question.
    void completeImport(bool smartAnalysis);
    // Stem sessions: opens 2 to 12 files as one stem session; a stems import ends here.
    virtual void loadStems(const std::vector<std::string>& /*urls*/, bool /*performSmartAnalysis*/) {}
    void finishInitialProcessing();
    // The source's integrated loudness: the analysis, the given report's, the stored report's, -18.
    double sourceLoudnessLUFS(const std::optional<model::MasterReport>& report) const;
    // A file-name-safe form of a text: letters, marks and digits kept, every run of anything
    // else one hyphen, none at the ends, at most 40 characters; "stems" when nothing is left.
    static std::string filenameSlug(const std::string& text);
    std::string fileName() const;          // the input's file name, "–" without one
    std::string documentBaseName() const;  // the input's name without extension, "master" without one
    double analyzePhaseEstimate() const;   // seconds

    // The render fingerprint of the current input and settings; none when a value cannot be
    // quantised or written.
    std::optional<std::string> currentRenderFingerprintData() const;
    std::string saturatorFingerprint() const;
    const std::optional<std::string>& lastRenderedFingerprint() const { return lastRenderedFingerprint_; }
    uint64_t renderGen() const { return renderGen_; }
    bool masteredIsSourceRate() const { return masteredIsSourceRate_; }

    bool canVerifyMaster() const;
    // Starts a render of the current settings, superseding any render in flight.
    void master();
    // Whether the codec preview's results still describe the current master and export rate.
    bool codecPreviewIsCurrent() const;

    playback::MasteredWavePreviewParams masteredWavePreviewParams() const;
    void refreshMasteredWavePreview(bool immediate);
    void applyMasteredWavePreview();

Q_SIGNALS:
    void documentChanged(velmar::document::DocProp prop);

protected:
    // Maps every setting onto the live chain and publishes it (app_model_settings.cpp).
    virtual void syncRTParams();
    // Steps that later work fills; each is called where its caller needs it.
    virtual void scheduleAutomaticMaster();
    virtual void updateSessionDirtyState() {}
    virtual void updateSmartRecommendationChangeState() {}
    virtual void updateActiveCustomPresetState() {}
    virtual void syncRepairLoopRegion() {}
    virtual void syncMeasuredGainMatch();
    // Reloads the effective source into live playback after the repaired source changed.
    virtual void reloadAfterRepairSourceChange(const std::string& /*status*/) {}
    // An export or a repair preview runs (the history does not jump meanwhile).
    virtual bool exportOrRepairPreviewRunning() const { return false; }
    virtual void stopRepairPreview(bool /*deletingFile*/) {}
    virtual void stopStemRepairPreview(bool /*discardingRender*/) {}
    virtual void pauseCodecAudition() {}
    // Neighbouring steps of loading and closing a document that their own subsystems fill.
    virtual void stopCodecPreview() { setCodecPreviewFingerprint(std::nullopt); setCodecPreviewRunning(false); }
    virtual void clearStemSession() {}
    virtual void clearStereoStemEQ() {}
    virtual void cancelRestorationScan() {}
    virtual void resetRepairTools() {}
    virtual void resetRepairZoom() {}
    virtual void endSummingPhase() {}
    virtual void endRecoverySession() {}
    virtual void markSessionClean() {}
    virtual void analyzeReference(const std::string& /*url*/) {}
    virtual void clearSmartRecommendation() {}
    // Applies a session's stored settings over the current ones (the mastering-state apply).
    virtual void applyCustomPresetSettings(const model::CustomPresetSettings& /*stored*/) {}
    // Ends every piece of running work of the document and clears its per-document passages,
    // notes and progress.
    void cancelSessionWork();
    // Puts the mastering settings back to their start values, keeping colour mix, analog depth,
    // saturator, Smart intent and boundaries, audition target, visual quality, reference cues
    // and repair options.
    void resetForNewSession();

private:
    // The passage match's view of the live player.
    class PassagePlayer final : public playback::PassageMatchPlayer {
    public:
        explicit PassagePlayer(playback::RealtimeEngine& engine) : engine_(engine) {}
        double duration() const override { return engine_.duration(); }
        double referenceDuration() const override {
            return engine_.referencePlayer() ? engine_.referencePlayer()->duration() : 0.0;
        }
        std::optional<model::AuditionRegion> auditionRegion() const override { return engine_.auditionRegion(); }
        std::optional<playback::PassageMatchGains> passageMatchGains() const override { return gains_; }
        void setPassageMatchGains(std::optional<playback::PassageMatchGains> gains) override { gains_ = gains; }
        void setGainMatchEnabled(bool enabled) override { gainMatchEnabled_ = enabled; }

    private:
        playback::RealtimeEngine& engine_;
        std::optional<playback::PassageMatchGains> gains_;
        bool gainMatchEnabled_ = false;
    };

    void readPreferences();
    void registerStopHandlers();
    void loadCustomPresets();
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
    void loadNeutralWithoutAnalysis(const std::optional<model::CustomPresetSettings>& restoring);
    void startSessionWaveform(const std::string& url);
    void runRender(uint64_t gen, std::shared_ptr<bridge::RenderProcessHandle> handle);
    bool isPreparingExportMaster() const;
    void installRender(uint64_t gen, const std::string& output, const std::string& fingerprint,
                       const std::string& presetLabel, double gain, model::MasterReport report,
                       playback::WaveformPeaks peaks);

    AppModelServices services_;
    std::shared_ptr<AppModel*> life_;
    settings::SettingsStore store_;
    model::StudioComparisons studioComparisons_;
    playback::PassageMatchController passageMatch_;
    playback::RealtimeEngine player_;
    PassagePlayer passagePlayer_{player_};
    std::shared_ptr<const bridge::EngineRunner> engine_;
    WorkRegistry work_;

#define VELMAR_DOCUMENT_MEMBER(Type, name, Name, start) Type name##_ = start;
    VELMAR_DOCUMENT_FIELDS(VELMAR_DOCUMENT_MEMBER)
    VELMAR_DOCUMENT_PLAIN_FIELDS(VELMAR_DOCUMENT_MEMBER)
#undef VELMAR_DOCUMENT_MEMBER

    uint64_t sessionGeneration_ = 0;
    bool settingsSyncScheduled_ = false;
    bool masteredIsSourceRate_ = true;
    bool liveArmed_ = false;
    bool repairArmed_ = false;
    bool visualArmed_ = false;
    bool sessionArmed_ = false;
    bool playbackArmed_ = false;
    std::optional<uint64_t> transientReset_;
    double chainLoudnessDeltaDB_ = 0.0;
    friend class AppModelSettingsHost;
    std::unique_ptr<AppModelSettingsHost> settingsHost_;
    // Document workflow.
    uint64_t renderGen_ = 0;
    std::optional<std::string> lastRenderedFingerprint_;
    std::optional<uint64_t> masteredWavePreviewTimer_;
};

}  // namespace velmar::document
