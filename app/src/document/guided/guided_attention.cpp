#include "document/guided/guided_attention.h"

#include <algorithm>

#include "document/app_model.h"
#include "document/review/full_song_review.h"
#include "document/smart/smart_verification.h"
#include "model/reports/release_checks.h"
#include "text/decimal_rounding.h"

namespace velmar::document {

namespace {

std::string guidedAttentionCount(int n, const char* one, const char* many) {
    return std::to_string(n) + (n == 1 ? one : many);
}

}  // namespace

std::vector<model::ReleaseCheckItem> GuidedJob::releaseChecks() const {
    const settings::SettingsStore& s = store_;
    model::ReleaseCheckInputs in;
    in.analysis = s.analysis();
    in.isExportCurrent = isExportCurrent();
    in.report = report();
    in.targetLUFS = s.target().lufs;
    in.truePeakSafetyLock = s.truePeakSafetyLock();
    in.loudnessEnabled = s.loudnessEnabled();
    in.stereoEnabled = s.stereoEnabled();
    in.widthLowPct = s.widthLowPct();
    in.fadeInSec = s.fadeIn();
    in.fadeOutSec = s.fadeOut();
    return model::releaseChecks(in);
}

std::optional<GuidedAttention> GuidedAttention::make(int deliveryIssues, int listeningMoments, int settingsConcerns,
                                                     bool hasRefinement, std::optional<double> targetShortfallLU) {
    if (targetShortfallLU) {
        return GuidedAttention{"Loudness target missed by " + text::fixed_text(*targetShortfallLU, 1) + " LU",
                               Destination::delivery};
    }
    if (deliveryIssues >= 1) {
        return GuidedAttention{
            guidedAttentionCount(deliveryIssues, " delivery check to review", " delivery checks to review"),
            Destination::delivery};
    }
    if (listeningMoments >= 1) {
        return GuidedAttention{guidedAttentionCount(listeningMoments, " moment to audition", " moments to audition"),
                               Destination::song};
    }
    if (settingsConcerns >= 1) {
        return GuidedAttention{guidedAttentionCount(settingsConcerns, " setting to check", " settings to check"),
                               Destination::details};
    }
    if (hasRefinement) return GuidedAttention{"A refinement to compare", Destination::details};
    return std::nullopt;
}

bool GuidedAttention::offersRefinement(const model::SmartVerificationReport& report) {
    return report.status == "checked" && report.passages >= 1 && report.tested >= 2 && report.patch.size() == 1;
}

std::optional<GuidedAttention> GuidedAttention::current(const AppModel& model) {
    int deliveryIssues = 0;
    std::optional<double> targetShortfallLU;
    if (model.isExportCurrent() && model.report()) {
        targetShortfallLU = model::loudnessTargetShortfallLU(*model.report(), model.settings().target().lufs);
        const auto checks = model.releaseChecks();
        deliveryIssues = int(std::count_if(checks.begin(), checks.end(), [](const model::ReleaseCheckItem& item) {
            return item.severity != model::ReleaseCheckSeverity::pass;
        }));
    }
    int listeningMoments = 0;
    const FullSongReviewController& review = model.fullSongReview();
    // The cheap test first: currency compares what the review was made for with the document.
    if (review.baseline() && review.isCurrent(model)) listeningMoments = int(review.baseline()->evidence.findings.size());
    int settingsConcerns = 0;
    bool hasRefinement = false;
    const SmartVerificationController& check = model.smartVerification();
    if (check.report() && check.isCurrent(model)) {
        const model::SmartVerificationReport& report = *check.report();
        settingsConcerns = int(report.concerns.size());
        hasRefinement = offersRefinement(report);
    }
    return make(deliveryIssues, listeningMoments, settingsConcerns, hasRefinement, targetShortfallLU);
}

}  // namespace velmar::document
