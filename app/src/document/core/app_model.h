#pragma once
// The one model of the application: the open document's state and every setting, on the main
// thread, observed by all views; the views receive it and never own it. Its members are grouped
// by job below, each heading naming the folder of `document/` whose files define them.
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

class AppModelSettingsHost;
class FullSongReviewController;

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
    VELMAR_REPAIR_PLAIN_FIELDS(VELMAR_PLAIN_ACCESS)
#undef VELMAR_PLAIN_ACCESS

    // ---- Full-song review (review/: full_song_review.cpp, full_song_review_model.cpp) ----
    FullSongReviewController& fullSongReview() { return *fullSongReview_; }
    const FullSongReviewController& fullSongReview() const { return *fullSongReview_; }
    // A review may start now: an analysed song is loaded and nothing runs: no analysis, first
    // processing, export, repair, stem summing, other work or Smart check (smart/smart_verification.cpp).
    bool canReviewFullSong() const;
    // The reviewed master's report from a finished review that still describes the song.
    std::optional<model::MasterReport> currentFullSongReviewReport() const;
    // ---- end of full-song review ----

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
    // Update checks: flips the automatic-check choice and stores it.
    void toggleAutomaticUpdateChecks();

    // ControlModel (checkpoint() is the undo history's, below).
    void setCompressionAmount(int stage, double amount) override;
    void setCompressionMode(int stage, const std::string& mode) override;
    // The analysis' suggested amount while the dynamics section may take Smart changes.
    std::optional<double> smartCompressionAmount(int stage) const override;
    // Fade and trim controls (core/fade_settings.cpp).
    void setFadeLength(settings::FadeEnd end, double seconds) override;
    void setFadeShape(settings::FadeEnd end, double shape) override;

    std::shared_ptr<const bridge::EngineRunner> engine() const override { return engine_; }
    bool settingsSyncScheduled() const { return settingsSyncScheduled_; }

    // The storage key of the custom presets.
    static constexpr const char* CUSTOM_PRESET_STORAGE_KEY = model::CustomPresetStore::STORAGE_KEY;

    // PassageMatchModel.
    bool canEditAuditionRegions() const override;
    bool passageMatchUsesFullMix() const override;
    // The file every engine job reads: the repaired source when there is one, else the input.
    std::optional<std::string> effectiveInputURL() const override {
        return repairedSourceURL_ ? repairedSourceURL_ : inputURL_;
    }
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

    // ---- Settings side (core/app_model_settings.cpp) ----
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

    // ---- Document workflow (song/: session_work.cpp, song_load.cpp, render_fingerprint.cpp,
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
    // to load with it and Smart Analysis or a neutral load. A song that is no non-empty regular
    // file (missing, a folder, a FIFO, a device, a socket, 0 bytes) is refused before anything
    // of the open document changes: `errorMessage` says why.
    void load(const std::string& url, const std::optional<model::CustomPresetSettings>& restoring,
              const std::optional<std::string>& reference, bool performSmartAnalysis);
    // Loads the files waiting for the import question.
    void completeImport(bool smartAnalysis);
    // The player could not read the open document's song `path`: the document closes again (so
    // nothing shows a song, a master or a saved session that is not there, and nothing asks to
    // be saved) and `errorMessage` names the song and the reader's `reason`. A path that is not
    // the open song's (a load that was superseded) changes nothing.
    void failSongLoad(const std::string& path, const std::string& reason);
    // A song that cannot be opened: `errorMessage` and, when the model has a prompter, an alert.
    void showSongError(const std::string& message);
    void finishInitialProcessing();
    // The source's integrated loudness: the analysis, the given report's, the stored report's, -18.
    double sourceLoudnessLUFS(const std::optional<model::MasterReport>& report) const;
    // A file-name-safe form of a text: letters, marks and digits kept, every run of anything
    // else one hyphen, none at the ends, at most 40 characters; "stems" when nothing is left.
    static std::string filenameSlug(const std::string& text);
    std::string fileName() const;          // the input's file name, "–" without one
    std::string documentBaseName() const;  // the input's name without extension, "master" without one
    // documentBaseName() as every file name made from it takes it (exports, the summed stems,
    // the ZIP, the save panels): a stem session's typed name through the ZIP's base-name rule
    // (no "/", no control characters, no leading dots), "master" when nothing is left.
    std::string documentFileBaseName() const;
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

    // ---- Reference track and source repair state (song/reference_track.cpp; repair/: repair_state.cpp,
    // repair_workbench.cpp, repair_zoom.cpp, resonance_scan.cpp) ----
    // Makes `url` the reference: cues and captured reference spectrum reset, the player loads
    // it and its analysis starts. Failures surface through the player and the analysis.
    void loadReference(const std::string& url);
    // Removes the reference and everything derived from it; shows "Reference removed." for
    // 3.2 s. Without a reference and a reference player nothing happens.
    void unloadReference();

    // One tool's amount (0...1) where it is stored; `alignment` reads 1 while the polarity flip
    // is on or the delay is at least 0.01 samples either way, and cannot be written.
    double repairAmount(model::RepairTool tool) const;
    // Stores the amount clamped to 0...1 (NaN and values below 0 become 0). The four amounts
    // kept in the repair tuning notify its observers on every write.
    void setRepairAmount(model::RepairTool tool, double value);
    // Ends every processing-delta audition, then selects `tool` as the repair delta, or none
    // when it already was.
    void toggleRepairDelta(model::RepairTool tool);
    // A preview player reached its end (any thread): on a later main-thread turn the preview
    // stops (its file kept) when `player` is still the current preview player and not the one
    // being faded out.
    void repairPreviewPlayerFinished(const playback::FilePlayer* player);

    // The repair workbench in a session's form: the sanitized tuning, the history's operations
    // (none when an entry lacks its operation), the baseline audio handed to `copyMedia` as
    // "repair-baseline.wav" and each operation's noise profile as "repair-profile-<i>.json".
    // Rethrows what `copyMedia` throws.
    using CopyRepairMedia = std::function<std::string(const std::string& path, const std::string& name)>;
    model::SavedRepairWorkbench saveRepairWorkbench(const CopyRepairMedia& copyMedia) const;
    // Restores the tuning (the defaults without a workbench) and, for 1 to 40 operations that
    // all fit the song, the baseline and noise profiles as private temporary copies and the
    // history, to be replayed. Any failure after the tuning leaves the history as it was.
    void restoreRepairWorkbench(const std::optional<model::SavedRepairWorkbench>& saved, const std::string& directory);
    // The length the repair tools work on: the player's duration when above 0.01 s, else the
    // analysis' when above 0.01 s, else 0.
    double repairAudioDuration() const;

    // The repair view window (repair/repair_zoom.h); each command ends with refreshRepairZoomWave().
    void zoomRepair(double factor, double pivot);
    void zoomRepairOnSelection(double factor);
    void zoomRepairToSelection();
    void panRepair(double windowFraction);
    // Starts the debounced zoom-waveform extraction for the current window, or empties the
    // zoom waveform when there is nothing to zoom into.
    void refreshRepairZoomWave();

    // Tool windows: the Repair Workbench's own window (repair/repair_session.cpp).
    // Enters the repair workspace: the repair tools back at rest without an undo record, the
    // last removed levels and the delta tool cleared.
    void beginRepairSession();
    // The window closed: the repair preview stops with its file kept for a later play, and the
    // delta tool is cleared; repair mode stays on.
    void closeRepairWorkbenchWindow();

    // The applied repairs (repair/repair_history.cpp). The history keeps at most this many.
    static constexpr size_t REPAIR_HISTORY_LIMIT = 40;
    // Drops the oldest history entries (each with the oldest undo element) down to the limit,
    // trims the repair undo stack from its oldest end to the history's length, then prunes the
    // orphan repair files.
    void pruneRepairHistoryIfNeeded();
    // Deletes every "velmar_repair_*.wav" item of the render folder (exact, lower-case
    // extension) that is neither the repaired source, an element of the repair undo stack, a
    // history entry's previous source, nor the repaired source or an entry's previous source of
    // a state on the undo or redo stack or of a saved version. Links are compared resolved and
    // deleted as links; a folder that cannot be listed or a failed deletion is passed over.
    void pruneOrphanBusRepairTemps();
    // Removes every applied repair in one undo step: the loaded input is the working source
    // again, the history and its undo stack are empty and no replay is pending, unreferenced
    // repair files are deleted and the status reads "Repairs reverted.". Does nothing (no undo
    // step) without a repaired source, undo elements or history, and while a repair job runs.
    void revertRepairs();
    // The end of every change of the working source that source repair makes: the stereo stem
    // EQ is cleared (the status then asks to prepare it again), the repair job flags drop, and
    // with a working source the player, source waveform, render state, automatic master, zoomed
    // repair waveform and the spectrogram's identity follow it, the status shows `status` and
    // the session's changed state is brought up to date.
    void finishRepairSwap(const std::string& status);
    // Tool windows: the session counter's signal (the main window closes the session's windows).
Q_SIGNALS:
    // The session counter moved on: a session's work was cancelled or a stem session began.
    void sessionGenerationChanged();

public:

    // The resonance scan of the working source; its result lands through applyResonanceScan.
    void scanForResonances();
    // A scan's result (none: the scan failed), applied only while `generation` is current.
    void applyResonanceScan(const std::optional<std::vector<model::ResonanceNotch>>& found, int generation,
                            const std::string& scannedPath);
    // ---- Analysis assists (smart/: adaptive_balance.cpp, low_end_leveler.cpp; repair/fixed_cuts.cpp) ----
    // The Dynamic EQ as one value, and putting such a value back (a malformed one: nothing; no
    // undo step, no status).
    model::DynamicEQProfile currentDynamicEQProfile() const;
    void restoreDynamicEQProfile(const model::DynamicEQProfile& profile);
    // Turns Adaptive Balance on from the analysis, or off with the previous Dynamic EQ back; one
    // undo step when anything changes, and a status line either way.
    void toggleAdaptiveBalance();
    // Sets the Low-End Leveler from the analysis and its suggestion; one undo step.
    void autoDetectLowEndLeveler();
    // The fixed cuts (repair/fixed_cuts.cpp): at most four, no two with the same key, in ascending
    // frequency. Applying, removing, switching and clearing take one undo step when they change
    // anything; depth and Q take none (a slider's drag checkpoints once when it begins).
    bool canScanForResonances() const;
    void applyResonance(const model::ResonanceNotch& notch);
    void removeResonance(const model::ResonanceNotch& notch);
    void setResonanceDepth(const model::ResonanceNotch& notch, double depthDB);
    void setResonanceQ(const model::ResonanceNotch& notch, double q);
    void setResonanceEnabled(const model::ResonanceNotch& notch, bool enabled);
    void clearResonances();
    // Hears one notch, applied or proposed, through the static cuts' audition, or stops hearing it.
    void toggleResonanceListen(const model::ResonanceNotch& notch);
    // The auditioned notch: the applied cut with the listened id, else the proposal with it.
    std::optional<model::ResonanceNotch> resonanceListenNotch() const;
    std::string resonanceSummary(const model::ResonanceNotch& notch) const;
    // ---- Stem sessions (stems/: stem_session.cpp, stem_reload.cpp, stem_monitor.cpp) ----
    // Opens 2 to 12 dropped files (duplicates removed) as a new stem session, or refuses with an
    // alert: too few or too many files, or not enough memory to hold them decoded.
    virtual void loadStems(const std::vector<std::string>& urls, bool performSmartAnalysis);
    // Installs ready-made stems as the session (`named` none: inferred from their files), sums
    // them and loads the sum as the song; `then` runs once they play live. A session being
    // reopened (`restoring`) never runs Smart Analysis.
    void beginStemSession(std::vector<model::Stem> stems, const std::optional<std::string>& named,
                          const std::optional<model::CustomPresetSettings>& restoring,
                          const std::optional<std::string>& reference, bool performSmartAnalysis,
                          std::function<void()> then = {});
    // A new stem for a dropped file, with the start values of every stem setting.
    static model::Stem newStem(const std::string& path);
    // A stem session that cannot be opened: `shortText` in the status line, an alert with the rest.
    void showStemRefusal(const std::string& title, const std::string& detail, const std::string& shortText);
    // A failure while opening or re-summing stems: status, error message and an alert.
    void showStemError(const std::string& message);
    // Ends the stem session and empties its state (not the session generation nor the input).
    virtual void clearStemSession();
    // Sums the current stems again and reloads stems and summed song into the live engine.
    void resumStems();
    // Same stems on the same files in the same order (names and settings aside).
    static bool stemSourcesMatch(const std::vector<model::Stem>& a, const std::vector<model::Stem>& b);
    // Renames the session from the title field: trimmed, at most 64 characters, the inferred
    // name when empty; an undo step unless the name stays.
    void renameStemSession(const std::string& text);
    // Main window root: the stem at `index` renamed from its name field, trimmed; an empty name
    // falls back to the stem file's name without extension; an undo step when the name changes.
    // An index past the end does nothing.
    void renameStem(size_t index, const std::string& text);
    // The preferences the model was built with (the window's stored choices live there too).
    QSettings& preferences() const { return *services_.preferences; }
    // The name for stems given none: their shared file-name start, else their one folder's name
    // unless that is a generic folder, else "Stem Session".
    static std::string inferStemSessionName(const std::vector<std::string>& sourcePaths);
    // Keeps the current analysis for the stems as they are now: records their signature as the
    // analysed one and hides the stale-analysis banner; the bus settings stay as they are.
    void dismissStaleStemAnalysis();
    // A stem's analysis token: its source file's path, the summaries of its repairs (joined by
    // ">", or its baked repair's) and its gain rounded to 0.5 dB, joined by "|".
    static std::string stemAnalysisToken(const model::Stem& stem);
    // The analysis token of each stem, in order: what the Smart Analysis of the stems' sum depends on.
    std::vector<std::string> stemAnalysisSignature() const;
    // A stem's monitor gain in dB (-inf silent): solo decides when any stem is soloed, else mute.
    double stemMonitorGainDB(const model::Stem& stem) const;
    // The level each stem's processing is referenced to: the sum's report of it (its RMS, else
    // its peak - 14 dB), -20 dB for a stem the report does not cover.
    std::vector<double> stemReferenceLevelsDB() const;
    // Sends the stems, their reference levels, the listening set and the monitor gains live.
    void publishStemMonitorControls();
    void applyMonitorGains();
    // The stereo stem EQ's sources and audition, while the document has no stems.
    void publishStereoStemEQControls();
    // Hears one stem's resonance processing alone (exclusive), or stops hearing it.
    void toggleResonanceListen(const model::Stem& stem);
    void stopResonanceListen(const model::Stem& stem);
    bool installingStemSession() const;
    // ---- Smart apply and tracking (smart/: smart_apply.cpp, smart_tracking.cpp; core/: setting_operations.cpp,
    // live_activity.cpp) ----
    // The analysis's suggestion; none without an analysis or a suggestion.
    std::optional<model::Suggestion> suggestion() const;
    // Sets every processing control from the suggestion, keeps the sections Smart may not change
    // and records the result as the Smart baseline. Not silent: one undo step, "Applied Smart
    // settings." and the apply highlight. Nothing at all without a suggestion.
    void applySuggestion(bool silent);
    // The current settings become the Smart baseline; nothing differs from it then.
    void captureSmartRecommendationState();
    bool hasCapturedSmartRecommendation() const { return smartRecommendationState_.has_value(); }
    // Whether a section differs from the baseline beyond tolerance (never a blocked one).
    bool smartSectionDiffers(model::SmartSection section) const;
    // The apply highlight: smartApplyFlash on now, off 0.32 s later (a later call does not extend it).
    void flashSmartApply();
    // Every recorded control, or one section's, back to the baseline; one undo step. Nothing
    // without a baseline.
    void revertToSmartRecommendation();
    void revertSectionToSmart(model::SmartSection section);
    // The Stereo section's confirmed reset: every width neutral, stereo detail off.
    void resetStereoBands();
    // The baseline as a session keeps it (smartRecommendationJSON), none without one.
    std::optional<std::string> smartRecommendationJSON() const;
    // A restored session's stored baseline: installed and compared at once when it reads; else,
    // when the analysis has a suggestion and no baseline is held, the restored settings become it.
    void restoreSmartRecommendation(const std::optional<std::string>& storedJSON);
    // ---- Guided fine tune (guided/guided_fine_tune.cpp) ----
    // Tone, Punch and Width: signed trims in -1...1 around the Smart baseline (0 = what Smart
    // Analysis recommended), read from the current settings every time. Without a baseline (or a
    // baseline without an air value) the neutral values stand in: air and soothe 0, the three
    // attacks 0, width 100 %.
    double guidedToneTrim() const;
    double guidedPunchTrim() const;
    double guidedWidthTrim() const;
    // Each rewrites all the settings of its trim from the baseline (clamped to their ranges) and
    // switches its section on. No checkpoint: the caller takes one before a gesture's first change.
    void setGuidedToneTrim(double trim);
    void setGuidedPunchTrim(double trim);
    void setGuidedWidthTrim(double trim);
    // ---- Smart advisor (smart/smart_advisor.cpp) ----
    // After a completed export: learns how the exported settings differ from the Smart baseline,
    // under the song's signature (its music context, without the user's Sound Context). Nothing
    // with personalization off here, without a change since Smart, or without an analysis and a
    // baseline; the store applies its own switch and thresholds. Main thread; never fails.
    void recordSmartPersonalizationAfterExport();
    // Smart Analysis run (smart/: smart_analysis.cpp, presets.cpp) ----
    // Starts Smart Analysis of the loaded song through the model's Smart Analysis service (none:
    // nothing happens). Main thread; returns at once.
    void analyzeAudio(const std::optional<model::CustomPresetSettings>& restoring = std::nullopt,
                      const std::optional<std::string>& preservingGuidedStyle = std::nullopt,
                      const std::optional<model::MasterTarget>& preservingTarget = std::nullopt);
    // The run itself, as the standard service starts it: the engine's analysis, the music context
    // and the source checks, the advisor, then every control from the result. Refused without a
    // song, without an engine and while a run (or its settling) is in progress.
    void runSmartAnalysis(const std::optional<model::CustomPresetSettings>& restoring,
                          const std::optional<std::string>& preservingGuidedStyle,
                          const std::optional<model::MasterTarget>& preservingTarget);
    // Whether Smart Analysis can run here at all: an engine and a Smart Analysis service.
    bool canRunSmartAnalysis() const { return engine_ && services_.smartAnalysis; }
    // Ends the running state: not analysing, progress timer, task and process handle cleared.
    void finishAnalyze();
    // Stops a running analysis; "Analysis cancelled." unless `quiet`. Nothing when none runs.
    void cancelAnalyze(bool quiet);
    // Stops what the first processing after an import is doing (analysis or render) and, when it
    // was that first processing, returns to the import screen.
    void cancelInitialProcessing();
    // "Gentle", "Balanced" or "Bold".
    static std::string smartIntentLabel(model::SmartIntent intent);
    // The levers: a style preset, a guided style ("universal", "warm", "open"), the Smart intent
    // (re-analyses an analysed song when nothing processes), the Smart boundaries (stored) and the
    // Sound Context. The last two carry SmartLever::user to tell them from the plain setters,
    // which only store the value.
    using PresetEQ = settings::PresetEQ;
    enum class SmartLever { user };
    static std::vector<model::EQBandParam> defaultEQBands();
    static std::map<std::string, PresetEQ> presetEQs();
    void selectPreset(const std::string& id);
    void applyGuidedStyle(const std::string& id, bool takeCheckpoint);
    void setSmartIntent(model::SmartIntent intent, const std::optional<std::string>& preservingGuidedStyle,
                        const std::optional<model::MasterTarget>& preservingTarget);
    void setSmartAnalysisPermissions(const model::SmartAnalysisPermissions& permissions, SmartLever);
    void setSmartGenreGuidance(const model::SmartGenreGuidance& guidance, SmartLever);
    // Each on-device model Smart Analysis can use: installed, or the reason its controls show.
    std::vector<smart::SmartModelAvailability> smartModelAvailability() const;

protected:
    // What a run stops, starts and reads of its neighbours (their subsystems fill them).
    // The full-song review and the Smart check stop as an analysis begins (smart/smart_verification.cpp).
    virtual void cancelReviewAndSmartCheck();
    // The Smart check of a fresh analysis' settings (smart/smart_verification.cpp).
    virtual void startSmartCheck();
    virtual void scanArtifacts() {}

private:
    struct SmartRun;
    struct SmartRunResult;
    bool isCurrentSmartRun(const SmartRun& run);
    void smartAnalysisTick(const std::shared_ptr<SmartRun>& run);
    void applySmartAnalysis(const std::shared_ptr<SmartRun>& run, SmartRunResult result);
    void settleSmartAnalysis(const std::shared_ptr<SmartRun>& run);
    void failSmartAnalysis(const std::shared_ptr<SmartRun>& run, const std::string& description);
    std::shared_ptr<SmartRun> smartRun_;  // the latest run, told to stop when cancelled

public:

    // ---- Smart check (smart/smart_verification.cpp) ----
    SmartVerificationController& smartVerification() { return *smartVerification_; }
    const SmartVerificationController& smartVerification() const { return *smartVerification_; }
    // The full-song review as the Smart check drives it (review/full_song_review_model.cpp).
    virtual bool fullSongReviewWorking() const;
    virtual void startFullSongReview();
    virtual void cancelFullSongReview();
    // A checked Smart change in one undo step: the review cancelled, a checkpoint, the settings,
    // the dirty state, the drawn master and "Applied <title>. Undo restores your previous
    // settings." for 3.2 s. False, with nothing changed, when the change would change nothing.
    bool applySmartCheckChange(const std::string& key, double value, const settings::SmartCheckValues& values,
                               const settings::SmartCheckAdaptiveProposal& proposal, const std::string& title);
    // ---- end of Smart check ----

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
    // ---- Custom presets (session/custom_presets.cpp; the modified test in core/live_activity.cpp) ----
    // A name is trimmed, and a blank one only sets "Preset needs a name."; the others show
    // their result for 3.2 s. Load and revert are one undo step each.
    void saveCustomPreset(const std::string& name);
    void loadCustomPreset(const model::CustomPreset& preset);
    void updateActiveCustomPreset();
    void revertToActiveCustomPreset();
    void renameCustomPreset(const model::CustomPreset& preset, const std::string& name);
    void deleteCustomPreset(const model::CustomPreset& preset);
    // The custom preset the settings came from, none when none is active or it was deleted.
    std::optional<model::CustomPreset> activeCustomPreset() const;
    // ---- end of custom presets ----
    // ---- Session save (session/: session_fingerprint.cpp, session_write_plan.cpp, session_save.cpp) ----
    // Saves the open document as a session package at `packageURL` (an absolute path). Throws a
    // std::exception whose what() is the user-facing description; then the model is unchanged
    // and an earlier package at that place is left as it was. On success the model plays the
    // copies inside the package, `currentSessionURL` is the package, the session is clean and
    // the status line shows "Saved session: <name>." for 3.2 s.
    void saveSession(const std::string& packageURL);
    // The document and its companion media as one plan; reads files, writes nothing. Throws
    // SessionWriteError (a version's lost audio as SavedVersionError).
    model::SessionWritePlan captureSessionWritePlan() const;
    // The first four versions, every file they use handed to `copyMedia` (its path with links
    // resolved, the version's name, the extension "wav" or "json") once, and named in the saved
    // record by the package name it returns. Throws SavedVersionError for a file that is gone.
    using SessionCopyMedia = std::function<std::string(const std::string&, const std::string&, const std::string&)>;
    std::vector<model::SavedMasterVersion> savedVersionSlots(const SessionCopyMedia& copyMedia) const;
    // The sorted-key JSON of everything a session restores; none when it cannot be written.
    std::optional<std::string> currentSessionFingerprintData() const;
    // The session fingerprint with what only a recovery copy also restores (analysis, Smart
    // baseline, repaired source and noise profile, analysed stems, measured chain delta).
    std::optional<std::string> currentRecoveryFingerprintData() const;
    // Every preset-able setting of the live session as the stored record.
    model::CustomPresetSettings currentCustomPresetSettings() const;
    const std::optional<std::string>& cleanSessionFingerprint() const { return cleanSessionFingerprint_; }
    // A session brought back from a recovery copy counts as dirty until it is saved.
    bool currentSessionNeedsRecoverySave() const { return currentSessionNeedsRecoverySave_; }
    // The crash-recovery controller the model owns; null until the shell gives it one at launch.
    SessionRecoveryHooks* recoveryController() const { return recoveryController_.get(); }
    void setRecoveryController(std::unique_ptr<SessionRecoveryHooks> controller);
    // The clock the model's timed work runs on (the recovery controller's too).
    scheduling::Scheduler& scheduler() const { return *services_.scheduler; }
    // How many saves completed; a write plan keeps the count it was taken at.
    uint64_t sessionSaveCount() const { return sessionSaveCount_; }
    void setCurrentSessionNeedsRecoverySave(bool value) { currentSessionNeedsRecoverySave_ = value; }
    // What the open session's package named but could not give back (phrases such as "the
    // repaired audio"): the next save cannot keep them either, and its message says so once.
    const std::vector<std::string>& sessionOpenDrops() const { return sessionOpenDrops_; }
    // Whether the package at `packageURL`, the open session's own, was written by someone else
    // (another copy of Velmar) since this model opened or saved it. False for any other place,
    // for a package that is gone, and when the model never read or wrote that package.
    bool sessionPackageChangedElsewhere(const std::string& packageURL) const;

    // ---- Guided workspace (guided/guided_attention.cpp) ----
    // The rows shown before delivery, in their fixed order: the one note "No analysis" while
    // there is neither an analysis nor a current render with its report; otherwise empty until
    // the delivery review's checks are built.
    std::vector<model::ReleaseCheckItem> releaseChecks() const;
    // ---- end of Guided workspace ----

    // ---- Audition passages (session/audition_passages.cpp) ----
    // Opens the passage editor with `region` as its draft (nothing: a new passage, drawn on the
    // waveform). Nothing unless passages can be edited and the reference is not the heard
    // source; for a new passage also nothing once MAX_REGIONS passages are saved.
    void beginAuditionEditing(std::optional<model::AuditionRegion> region);
    // Saves the draft and closes the editor; nothing without a draft or while passages cannot be
    // edited (the editor then stays open with its draft).
    void commitAuditionEditing();
    // Closes the editor and drops the draft, saving nothing.
    void cancelAuditionEditing();
    // Stores `region` (name trimmed and cut to NAME_LIMIT characters) in the saved passages,
    // replacing the one with its id, cleaned against the song's length; a new passage beyond
    // MAX_REGIONS, or one the cleaning drops, is not kept.
    void saveAuditionRegion(const model::AuditionRegion& region);
    static constexpr std::size_t AUDITION_NAME_LIMIT = 60;
    // ---- end of Audition passages ----

    // ---- Listening notes (session/listening_notes.cpp) ----
    // A note can be added now: a song with a length is loaded, no analysis, stem summing, first
    // processing or repair preview runs, the reference is not the heard source (playing or not)
    // and fewer than 500 notes exist.
    bool canAddListeningNote() const;
    // A note "Listen here" at the playhead (within the song), unresolved, after any note at the
    // same time, then selected. Nothing when no note can be added.
    void addListeningNote();
    // Plays the note's moment on the master: from the reference it pauses, switches to the
    // master and plays on only when the reference was playing; then seeks to the note's time
    // (the end when it lies beyond it) and selects the note. Nothing without a song length.
    void seekToListeningNote(const model::ListeningNote& note);
    // ---- end of listening notes ----

    // ---- Session open and versions (session/: session_open.cpp, session_versions.cpp;
    // stems/stem_session_restore.cpp) ----
    // Opens a saved session (package or legacy file). `resolveMissingFile` is asked, on this
    // thread, where a moved song, reference or stem went. Throws SessionLoadError (or a decoding
    // error) before anything in the model changes; a stereo stem EQ that cannot be restored
    // throws after the song and its extras were installed. `recovering`: the claimed recovery
    // copy being opened, which stays dirty until saved.
    void loadSession(const std::string& url, const model::MissingFileResolver& resolveMissingFile,
                     const std::optional<model::SessionRecoveryCandidate>& recovering = std::nullopt);
    // The decoded document of a session; throws SessionLoadError or a decoding error.
    static model::VelmarSession readSessionDocument(const std::string& url);
    // Installs the saved versions found in the package as `snapshots`; returns how many of the
    // first four could not be rebuilt.
    int installSessionVersions(const model::VelmarSession& session, const std::string& sessionURL,
                               const model::MissingFileResolver& resolve);
    std::vector<model::MasterSnapshot> restoredVersionSlots(const std::vector<model::SavedMasterVersion>& saved,
                                                            const std::string& sessionURL,
                                                            const model::MissingFileResolver& resolve) const;
    // Every floating-point value of the state finite and at most 100,000 either way.
    static bool savedVersionNumbersArePlausible(const model::MasteringState& state);
    // Versions A–D.
    void saveSnapshot(const std::optional<std::string>& named);
    void loadSnapshot(const model::MasterSnapshot& snapshot);
    void renameSnapshot(const model::MasterSnapshot& snapshot, const std::string& text);
    void deleteSnapshot(const model::MasterSnapshot& snapshot);
    bool isSnapshotCurrent(const model::MasterSnapshot& snapshot) const;
    std::string snapshotSlotLabel(const model::MasterSnapshot& snapshot) const;
    static std::optional<std::string> snapshotCustomName(const model::MasterSnapshot& snapshot);
    static std::string snapshotDigest(const model::MasterSnapshot& snapshot);
    // A slot letter, or "Version " followed only by digits.
    static bool isAutomaticSnapshotName(const std::string& name);
    // ---- Export road (export/: export_render.cpp, export_run.cpp, export_progress.cpp) ----
    // Exports the current master as one file of `format` at `destination` (chosen by the user):
    // renders the final master or reuses the current one, installs it as the master, encodes,
    // checks and places the file, and publishes the receipt. Returns at once; refused silently
    // without a song, without an engine and while an export runs. Playback goes on.
    void exportTo(const std::string& destination, model::ExportFormat format);
    // The user's cancellation: ends the running export at once ("Export cancelled." for 3 s);
    // its late results change nothing. Nothing without a running export.
    void cancelExport();
    // The WAV an export encodes, delivered to `done` on the main thread (synchronously for a
    // reuse and for the refusal): the current master when it matches every setting at the source
    // rate, else a fresh render at the export rate into the private temporary folder, whose
    // processes go to `handle`. A fresh render stops the model's own render and raises renderGen.
    // Without a song or engine: ExportError 1 "No audio is loaded.", nothing changed.
    void renderFinalExportSource(std::shared_ptr<bridge::RenderProcessHandle> handle, std::stop_token stop,
                                 FinalExportDone done);
    // The progress creep while the engine renders: 0.18 rising toward 0.66, every 120 ms.
    void startExportRenderProgress();
    // Eases exportProgress up to `target` (at most 0.99) over `durationMs` in 40 ms steps; `then`
    // gets true when it arrived, false when `control` was cancelled or the export ended.
    void glideExportProgress(double target, int durationMs, scheduling::TaskHandle control,
                             std::function<void(AppModel&, bool)> then);
    // The two common end states of an export.
    void finishCompletedExport(const std::string& destination, const std::string& statusMessage,
                               const std::vector<std::string>& warnings);
    void finishCancelledExport();
    // ---- Codec preview (export/codec_preview.cpp) ----
    // Starts a run for the current master: the final export source, then MP3 320 and AAC 256
    // encoded one after the other off the main thread and measured by the engine; results land
    // in codecPreviewResults (MP3 first). Nothing without a song, without an engine or while a
    // run is under way.
    void runCodecPreview();
    // Ends the run and the audition, deletes the preview files and empties the results
    // (codecPreviewError stays). Also the step of loading and closing a document.
    virtual void stopCodecPreview();
    // Plays or pauses the preview file `url` (a result's previewURL), loudness-matched and from
    // the point the other file was at; nothing while the results are stale.
    void toggleCodecPreview(const std::string& url);
    // Pauses the audition and keeps the player and its position; the stop handler of the
    // playback owner `codec`.
    virtual void pauseCodecAudition();
    // The bookkeeping no view reads (tests look at it).
    const CodecPreviewState& codecPreviewState() const { return codecPreview_; }
    // The live engine's output devices, so that the audition plays where the master plays (none:
    // the default device). Set by the application when it makes them.
    void setCodecAuditionDevices(playback::EngineOutputDevices* devices) { codecPreview_.devices = devices; }

protected:
    // The encode of one format, captured when a run starts. Default: the exports' own encodes.
    virtual CodecPreviewEncode codecPreviewEncoder() const;
    // How the audition player is made. Default: the model's backend and scheduler.
    virtual playback::MonitoredPlayerOptions codecAuditionPlayerOptions() const;

private:
    void codecPreviewSourceReady(const std::shared_ptr<CodecPreviewRun>& run, FinalExportResult result);
    void codecPreviewNextFormat(const std::shared_ptr<CodecPreviewRun>& run, size_t index);
    void codecPreviewFormatDone(const std::shared_ptr<CodecPreviewRun>& run, size_t index,
                                std::optional<CodecPreviewResult> result, std::exception_ptr error);
    void codecPreviewFail(const std::shared_ptr<CodecPreviewRun>& run, std::exception_ptr error);
    void codecPreviewReleaseSource(CodecPreviewRun& run);
    bool codecAuditionLapsed(const scheduling::TaskHandle& token, const model::Uuid& generation) const;
    void codecAuditionResolved(const std::string& url, const scheduling::TaskHandle& token,
                               const model::Uuid& generation, double start, const std::optional<std::string>& resolved,
                               const std::string& failure);
    void codecAuditionPrepared(const std::string& url, const scheduling::TaskHandle& token,
                               const model::Uuid& generation, double start, const std::optional<std::string>& error);
    void codecAuditionFailed(const model::Uuid& generation, const std::string& description);
    CodecPreviewState codecPreview_;

public:

protected:
    // After a completed export, before its receipt: the Smart personalization learns from it.
    virtual void afterExportPersonalization() { recordSmartPersonalizationAfterExport(); }

private:
    bool isCurrentExport(const std::shared_ptr<bridge::RenderProcessHandle>& handle);
    void exportRenderStep(std::shared_ptr<bridge::RenderProcessHandle> handle, scheduling::TaskHandle token,
                          std::stop_token stop, const std::string& destination, model::ExportFormat format);
    void exportRendered(const std::shared_ptr<bridge::RenderProcessHandle>& handle, const scheduling::TaskHandle& token,
                        std::stop_token stop, const std::string& destination, model::ExportFormat format,
                        FinalExportResult result);
    void exportEncoded(const std::shared_ptr<bridge::RenderProcessHandle>& handle, const scheduling::TaskHandle& token,
                       const std::string& destination, model::ExportFormat format,
                       std::optional<bridge::ExportQualityAssessment> assessment, bool cancelled,
                       const std::string& failure);
    void failExport(const std::shared_ptr<bridge::RenderProcessHandle>& handle, const std::string& message);
    void exportCreepTick(scheduling::TaskHandle token, int tick);
    void exportGlideStep(double start, double end, int step, int steps, scheduling::TaskHandle control,
                         std::function<void(AppModel&, bool)> then);
    std::stop_source exportStop_;

    // All formats and processed stems (export/: export_all_formats.cpp, processed_stems_export.cpp) ----
public:
    // Renders the final master once, installs it, encodes and checks every format of `formats`
    // in the given order into a private package folder and packs them as one ZIP at `zip`
    // (entries under "<baseName>_exports/", `baseName` made safe first). Returns at once;
    // nothing happens without a song, an engine or formats, or while an export runs.
    void exportAll(const std::string& zip, const std::string& baseName, const std::vector<model::ExportFormat>& formats);
    // The single-format 24-bit WAV export of the master to "<folder>/<documentFileBaseName>_master.wav",
    // whose render also writes each processed stem into `folder`. Nothing without stems.
    void exportProcessedStems(const std::string& folder);
    // One format's encode-and-verify step of the ZIP export, run off the main thread.
    using AllFormatsEncodeStep = std::function<bridge::ExportQualityAssessment(
        model::ExportFormat format, const std::string& source, const std::string& destination,
        const model::Analysis& expected, double ceilingDBTP, model::DitherMode dither,
        const model::ExportMetadata& metadata, const bridge::EngineRunner* engine,
        const bridge::RegisterProcess& registerProcess, std::stop_token stop)>;

protected:
    // The step each format of the ZIP export runs; by default the export road's encode-and-verify.
    virtual AllFormatsEncodeStep allFormatsEncodeStep() const;

private:
    struct AllFormatsRun;
    // The render of an export arrived: installed as the master and handed back, or the export
    // ended through its cancel or failure path (or was no longer current) and nothing is returned.
    std::optional<FinalExportSource> installExportRender(const std::shared_ptr<bridge::RenderProcessHandle>& handle,
                                                         const scheduling::TaskHandle& token, std::stop_token stop,
                                                         FinalExportResult result);
    void exportAllRenderStep(std::shared_ptr<AllFormatsRun> run);
    void exportAllRendered(std::shared_ptr<AllFormatsRun> run, FinalExportResult result);
    void exportAllNextFormat(std::shared_ptr<AllFormatsRun> run);
    void exportAllFormatDone(std::shared_ptr<AllFormatsRun> run,
                             std::optional<bridge::ExportQualityAssessment> assessment, bool cancelled,
                             const std::string& failure);
    void exportAllZip(std::shared_ptr<AllFormatsRun> run);
    void exportAllZipped(std::shared_ptr<AllFormatsRun> run, bool cancelled, const std::optional<std::string>& failure);
    // ---- end of all formats and processed stems ----

    // ---- Stem repair preview (stems/stem_repair_preview.cpp) ----
public:
    // Ends the preview: gives back the playback claim without running a stop handler, stops the
    // preview job, ends the loop and puts the stem's own audio back in the live mix;
    // `discardingRender` also deletes the preview file (false: kept for the pass that adopts
    // it). The player keeps playing.
    virtual void stopStemRepairPreview(bool discardingRender);
    // The passage a preview of `draft` renders and loops, from what plays and where the playhead is.
    StemPreviewRange stemPreviewRange(const model::StemRepair& draft) const;
    // Swaps the signal the installed preview monitors into its stem's slot of the live mix;
    // nothing without a preview, its stem or that slot in the mix.
    void installPreviewAudio();
    // Starts or restarts the preview of the stem at `index` of `stems`: claims playback, renders
    // the validated draft off the main thread and installs it when this is still the current job
    // and the stem still plays the file it rendered; the installed preview stays audible
    // meanwhile. Nothing for an unknown or busy stem; a draft that engages a tool but cannot run
    // (or no engine) shows the passage message as the stem's error.
    void previewStemRepair(int index);
    // Renders the preview again after 0.28 s of quiet, only while the installed preview is of `stem`.
    void scheduleStemPreviewRefresh(const model::Stem& stem);
    // A click on the stem waveform: seeks; during a whole-stem preview the loop moves to start
    // one second before the click and the preview is rendered again.
    void seekFromStemWaveform(double seconds);
    // Reads the stem's waveform (900 bins) and its file's duration off the main thread when they
    // are missing or were taken from another file; a result for a file the stem no longer plays
    // is dropped.
    void ensureStemWave(const model::Stem& stem);
    // Draft edits of the Repair tab. The region binding holds the model weakly.
    StemRegionBinding stemRegionBinding(const model::Stem& stem, bool isStart);
    void setStemHumBase(double hz, const model::Stem& stem);
    void clearStemRegion(const model::Stem& stem);
    // The stem's draft back to the fresh one (its preview stopped first), its error cleared.
    void resetStemRepairControls(const model::Stem& stem);

    // What the preview uses of the stem repair passes (stems/stem_repair_render.cpp).
    // The stem's draft, else a fresh one (the new record's options, every amount 0, no region).
    model::StemRepair stemRepair(const model::Stem& stem) const;
    static model::StemRepair freshStemRepair();
    // "Velmar/StemRepairs" in the user's caches folder, made when missing; throws when it cannot be.
    static std::string stemRepairDirectory();
    // The engine's recipe for a draft.
    static model::RepairRenderParams repairParams(const model::StemRepair& draft);
    // One engine render of a draft over its passage (the whole stem without one); blocks until
    // the engine ends, so it runs off the main thread. Throws the engine's error.
    static void renderStemRepair(const bridge::EngineRunner& engine, const std::string& source,
                                 const std::string& output, const model::StemRepair& draft,
                                 const std::shared_ptr<bridge::RenderProcessHandle>& handle);
    // The text a failed stem repair job shows.
    static std::string friendlyEngineMessage(const std::exception& error);

protected:
    // The render of a preview job. Default: renderStemRepair, then both files decoded at the rate.
    virtual StemPreviewRender stemPreviewRender() const;

private:
    // Loops the preview's passage (at least 2.5 s) and plays, while the preview holds playback.
    // `seekingTo`: the fraction a seek just asked for, which the playhead reaches after its fade.
    void startPreviewPlayback(StemPreviewRange range, std::optional<double> seekingTo = std::nullopt);
    void stemPreviewJobDone(const scheduling::TaskHandle& token, const std::shared_ptr<bridge::RenderProcessHandle>& handle,
                            const model::Uuid& stemID, const std::string& source, const model::StemRepair& validated,
                            StemPreviewRange range, const std::string& output, const std::optional<StemPreviewAudio>& audio,
                            const std::string& failure);
    // Puts the stem's own decoded audio back into its slot of the live mix.
    void restoreStemOwnAudio(const model::Uuid& stemID);
    void storeStemDraft(const model::Stem& stem, const model::StemRepair& draft, bool clearingError);
    // ---- end of stem repair preview ----

Q_SIGNALS:
    void documentChanged(velmar::document::DocProp prop);

protected:
    // Maps every setting onto the live chain and publishes it (core/app_model_settings.cpp).
    virtual void syncRTParams();
    // Steps that later work fills; each is called where its caller needs it.
    virtual void scheduleAutomaticMaster();
    virtual void updateSessionDirtyState();
    // Smart tracking (smart/smart_tracking.cpp, core/live_activity.cpp).
    virtual void updateSmartRecommendationChangeState();
    virtual void updateActiveCustomPresetState();
    virtual void syncRepairLoopRegion();
    virtual void syncMeasuredGainMatch();
    // Reloads the effective source into live playback, the source waveform, the render state
    // and the zoomed waveform after the working source changed; a status that is not empty
    // is shown on the status line (repair/repair_zoom.cpp). Session open, save and the undo history
    // call it alone; a repair's own change of the source goes through finishRepairSwap.
    virtual void reloadAfterRepairSourceChange(const std::string& status);
    // An export or a repair preview runs (the history does not jump meanwhile).
    virtual bool exportOrRepairPreviewRunning() const { return false; }
    virtual void stopRepairPreview(bool deletingFile);
    // Neighbouring steps of loading and closing a document that their own subsystems fill.
    virtual void clearStereoStemEQ() {}
    virtual void cancelRestorationScan();
    virtual void resetRepairTools(bool recordUndo = false);
    virtual void resetRepairZoom();
    // Stem sessions: stops the summing progress.
    virtual void endSummingPhase();
    // Shows, 0.7 s later and only if still true, or hides at once the banner saying the stems
    // no longer match the signature their last analysis recorded.
    virtual void refreshStaleAnalysisBanner();
    // Ends the crash-recovery session of the document (its copies are deleted).
    virtual void endRecoverySession();
    virtual void markSessionClean();
    virtual void analyzeReference(const std::string& url);
    // Loads the stereo stem EQ's separated sources of the current source into the player.
    virtual void installStereoStemEQAudio() {}
    virtual void clearSmartRecommendation();
    // The eight tonal bands Smart Analysis proposes for a focus and a style without a tonal plan
    // (the Smart tonal EQ, smart/presets.cpp).
    virtual std::vector<model::EQBandParam> smartAdaptiveEQBands(const model::AnalysisFocus& focus,
                                                                 const std::string& presetID) const;
    // Applies a preset's or session's stored settings over the current ones, ending the listening
    // aids and scan results; takes no checkpoint (session/session_open.cpp).
    virtual void applyCustomPresetSettings(const model::CustomPresetSettings& stored);
    // Session save: the neighbours' steps a save calls (their subsystems fill them).
    // Asks the recovery controller for a checkpoint.
    virtual void requestRecoveryCheckpoint();
    // After a save: the live stereo stem EQ re-pointed at its sources inside the package.
    virtual void restoreSessionStereoStemEQ(const std::optional<model::StereoStemEQState>& saved,
                                            const std::string& packageURL);
    // After a save: the versions installed again from the package. Default: kept as they are.
    virtual void reinstallSessionVersions(const model::VelmarSession& saved, const std::string& packageURL);
    // Session open and versions: what a session restores beyond the song's settings, and a
    // stem session's reopening (its continuation runs once the stems play).
    void restoreSessionExtras(const model::VelmarSession& session, const std::string& url);
    void restoreOpenedStereoStemEQ(const std::optional<model::StereoStemEQState>& saved, const std::string& url);
    void restoreStemSession(const model::VelmarSession& session, const std::string& url,
                            const model::MissingFileResolver& resolveMissingFile,
                            const std::optional<model::SessionRecoveryCandidate>& recovering);
    void finishStemSessionRestore(const model::VelmarSession& session, const std::string& url,
                                  const model::MissingFileResolver& resolve, bool relocated,
                                  const std::optional<model::SessionRecoveryCandidate>& recovering,
                                  int missingRepairs);
    virtual void finishRecoveryRestore(const std::optional<model::SessionRecoveryCandidate>& recovering,
                                       const std::string& name);
    static std::string lostVersionsText(int lost);
    // A stored stem analysis signature in the form `stemAnalysisSignature` gives now: each
    // token cut to its first three "|"-separated parts.
    static std::vector<std::string> normalizedStemAnalysisSignature(const std::vector<std::string>& stored);
    void reindexSnapshotNames();
    static std::optional<model::MasterSnapshot> restoredVersion(const model::SavedMasterVersion& saved,
                                                                const std::string& folder,
                                                                const model::MissingFileResolver& resolve);
    // Ends every piece of running work of the document and clears its per-document passages,
    // notes and progress.
    void cancelSessionWork();
    // Puts the mastering settings back to their start values, keeping colour mix, analog depth,
    // saturator, Smart intent and boundaries, audition target, visual quality, reference cues
    // and repair options.
    void resetForNewSession();

private:
    void readPreferences();
    void registerStopHandlers();
    void loadCustomPresets();
    void persistCustomPresets();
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
    void installRender(uint64_t gen, const std::string& output, const std::string& fingerprint,
                       const std::string& presetLabel, double gain, model::MasterReport report,
                       playback::WaveformPeaks peaks);

    AppModelServices services_;
    std::shared_ptr<AppModel*> life_;
    settings::SettingsStore store_;
    model::CustomPresetStore customPresetStore_{*services_.preferences};
    // ---- Album queue (album/album_processor.h): the first owned object made, released with the model;
    // no session operation touches it. ----
public:
    AlbumProcessor& album() { return *album_; }
    const AlbumProcessor& album() const { return *album_; }

private:
    OwnedPart<AlbumProcessor> album_ = makeAlbumProcessor();
    // ---- end of album queue ----
    // Full-song review, then the Smart check: made after the album queue, before the Studio
    // comparisons, the passage match and the player.
    friend class FullSongReviewController;
    OwnedPart<FullSongReviewController> makeFullSongReview();
    OwnedPart<FullSongReviewController> fullSongReview_;
    OwnedPart<SmartVerificationController> smartVerification_ = makeSmartVerification(*services_.preferences);
    model::StudioComparisons studioComparisons_;
    playback::PassageMatchController passageMatch_;
    playback::RealtimeEngine player_;
    ModelPassagePlayer passagePlayer_{player_};
    std::shared_ptr<const bridge::EngineRunner> engine_;
    WorkRegistry work_;

#define VELMAR_DOCUMENT_MEMBER(Type, name, Name, start) Type name##_ = start;
    VELMAR_DOCUMENT_FIELDS(VELMAR_DOCUMENT_MEMBER)
    VELMAR_DOCUMENT_PLAIN_FIELDS(VELMAR_DOCUMENT_MEMBER)
    VELMAR_REPAIR_PLAIN_FIELDS(VELMAR_DOCUMENT_MEMBER)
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
    // Stem sessions.
    struct StemSum;
    void beginSummingPhase(const std::vector<model::Stem>& stems);
    void summingTick(uint64_t run);
    // Sums `stems` into a new file off the main thread; `done` gets the file and report, or the
    // error text, back on the main thread while the model exists.
    void summariseStems(const std::vector<model::Stem>& stems,
                        std::function<void(AppModel&, std::shared_ptr<StemSum>)> done);
    void stemsAssigned();
    void stemMonitorSetAssigned(DocProp prop);
    void scheduleStemSumRefresh();
    std::vector<float> liveStemGainsDB() const;
    std::vector<std::string> stemPaths(const std::vector<model::Stem>& stems) const;
    OwnedPart<StemSessionWork> stemWork_ = makeStemSessionWork();
    // Session save.
    std::optional<std::string> cleanSessionFingerprint_;
    bool currentSessionNeedsRecoverySave_ = false;
    // The package this model last opened or saved and which write of it was then on disk.
    std::optional<std::pair<std::string, model::SessionPackage::Stamp>> knownSessionPackage_;
    void rememberSessionPackage(const std::string& packageURL);
    // Session open: what the package could not give back (see sessionOpenDrops), and the notice
    // of the open in progress, which outranks the routine "Opened session: …" line.
    std::vector<std::string> sessionOpenDrops_;
    std::optional<std::string> sessionOpenNotice_;
    uint64_t sessionSaveCount_ = 0;
    // Last member: it goes first, while everything its checkpoints read still exists.
    std::unique_ptr<SessionRecoveryHooks> recoveryController_;
    // Sets the status line of a finished open: `routine` + `tail`, or when a notice came up the
    // notice + `tail` (after `routine` when `keepRoutine`).
    void showSessionOpenStatus(const std::string& routine, const std::string& tail, bool keepRoutine);
    // The model properties named by `keys` (settings and document fields of that name) that hold a
    // value, as JSON under their names; names no property has are left out.
    model::Json sessionPropertyValues(const std::vector<std::string_view>& keys) const;
};

}  // namespace velmar::document
