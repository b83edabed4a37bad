// Whether the Smart Analysis of a stem session still matches its stems: the analysis reads the
// sum, so it depends on which files are summed, their repairs and their trim gains, and on
// nothing else (EQ, compression, names). The banner that says so waits a moment before it shows,
// so a drag of a trim gain across a rounding step does not flash it.
#include <cmath>

#include "document/app_model.h"
#include "text/json_text.h"

namespace velmar::document {

namespace {

constexpr double STALE_BANNER_DELAY_SEC = 0.7;

std::string stemStaleAnalysisRepairSummary(const model::Stem& stem) {
    if (stem.repairHistory.empty()) return stem.bakedRepair ? stem.bakedRepair->summary() : std::string();
    std::string joined;
    for (const model::StemRepairRecord& record : stem.repairHistory) {
        if (&record != &stem.repairHistory.front()) joined += '>';
        joined += record.repair.summary();
    }
    return joined;
}

}  // namespace

std::string StemsJob::stemAnalysisToken(const model::Stem& stem) {
    const QString path = stem.sourceURL.isLocalFile() ? stem.sourceURL.toLocalFile() : stem.sourceURL.path();
    // Half a decibel steps, halves away from zero; -0.2 dB stays "-0.0".
    const double gainDB = std::round(stem.gainDB * 2.0) * 0.5;
    return path.toStdString() + "|" + stemStaleAnalysisRepairSummary(stem) + "|" + text::float_repr(gainDB);
}

std::vector<std::string> StemsJob::stemAnalysisSignature() const {
    std::vector<std::string> signature;
    signature.reserve(stems_.size());
    for (const model::Stem& stem : stems_) signature.push_back(stemAnalysisToken(stem));
    return signature;
}

void StemsJob::refreshStaleAnalysisBanner() {
    auto& task = work_.task(WorkTask::staleBannerTask);
    if (task) task->cancel(), task.reset();
    const auto stale = [](const AppModel& m) {
        return m.analyzedStemSignature_ &&
               normalizedStemAnalysisSignature(*m.analyzedStemSignature_) != m.stemAnalysisSignature();
    };
    if (!stale(model())) {
        store_.setStemAnalysisStaleVisible(false);
        return;
    }
    if (store_.stemAnalysisStaleVisible()) return;
    auto token = std::make_shared<scheduling::TaskControl>();
    task = token;
    std::weak_ptr<AppModel*> weak = life_;
    services_.scheduler->schedule(STALE_BANNER_DELAY_SEC, [weak, token, stale] {
        const auto life = weak.lock();
        if (!life || token->cancelled()) return;
        AppModel& m = **life;
        if (m.work_.task(WorkTask::staleBannerTask) == token) m.work_.task(WorkTask::staleBannerTask).reset();
        if (stale(m)) m.store_.setStemAnalysisStaleVisible(true);
    });
}

void StemsJob::dismissStaleStemAnalysis() {
    const std::vector<std::string> signature = stemAnalysisSignature();
    if (analyzedStemSignature_ != signature) setAnalyzedStemSignature(signature);
    if (auto& task = work_.task(WorkTask::staleBannerTask)) task->cancel(), task.reset();
    store_.setStemAnalysisStaleVisible(false);
}

}  // namespace velmar::document
