#pragma once
// The export road (render or reuse, encode, check, place, progress), all formats as one ZIP,
// processed stems and the codec preview with its loudness-matched audition.
// One part of the façade `AppModel` (document/app_model.h), which inherits it: its members are
// called on the model under these names. Its member functions are defined in this folder; what
// they need of other jobs they reach through `model()`.
#include "document/core/model_core.h"

namespace velmar::document {

class ExportJob : public virtual ModelCore {
public:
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
    // Starts a run for the current master: the final export source, then MP3 320 and AAC 256
    // encoded one after the other off the main thread and measured by the engine; results land
    // in codecPreviewResults (MP3 first). Nothing without a song, without an engine or while a
    // run is under way.
    void runCodecPreview();
    // Ends the run and the audition, deletes the preview files and empties the results
    // (codecPreviewError stays). Also the step of loading and closing a document.
    void stopCodecPreview() override;
    // Plays or pauses the preview file `url` (a result's previewURL), loudness-matched and from
    // the point the other file was at; nothing while the results are stale.
    void toggleCodecPreview(const std::string& url);
    // Pauses the audition and keeps the player and its position; the stop handler of the
    // playback owner `codec`.
    void pauseCodecAudition() override;
    // The bookkeeping no view reads (tests look at it).
    const CodecPreviewState& codecPreviewState() const { return codecPreview_; }
    // The live engine's output devices, so that the audition plays where the master plays (none:
    // the default device). Set by the application when it makes them.
    void setCodecAuditionDevices(playback::EngineOutputDevices* devices) { codecPreview_.devices = devices; }
protected:
    // The encode of one format, captured when a run starts. Default: the exports' own encodes.
    virtual CodecPreviewEncode codecPreviewEncoder() const;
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
protected:
    // After a completed export, before its receipt: the Smart personalization learns from it.
    virtual void afterExportPersonalization();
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
    struct AllFormatsOutcome;
    // The render of an export arrived: installed as the master and handed back, or the export
    // ended through its cancel or failure path (or was no longer current) and nothing is returned.
    std::optional<FinalExportSource> installExportRender(const std::shared_ptr<bridge::RenderProcessHandle>& handle,
                                                         const scheduling::TaskHandle& token, std::stop_token stop,
                                                         FinalExportResult result);
    void exportAllRenderStep(std::shared_ptr<AllFormatsRun> run);
    void exportAllRendered(std::shared_ptr<AllFormatsRun> run, FinalExportResult result);
    void exportAllNextFormat(std::shared_ptr<AllFormatsRun> run);
    void exportAllStartFormat(const std::shared_ptr<AllFormatsRun>& run);
    void exportAllFormatLanded(std::shared_ptr<AllFormatsRun> run, AllFormatsOutcome outcome);
    void exportAllFormatDone(std::shared_ptr<AllFormatsRun> run,
                             std::optional<bridge::ExportQualityAssessment> assessment, bool cancelled,
                             const std::string& failure);
    void exportAllZip(std::shared_ptr<AllFormatsRun> run);
    void exportAllPackZip(const std::shared_ptr<AllFormatsRun>& run);
    void exportAllZipped(std::shared_ptr<AllFormatsRun> run, bool cancelled, const std::optional<std::string>& failure);

public:
    // Called by the other parts of the model through the façade.
    // How the audition player is made. Default: the model's backend and scheduler.
    virtual playback::MonitoredPlayerOptions codecAuditionPlayerOptions() const;
};

}  // namespace velmar::document
