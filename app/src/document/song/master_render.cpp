// Rendering the master: when a measured master is worth a render, one engine render of the
// whole song (the long-lived worker first, a one-shot run when it fails), installed as the
// document's master and the player's mastered source with the fingerprint of the settings it
// was made from. Also the codec preview's currency and what the passage match asks of a render.
#include <QPointer>
#include <QThreadPool>

#include <exception>
#include <utility>

#include "bridge/engine_runner.h"
#include "bridge/master_render_request.h"
#include "document/app_model.h"
#include "text/decimal_rounding.h"

namespace velmar::document {

namespace {

std::string masterRenderLoudness(double value) { return text::fixed_text(value, 1); }

}  // namespace

bool SongJob::canVerifyMaster() const {
    return inputURL_.has_value() && !isExportCurrent_ && !isPreparingExportMaster() && !isAnalyzing_ &&
           !isInitialProcessing_ && !isExporting_;
}

void SongJob::verifyMaster() {
    if (!inputURL_ || !engine_) return;
    if (isAnalyzing_ || isInitialProcessing_ || isExporting_ || isPreparingExportMaster()) return;
    if (isExportCurrent_) {
        const auto current = currentRenderFingerprintData();
        if (current && lastRenderedFingerprint_ && *current == *lastRenderedFingerprint_) return;
    }
    setStatus("Measuring master\u2026");
    master();
}

void SongJob::master() {
    if (!inputURL_ || !engine_) return;
    setIsWorking(true);
    setIsExportCurrent(false);
    const uint64_t gen = ++renderGen_;
    if (auto& task = work_.task(WorkTask::renderTask)) task->cancel();
    if (auto& handle = work_.process(WorkProcess::renderProcessHandle)) handle->terminate();
    auto handle = std::make_shared<bridge::RenderProcessHandle>();
    work_.process(WorkProcess::renderProcessHandle) = handle;
    work_.task(WorkTask::renderTask) = std::make_shared<scheduling::TaskControl>();
    runRender(gen, std::move(handle));
}

void SongJob::runRender(uint64_t gen, std::shared_ptr<bridge::RenderProcessHandle> handle) {
    if (gen != renderGen_) return;
    const auto input = effectiveInputURL();
    if (!input || !engine_) {
        setIsWorking(false);
        return;
    }
    std::string output;
    try {
        output = engine_->tempFolder().createFile("velmar_" + std::to_string(gen) + "_", ".wav").keep();
    } catch (const std::exception& error) {
        setIsWorking(false);
        setErrorMessage(std::string(error.what()));
        setStatus("Mastering failed.");
        return;
    }
    const double gain = store_.inputGainDB();
    std::string presetLabel;
    for (const auto& preset : presets_) {
        if (preset.id == selectedPresetID_) {
            presetLabel = preset.label;
            break;
        }
    }
    const auto fingerprint = currentRenderFingerprintData();
    const bridge::MasterRenderRequest request =
        bridge::makeMasterRenderRequest(liveSettings(), *input, output, 0, 0.0, std::nullopt);
    const auto token = work_.task(WorkTask::renderTask);

    QPointer<AppModel> guard(&model());
    std::shared_ptr<const bridge::EngineRunner> runner = engine_;
    QThreadPool::globalInstance()->start([guard, token, gen, handle, runner, request, output, fingerprint,
                                          presetLabel, gain] {
        std::optional<model::MasterReport> report;
        std::string failure;
        playback::WaveformPeaks peaks;
        try {
            // Through the handle's stop: a cancel then also ends a render the worker is answering.
            report = runner->masterOn(runner->masterWorker(), request, handle->stopToken(),
                                      [handle](const std::shared_ptr<bridge::ChildProcess>& process) {
                                          handle->set(process);
                                      });
            peaks = playback::WaveformExtractor::peaks(output, 900);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        if (!guard) {
            std::error_code ignored;
            std::filesystem::remove(output, ignored);
            return;
        }
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, token, gen, output, fingerprint, presetLabel, gain, report = std::move(report),
             failure = std::move(failure), peaks = std::move(peaks)]() mutable {
                if (!guard) return;
                AppModel& m = *guard;
                const bool current = gen == m.renderGen_ && !(token && token->cancelled());
                if (!report) {
                    m.deleteTempRender(output);
                    if (!current) return;
                    m.setIsWorking(false);
                    m.setIsExportCurrent(false);
                    m.setErrorMessage(failure);
                    m.setStatus("Mastering failed.");
                    return;
                }
                if (!current) {
                    m.deleteTempRender(output);
                    return;
                }
                m.installRender(gen, output, fingerprint.value_or(std::string()), presetLabel, gain, std::move(*report),
                                std::move(peaks));
                if (!fingerprint) m.lastRenderedFingerprint_.reset();
            },
            Qt::QueuedConnection);
    });
}

void SongJob::installRender(uint64_t /*gen*/, const std::string& output, const std::string& fingerprint,
                             const std::string& presetLabel, double gain, model::MasterReport report,
                             playback::WaveformPeaks peaks) {
    const auto previous = masteredURL_;
    const bool firstMaster = !previous.has_value();
    const double before = report.before.lufs;
    const double after = report.after.lufs;
    setReport(report);
    captureChainLoudnessDelta(report, gain);
    syncRTParams();
    setMasteredURL(output);
    masteredIsSourceRate_ = true;
    setMasteredWave(peaks);
    setIsWorking(false);
    setIsExportCurrent(true);
    lastRenderedFingerprint_ = fingerprint;
    if (firstMaster) {
        setStatus("Export master ready  \u00b7  " + masterRenderLoudness(before) + " \u2192 " +
                  masterRenderLoudness(after) + " LUFS");
    } else {
        setStatus("Mastered  " + masterRenderLoudness(before) + " \u2192 " + masterRenderLoudness(after) +
                  " LUFS \u00b7 " + presetLabel);
    }
    player_->installMastered(output, std::nullopt, player_->playingMastered() && player_->isPlaying());
    deleteTempRender(previous, output);
}

bool SongJob::codecPreviewIsCurrent() const {
    if (!codecPreviewFingerprint_) return false;
    const auto current = currentRenderFingerprintData();
    if (!current || *current != *codecPreviewFingerprint_) return false;
    return codecPreviewRate_ == model::sampleRateHz(store_.exportSampleRate());
}

std::optional<bridge::MasterRenderRequest> SongJob::passageOriginalRequest(const std::string& output) const {
    const auto input = effectiveInputURL();
    if (!input) return std::nullopt;
    const bridge::MasterRenderRequest full =
        bridge::makeMasterRenderRequest(liveSettings(), *input, output, 0, 0.0, std::nullopt);
    playback::SongEdges edges;
    edges.trimStart = store_.trimStart();
    edges.trimEnd = store_.trimEnd();
    edges.fadeIn = store_.fadeIn();
    edges.fadeOut = store_.fadeOut();
    edges.fadeInShape = store_.fadeInShape();
    edges.fadeOutShape = store_.fadeOutShape();
    return playback::passageOriginalRequest(full, edges);
}

}  // namespace velmar::document
