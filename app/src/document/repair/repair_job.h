#pragma once
// Source repair: the tools' state, the preview and its playback, the repair session and window,
// the applied repairs' history, the saved workbench, the repair zoom, the resonance scan and the
// fixed cuts.
// One part of the façade `AppModel` (document/app_model.h), which inherits it: its members are
// called on the model under these names. Its member functions are defined in this folder; what
// they need of other jobs they reach through `model()`.
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bridge/engine_runner.h"
#include "document/core/model_core.h"
#include "document/repair/noise_profile_registry.h"
#include "document/repair/repair_zoom.h"

namespace velmar::document {

class RepairJob : public virtual ModelCore {
public:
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
    // history, to be replayed. The copies are made off the main thread; the history lands only in
    // the same session, over the history and working source it started from. Any failure after
    // the tuning leaves the history as it was and is named among what the next save leaves out.
    void restoreRepairWorkbench(const std::optional<model::SavedRepairWorkbench>& saved, const std::string& directory);
    // An Uncompress repair in the history is newer than the finished analysis: the settings were
    // measured on the source before it. False without an analysis or its completion time.
    bool smartAnalysisPredatesUncompress() const;
    // The length the repair tools work on: the player's duration when above 0.01 s, else the
    // analysis' when above 0.01 s, else 0.
    double repairAudioDuration() const;

    // The repair recipe (repair/repair_recipe.cpp; the rules in repair/repair_recipe.h).
    // The span `tool` repairs, start below end: the whole song for Uncompress and Alignment,
    // else the selection in either order; none when it is not longer than 0.01 s.
    std::optional<std::pair<double, double>> repairRegion(model::RepairTool tool) const;
    // Both selection ends lie within 0.02 s of the song's ends.
    bool repairSelectionIsWholeTrack() const;
    std::string repairAmountDisplay(model::RepairTool tool) const;
    // A span, an amount above 0.005, no apply running, and for spectral repair a band wider than 1 Hz.
    bool canUseRepairTool(model::RepairTool tool) const;
    int repairHarmonicsCount() const;
    // How much a clip preview of the repaired signal is raised to sound at the master's level, dB.
    double repairPreviewMatchGainDB() const;
    // The recipe of one render of `tool` from the current controls; an apply's never asks for the
    // removed signal, only a clip preview of the repaired signal is level matched.
    model::RepairRenderParams repairParams(model::RepairTool tool, bool forApply, bool clipOnly) const;
    // A text key of every repair control and the selection; any change of them changes it.
    std::string currentRepairSignature() const;
    // The stretch of song a preview of `tool` renders: its span, Uncompress' long span cut to 20 s.
    std::optional<std::pair<double, double>> repairPreviewWindow(model::RepairTool tool) const;
    // The key of a rendered preview of `tool` (the removed signal when `delta`) under the current
    // controls, and whether the cached preview still has it.
    std::string repairClipSignature(model::RepairTool tool, bool delta) const;
    bool repairPreviewIsCurrent() const;

    // The preview of one tool (repair/repair_preview.cpp): a clip of its span (0.75 s of pre-roll,
    // at most 20 s) rendered by the engine and played in a loop, re-rendered while it plays when
    // a control changes. Starts the preview ("Previewing <TITLE>…", or "Auditioning <TITLE>
    // residual…" while the tool's removed signal is monitored), replays the cached clip at once
    // when the settings are unchanged, and stops the tool's playing preview (its clip kept).
    // Nothing without a usable tool or while an apply runs.
    void previewRepair(model::RepairTool tool);
    // Drops the cached clip, its matched original and a running first render; nothing when
    // there is nothing to drop.
    void invalidateRepairPreview();
    // After a control change: re-renders the playing preview 0.26 s after the last change when
    // its clip key changed, and crossfades to the new clip at the same spot; with no preview
    // playing the cached clip is dropped instead.
    void refreshRepairPreviewLive();
    // The monitor of the playing preview of `tool`: Original (true, false), Repaired (false,
    // false) or Removed (false, true); nothing unless that tool's preview plays.
    void setRepairPreviewMonitor(model::RepairTool tool, bool original, bool removed);
    // Makes sure the unrepaired clip of the preview's stretch, raised by `gainDB`, exists (one
    // engine run per stretch, gain and working source); `done` runs on the main thread when it
    // is there or could not be made (at once when nothing is to be done).
    void ensureOriginalMatchedClip(model::RepairTool tool, double gainDB, const std::function<void()>& done = {});
    bool isRepairPreviewBusy(model::RepairTool tool) const;
    bool isRepairPreviewPlaying(model::RepairTool tool) const;
    // A text key of what the removed-level readouts depend on; on its change the readouts are
    // emptied by clearRepairReadoutsIfStale().
    std::string repairReadoutSignature() const;
    void clearRepairReadoutsIfStale();

    // The preview's playback (repair/repair_preview_playback.cpp) on two file players, one
    // heard and one fading out during a 0.11 s crossfade. Song time is file time plus the clip's
    // start on a clip side; the whole working source heard as Original plays in song time.
    bool previewSideIsClip(bool showingOriginal) const;
    // Where a side starts, as file time: the repair's start (the selection's lower end, or the
    // stored window for the whole-track tools) less the clip start on a clip side, less the
    // 0.75 s pre-roll on the whole source; never below 0.
    double repairPreviewAuditionStart(bool showingOriginal) const;
    // The song time at which the preview jumps back to the clip start (0: no loop).
    void setRepairPreviewLoop(const playback::FilePlayer& player, bool showingOriginal);
    // Moves the heard player to song time `seconds` (never into the last 0.05 s of its file).
    void seekRepairPreview(double seconds);
    // A click on the repair waveform at song time `seconds`: inside the playing clip it seeks the
    // preview, elsewhere in the clip's song it is ignored; without a clip preview it seeks the
    // live transport (nothing for a song of no length).
    void seekFromRepairWaveform(double seconds);
    // Repaired to Original (the matched clip, else the whole working source) or back, by a
    // crossfade at the same song time.
    void toggleRepairPreviewSource();
    // Fades from the heard player to `url` at file time `fileTime`; starts playback there when no
    // player exists. Nothing unless the repair preview owns playback.
    void crossfadeRepairPreview(const std::string& url, bool showingOriginal, double fileTime);

    // Render and apply (repair/repair_apply.cpp).
    struct RepairRender {
        std::string output;
        bridge::EngineRunner::RepairOutcome outcome;
    };
    using RepairRenderDone = std::function<void(const std::optional<RepairRender>&)>;
    // Renders `tool` (or `operation`'s recipe over its span) into a new repair file of the render
    // folder; `done` gets the file and what the engine reported on a later main-thread turn, or
    // none (at once without an engine, a working source or a span; later when the run failed, the
    // output then deleted). When `caller` was cancelled meanwhile the file is deleted and `done`
    // gets none. The engine process is handed to `processHandle` when one is given.
    void renderRepair(model::RepairTool tool, bool forApply, bool clipOnly,
                      const std::shared_ptr<bridge::RenderProcessHandle>& processHandle,
                      const std::optional<model::RepairOperation>& operation, const scheduling::TaskHandle& caller,
                      const RepairRenderDone& done);
    // Bakes the tool at its amount over its span into a new working source: a current full
    // preview of the tool is adopted at once, otherwise the engine renders it in the background
    // ("Applying <TITLE> to the selection…", then "<TITLE> applied to the selection." or
    // "<TITLE> failed."). Each success records one undo step and one history entry.
    void applyRepair(model::RepairTool tool);
    // Ends a running apply: its engine process and task stop, nothing is swapped and the status
    // reads "Repair cancelled. No audio was changed.". Nothing happens when no apply runs.
    void cancelRepairApply();

    // The history replayed (repair/repair_replay.cpp). Renders the enabled operations above a
    // half-percent amount again, in order, from the audio the history started from (the first
    // entry's previous source, else the loaded input), as one repair job ("Rebuilding <n> repair
    // steps…"); when it lands for the same session and working source the result is the new
    // history and working source in one undo step ("Repair history updated. Later repairs were
    // rebuilt."). A failure or cancel deletes the job's files and changes nothing else ("Repair
    // update failed: <reason>", "Repair update cancelled."). Nothing without an engine or a song,
    // while a repair job runs or for more than 40 operations; an operation that does not fit the
    // song starts nothing ("The repair range is outside this track.").
    void rebuildRepairHistory(const std::vector<model::RepairOperation>& operations);
    // Puts `operation` in place of the history's operation with its id and replays the whole list;
    // nothing when an entry lacks its operation or none has that id.
    void updateRepairOperation(const model::RepairOperation& operation);

    // The restoration scan (repair/restoration_scan.cpp). Scans the working source for likely
    // defects ("Scanning the source for restoration candidates…"); a newer scan replaces a
    // running one. The findings that make sense for the scanned file land while it is still the
    // working source ("Review <n> restoration candidates." or "No confident restoration
    // candidates found."); a failure reads "Repair scan failed: " and the reason and keeps the
    // former findings. Nothing without an engine or a working source, or while a repair job runs.
    void scanForRestoration();
    // One undo step that prepares the tools for `finding`: its span with 25 ms either side (within
    // the song) selected, its amount set (De-hum adaptive), delta monitoring off, the view zoomed
    // to it and, when `preview`, its tool previewed. Nothing while a repair job runs or when the
    // findings were made on another working source.
    void reviewRestorationFinding(const model::RepairFinding& finding, bool preview);
    // Reviews `finding` without preview and applies its tool; nothing unless it is still listed
    // (by identity) among the findings of the current working source.
    void applyRestorationFinding(const model::RepairFinding& finding);
    // Takes `finding` off the list (no undo step) with the preview stopped and reviews the one that
    // moved into its place (the new last one when it was last), which it returns; none when it was
    // not listed or none remain.
    std::optional<model::RepairFinding> skipRestorationFinding(const model::RepairFinding& finding);

    // The repair view window (repair/repair_zoom.h); each command ends with refreshRepairZoomWave().
    void zoomRepair(double factor, double pivot);
    void zoomRepairOnSelection(double factor);
    void zoomRepairToSelection();
    void panRepair(double windowFraction);
    // Starts the debounced zoom-waveform extraction for the current window, or empties the
    // zoom waveform when there is nothing to zoom into.
    void refreshRepairZoomWave();
    // The window as fractions while it is a finite span with start below end, else none.
    std::optional<RepairViewWindow> repairZoomWindow() const;
    // The window is wider than 1.05 times the narrowest one.
    bool canZoomRepairIn() const;
    // The window in seconds of the player's song; the whole song while the view is not zoomed.
    std::pair<double, double> repairSpectroWindowSec() const;
    // "<1 or 0 for the spectrogram switch>_<window start>_<window end>_<working source path>",
    // seconds with four decimals: what the spectrogram on screen is made of.
    std::string repairSpectroSignature() const;
    // Debounced (200 ms) request of the visible window's spectrogram while repair mode and the
    // switch are on and the song is longer than 0.01 s; nothing when the picture on screen already
    // has the current signature. Otherwise the spectrogram state is cleared.
    void scheduleRepairSpectrogram();
    // The engine request (140 x 320) for the current window when it is longer than 0.01 s; its
    // result lands only under the signature it was asked for.
    void refreshRepairSpectrogram();
    void repairSpectrogramLanded(const std::optional<model::RepairSpectrogram>& result, const std::string& signature,
                                 const scheduling::TaskHandle& token,
                                 const std::shared_ptr<bridge::RenderProcessHandle>& handle, uint64_t session);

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
    // Steps back one repair: the working source it replaced returns, its entry leaves the
    // history, the general redo brings it back and "Repair undone." shows for 3.2 s. With no
    // repair to step back over, the general undo runs instead. Nothing while a repair job runs.
    // A restored workbench, which has no files between its steps, replays every repair but the
    // last instead.
    void undoRepair();
    // Rolls back to the working source before `entry` in one undo step, dropping it and every
    // later entry; ignored for an entry no longer in the history and while a repair job runs. A
    // restored workbench replays the repairs before `entry` instead.
    void revertRepairsToHistory(const model::RepairHistoryEntry& entry);
    bool canUndoRepair() const;
    bool hasAppliedRepairs() const;
    // Clears the repair region (and the artifact view's whole-track fallback); no undo step
    // when there is no region.
    void clearRepairSelection(bool recordUndo);
    // Selects the whole song in one undo step; nothing for a song of 0.02 s or less.
    void selectWholeTrackForRepair();
    // The end of every change of the working source that source repair makes: the stereo stem
    // EQ is cleared (the status then asks to prepare it again), the repair job flags drop, and
    // with a working source the player, source waveform, render state, automatic master, zoomed
    // repair waveform and the spectrogram (dropped, then asked for anew) follow it, the status
    // shows `status` and the session's changed state is brought up to date.
    void finishRepairSwap(const std::string& status);

    // Settings derived from the audio (repair/noise_clip.cpp). Both work on the selection, low
    // end first, or with no full selection on 0 to 0, the whole file; one run at a time each.
    // Learns the noise floor into a new profile file ("Learning noise profile…", then "Noise
    // profile learned. Raise DE-NOISE to apply it." in one undo step, or "Noise profile learn
    // failed." keeping the former profile).
    void learnNoiseProfile();
    // Forgets the learned profile; a step first when `recordUndo`; nothing when none is learned.
    // Its file stays while an undo step, a version or an applied repair still names it.
    void clearNoiseProfile(bool recordUndo);
    // Deletes the learned profiles this model made that nothing names any more: not the setting
    // in force, no undo or redo step, no version, no applied repair's recipe, no running render.
    void releaseUnusedNoiseProfiles();
    // Measures clipping ("Scanning for clipping…"); a detection sets the De-clip threshold to the
    // suggestion within -6...0 dBFS in one undo step when it moves by more than 0.001 dB. A result
    // landing after the source or the selection moved is dropped.
    void suggestClipThreshold();
    // The stored detection while it was made on the current source and selection.
    std::optional<model::ClipThresholdSuggestion> currentDeClipDetectionResult() const;
    // Forgets the detection and clears the status line when it shows the detection's message.
    void dismissDeClipDetectionResult();
    // "<working source path>|<low>|<high>", four decimals, the bounds 0 without a full selection.
    std::string deClipDetectionSignature() const;
    // The results landing on the main thread.
    void noiseProfileLearned(const std::optional<std::string>& profile, const std::shared_ptr<bridge::RenderProcessHandle>& handle, uint64_t session);
    void clipThresholdSuggested(const std::optional<model::ClipThresholdSuggestion>& found,
                                const std::string& signature, const std::string& scope, const std::shared_ptr<bridge::RenderProcessHandle>& handle, uint64_t session);

    // The diagnoses of the working source (repair/source_diagnosis.cpp). Each needs an engine and
    // a working source and runs one at a time; its result is stored with the path it was measured
    // on and, when the source changed meanwhile, the measurement runs again on the new source.
    // The stereo alignment and the source quality, measured one after the other; when either
    // fails neither is stored and the status reads "Could not analyse the source.".
    void analyzeSource();
    // Arms the detected correction in one undo step: the report's polarity flip, and its offset
    // when at least 0.01 samples either way (else 0). Nothing without an alignment report.
    void armDetectedAlignment();
    // Disarms the correction in one undo step; nothing (no step) when none is armed.
    void clearArmedAlignment();
    // The dynamics measurement behind Uncompress; a landed report is highlighted for 1.8 s, a
    // failure reads "Could not measure dynamics." and keeps the stored report.
    void measureDynamics();
    // A report exists and was made on the current working source (both absent count as equal).
    bool dynamicsReportIsCurrent() const;
    bool sourceAnalysisIsCurrent() const;
    // The results landing on the main thread (see analyzeSource and measureDynamics).
    void sourceAnalysisLanded(const std::string& path, const std::optional<model::AlignmentReport>& alignment,
                              const std::optional<model::SourceCheckReport>& quality, const std::shared_ptr<bridge::RenderProcessHandle>& handle, uint64_t session);
    void dynamicsMeasurementLanded(const std::string& path, const std::optional<model::DynamicsReport>& report,
                                   const std::shared_ptr<bridge::RenderProcessHandle>& handle, uint64_t session);

    // Ends every running diagnosis's engine process (noise learn, clip detection, source check,
    // dynamics, artifact scan, spectrogram) and clears their busy flags; their late results are
    // dropped. Part of ending a session's work.
    void cancelRepairDiagnoses() override;
    // A new process slot for a diagnosis run (any former one in it is ended), and the callback
    // handing the engine's child to it.
    std::shared_ptr<bridge::RenderProcessHandle> startDiagnosisProcess(WorkProcess slot);
    static bridge::RegisterProcess diagnosisRegistrar(const std::shared_ptr<bridge::RenderProcessHandle>& handle);
    // Whether a run's result may land: its slot still holds its handle, unended, in the session
    // it started in. Frees the slot either way when it still holds this handle.
    bool diagnosisLanded(WorkProcess slot, const std::shared_ptr<bridge::RenderProcessHandle>& handle,
                         uint64_t session);

    // The artifact scan of the working source (repair/artifact_scan.cpp): one at a time; a result
    // for a source no longer the working one is dropped and the new source is scanned. Success
    // stores the report with its path, enables the kinds whose summary scores 0.24 or more and
    // forgets the last polish; the status counts the mapped moments ("Artifact scan failed: "
    // and the reason on failure).
    void scanArtifacts() override;
    // A report exists and was made on the current working source (both absent count as equal).
    bool artifactAnalysisIsCurrent() const;
    // The scan the Artifacts tab starts by itself when it comes on screen or the working source
    // changes: only without a current report and a running scan, and only for a source path no
    // scan started for in this session (the user's or a restart for a new source count too), so a
    // failed scan is not retried on every return to the tab (Scan Again is).
    void scanArtifactsAutomatically();
    // A scan's result landing on the main thread: the report, or the failure's text.
    void artifactScanLanded(const scheduling::TaskHandle& token, const std::string& path,
                            const std::optional<model::ArtifactReport>& report, const std::string& failure,
                            const std::shared_ptr<bridge::RenderProcessHandle>& handle, uint64_t session);

    // The 16 live settings a polish changes, and writing them back (the focus band as stored).
    model::ArtifactPolishSnapshot currentArtifactPolishSnapshot() const;
    void restoreArtifactPolishSnapshot(const model::ArtifactPolishSnapshot& snapshot);
    // Maps the current report's recommendation onto Air, Smoothness and the high-band widths for
    // the enabled kinds, scaled by the depth, in one undo step; an apply that changes nothing
    // takes its step back. Nothing without a current report.
    void applyArtifactPolish();
    // Puts back the settings before the polish while they are still as it left them; otherwise
    // forgets its record and points to the global Undo.
    void undoArtifactPolish();
    // Arms De-clip ("clipping") or De-noise ("granular") when the report suggests it, on the
    // Restore tab, in one undo step.
    void prepareArtifactSourceRepair(const std::string& kind);
    // Arms De-warble or Transient reconstruction with the recommended amount and selects the
    // strongest passage of its kind (or the whole track), in one undo step.
    void prepareArtifactProcessor(model::RepairTool tool);

    // The resonance scan of the working source; its result lands through applyResonanceScan.
    void scanForResonances();
    // A scan's result (none: the scan failed), applied only while `generation` is current.
    void applyResonanceScan(const std::optional<std::vector<model::ResonanceNotch>>& found, int generation,
                            const std::string& scannedPath);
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
private:
    // The restore's copies landing on the main thread (repair/repair_workbench.cpp): the baseline
    // and the operations with their profiles' copies, or none when a copy failed; `discard`
    // deletes the copies.
    void repairWorkbenchRestored(
        const std::optional<std::pair<std::optional<QUrl>, std::vector<model::RepairOperation>>>& copies,
        uint64_t session, const std::vector<model::RepairHistoryEntry>& before,
        const std::optional<std::string>& source, const std::function<void()>& discard);
    // The replay's steps (repair/repair_replay.cpp): the next operation, installing the result,
    // and the end of a failed or cancelled run (a null failure: cancelled).
    struct RepairReplayRun;
    void repairReplayNext(const std::shared_ptr<RepairReplayRun>& run);
    void repairReplayFinish(const std::shared_ptr<RepairReplayRun>& run);
    void repairReplayEnd(const std::shared_ptr<RepairReplayRun>& run, const std::exception_ptr& failure);
    // A scan's result landing on the main thread (repair/restoration_scan.cpp).
    void restorationScanLanded(const std::shared_ptr<bridge::RenderProcessHandle>& handle,
                               const scheduling::TaskHandle& token, const std::optional<std::string>& scanned,
                               const std::optional<model::RepairScanReport>& report, const std::string& failure);
    // The findings were made on the current working source.
    bool restorationFindingsAreCurrent() const;
    // A render landed on the main thread (see renderRepair).
    void repairRenderLanded(const scheduling::TaskHandle& caller, const std::string& output,
                            const std::optional<bridge::EngineRunner::RepairOutcome>& outcome,
                            const RepairRenderDone& done);
    // Makes `file` the working source for `operation`: one undo step, the replaced source on the
    // repair undo stack, a history entry (its span low to high), the history's cap, the swap.
    void commitAppliedRepair(const model::RepairOperation& operation, const std::string& file,
                             const std::string& status);
    // A current dynamics measurement of the working source.
    bool repairDynamicsReportIsCurrent() const;
    // The span learning and clip detection work on: the selection low to high, else 0 to 0.
    std::pair<double, double> noiseClipRegion() const;
    // Raises the landed-measurement highlight for 1.8 s; a newer measurement restarts the time.
    void confirmDynamicsMeasurement();
    // Outputs of renders that have not landed yet: the orphan prune keeps them.
    std::set<std::string> repairRenderOutputs_;
    // The noise profile each of those renders reads, by output: kept until the render lands.
    std::map<std::string, std::string> repairRenderProfiles_;
    // The learned profiles this model made and owns.
    NoiseProfileRegistry noiseProfiles_;
    // The source paths an artifact scan started for, in the session numbered here; a new
    // session forgets them.
    void forgetArtifactScanStartsOfEndedSessions();
    std::set<std::string> artifactAutoScanSources_;
    uint64_t artifactAutoScanSession_ = 0;
    // Where a preview clip starts when the engine reports no start: 0.75 s before the selection
    // (the stored window for the whole-track tools), never below 0.
    double repairPreviewClipFallbackStart(model::RepairTool tool) const;
    // Removes a preview file, only a "velmar_repair_" file directly in the render folder;
    // failures are ignored.
    void deleteRepairPreviewFile(const std::optional<std::string>& path) const;
    // The live re-render's step after its pause, and its end once the new clip (and the matched
    // original) are there.
    void runRepairPreviewLiveRender(const scheduling::TaskHandle& token, model::RepairTool tool);
    void finishRepairPreviewLiveRender(const RepairRender& render, double oldStart);
    // A replaced clip is deleted 0.9 s later, once the crossfade let go of it.
    void retireRepairPreviewFile(const std::string& path);
    // Playback (repair/repair_preview_playback.cpp): a prepared player on the live output, none
    // when the file cannot be played.
    std::shared_ptr<playback::FilePlayer> makeRepairPreviewPlayer(const std::string& url) const;
    // Plays `url` from file time `fileTime`, or from the audition start.
    void startRepairPreviewPlayback(const std::string& url, bool showingOriginal, std::optional<double> fileTime);
    void updateRepairPreviewProgressDisplay();
    // The 1/30 s tick: position, loop and the heard player's end.
    void startRepairPreviewTimer();
    void repairPreviewTick();
    // The files the preview players play, and replaced clips awaiting deletion: the orphan prune
    // keeps them.
    std::optional<std::string> repairPreviewPlayerFile_;
    std::optional<std::string> repairPreviewOutgoingFile_;
    std::set<std::string> repairPreviewRetiringFiles_;
    // The live re-render whose engine run is under way (it clears the live-updating flag).
    scheduling::TaskHandle repairPreviewLiveRender_;

public:
    // Steps of the shared part (document/core/model_core.h) that this job fills.
    void syncRepairLoopRegion() override;
    // Reloads the effective source into live playback, the source waveform, the render state
    // and the zoomed waveform after the working source changed; a status that is not empty
    // is shown on the status line (repair/repair_zoom.cpp). Session open, save and the undo history
    // call it alone; a repair's own change of the source goes through finishRepairSwap.
    void reloadAfterRepairSourceChange(const std::string& status) override;
    void stopRepairPreview(bool deletingFile) override;
    void cancelRestorationScan() override;
    void resetRepairTools(bool recordUndo = false) override;
    void resetRepairZoom() override;
};

}  // namespace velmar::document
