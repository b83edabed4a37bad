// Keeping a stem session's two forms in step with its stems: a settings change is heard at once
// through the live stem mix and re-sums the song after a pause; a change of the stem files sums
// everything again and reloads stems and summed song into the live engine. Every result checks,
// after each wait, that its reload or refresh still owns the session, so nothing of an older
// session or an older edit is ever installed.
#include <QPointer>
#include <QThreadPool>

#include <filesystem>
#include <utility>

#include "document/stems/stem_session.h"
#include "document/stems/stem_session_work.h"
#include "playback/loading/waveform_peaks.h"

namespace velmar::document {

namespace {

constexpr double STEM_RELOAD_REFRESH_DELAY_SEC = 0.6;
constexpr int STEM_RELOAD_WAVEFORM_BINS = 900;

std::filesystem::path stemReloadStandardised(const QUrl& url) {
    return std::filesystem::path(url.isLocalFile() ? url.toLocalFile().toStdString() : url.toString().toStdString())
        .lexically_normal();
}

// What a re-sum carries from step to step.
struct StemReloadRun {
    scheduling::TaskHandle task;
    uint64_t generation = 0;
    uint64_t token = 0;
    std::vector<model::Stem> snapshot;
    std::optional<std::string> produced;  // the new summed file, once the engine wrote it
};

}  // namespace

bool StemsJob::stemSourcesMatch(const std::vector<model::Stem>& a, const std::vector<model::Stem>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id) return false;
        if (stemReloadStandardised(a[i].url) != stemReloadStandardised(b[i].url)) return false;
    }
    return true;
}

void StemsJob::stemsAssigned() {
    std::vector<model::Stem> old = std::move(stemWork_->stemsSeen);
    stemWork_->stemsSeen = stems_;
    if (old == stems_) return;
    refreshStaleAnalysisBanner();
    if (old.empty() || stems_.empty() || stemWork_->installingStemSession) return;
    if (stemSourcesMatch(stems_, old)) {
        // A running reload picks the new settings up when it ends.
        if (work_.task(WorkTask::stemReloadTask)) return;
        publishStemMonitorControls();
        scheduleStemSumRefresh();
        scheduleAutomaticMaster();
        return;
    }
    resumStems();
}

void StemsJob::resumStems() {
    if (stems_.empty()) return;
    if (auto& reload = work_.task(WorkTask::stemReloadTask)) reload->cancel();
    if (auto& refresh = work_.task(WorkTask::stemSumRefreshTask)) refresh->cancel(), refresh.reset();
    auto run = std::make_shared<StemReloadRun>();
    run->generation = sessionGeneration_;
    run->token = player_->beginStemReload();
    stopStemRepairPreview(true);
    beginSummingPhase(stems_);
    run->task = std::make_shared<scheduling::TaskControl>();
    run->snapshot = stems_;
    work_.task(WorkTask::stemReloadTask) = run->task;

    // Whether this reload is still the one the session waits for.
    const auto owns = [run](const AppModel& m) {
        return !run->task->cancelled() && run->generation == m.sessionGeneration_ &&
               run->token == m.player_->audioLoadGeneration() && stemSourcesMatch(m.stems_, run->snapshot);
    };
    // Every exit: a new sum that did not become the session's song goes.
    const auto finish = [run](AppModel& m) {
        if (run->produced && m.stemSumURL_ != run->produced) m.deleteTempRender(run->produced);
    };
    const auto fail = [run, finish](AppModel& m, const std::string& fallback) {
        const std::string message = m.player_->liveEngineError().value_or(fallback);
        if (run->token == m.player_->audioLoadGeneration() && m.player_->stemReloadGeneration() == run->token) {
            m.player_->failStemReload(message);
        }
        m.work_.task(WorkTask::stemReloadTask).reset();
        m.endSummingPhase();
        m.showStemError(message);
        finish(m);
    };

    summariseStems(run->snapshot, [run, owns, finish, fail](AppModel& m, std::shared_ptr<StemSum> sum) {
        run->produced = sum->url;
        if (!sum->report || !sum->url) {
            if (owns(m)) fail(m, sum->error);
            return finish(m);
        }
        if (!owns(m)) return finish(m);
        const model::StemReport report = *sum->report;
        const std::string url = *sum->url;
        QPointer<AppModel> guard(&m);
        m.player_->loadStemsIntoEngine(
            m.stemPaths(run->snapshot), m.liveStemGainsDB(), report.headroomTrimDB, run->token, false,
            [guard, run, owns, finish, fail, report, url](bool stemsLoaded) {
                if (!guard) return;
                AppModel& m = *guard;
                if (!owns(m)) return finish(m);
                if (!stemsLoaded) return fail(m, STEM_FILE_READ_FAILED);
                m.player_->loadAudioIntoEngine(
                    url, run->token, false, [guard, run, owns, finish, fail, report, url](bool songLoaded) {
                        if (!guard) return;
                        AppModel& m = *guard;
                        if (!owns(m)) return finish(m);
                        if (!songLoaded) return fail(m, STEM_FILE_READ_FAILED);
                        const std::optional<std::string> previous = m.stemSumURL_;
                        m.setStemReport(report);
                        m.stemHeadroomDB_ = report.headroomTrimDB;
                        m.stemSumURL_ = url;
                        m.setInputURL(url);
                        m.publishStemMonitorControls();
                        m.work_.task(WorkTask::stemReloadTask).reset();
                        m.endSummingPhase();
                        // The summing line is this reload's own: once the stems play it is stale.
                        // A line something else wrote meanwhile stays.
                        if (m.status_ == summingStatus(run->snapshot.size())) m.setStatus(std::string());
                        m.player_->completeStemReload(run->token);
                        m.scheduleAutomaticMaster();
                        // Settings changed while the audio loaded: the sum follows them.
                        if (m.stems_ != run->snapshot) m.scheduleStemSumRefresh();
                        m.deleteTempRender(previous, url);
                        QThreadPool::globalInstance()->start([guard, run, owns, url] {
                            playback::WaveformPeaks peaks =
                                playback::WaveformExtractor::peaks(url, STEM_RELOAD_WAVEFORM_BINS);
                            QMetaObject::invokeMethod(
                                QThreadPool::globalInstance(),
                                [guard, owns, url, peaks = std::move(peaks)] {
                                    if (!guard || !owns(*guard) || guard->inputURL_ != url) return;
                                    guard->setOriginalWave(peaks);
                                },
                                Qt::QueuedConnection);
                        });
                    });
            });
    });
}

void StemsJob::scheduleStemSumRefresh() {
    if (auto& refresh = work_.task(WorkTask::stemSumRefreshTask)) refresh->cancel();
    const uint64_t generation = sessionGeneration_;
    auto task = std::make_shared<scheduling::TaskControl>();
    work_.task(WorkTask::stemSumRefreshTask) = task;
    std::weak_ptr<AppModel*> weak = life_;
    services_.scheduler->schedule(STEM_RELOAD_REFRESH_DELAY_SEC, [weak, task, generation] {
        const auto life = weak.lock();
        if (!life || task->cancelled()) return;
        AppModel& m = **life;
        if (m.stems_.empty() || m.work_.task(WorkTask::stemReloadTask)) return;
        const std::vector<model::Stem> snapshot = m.stems_;
        m.summariseStems(snapshot, [task, generation, snapshot](AppModel& m, std::shared_ptr<StemSum> sum) {
            // A failed refresh changes nothing and says nothing: the live mix is unaffected.
            if (!sum->report || !sum->url) return;
            const std::string url = *sum->url;
            if (task->cancelled() || generation != m.sessionGeneration_ || m.work_.task(WorkTask::stemReloadTask) ||
                m.stems_ != snapshot) {
                m.deleteTempRender(url);
                return;
            }
            m.setStemReport(sum->report);
            m.stemHeadroomDB_ = sum->report->headroomTrimDB;
            const std::optional<std::string> previous = m.stemSumURL_;
            m.stemSumURL_ = url;
            m.setInputURL(url);
            QPointer<AppModel> guard(&m);
            QThreadPool::globalInstance()->start([guard, task, generation, url, previous] {
                playback::WaveformPeaks peaks = playback::WaveformExtractor::peaks(url, STEM_RELOAD_WAVEFORM_BINS);
                QMetaObject::invokeMethod(
                    QThreadPool::globalInstance(),
                    [guard, task, generation, url, previous, peaks = std::move(peaks)] {
                        if (!guard || task->cancelled() || generation != guard->sessionGeneration_ ||
                            guard->inputURL_ != url) {
                            return;
                        }
                        guard->setOriginalWave(peaks);
                        guard->deleteTempRender(previous, url);
                        guard->scheduleAutomaticMaster();
                    },
                    Qt::QueuedConnection);
            });
        });
    });
}

}  // namespace velmar::document
