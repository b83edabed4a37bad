#pragma once
// The song as the open document: import and load, a new session and the cancelling of its work,
// the reference track, the render fingerprint, rendering the master and its waveform preview.
// One part of the façade `AppModel` (document/app_model.h), which inherits it: its members are
// called on the model under these names. Its member functions are defined in this folder; what
// they need of other jobs they reach through `model()`.
#include "document/core/model_core.h"

namespace velmar::document {

class SongJob : public virtual ModelCore {
public:
    void verifyMaster() override;
    std::optional<bridge::MasterRenderRequest> passageOriginalRequest(const std::string& output) const override;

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

    // Makes `url` the reference: cues and captured reference spectrum reset, the player loads
    // it and its analysis starts. A folder, FIFO, socket or device changes nothing and sets the
    // error message "The reference track was not loaded: " + its sentence; other failures
    // surface through the player and the analysis.
    void loadReference(const std::string& url);
    // Removes the reference and everything derived from it; shows "Reference removed." for
    // 3.2 s. Without a reference and a reference player nothing happens.
    void unloadReference();

    // Reference matching (main thread). The toggle matches when no match is active and puts
    // back every setting the match changed when one is; each way is one undo step. Without a
    // song or reference analysis, or with no section chosen, nothing happens.
    void toggleReferenceMatch();
    void applyReferenceProfile();
    // Profile edits, ignored while a match is active; no undo step. The amount is held to
    // 0.25..1, a value that is not finite taking 0.65.
    void setReferenceMatchSection(model::ReferenceMatchSection section, bool enabled);
    void setReferenceMatchAmount(double amount);
    model::ReferenceMatchSnapshot captureReferenceMatchSnapshot() const;
    void restoreReferenceMatchSnapshot(const model::ReferenceMatchSnapshot& snapshot);
    // The bands with the gains of "ls", "lm", "m", "pr", "hm" and "hs" replaced by the steps
    // towards the reference's balance; every other band and field unchanged.
    static std::vector<model::EQBandParam> referenceMatchedEQ(const std::vector<model::EQBandParam>& bands,
                                                              const model::SpectralBalance& current,
                                                              const model::SpectralBalance& reference, double amount);
    void applyReferenceStereo(const model::AnalysisFocus& current, const model::AnalysisFocus& reference,
                              double amount);
    void applyReferenceDynamics(const model::AnalysisFocus& current, const model::AnalysisFocus& reference,
                                double amount);

    // Reads up to 20 s from `start` of the reference (`reference`) or of the effective source off
    // the main thread and stores its average spectrum in the precision match settings (one undo
    // step), with a message. Ignored while a capture runs or without that file; only the newest
    // capture of the session delivers, and nothing is stored when either file changed meanwhile.
    void captureMatchSpectrum(bool reference, double start);
    const model::Uuid& spectrumCaptureGeneration() const { return spectrumCaptureGeneration_; }
    // The capture's result back on the main thread (`failure`: the read's error text).
    void finishMatchSpectrumCapture(const model::Uuid& generation, const std::optional<std::string>& inputThen,
                                    const std::optional<std::string>& referenceThen, bool reference,
                                    const std::optional<model::SpectrumSnapshot>& snapshot,
                                    const std::string& failure);
protected:
    // Identifies the capture whose result may still be applied; a new session replaces it.
    model::Uuid spectrumCaptureGeneration_ = model::Uuid::random();
protected:
    // Ends every piece of running work of the document and clears its per-document passages,
    // notes and progress.
    void cancelSessionWork();
    // Puts the mastering settings back to their start values, keeping colour mix, analog depth,
    // saturator, Smart intent and boundaries, audition target, visual quality, reference cues
    // and repair options.
    void resetForNewSession();
private:
    void loadNeutralWithoutAnalysis(const std::optional<model::CustomPresetSettings>& restoring);
    void startSessionWaveform(const std::string& url);
    void runRender(uint64_t gen, std::shared_ptr<bridge::RenderProcessHandle> handle);
    void installRender(uint64_t gen, const std::string& output, const std::string& fingerprint,
                       const std::string& presetLabel, double gain, model::MasterReport report,
                       playback::WaveformPeaks peaks);
    std::optional<uint64_t> masteredWavePreviewTimer_;

public:
    // Steps of the shared part (document/core/model_core.h) that this job fills.
    void scheduleAutomaticMaster() override;
    void analyzeReference(const std::string& url) override;
};

}  // namespace velmar::document
