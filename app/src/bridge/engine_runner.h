#pragma once
// The application's only door to velmar-engine.
//
// The runner finds the engine once, when it is made, and then runs one sub-command per call
// as a short-lived child: cleaned environment (see child_environment.h) with TMPDIR set to
// the private temporary folder, the engine's folder as working folder, standard output read
// in full, standard error kept in a private log file that is deleted at the end of the call.
// Every call is synchronous and blocks its calling thread until the child has ended (there
// is no time limit): call it from worker threads, never from the GUI thread. Cancel a call
// by terminating the process it hands to its register callback (RenderProcessHandle).
//
// Copies of a runner share one decoded-input cache.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "bridge/decoded_input_cache.h"
#include "bridge/master_arguments.h"
#include "bridge/master_render_request.h"
#include "bridge/master_worker.h"
#include "bridge/private_temp_folder.h"
#include "bridge/render_process_handle.h"
#include "model/processing/preset.h"
#include "model/processing/resonance_notch.h"
#include "model/processing/setting_enums.h"
#include "model/reports/analysis.h"
#include "model/reports/engine_diagnosis.h"
#include "model/reports/engine_document.h"
#include "model/reports/export_quality.h"
#include "model/reports/master_report.h"
#include "model/reports/master_review_evidence.h"
#include "model/reports/smart_verification_report.h"
#include "model/reports/stem_report.h"
#include "model/reports/suggestion.h"
#include "model/source/repair_operation.h"
#include "model/source/repair_scan_report.h"
#include "model/source/stem.h"

namespace velmar::bridge {

class EngineRunner {
public:
    // The engine's program name.
    static constexpr const char* ENGINE_PROGRAM = "velmar-engine";

    // Extensions of the inputs the engine reads itself: wav, aif, aiff, flac, ogg.
    static const std::set<std::string>& nativeExtensions();

    // Finds velmar-engine in the folder of the running program (/proc/self/exe), then in
    // ../libexec/velmar beside it (an existence test only), never in the current folder or
    // PATH; uses this copy's own folder in the user's private temporary folder
    // (PrivateTempFolder::forThisInstance()). Throws EngineError
    // (engineNotFound, carrying the first folder looked in, "?" when the running program
    // cannot be found) or std::system_error when the temporary folder cannot be made.
    EngineRunner();

    // Uses the given engine program (tests, development builds); its folder is the working
    // folder of every run. Throws EngineError (engineNotFound) when nothing exists at the path.
    EngineRunner(const std::string& executablePath, PrivateTempFolder tempFolder);

    // The engine program for the application program at `programPath`: velmar-engine in the
    // program's own folder, else in ../libexec/velmar beside it (an existence test only).
    // Throws EngineError (engineNotFound, carrying the program's folder).
    static std::string locateEngine(const std::string& programPath);

    const std::string& engineDir() const { return engineDir_; }
    const std::string& executablePath() const { return executablePath_; }
    const std::vector<std::string>& leadingArgs() const { return leadingArgs_; }
    const PrivateTempFolder& tempFolder() const { return tempFolder_; }
    DecodedInputCache& decodeCache() const { return *decodeCache_; }
    // The long-lived render worker, shared by the runner's copies; shut down when the last goes.
    MasterWorker& masterWorker() const { return *masterWorker_; }

    // A copy whose every run is a background child (below), for the checks that run behind
    // the user's work; it shares this runner's caches and worker.
    EngineRunner inBackground() const;
    bool background() const { return background_; }

    // Runs the engine once with leadingArgs + args (the sub-command first) and returns the
    // bytes it printed on standard output. "master" runs at the user-initiated scheduling
    // class, everything else at the utility class; a runner made by inBackground() runs every
    // sub-command at the background class. `registerProcess` receives the running
    // child on this thread before any output is read.
    // Throws std::system_error when the log file cannot be made or the child cannot start,
    // and EngineError (processFailed, carrying standard error trimmed, or "unknown" when it is
    // not UTF-8) when the child ends with a non-zero status or by a signal; standard output is
    // then discarded. No log file outlives the call.
    std::string run(const std::vector<std::string>& args, const RegisterProcess& registerProcess = {}) const;

    // The built-in styles as `presets` prints them. Throws what run() throws, and
    // EngineError (badJSON) when the output is not a list of presets.
    std::vector<model::Preset> presets() const;

    // `analyze` of the whole input (the input resolved through the decoded-input cache) with
    // the engine's text kept beside the decoded record. The revision is clamped to 1..3.
    // Throws AudioDecodeError or OperationCancelled (input), what run() throws, and EngineError
    // (badJSON, carrying the output) when the output is not one complete analysis.
    model::EngineDocument<model::Analysis> analyze(const std::string& input, model::SmartIntent intent,
                                                   int processingRevision,
                                                   const RegisterProcess& registerProcess = {}) const;

    // `repair-learn-noise`: writes a noise-floor profile of the region (end 0 = whole file)
    // to `output`. Succeeds on a zero exit status; the printed document is not read.
    void learnNoise(const std::string& input, const std::string& output, double startSec, double endSec,
                    const RegisterProcess& registerProcess = {}) const;

    // The engine's report of one render, as bytes: the input resolved through the decoded-
    // input cache, then, with `useWorker`, one request to the render worker (90 s limit),
    // whose reply is returned when it reads as a master report; otherwise, and after any
    // failure on the worker path (which is never reported), one `master` run with the same
    // settings. With `verification` the run is `smart-verify` and never uses the worker.
    // Throws AudioDecodeError or OperationCancelled (input) and what run() throws; the bytes
    // of a one-shot run are returned as they are.
    std::string masterData(const MasterRenderRequest& request, bool useWorker,
                           const std::optional<SmartVerificationOptions>& verification,
                           const RegisterProcess& registerProcess = {}) const;

    // master() through `worker` (a render pool's own worker) instead of the shared one, the
    // worker's request cancelled once `stop` is requested. A cancelled request is not run again
    // one-shot: it throws MasterWorker::WorkerError; any other worker failure falls back as
    // masterData does.
    model::MasterReport masterOn(MasterWorker& worker, const MasterRenderRequest& request, std::stop_token stop,
                                 const RegisterProcess& registerProcess = {}) const;
    // A worker of this runner's engine for a render pool (one per pool thread: a worker
    // answers one request at a time).
    std::unique_ptr<MasterWorker> makeMasterWorker() const;

    // masterData without verification, read as a master report. Throws what masterData
    // throws and EngineError (badJSON, carrying the output) when it is not one.
    model::MasterReport master(const MasterRenderRequest& request, bool useWorker,
                               const RegisterProcess& registerProcess = {}) const;

    // `smart-verify` of the request with the verification options (never the worker), read as
    // the verification report. Throws what masterData throws and EngineError (badJSON, carrying
    // the output) when it is not one.
    model::SmartVerificationReport verifySmart(const MasterRenderRequest& request,
                                               const SmartVerificationOptions& options,
                                               const RegisterProcess& registerProcess = {}) const;

    // The diagnosis operations: each runs its sub-command once on the input resolved through
    // the decoded-input cache and decodes the printed report. Throw AudioDecodeError or
    // OperationCancelled (input), what run() throws, and EngineError (badJSON, carrying the
    // output) when the output is not the report. Times are written with four decimals.
    model::ClipThresholdSuggestion suggestClipThreshold(const std::string& input, double startSec, double endSec,
                                                        const RegisterProcess& registerProcess = {}) const;
    model::DynamicsReport measureDynamics(const std::string& input, const RegisterProcess& registerProcess = {}) const;
    model::AlignmentReport analyzeAlignment(const std::string& input,
                                            const RegisterProcess& registerProcess = {}) const;
    model::SourceCheckReport sourceCheck(const std::string& input, const RegisterProcess& registerProcess = {}) const;
    model::ArtifactReport scanArtifacts(const std::string& input, const RegisterProcess& registerProcess = {}) const;

    // `repair-scan`; a report that does not decode fails with the decoder's own DecodeError.
    model::RepairScanReport scanRepairs(const std::string& input, const RegisterProcess& registerProcess = {}) const;

    // `stem-sum` of the stems into `output` (32-bit float WAV). Stems that cannot be described
    // fail with EngineError badJSON "could not encode stems" before anything runs.
    model::StemReport stemSum(const std::vector<model::Stem>& stems, const std::string& output,
                              const RegisterProcess& registerProcess = {}) const;

    // `review-master` of the request's rendered `output` against its resolved `input`, with the
    // request's trims and fades as shortest decimal texts. Throws the input-resolution errors,
    // what run() throws, and EngineError (badJSON) when the output is not the review.
    model::MasterReviewEvidence reviewMaster(const MasterRenderRequest& request,
                                             const RegisterProcess& registerProcess = {}) const;
    static std::vector<std::string> reviewMasterArguments(const std::string& resolvedInput,
                                                          const MasterRenderRequest& request);

    // `encode` to FLAC; succeeds on a zero exit status whatever the engine printed.
    void encodeFLAC(const std::string& input, const std::string& output,
                    const RegisterProcess& registerProcess = {}) const;

    // `verify-export` of a finished export. The container is checked first (ExportContainerError,
    // nothing runs); MP3 and AAC exports are measured through a temporary WAV that is removed
    // on every way out; WAV and FLAC exports are measured in place and never removed. A stop
    // requested before or after the run ends the call with OperationCancelled.
    model::ExportQualityMeasurement measureExport(const std::string& file, model::ExportFormat format,
                                                  double ceilingDBTP, const RegisterProcess& registerProcess = {},
                                                  std::stop_token stop = {}) const;
    // measureExport of an MP3 or AAC export whose decode is already at hand: the container of
    // `file` is checked first all the same, then `decoded` (a WAV of that file's audio as a
    // player's decoder gives it; it stays the caller's) is measured instead of a new decode.
    model::ExportQualityMeasurement measureDecodedExport(const std::string& file, const std::string& decoded,
                                                         model::ExportFormat format, double ceilingDBTP,
                                                         const RegisterProcess& registerProcess = {},
                                                         std::stop_token stop = {}) const;

    // What the engine reported of a repair render; every value may be absent.
    struct RepairOutcome {
        std::optional<double> previewGainDB;
        std::optional<double> clipStart;  // seconds into the song, clip-only renders only
        std::optional<double> removedDB;
        std::optional<double> loudnessMatchDB;
        bool operator==(const RepairOutcome&) const = default;
    };
    // A log-frequency level grid: one byte per cell, row after row, a row per frequency bin.
    struct SpectrogramData {
        int nFreq = 0;
        int nTime = 0;
        double fMin = 0.0;
        double fMax = 0.0;
        double minDB = 0.0;
        double maxDB = 0.0;
        std::vector<std::uint8_t> cells;
    };

    // `repair` of the region [startSec, endSec] of the input into `output`. An output that does
    // not decode still succeeds, with only the derived clip start. Throws the input-resolution
    // errors and what run() throws.
    RepairOutcome repair(const std::string& input, const std::string& output, double startSec, double endSec,
                         const model::RepairRenderParams& params, const RegisterProcess& registerProcess = {}) const;
    static std::vector<std::string> repairArguments(const std::string& resolvedInput, const std::string& output,
                                                    double startSec, double endSec,
                                                    const model::RepairRenderParams& params);

    // `repair-spectrogram`; nothing when the grid is not standard base64 of nFreq x nTime bytes.
    // Throws the input-resolution errors, what run() throws, and EngineError (badJSON) when the
    // output is not a spectrogram.
    std::optional<SpectrogramData> repairSpectrogram(const std::string& input, double startSec, double endSec,
                                                     int nFreq, int nTime,
                                                     const RegisterProcess& registerProcess = {}) const;

    // `resonances`: the persistent narrow resonances in the engine's order. Throws the
    // input-resolution errors, what run() throws, and EngineError (badJSON) when the output does
    // not decode.
    std::vector<model::ResonanceNotch> resonances(const std::string& input, double lowHz, double highHz, int maxCount,
                                                  double minPersistence, double trimStart, double trimEnd,
                                                  const std::string& eqJSON, int processingRevision,
                                                  const RegisterProcess& registerProcess = {}) const;
    static std::vector<std::string> resonanceArguments(const std::string& resolvedInput, double lowHz, double highHz,
                                                       int maxCount, double minPersistence, double trimStart,
                                                       double trimEnd, const std::string& eqJSON,
                                                       int processingRevision);

    // The argument lists of the two requests, for an input already resolved.
    static std::vector<std::string> analyzeArguments(const std::string& resolvedInput, model::SmartIntent intent,
                                                     int processingRevision);
    static std::vector<std::string> learnNoiseArguments(const std::string& resolvedInput, const std::string& output,
                                                        double startSec, double endSec);

private:
    // `stemsJSON` with each stem named by a file URL (a path that is not UTF-8) given as a
    // plain link to its file instead; unchanged when no stem is.
    std::optional<std::string> engineStemsJSON(const std::optional<std::string>& stemsJSON) const;

    std::string engineDir_;
    std::string executablePath_;
    std::vector<std::string> leadingArgs_;
    PrivateTempFolder tempFolder_;
    std::shared_ptr<DecodedInputCache> decodeCache_;
    std::shared_ptr<MasterWorker> masterWorker_;
    std::string masterDataThrough(MasterWorker* worker, const MasterRenderRequest& request,
                                  const std::optional<SmartVerificationOptions>& verification,
                                  const RegisterProcess& registerProcess, std::stop_token stop) const;
    bool background_ = false;
};

// The engine's standard output as text for a badJSON error: unchanged when it is valid
// UTF-8, empty otherwise.
std::string outputText(const std::string& bytes);

}  // namespace velmar::bridge
