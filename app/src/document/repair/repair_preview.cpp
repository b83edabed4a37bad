// The repair preview on the model: starting and stopping the preview of one tool, the clip render
// and its cached replay, the matched original clip, the debounced live re-render while it plays,
// the monitor choice, invalidation and the guarded removal of the preview's files.
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>

#include "document/app_model.h"
#include "document/repair/repair_recipe.h"
#include "playback/output/playback_coordinator.h"
#include "text/decimal_rounding.h"

namespace velmar::document {

namespace {

using model::RepairTool;
using playback::PlaybackCoordinator;
namespace fs = std::filesystem;

// The pause after the last control change before a playing preview is rendered again, s.
constexpr double REPAIR_PREVIEW_LIVE_DEBOUNCE_SEC = 0.26;
// How long a replaced clip stays on disk, so that the outgoing player can finish its fade, s.
constexpr double REPAIR_PREVIEW_RETIRE_SEC = 0.9;
// A live clip whose start moved by less than this plays on at the same file time, s.
constexpr double REPAIR_PREVIEW_SAME_START_SEC = 0.001;

bool repairPreviewOwnsPlayback() {
    return PlaybackCoordinator::shared().owner() == PlaybackCoordinator::Owner::repair;
}

bool repairPreviewFileExists(const std::optional<std::string>& path) {
    std::error_code error;
    return path && fs::is_regular_file(*path, error);
}

void repairPreviewCancel(scheduling::TaskHandle& task) {
    if (task) task->cancel();
    task.reset();
}

}  // namespace

bool RepairJob::isRepairPreviewBusy(RepairTool tool) const {
    return isRepairPreviewRendering_ && store_.repairPreviewTool() == tool;
}

bool RepairJob::isRepairPreviewPlaying(RepairTool tool) const {
    return repairPreviewActive_ && store_.repairPreviewTool() == tool;
}

double RepairJob::repairPreviewClipFallbackStart(RepairTool tool) const {
    const double x = repairToolWorksOnWholeTrack(tool) ? repairPreviewWindowStart_
                                                       : store_.repairSelectionStart().value_or(0.0);
    return std::max(x - REPAIR_CLIP_PREROLL_SEC, 0.0);
}

void RepairJob::deleteRepairPreviewFile(const std::optional<std::string>& path) const {
    if (!path) return;
    const fs::path file(*path);
    if (file.filename().string().rfind("velmar_repair_", 0) != 0) return;
    const std::string folder = model().renderFolder();
    if (folder.empty()) return;
    // Only a file of our own render folder: a path from elsewhere is never ours to remove.
    if (file.lexically_normal() != (fs::path(folder) / file.filename()).lexically_normal()) return;
    std::error_code ignored;
    fs::remove(file, ignored);
}

void RepairJob::previewRepair(RepairTool tool) {
    if (!canUseRepairTool(tool) || isRepairing_) return;
    // The tool's playing preview: a second press stops it (while its render still runs, the
    // press restarts the render instead).
    if (repairPreviewActive_ && store_.repairPreviewTool() == tool && !isRepairPreviewRendering_) {
        stopRepairPreview(false);
        return;
    }
    const bool delta = store_.repairDeltaTool() == tool;
    PlaybackCoordinator::shared().claim(PlaybackCoordinator::Owner::repair);
    player_->pause();
    // Fixed until the preview stops, so that live re-renders and the original cover the same stretch.
    if (const std::optional<RepairSpan> window = repairPreviewWindow(tool)) {
        repairPreviewWindowStart_ = window->first;
        repairPreviewWindowEnd_ = window->second;
    }
    const std::string signature = repairClipSignature(tool, delta);
    if (repairPreviewSignature_ == signature && repairPreviewFileExists(repairPreviewURL_)) {
        store_.setRepairPreviewTool(tool);
        startRepairPreviewPlayback(*repairPreviewURL_, false, std::nullopt);
        return;
    }

    const std::string title(model::title(tool));
    setIsRepairPreviewRendering(true);
    store_.setRepairPreviewTool(tool);
    setStatus(delta ? "Auditioning " + title + " residual\u2026" : "Previewing " + title + "\u2026");
    scheduling::TaskHandle& slot = work_.task(WorkTask::repairPreviewTask);
    repairPreviewCancel(slot);
    const auto token = std::make_shared<scheduling::TaskControl>();
    slot = token;
    renderRepair(tool, false, true, nullptr, std::nullopt, token,
                 [this, token, tool, signature, delta, title](const std::optional<RepairRender>& result) {
                     // Stopped, restarted or overtaken by another audition: the clip is nobody's.
                     if (token->cancelled() || !repairPreviewOwnsPlayback()) {
                         if (result) deleteRepairPreviewFile(result->output);
                         return;
                     }
                     if (work_.task(WorkTask::repairPreviewTask) == token) work_.task(WorkTask::repairPreviewTask).reset();
                     setIsRepairPreviewRendering(false);
                     if (!result) {
                         setStatus(title + " preview failed.");
                         return;
                     }
                     const bridge::EngineRunner::RepairOutcome& outcome = result->outcome;
                     if (outcome.removedDB) {
                         modifyRepairRemovedDB([&](RepairRemovedLevels& levels) { levels[tool] = *outcome.removedDB; });
                     }
                     setRepairPreviewLoudnessMatchDB(outcome.loudnessMatchDB);
                     if (repairPreviewURL_ && *repairPreviewURL_ != result->output) deleteRepairPreviewFile(repairPreviewURL_);
                     repairPreviewURL_ = result->output;
                     repairPreviewSignature_ = signature;
                     store_.setRepairPreviewTool(tool);
                     repairPreviewIsClip_ = true;
                     repairPreviewClipStart_ = outcome.clipStart.value_or(repairPreviewClipFallbackStart(tool));
                     startRepairPreviewPlayback(result->output, false, std::nullopt);
                     // A clip that could not be played keeps its message on the status line.
                     if (repairPreviewPlayerFile_ == result->output) {
                         setStatus(delta ? "Auditioning " + title + " residual (\u0394)." : "Previewing " + title + ".");
                     }
                     // The residual is heard against the original at its own level.
                     const double gain = delta ? 0.0 : outcome.previewGainDB.value_or(0.0);
                     ensureOriginalMatchedClip(tool, gain);
                 });
}

void RepairJob::ensureOriginalMatchedClip(RepairTool tool, double gainDB, const std::function<void()>& done) {
    const auto finish = [done] {
        if (done) done();
    };
    const std::optional<std::string> input = effectiveInputURL();
    if (!engine_ || !input) return finish();
    std::optional<RepairSpan> window;
    if (repairPreviewWindowStart_ < repairPreviewWindowEnd_) {
        window = RepairSpan{repairPreviewWindowStart_, repairPreviewWindowEnd_};
    } else {
        window = repairPreviewWindow(tool);
    }
    if (!window) return finish();
    const std::string key = text::fixed_text(window->first, 4) + "_" + text::fixed_text(window->second, 4) + "_" +
                            text::fixed_text(gainDB, 8) + "_" + *input;
    if (repairPreviewOriginalKey_ == key && repairPreviewFileExists(repairPreviewOriginalURL_)) return finish();
    const std::string folder = model().renderFolder();
    if (folder.empty()) return finish();

    // The same clip span as a preview (pre-roll and clip limit), with nothing repaired and only
    // the gain applied.
    model::RepairRenderParams params = repairParams(RepairTool::deClick, false, true);
    params.deClick = 0.0;
    params.deCrackle = 0.0;
    params.deHum = 0.0;
    params.deClip = 0.0;
    params.deNoise = 0.0;
    params.unCompress = 0.0;
    params.deltaTool.reset();
    params.previewGainDB = gainDB;
    params.matchLoudness = false;
    const std::string output =
        (fs::path(folder) / ("velmar_repair_clip_" + model::Uuid::random().text() + ".wav")).string();
    repairRenderOutputs_.insert(output);

    QPointer<AppModel> guard(&model());
    std::shared_ptr<const bridge::EngineRunner> runner = engine_;
    const std::string source = *input;
    const RepairSpan span = *window;
    QThreadPool::globalInstance()->start([=] {
        bool written = false;
        try {
            runner->repair(source, output, span.first, span.second, params);
            written = true;
        } catch (const std::exception&) {
            written = false;  // no original clip; the whole source stands in for it
        }
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, output, key, written, done] {
                if (!guard) {
                    std::error_code ignored;
                    fs::remove(output, ignored);
                    return;
                }
                AppModel& m = *guard;
                m.repairRenderOutputs_.erase(output);
                if (!written) {
                    m.deleteRepairPreviewFile(output);
                } else {
                    // Kept even when the preview stopped meanwhile: the next stop with deletion
                    // or the next original replaces it.
                    const std::optional<std::string> previous = m.repairPreviewOriginalURL_;
                    m.repairPreviewOriginalURL_ = output;
                    m.repairPreviewOriginalKey_ = key;
                    if (previous && *previous != output) m.deleteRepairPreviewFile(previous);
                }
                if (done) done();
            },
            Qt::QueuedConnection);
    });
}

void RepairJob::refreshRepairPreviewLive() {
    const std::optional<RepairTool> tool = store_.repairPreviewTool();
    if (!repairPreviewActive_ || !tool) {
        invalidateRepairPreview();
        return;
    }
    scheduling::TaskHandle& slot = work_.task(WorkTask::repairPreviewLiveTask);
    repairPreviewCancel(slot);
    const auto token = std::make_shared<scheduling::TaskControl>();
    slot = token;
    std::weak_ptr<AppModel*> weak = life_;
    services_.scheduler->schedule(REPAIR_PREVIEW_LIVE_DEBOUNCE_SEC, [weak, token, tool = *tool] {
        const auto life = weak.lock();
        if (!life || token->cancelled()) return;
        (*life)->runRepairPreviewLiveRender(token, tool);
    });
}

void RepairJob::runRepairPreviewLiveRender(const scheduling::TaskHandle& token, RepairTool tool) {
    const auto done = [this, token] {
        if (work_.task(WorkTask::repairPreviewLiveTask) == token) work_.task(WorkTask::repairPreviewLiveTask).reset();
    };
    if (!repairPreviewActive_ || store_.repairPreviewTool() != tool) return done();
    const std::string signature = repairClipSignature(tool, store_.repairDeltaTool() == tool);
    if (repairPreviewSignature_ == signature) return done();
    const double oldStart = repairPreviewClipStart_;
    repairPreviewLiveRender_ = token;
    setRepairPreviewLiveUpdating(true);
    renderRepair(tool, false, true, nullptr, std::nullopt, token,
                 [this, token, tool, signature, oldStart, done](const std::optional<RepairRender>& result) {
                     if (repairPreviewLiveRender_ == token) {
                         repairPreviewLiveRender_.reset();
                         setRepairPreviewLiveUpdating(false);
                     }
                     const auto stillOurs = [this, token, tool] {
                         return !token->cancelled() && repairPreviewActive_ && store_.repairPreviewTool() == tool;
                     };
                     if (!stillOurs()) {
                         if (result) deleteRepairPreviewFile(result->output);
                         return done();
                     }
                     // A failed re-render keeps the old clip playing, without a word.
                     if (!result) return done();
                     const bridge::EngineRunner::RepairOutcome& outcome = result->outcome;
                     if (outcome.removedDB) {
                         modifyRepairRemovedDB([&](RepairRemovedLevels& levels) { levels[tool] = *outcome.removedDB; });
                     }
                     setRepairPreviewLoudnessMatchDB(outcome.loudnessMatchDB);
                     // The new clip is kept in flight until the original is there.
                     repairRenderOutputs_.insert(result->output);
                     std::weak_ptr<AppModel*> weak = life_;
                     const RepairRender render{result->output, outcome};
                     ensureOriginalMatchedClip(tool, outcome.previewGainDB.value_or(0.0),
                                               [weak, render, signature, oldStart, stillOurs, done] {
                                                   const auto life = weak.lock();
                                                   if (!life) return;
                                                   AppModel& m = **life;
                                                   m.repairRenderOutputs_.erase(render.output);
                                                   if (!stillOurs()) {
                                                       m.deleteRepairPreviewFile(render.output);
                                                       return done();
                                                   }
                                                   m.repairPreviewSignature_ = signature;
                                                   m.finishRepairPreviewLiveRender(render, oldStart);
                                                   done();
                                               });
                 });
}

void RepairJob::finishRepairPreviewLiveRender(const RepairRender& render, double oldStart) {
    const std::optional<std::string> previous = repairPreviewURL_;
    repairPreviewURL_ = render.output;
    repairPreviewIsClip_ = true;
    repairPreviewClipStart_ = render.outcome.clipStart.value_or(oldStart);
    // The same stretch plays on at the same spot; a clip that starts elsewhere starts over.
    double at = 0.0;
    if (repairPreviewPlayer_ && std::abs(repairPreviewClipStart_ - oldStart) < REPAIR_PREVIEW_SAME_START_SEC) {
        at = repairPreviewPlayer_->currentTime();
    }
    if (repairPreviewShowingOriginal_) {
        // Without a matched clip the whole working source keeps playing as the Original.
        if (repairPreviewOriginalURL_) crossfadeRepairPreview(*repairPreviewOriginalURL_, true, at);
    } else {
        crossfadeRepairPreview(render.output, false, at);
    }
    if (previous && *previous != render.output) retireRepairPreviewFile(*previous);
}

void RepairJob::retireRepairPreviewFile(const std::string& path) {
    repairPreviewRetiringFiles_.insert(path);
    std::weak_ptr<AppModel*> weak = life_;
    services_.scheduler->schedule(REPAIR_PREVIEW_RETIRE_SEC, [weak, path] {
        const auto life = weak.lock();
        if (!life) return;
        AppModel& m = **life;
        m.repairPreviewRetiringFiles_.erase(path);
        // A file that became current again meanwhile stays.
        if (m.repairPreviewURL_ == path || m.repairPreviewOriginalURL_ == path) return;
        m.deleteRepairPreviewFile(path);
    });
}

void RepairJob::setRepairPreviewMonitor(RepairTool tool, bool original, bool removed) {
    if (!isRepairPreviewPlaying(tool)) return;
    if (removed != (store_.repairDeltaTool() == tool)) {
        // The residual is another render: its key differs by the delta flag.
        toggleRepairDelta(tool);
        refreshRepairPreviewLive();
    }
    if (original != repairPreviewShowingOriginal_) toggleRepairPreviewSource();
}

void RepairJob::invalidateRepairPreview() {
    if (!repairPreviewURL_ && !repairPreviewActive_ && !isRepairPreviewRendering_) return;
    repairPreviewCancel(work_.task(WorkTask::repairPreviewTask));
    setIsRepairPreviewRendering(false);
    stopRepairPreview(true);
}

}  // namespace velmar::document
