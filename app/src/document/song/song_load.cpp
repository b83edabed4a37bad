// Opening a song as the new document: the old document's work stops, its settings go back to
// their start values, the song is decoded for live playback and its waveform read, and then
// Smart Analysis runs or the song loads neutral. Also the names a document is shown and
// exported under.
#include <QChar>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QTextBoundaryFinder>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <filesystem>

#include "bridge/engine_error.h"
#include "bridge/engine_runner.h"
#include "bridge/input_file_check.h"
#include "document/app_model.h"
#include "document/core/temp_purge.h"
#include "exporting/export_package.h"
#include "model/records/file_url.h"

namespace velmar::document {

namespace {

constexpr const char* SONG_LOAD_WORKSPACE_MODE_KEY = "velmar.workspaceMode";
constexpr const char* SONG_LOAD_MISSING_ENGINE =
    "The bundled mastering engine is missing. Please reinstall Velmar.";
constexpr int SONG_LOAD_WAVEFORM_BINS = 900;
constexpr const char* SONG_LOAD_ALERT_TITLE = "This file could not be opened.";

bool songLoadKeepsScalar(char32_t scalar) {
    switch (QChar::category(scalar)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

}  // namespace

std::string SongJob::filenameSlug(const std::string& text) {
    const QString source = QString::fromStdString(text);
    QString joined;
    bool pendingHyphen = false;
    for (const char32_t scalar : source.toUcs4()) {
        if (!songLoadKeepsScalar(scalar)) {
            pendingHyphen = true;
            continue;
        }
        if (pendingHyphen && !joined.isEmpty()) joined += QLatin1Char('-');
        pendingHyphen = false;
        joined += QString::fromUcs4(&scalar, 1);
    }
    if (joined.isEmpty()) return "stems";
    // At most 40 user-perceived characters: a letter with its combining marks counts once.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, joined);
    int clusters = 0;
    qsizetype end = joined.size();
    while (finder.toNextBoundary() != -1) {
        if (++clusters == 40) {
            end = finder.position();
            break;
        }
    }
    return joined.left(end).toStdString();
}

std::string SongJob::fileName() const {
    if (!stems_.empty() && stemSessionName_ && !stemSessionName_->empty()) return *stemSessionName_;
    if (!inputURL_) return "\u2013";
    return std::filesystem::path(*inputURL_).filename().string();
}

std::string SongJob::documentBaseName() const {
    if (!stems_.empty() && stemSessionName_ && !stemSessionName_->empty()) return *stemSessionName_;
    if (!inputURL_) return "master";
    return std::filesystem::path(*inputURL_).stem().string();
}

std::string SongJob::documentFileBaseName() const {
    std::string safe = exporting::packageBaseName(documentBaseName());
    return safe.empty() ? std::string("master") : safe;
}

double SongJob::analyzePhaseEstimate() const {
    // A stem session's analysis also looks at every stem.
    if (!stems_.empty()) return std::max(0.1 * player_->duration(), 1.5);
    return std::max(0.05 * player_->duration(), 1.2);
}

double SongJob::sourceLoudnessLUFS(const std::optional<model::MasterReport>& report) const {
    if (store_.analysis()) return store_.analysis()->lufs;
    if (report) return report->before.lufs;
    if (report_) return report_->before.lufs;
    return -18.0;
}

void SongJob::finishInitialProcessing() { setIsInitialProcessing(false); }

void SongJob::completeImport(bool smartAnalysis) {
    if (!pendingImport_) return;
    const model::PendingImport pending = *pendingImport_;
    setPendingImport(std::nullopt);
    std::vector<std::string> paths;
    for (const QUrl& url : pending.urls) paths.push_back(model::localFilePath(url));
    if (pending.kind == model::PendingImport::Kind::stems) {
        loadStems(paths, smartAnalysis);
        return;
    }
    if (paths.empty()) return;
    clearStemSession();
    load(paths.front(), std::nullopt, std::nullopt, smartAnalysis);
}

void SongJob::load(const std::string& url, const std::optional<model::CustomPresetSettings>& restoring,
                    const std::optional<std::string>& reference, bool performSmartAnalysis) {
    // Checked before the old document goes: a song that cannot be read loses nothing, and no
    // reader is ever handed a FIFO or a device, which would hold it for good.
    if (const auto problem = bridge::inputFileProblemText(url)) {
        showSongError(*problem);
        return;
    }
    cancelSessionWork();
    lastRenderedFingerprint_.reset();
    // What an earlier session could not give back belongs to that document.
    sessionOpenDrops_.clear();
    sessionOpenNotice_.reset();
    if (engine_) {
        engine_->decodeCache().clear();
        QThreadPool::globalInstance()->start([runner = engine_] { runner->masterWorker().shutdown(); });
    }
    stopCodecPreview();
    const bool another =
        services_.anotherInstanceIsRunning ? services_.anotherInstanceIsRunning() : anotherVelmarInstanceIsRunning();
    // With a stand-in folder (tests) the own folder is not made.
    const std::string render = services_.purgeFolder ? std::string() : renderFolder();
    purgeTempArtifacts(tempPurgeFolders(services_.purgeFolder, render), {url}, another);
    // A stem session's summed song keeps the stems playing live.
    if (stems_.empty()) player_->clearStemMix();
    setIsWorking(false);
    setIsExportCurrent(false);
    setIsInitialProcessing(performSmartAnalysis);
    setInitialProcessingStage("Analyzing Audio");
    setInitialProcessingProgress(0.02);
    player_->releaseSessionAudio();
    setInputURL(std::nullopt);
    setCurrentSessionURL(std::nullopt);
    setIsSessionDirty(false);
    cleanSessionFingerprint_.reset();  // session save: no clean point until the next one
    resetForNewSession();

    setInputURL(url);
    setMasteredURL(std::nullopt);
    setReport(std::nullopt);
    store_.setAnalysis(std::nullopt);
    setAnalysisRawJSON(std::nullopt);
    setMasteredWave(playback::WaveformPeaks::empty);
    setOriginalWave(playback::WaveformPeaks::empty);
    setAnalyzeProgress(0.0);
    chainLoudnessDeltaDB_ = 0.0;
    postLimiterLoweringDB_ = 0.0;
    limiterCeilingLoweringDB_ = 0.0;
    releaseChainLoudnessProbe();
    codecPreviewResults_.clear();
    emitDocumentChanged(DocProp::codecPreviewResults);
    setCodecPreviewError(std::nullopt);

    // Source repair state.
    stopRepairPreview(true);
    setRepairedSourceURL(std::nullopt);
    repairUndoStack_.clear();
    setRepairHistory({});
    store_.setRepairHistoryNeedsReplay(false);
    store_.setRepairSelectionStart(std::nullopt);
    store_.setRepairSelectionEnd(std::nullopt);
    store_.setRepairMode(false);
    setRepairRemovedDB({});
    setRepairSpectrogram(std::nullopt);
    repairSpectrogramSignature_.reset();
    for (const WorkTask task : {WorkTask::repairSpectrogramTask, WorkTask::repairSpectrogramDebounce}) {
        auto& handle = work_.task(task);
        if (handle) handle->cancel();
        handle.reset();
    }
    player_->setLoopRegion(std::nullopt, std::nullopt);
    resetRepairZoom();
    if (auto& scan = work_.task(WorkTask::restorationScanTask)) scan->cancel(), scan.reset();
    if (auto& handle = work_.process(WorkProcess::restorationScanHandle)) handle->terminate(), handle.reset();
    setRepairFindings({});
    setRepairScanSource(std::nullopt);
    setIsScanningRepairs(false);
    resetRepairTools(false);
    clearSmartRecommendation();
    clearHistory();

    player_->loadOriginal(url);
    std::optional<std::string> referenceProblem;
    if (reference) {
        store_.setReferenceURL(*reference);
        // A missing reference stays named and loads nothing; one that is there but cannot be
        // read as audio (a folder, a FIFO, a device, 0 bytes) is not handed to any reader.
        referenceProblem = bridge::inputFileProblemText(*reference);
        if (!referenceProblem) {
            player_->loadReference(*reference);
            analyzeReference(*reference);
        } else if (bridge::inputFileProblem(*reference) == bridge::InputFileProblem::missing) {
            referenceProblem.reset();
        }
    }
    setErrorMessage(std::nullopt);
    if (referenceProblem) setErrorMessage("The reference track was not loaded: " + *referenceProblem);
    startSessionWaveform(url);

    if (!performSmartAnalysis) {
        loadNeutralWithoutAnalysis(restoring);
        return;
    }
    if (!engine_) {
        // Nothing would ever end the overlay, and the message construction set is gone: put both
        // right so the user sees why the song is not analysed.
        finishInitialProcessing();
        setErrorMessage(std::string(SONG_LOAD_MISSING_ENGINE));
        return;
    }
    if (!services_.smartAnalysis) {
        finishInitialProcessing();
        loadNeutralWithoutAnalysis(restoring);
        return;
    }
    std::optional<std::string> style;
    const QString mode = services_.preferences->value(SONG_LOAD_WORKSPACE_MODE_KEY).toString();
    if (!restoring && mode != QStringLiteral("Studio")) style = "universal";
    services_.smartAnalysis->analyzeAudio(model(), restoring, style, std::nullopt);
}

void SongJob::failSongLoad(const std::string& path, const std::string& reason) {
    if (!inputURL_ || *inputURL_ != path) return;
    const std::string name = std::filesystem::path(path).filename().string();
    returnToImportScreen();
    std::string cause = reason;
    while (!cause.empty() && (cause.back() == '.' || cause.back() == ' ')) cause.pop_back();
    setStatus("Could not open \u201c" + name + "\u201d.");
    showSongError("\u201c" + name + "\u201d could not be opened as audio: " + cause + ".");
}

void SongJob::showSongError(const std::string& message) {
    // The import screen has no status line: the alert is what the user sees there.
    setErrorMessage(message);
    if (!services_.prompter) return;
    later([message](AppModel& m) {
        if (m.services_.prompter) m.services_.prompter->alert(SONG_LOAD_ALERT_TITLE, message);
    });
}

void SongJob::loadNeutralWithoutAnalysis(const std::optional<model::CustomPresetSettings>& restoring) {
    store_.setCompression(0.0);
    store_.setBassControlAmount(0.0);
    store_.setBassControlFreq(120.0);
    store_.setBassControlMaxReductionDB(3.0);
    store_.setBassControlResponse(model::LowEndResponse::natural);
    store_.setBassControlDeltaListen(false);
    if (restoring) {
        applyCustomPresetSettings(*restoring);
        setActiveCustomPresetID(std::nullopt);
        setIsCustomPresetModified(false);
    }
    markSessionClean();
    setStatusWhenLiveReady(restoring ? "Session restored. Live monitoring ready."
                                     : "Loaded without Smart Analysis. Live monitoring ready.");
    scheduleAutomaticMaster();
    if (auto& task = work_.task(WorkTask::masteredWavePreviewTask)) task->cancel(), task.reset();
    applyMasteredWavePreview();
}

void SongJob::startSessionWaveform(const std::string& url) {
    // The peaks land only while this document is still open: a later load or close raises the
    // session generation and cancels the token, so an older file's peaks never replace newer ones.
    const uint64_t gen = sessionGeneration_;
    auto token = std::make_shared<scheduling::TaskControl>();
    work_.task(WorkTask::sessionWaveformTask) = token;
    QPointer<AppModel> guard(&model());
    std::shared_ptr<const bridge::EngineRunner> runner = engine_;
    std::function<playback::WaveformPeaks(const std::string&, int)> read = services_.readWaveformPeaks;
    if (!read) read = [](const std::string& file, int bins) { return playback::WaveformExtractor::peaks(file, bins); };
    QThreadPool::globalInstance()->start([guard, token, gen, url, runner, read] {
        playback::WaveformPeaks peaks = read(url, SONG_LOAD_WAVEFORM_BINS);
        if (peaks.left.empty() && runner) {
            // A format libsndfile does not read: the engine's decoded copy serves, and stays
            // cached for the analysis and renders that read the same input.
            try {
                const std::string decoded =
                    runner->decodeCache().resolvedPath(url, bridge::EngineRunner::nativeExtensions());
                if (decoded != url) peaks = read(decoded, SONG_LOAD_WAVEFORM_BINS);
            } catch (const std::exception&) {
                // No waveform: empty peaks are the answer for a file that cannot be read.
            }
        }
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(), [guard, token, gen, peaks = std::move(peaks)] {
                if (!guard || token->cancelled() || guard->sessionGeneration_ != gen) return;
                guard->setOriginalWave(peaks);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace velmar::document
