#pragma once
// Sessions: custom presets, save (fingerprints, dirty state, the write plan), open and the
// versions A–D, the audition passages and the listening notes.
// One part of the façade `AppModel` (document/app_model.h), which inherits it: its members are
// called on the model under these names. Its member functions are defined in this folder; what
// they need of other jobs they reach through `model()`.
#include "document/core/model_core.h"

namespace velmar::document {

class SessionJob : public virtual ModelCore {
public:
    // PassageMatchModel. Passages may be created, edited and played: a song with a length is
    // loaded, nothing works on it (render, repair mode or preview, analysis, first processing,
    // export, repair, stem summing) and no other audition holds the output.
    bool canEditAuditionRegions() const override;
    // A name is trimmed, and a blank one only sets "Preset needs a name."; the others show
    // their result for 3.2 s. Load and revert are one undo step each.
    void saveCustomPreset(const std::string& name);
    void loadCustomPreset(const model::CustomPreset& preset);
    void updateActiveCustomPreset();
    void revertToActiveCustomPreset();
    void renameCustomPreset(const model::CustomPreset& preset, const std::string& name);
    void deleteCustomPreset(const model::CustomPreset& preset);
    // Why the custom presets in memory are not stored in the preferences (a full or read-only
    // disk); nothing when they are. The next change of the list tries the write again.
    std::optional<std::string> customPresetsUnsaved() const;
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

    // Opens the passage editor with `region` as its draft (nothing: a new passage, drawn on the
    // waveform). Nothing unless passages can be edited and the reference is not the heard
    // source; for a new passage also nothing once MAX_REGIONS passages are saved.
    void beginAuditionEditing(std::optional<model::AuditionRegion> region);
    // Saves the draft and closes the editor; nothing without a draft or while passages cannot be
    // edited (the editor then stays open with its draft).
    void commitAuditionEditing();
    // Closes the editor and drops the draft, saving nothing.
    void cancelAuditionEditing();
    // Stores `region`, cleaned alone against the song's length (name trimmed and cut to
    // AUDITION_NAME_LIMIT characters), replacing the one with its id in place; a new passage
    // beyond MAX_REGIONS, or one the cleaning drops, is not kept. A loop of that passage follows
    // the edit. Nothing while passages cannot be edited; no undo step, no status.
    void saveAuditionRegion(const model::AuditionRegion& region);
    // Plays the cleaned passage from its start, in the song (the master when the reference was
    // heard): looped (`loop`) it becomes the active passage the engine repeats; otherwise any loop
    // ends and playback runs on. Nothing while passages cannot be edited, or for a passage the
    // cleaning drops or that lies wholly outside the trimmed song.
    void audition(const model::AuditionRegion& region, bool loop);
    static constexpr std::size_t AUDITION_NAME_LIMIT = 60;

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
protected:
    void reindexSnapshotNames();
    static std::optional<model::MasterSnapshot> restoredVersion(const model::SavedMasterVersion& saved,
                                                                const std::string& folder,
                                                                const model::MissingFileResolver& resolve);
private:
    // `region` cleaned alone against the song's length; none when the cleaning drops it.
    std::optional<model::AuditionRegion> cleanedAuditionRegion(const model::AuditionRegion& region) const;
    // Writes the list; false, with the reason on the status line, when it is not stored.
    bool persistCustomPresets();
    // The package this model last opened or saved and which write of it was then on disk.
    std::optional<std::pair<std::string, model::SessionPackage::Stamp>> knownSessionPackage_;
    void rememberSessionPackage(const std::string& packageURL);
    uint64_t sessionSaveCount_ = 0;
    // The model properties named by `keys` (settings and document fields of that name) that hold a
    // value, as JSON under their names; names no property has are left out.
    model::Json sessionPropertyValues(const std::vector<std::string_view>& keys) const;

public:
    // Steps of the shared part (document/core/model_core.h) that this job fills.
    void updateSessionDirtyState() override;
    // Ends the crash-recovery session of the document (its copies are deleted).
    void endRecoverySession() override;
    void markSessionClean() override;
    // Applies a preset's or session's stored settings over the current ones, ending the listening
    // aids and scan results; takes no checkpoint (session/session_open.cpp).
    void applyCustomPresetSettings(const model::CustomPresetSettings& stored) override;
    // Session save: the neighbours' steps a save calls (their subsystems fill them).
    // Asks the recovery controller for a checkpoint.
    void requestRecoveryCheckpoint() override;
    // The stem EQ of a session (session/session_stereo_stem_eq.cpp): after an open or a save the
    // live targets are the session's copies.
    // `stored` checked (`validated()`) and re-bound to the files of the same names in the
    // session's media folder ("Audio" in a package, beside a legacy single file); throws
    // `StereoStemEQError` (invalid preparation) when one is missing. Touches no state.
    model::StereoStemEQState restoredStereoStemEQ(const model::StereoStemEQState& stored,
                                                  const std::string& sessionURL) const;
    // The same, assigned as the current state; nothing without `stored`. On a throw the
    // current state stays.
    void restoreStereoStemEQ(const std::optional<model::StereoStemEQState>& stored,
                             const std::string& sessionURL) override;
    // After a save: the versions installed again from the package. Default: kept as they are.
    void reinstallSessionVersions(const model::VelmarSession& saved, const std::string& packageURL) override;
    void finishRecoveryRestore(const std::optional<model::SessionRecoveryCandidate>& recovering,
                                       const std::string& name) override;

protected:
    // The façade releases it first, while everything its checkpoints read still exists.
    std::unique_ptr<SessionRecoveryHooks> recoveryController_;

public:
    // Called by the other parts of the model through the façade.
    // Session open and versions: what a session restores beyond the song's settings, and a
    // stem session's reopening (its continuation runs once the stems play).
    void restoreSessionExtras(const model::VelmarSession& session, const std::string& url);
    // Sets the status line of a finished open: `routine` + `tail`, or when a notice came up the
    // notice + `tail` (after `routine` when `keepRoutine`).
    void showSessionOpenStatus(const std::string& routine, const std::string& tail, bool keepRoutine);
    static std::string lostVersionsText(int lost);
};

}  // namespace velmar::document
