#pragma once
// Stem sessions: the engine sum of the stems as the song, re-sums and reloads, names, the stale
// stem-analysis banner, a saved stem session reopened, monitoring and the stem repair preview.
// One part of the façade `AppModel` (document/app_model.h), which inherits it: its members are
// called on the model under these names. Its member functions are defined in this folder; what
// they need of other jobs they reach through `model()`.
#include "document/core/model_core.h"
#include "document/stems/stem_bindings.h"
#include "playback/loading/resonance_learning.h"
#include "bridge/stem_eq/stereo_stem_eq_preparation.h"
#include "playback/loading/stem_memory_estimate.h"

namespace velmar::document {

// Two-way access to one stem EQ target's bands for the card's curve and filter rows; holds the
// model weakly, so a view that outlives it reads nothing and writes nothing.
// Two-way access to a stem's repair draft for the repair controls; holds the model weakly.
struct StemRepairBinding {
    std::function<model::StemRepair()> get;
    std::function<void(const model::StemRepair&)> set;
};

struct StereoStemBandsBinding {
    std::function<std::vector<model::EQBandParam>()> get;
    std::function<void(const std::vector<model::EQBandParam>&)> set;
};

class StemsJob : public virtual ModelCore {
public:
    // Opens 2 to 12 dropped files (duplicates removed) as a new stem session, or refuses with an
    // alert: too few or too many files, or not enough memory to hold them decoded.
    void loadStems(const std::vector<std::string>& urls, bool performSmartAnalysis) override;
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
    void clearStemSession() override;
    // Bytes of the buffers a stem session holds: the stems' audio in the live mix and the slots
    // that keep mixes alive (each buffer once), their waveforms, repair findings, spectrograms
    // and the names of their repair files. 0 without a session once the mixes are released.
    uint64_t stemSessionHeldBytes() const;
    // Sums the current stems again and reloads stems and summed song into the live engine.
    void resumStems();
    // Same stems on the same files in the same order (names and settings aside).
    static bool stemSourcesMatch(const std::vector<model::Stem>& a, const std::vector<model::Stem>& b);
    // Renames the session from the title field: trimmed, at most 64 characters, the inferred
    // name when empty; an undo step unless the name stays.
    void renameStemSession(const std::string& text);
    // Main window root: the stem at `index` renamed from its name field, trimmed and cut to 48
    // characters; an empty name falls back to the stem file's name without extension; an undo
    // step when the name changes. An index past the end does nothing.
    void renameStem(size_t index, const std::string& text);
    // Appends new stems for the files not yet in the session (by source file), up to 12 stems
    // and only when memory affords them; one undo step. Nothing without a stem session.
    void addStems(const std::vector<std::string>& urls);
    // Whether the current stems plus `urls` fit in memory: refuses with an alert when the peak
    // reaches 85 % of the free memory, else sets or clears the pressure warning (above 55 %).
    bool affordsStems(const std::vector<std::string>& urls);
    // Why stems cannot be added now ("A session holds up to 12 stems."), or none.
    std::optional<std::string> addStemsBlockedReason() const;
    // Gives the stem at `index` a new file: a new stem keeping its gain, compression, EQ and a
    // name the user typed; its resonance, saturation and repairs start again. One undo step.
    void replaceStem(size_t index, const std::string& url);
    // Removes the stem at `index` while more than 2 remain; one undo step.
    void removeStem(size_t index);
    // The stem's signature for the saved-session comparison: its analysis token, then its
    // audible EQ, compression and resonance in rounded steps, joined by "|".
    static std::string stemSignatureEntry(const model::Stem& stem);
    std::vector<std::string> stemSignature() const;
    // The last sum's warnings, then the pending memory warning.
    std::vector<std::string> allStemWarnings() const;
    // Those the user has not dismissed during this stem session.
    std::vector<std::string> visibleStemWarnings() const;
    void dismissStemWarning(const std::string& warning);
    void dismissAllStemWarnings();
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
    // Mute and solo (stems/stem_monitor_marks.cpp), monitoring only: never undo steps, never the
    // sum or a render. A stem is heard when it is soloed, or when none is soloed and it is not
    // muted.
    bool isMonitored(const model::Stem& stem) const;
    int monitoredStemCount() const;
    // Any stem muted or soloed.
    bool isMonitorAltered() const;
    void toggleMute(const model::Stem& stem);
    void toggleSolo(const model::Stem& stem);
    // Every stem heard again: the solo marks go, then the mute marks.
    void clearMonitorOverrides();
    // The level each stem's processing is referenced to: the sum's report of it (its RMS, else
    // its peak - 14 dB), -20 dB for a stem the report does not cover.
    std::vector<double> stemReferenceLevelsDB() const;
    // Sends the stems, their reference levels, the listening set and the monitor gains live.
    void publishStemMonitorControls();
    void applyMonitorGains();
    // The stereo stem EQ's sources and audition, while the document has no stems.
    void publishStereoStemEQControls();

    // ---- The stem EQ of a stereo song (stems/stereo_stem_eq_live.cpp) ----
    // What a render sums: the stems of a stem session; else the stem EQ's processing sources;
    // else nothing.
    std::vector<model::Stem> renderSources() const;
    // After every real change of the stored state (`old` the value before): the session's dirty
    // state, the error cleared, the curves republished when only they changed or the targets
    // loaded when the files changed (first state included); without a state the install stops
    // and solo, delta and the live stem mix go. Then the automatic master.
    void stereoStemEQChanged(const std::optional<model::StereoStemEQState>& old);
    // Removes the stem EQ completely: its preparation and install stop, the state, solo and
    // delta go.
    void clearStereoStemEQ() override;
    // Stops a running preparation and its separation process (and the processes it started);
    // the late result is dropped and its folder removed.
    void cancelStereoStemEQPreparation();

    // ---- Preparing the stem EQ (stems/stereo_stem_eq_preparation.cpp) ----
    // A song is open, the session has no stems, nothing is preparing or working, and the
    // separation runtime and its helper are installed.
    bool canPrepareStereoStemEQ() const;
    // The separation runtime and its helper are both found (the card's note says when not).
    bool stereoStemEQRuntimeInstalled() const;
    // Checks the song and the memory (their texts go to `stereoStemEQError`), then separates the
    // song on a worker thread; the result is applied (undoably, with the status line) only when
    // not cancelled and the session and the song are unchanged, else its folder goes.
    void prepareStereoStemEQ();
    // Where the runtime is and where a preparation goes; tests set their own.
    struct StereoStemEQPlaces {
        std::function<bridge::StemEqRuntimeLocator()> locate = [] { return bridge::StemEqRuntimeLocator::installed(); };
        std::function<std::string()> newFolder = [] { return bridge::newStereoStemEQPreparationFolder(); };
    };
    void setStereoStemEQPlaces(StereoStemEQPlaces places) { stereoStemEQPlaces_ = std::move(places); }
    // Loads the state's four targets into the live stem mix once the song plays, after checking
    // them against the song as the engine reads it (length, rate, two channels) and the memory;
    // publishes when done. A newer install, a new session or other files make it lapse; a
    // failure removes the state and says why in `stereoStemEQError`.
    void installStereoStemEQAudio() override;
    // The bands of one target: read empty without a state or source; a write stores the gains
    // within -12..+12 dB and assigns the whole state (no checkpoint: the views take one).
    StereoStemBandsBinding stereoStemBands(model::StereoStemTarget target);
    // The store's state was assigned (any writer): runs stereoStemEQChanged on a real change.
    void stereoStemEQAssigned();
protected:
    // Loads the targets as the live stem mix (stereo EQ form, 0 dB gains and headroom) and
    // reports whether it was installed; a test model may refuse.
    virtual void loadStereoStemEQTargets(const std::vector<std::string>& paths, std::function<void(bool)> done);
private:
    bool stereoStemEQInstallOwns(const scheduling::TaskHandle& task, uint64_t generation,
                                 const std::vector<QUrl>& urls) const;
    void stereoStemEQWaitForSong(const scheduling::TaskHandle& task, uint64_t generation,
                                 const std::vector<QUrl>& urls, int waits);
    void stereoStemEQInstallFailed(const scheduling::TaskHandle& task, uint64_t generation,
                                   const std::vector<QUrl>& urls, const std::string& failure);
    // The state as the last change handler saw it: the `old` of the next change.
    std::optional<model::StereoStemEQState> stereoStemEQSeen_;
    StereoStemEQPlaces stereoStemEQPlaces_;
    void stereoStemEQPrepared(const scheduling::TaskHandle& task, uint64_t generation, const std::string& source,
                              const std::string& folder, const std::optional<model::StereoStemEQState>& state,
                              const std::optional<std::string>& failure);
public:
    // Hears one stem's resonance processing alone (exclusive), or stops hearing it.
    void toggleResonanceListen(const model::Stem& stem);
    void stopResonanceListen(const model::Stem& stem);
    bool installingStemSession() const;
    // Ends the preview: gives back the playback claim without running a stop handler, stops the
    // preview job, ends the loop and puts the stem's own audio back in the live mix;
    // `discardingRender` also deletes the preview file (false: kept for the pass that adopts
    // it). The player keeps playing.
    void stopStemRepairPreview(bool discardingRender) override;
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

    // Stem editing (stems/stem_bindings.cpp): bindings of one value or one EQ band of the stem at
    // a position (see stem_bindings.h); a position or band past the end reads the fallback (the
    // neutral band) and writes nothing. The quantised form stores each written value in steps of
    // 1 / quantise.
    template <class T>
    StemBinding<T> stemBinding(int position, T model::Stem::*field, T fallback) {
        return makeStemFieldBinding(stemBindingTarget(position), field, std::move(fallback));
    }
    StemBinding<double> stemBinding(int position, double model::Stem::*field, double fallback, double quantise);
    StemBinding<model::EQBandParam> stemEQBandBinding(int position, int band);
    // Brings the EQ of the stem at `index` back to its default bands, one undo step: a glide of
    // duration x 60 steps (at least 2) 16 ms apart with a cubic ease-out, then the exact default
    // bands; at once when the band counts differ. A newer reset of the same stem glides on from
    // where this one is; one of another stem first puts this one on its default bands; the stem's
    // removal, cancelled session work and the session's end stop the glide where it is.
    void resetStemEQSmoothly(int index, double duration);
    // Sets the resonance controls of the stem at `index` from its audio in the live engine,
    // measured off the main thread (stems/stem_resonance_learning.cpp); one run per stem at a
    // time, one undo step when the result is written. Nothing while the stem's audio is not loaded.
    void learnStemResonance(int index);
    // Deletes what nothing in this model can reach from the stem repair folder
    // (stems/stem_repair_cache.cpp): the files of the stems, of the undo and redo states, of the
    // saved versions, of a recovery checkpoint being written, the preview and the working files
    // stay. Skipped while another copy of the application uses the folder.
    void pruneStemRepairCache();
    // The stem repair folder as this model uses it: resolved once, made when missing (mode 0700),
    // and held in shared use while the model lives. Throws when it cannot be made.
    std::string stemRepairFolder();

    // What the preview uses of the stem repair passes (stems/stem_repair_render.cpp).
    // The stem's draft, else a fresh one (the new record's options, every amount 0, no region).
    model::StemRepair stemRepair(const model::Stem& stem) const;
    static model::StemRepair freshStemRepair();
    // "Velmar/StemRepairs" in the user's caches folder, made when missing, the user's alone (mode
    // 0700); throws when it cannot be made or a link stands in its place.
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

    // ---- Stem repair passes (stems/stem_repair_passes.cpp) ----
    // One tool amount of the stem's draft (clamped to 0..1); clears the stem's error and asks
    // the preview to render again.
    void setStemRepair(double amount, model::StemRepairTool tool, const model::Stem& stem);
    // Starts a pass on the stem at `index` and returns at once: the validated draft rendered onto
    // the stem's current file (or the preview's file adopted when it rendered exactly this), then
    // an undo step, the new file, the history record and, after the reload, the folder's purge.
    void applyStemRepair(int index);
    // Takes back the stem's newest pass: back to the remembered file, or, when none is left, the
    // remaining passes replayed from the dropped file.
    void undoLastStemRepair(int index);
    // Drops all passes: the stem plays its dropped file again (one undo step when `checkpointing`).
    void revertStemRepair(int index, bool checkpointing);
    // Ends the stem's running job (its engine child terminated) and its preview, and frees the stem.
    void cancelStemRepair(const model::Stem& stem);
    // The newest 12 of the files a stem played before its passes.
    static std::vector<std::string> boundedStemRepairUndoCache(const std::vector<std::string>& paths);
    // Who may finish a stem repair job: the job whose handle is still the registered one (by
    // identity), while the stem with that id still plays the file the job started from (and,
    // for a replay, from the same dropped file). `stemJobStem` gives that stem's position.
    struct StemJobClaim {
        model::Uuid id;
        std::shared_ptr<bridge::RenderProcessHandle> handle;
        QUrl url;
        std::optional<QUrl> sourceURL;
    };
    static bool stemJobHandleOwns(const std::shared_ptr<bridge::RenderProcessHandle>& registered,
                                  const std::shared_ptr<bridge::RenderProcessHandle>& handle);
    std::optional<size_t> stemJobStem(const StemJobClaim& claim) const;
    // The claim's handle is the stem's entry in the stem repair processes.
    bool stemJobCurrent(const StemJobClaim& claim) const;

    // ---- History replay (stems/stem_repair_history.cpp) ----
    // Renders every enabled, engaging record again from the stem's dropped file and, when all
    // succeed, makes them the stem's history and the last output its file.
    void rebuildStemRepairHistory(const model::Stem& stem, const std::vector<model::StemRepairRecord>& records);
    // The record with the same id replaced, then replayed; nothing when no record has that id.
    void updateStemRepairRecord(const model::StemRepairRecord& record, const model::Stem& stem);
    // The history without the records of that id, replayed.
    void removeStemRepairRecord(const model::StemRepairRecord& record, const model::Stem& stem);
    // The stem's draft for the repair controls; writes are ignored while the stem is busy.
    StemRepairBinding stemRepairBinding(const model::Stem& stem);

    // ---- Workbench actions (stems/stem_repair_workbench.cpp) ----
    void scanStemRepairs(const model::Stem& stem);
    // A listed candidate of the scanned file as a fresh draft of its tool and passage (and,
    // with `preview`, its preview started).
    void reviewStemFinding(const model::RepairFinding& finding, const model::Stem& stem, bool preview);
    void skipStemFinding(const model::RepairFinding& finding, const model::Stem& stem);
    void learnStemNoise(const model::Stem& stem);
    void detectStemClipping(const model::Stem& stem);
    void loadStemRepairSpectrogram(const model::Stem& stem);
    static std::optional<model::StemRepairTool> stemTool(model::RepairTool tool);
    // The seconds a stem spectrogram covers: the draft's passage with 0.15 s each side, at most
    // 20 s and inside the stem; the first 20 s without a passage.
    static std::pair<double, double> stemSpectrogramWindow(const model::StemRepair& draft, double duration);
    // A scan's events a stem can act on: a stem tool, finite values, confidence 0..1 and
    // 0 <= start < end <= the scanned duration.
    static std::vector<model::RepairFinding> usableStemFindings(const model::RepairScanReport& report);
protected:
    // The render of a preview job. Default: renderStemRepair, then both files decoded at the rate.
    virtual StemPreviewRender stemPreviewRender() const;
    // The render of a pass or of one replayed record. Default: renderStemRepair.
    using StemPassRender = std::function<void(const bridge::EngineRunner& engine, const std::string& source,
                                              const std::string& output, const model::StemRepair& draft,
                                              const std::shared_ptr<bridge::RenderProcessHandle>& handle)>;
    virtual StemPassRender stemPassRender() const;
    // Measures one stem's audio for its resonance controls, off the main thread. Default:
    // RealtimeEngine::learnResonanceProfile.
    using StemResonanceLearner = std::function<playback::ResonanceLearnResult(const playback::AudioData&)>;
    virtual StemResonanceLearner stemResonanceLearner() const;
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
    // The duration a stem's passages are checked against: its measured one, else the player's.
    double stemRepairDuration(const model::Stem& stem) const;
    // Registers a new handle as the stem's job (an older one is terminated), marks it busy and
    // clears its error.
    std::shared_ptr<bridge::RenderProcessHandle> claimStemRepairJob(const model::Uuid& id);
    // Frees the stem when the claim is still its job.
    void releaseStemRepairJob(const StemJobClaim& claim);
    // Runs `then` once no stem reload is running (polled on the model's scheduler); dropped when
    // the session changes meanwhile or the model goes.
    void afterStemReload(std::function<void(AppModel&)> then);
    void stemPassDone(const StemJobClaim& claim, const model::StemRepair& validated, const std::string& output,
                      const std::optional<std::string>& adopted, const std::optional<std::string>& failure);
    struct StemReplayRun;
    void stemReplayNext(const std::shared_ptr<StemReplayRun>& run);
    void stemReplayEnd(const std::shared_ptr<StemReplayRun>& run, const std::optional<std::string>& failure);
    // One workbench job on the stem: `work` off the main thread with the engine, the stem's file
    // and the job's handle; `install` on the main thread while the job still owns the stem.
    template <class T>
    void inspectStemRepair(const model::Stem& stem,
                           std::function<T(const bridge::EngineRunner&, const std::string&,
                                           const std::shared_ptr<bridge::RenderProcessHandle>&)> work,
                           std::function<void(AppModel&, const model::Stem&, const T&)> install);
    friend class StemBindingTarget;
    StemBindingTarget stemBindingTarget(int position) const;
    void storeStemDraft(const model::Stem& stem, const model::StemRepair& draft, bool clearingError);
protected:
    void finishStemSessionRestore(const model::VelmarSession& session, const std::string& url,
                                  const model::MissingFileResolver& resolve, bool relocated,
                                  const std::optional<model::SessionRecoveryCandidate>& recovering,
                                  int missingRepairs);
    // A stored stem analysis signature in the form `stemAnalysisSignature` gives now: each
    // token cut to its first three "|"-separated parts.
    static std::vector<std::string> normalizedStemAnalysisSignature(const std::vector<std::string>& stored);
private:
    // Stem sessions.
    struct StemSum;
    void beginSummingPhase(const std::vector<model::Stem>& stems);
    // The status line a sum of `count` stems shows while it runs.
    static std::string summingStatus(size_t count);
    void summingTick(uint64_t run);
    // Sums `stems` into a new file off the main thread; `done` gets the file and report, or the
    // error text, back on the main thread while the model exists.
    void summariseStems(const std::vector<model::Stem>& stems,
                        std::function<void(AppModel&, std::shared_ptr<StemSum>)> done);
    void scheduleStemSumRefresh();
    std::vector<float> liveStemGainsDB() const;
    std::vector<std::string> stemPaths(const std::vector<model::Stem>& stems) const;
    // Drops everything kept about the stem's id: its repair job and state, mute, solo, waveform.
    void forgetStem(const model::Stem& stem);
    // What the memory estimate needs of each file; one libsndfile cannot open is measured from
    // the decoded copy the engine and the loader use (kept in the engine's decode cache).
    std::vector<playback::AudioFileFacts> stemMemoryFacts(const std::vector<std::string>& paths) const;
    // The memory check of a whole stem set at the live output's rate: false after showing the
    // refusal; otherwise the pending memory warning is set or cleared.
    bool affordsStemSet(const std::vector<std::string>& paths);
    OwnedPart<StemSessionWork> stemWork_ = makeStemSessionWork();

public:
    // Steps of the shared part (document/core/model_core.h) that this job fills.
    // Stem sessions: stops the summing progress.
    void endSummingPhase() override;
    // Shows, 0.7 s later and only if still true, or hides at once the banner saying the stems
    // no longer match the signature their last analysis recorded.
    void refreshStaleAnalysisBanner() override;

public:
    // Called by the other parts of the model through the façade.
    void restoreStemSession(const model::VelmarSession& session, const std::string& url,
                            const model::MissingFileResolver& resolveMissingFile,
                            const std::optional<model::SessionRecoveryCandidate>& recovering);
    void stemsAssigned();
    void stemMonitorSetAssigned(DocProp prop);
};

}  // namespace velmar::document
