// The stale master check and the approximate mastered waveform: after every change that can
// affect the master, the last render is marked stale when the settings no longer match it, and
// while no render is current the mastered waveform is estimated from the source's peaks,
// 0.35 s after the last change.
#include <algorithm>

#include "document/app_model.h"

namespace velmar::document {

namespace {

constexpr double MASTER_PREVIEW_DELAY_SEC = 0.35;

}  // namespace

void SongJob::scheduleAutomaticMaster() {
    passageMatch_.invalidate(*passagePlayer_);
    if (!inputURL_) return;
    if (isAnalyzing_ || isInitialProcessing_ || isExporting_) return;
    const auto fingerprint = currentRenderFingerprintData();
    if (!fingerprint) return;
    // Once stale, a master stays stale until the next render: settings moved back to the rendered
    // values do not make it current again.
    if (isExportCurrent_ && lastRenderedFingerprint_ && *lastRenderedFingerprint_ == *fingerprint) return;
    // The loudness correction is kept: the pass that called this measures it again for the new
    // settings (scheduleChainLoudnessEstimate), and until then the last one is the nearest.
    setIsExportCurrent(false);
    refreshMasteredWavePreview(false);
}

void SongJob::refreshMasteredWavePreview(bool immediate) {
    auto& task = work_.task(WorkTask::masteredWavePreviewTask);
    if (task) task->cancel();
    task.reset();
    if (masteredWavePreviewTimer_) services_.scheduler->cancel(*masteredWavePreviewTimer_);
    masteredWavePreviewTimer_.reset();
    if (immediate) {
        applyMasteredWavePreview();
        return;
    }
    auto token = std::make_shared<scheduling::TaskControl>();
    task = token;
    std::weak_ptr<AppModel*> weak = life_;
    masteredWavePreviewTimer_ = services_.scheduler->schedule(MASTER_PREVIEW_DELAY_SEC, [weak, token] {
        const auto life = weak.lock();
        if (!life || token->cancelled()) return;
        AppModel& m = **life;
        m.masteredWavePreviewTimer_.reset();
        m.applyMasteredWavePreview();
    });
}

void SongJob::applyMasteredWavePreview() {
    if (isExportCurrent_) return;
    if (originalWave_.left.empty() && originalWave_.right.empty()) {
        setMasteredWave(playback::WaveformPeaks::empty);
        return;
    }
    setMasteredWave(playback::WaveformExtractor::approximatingMastered(originalWave_, masteredWavePreviewParams()));
}

playback::MasteredWavePreviewParams SongJob::masteredWavePreviewParams() const {
    playback::MasteredWavePreviewParams p;
    if (const auto& analysis = store_.analysis()) {
        p.sourceLUFS = analysis->lufs;
        p.sourceTruePeakDB = analysis->truePeakDB;
    }
    p.targetLUFS = store_.target().lufs;
    p.ceilingDBTP = store_.target().ceilingDBTP;
    if (store_.compressionEnabled()) {
        p.compressionAmount = store_.compression();
        if (store_.compression2() > 0.0) {
            p.compressionAmount = std::min(store_.compression() + 0.5 * store_.compression2(), 1.0);
        }
    }
    p.limiterPushDB = store_.limiterPushDB();
    p.widthPct = store_.widthPct();
    p.loudnessEnabled = store_.loudnessEnabled();
    p.compressionEnabled = store_.compressionEnabled();
    p.stereoEnabled = store_.stereoEnabled();
    return p;
}

}  // namespace velmar::document
