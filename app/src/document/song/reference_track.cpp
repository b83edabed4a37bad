// The reference track: loading it into the player, its background analysis (which cannot be
// stopped: a superseded result is dropped on arrival) and its removal with everything derived
// from it.
#include <QPointer>
#include <QThreadPool>

#include <exception>
#include <cctype>
#include <filesystem>

#include "bridge/engine_runner.h"
#include "bridge/input_file_check.h"
#include "document/app_model.h"

namespace velmar::document {

namespace {

// The spectrum-match part of the precision settings forgets the captured reference and turns
// matching off; the captured source spectrum stays. Two observed edits, as two changes.
void referenceTrackResetSpectrumMatch(settings::SettingsStore& store) {
    store.editPrecision([](model::PrecisionSettings& p) { p.match.reference.reset(); });
    store.editPrecision([](model::PrecisionSettings& p) { p.match.enabled = false; });
}

}  // namespace

void SongJob::loadReference(const std::string& url) {
    // Checked before anything changes: no reader is handed a FIFO, a device or a folder (a
    // FIFO would hold that reader for good), and the reference there stays. A missing or empty
    // file is named as the reference and its readers say what is wrong.
    const auto problem = bridge::inputFileProblem(url);
    if (problem == bridge::InputFileProblem::folder || problem == bridge::InputFileProblem::notRegular) {
        setErrorMessage("The reference track was not loaded: " + bridge::inputFileProblemText(*problem, url));
        return;
    }
    store_.setReferenceCues(model::ReferenceCuePair{});
    referenceTrackResetSpectrumMatch(store_);
    store_.setReferenceURL(url);
    player_->loadReference(url);
    analyzeReference(url);
}

void SongJob::analyzeReference(const std::string& url) {
    if (!engine_) return;
    auto& task = work_.task(WorkTask::referenceAnalysisTask);
    if (task) task->cancel();

    setReferenceAnalysis(std::nullopt);
    if (store_.eqBandsBeforeReferenceMatch()) store_.setEqBandsBeforeReferenceMatch(std::nullopt);
    setReferenceMatchSnapshot(std::nullopt);
    store_.setReferenceProfileMatched(false);
    setIsAnalyzingReference(true);
    setStatus("Analyzing reference\u2026");

    // The engine process registers no handle: it always runs to its end, and only its result is
    // dropped once the task is cancelled or the reference changed.
    auto token = std::make_shared<scheduling::TaskControl>();
    task = token;
    QPointer<AppModel> guard(&model());
    std::shared_ptr<const bridge::EngineRunner> runner = engine_;
    QThreadPool::globalInstance()->start([guard, token, runner, url] {
        std::optional<model::Analysis> result;
        std::string reason;
        try {
            result = runner->analyze(url, model::SmartIntent::balanced, 3).record;
        } catch (const std::exception& error) {
            // Undecodable input, a failed run or output that is no analysis: the user learns which.
            result.reset();
            reason = error.what();
            while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back()))) reason.pop_back();
        }
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(), [guard, token, url, result = std::move(result), reason = std::move(reason)] {
                if (!guard || token->cancelled()) return;
                AppModel& m = *guard;
                if (m.store_.referenceURL() != std::optional<std::string>(url)) return;
                m.setReferenceAnalysis(result);
                m.setIsAnalyzingReference(false);
                m.setStatus(result ? "Reference loaded: " + std::filesystem::path(url).filename().string()
                                   : "Reference analysis failed." + (reason.empty() ? std::string() : " " + reason));
                m.updateSessionDirtyState();
            },
            Qt::QueuedConnection);
    });
}

void SongJob::unloadReference() {
    if (!store_.referenceURL() && player_->referencePlayer() == nullptr) return;
    if (auto& task = work_.task(WorkTask::referenceAnalysisTask)) task->cancel();
    if (player_->playingReference()) {
        player_->switchTo(player_->masteredReady() || player_->renderedMasterPlayer() != nullptr);
    }
    player_->clearReference();
    store_.setReferenceCues(model::ReferenceCuePair{});
    referenceTrackResetSpectrumMatch(store_);
    store_.setReferenceURL(std::nullopt);
    setReferenceAnalysis(std::nullopt);
    if (store_.eqBandsBeforeReferenceMatch()) store_.setEqBandsBeforeReferenceMatch(std::nullopt);
    setReferenceMatchSnapshot(std::nullopt);
    store_.setReferenceProfileMatched(false);
    setIsAnalyzingReference(false);
    setTransientStatus("Reference removed.", 3.2);
    updateSessionDirtyState();
}

}  // namespace velmar::document
