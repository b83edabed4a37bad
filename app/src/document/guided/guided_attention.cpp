#include "document/guided/guided_attention.h"

#include <algorithm>

#include "document/core/app_model.h"
#include "document/review/full_song_review.h"
#include "document/smart/smart_verification.h"

namespace velmar::document {

namespace {

std::string guidedAttentionCount(int n, const char* one, const char* many) {
    return std::to_string(n) + (n == 1 ? one : many);
}

}  // namespace

std::vector<model::ReleaseCheckItem> AppModel::releaseChecks() const {
    // Nothing can be checked without an analysis, unless a current render's report stands in for it.
    if (!settings().analysis() && !(isExportCurrent() && report())) {
        return {{model::ReleaseCheckSeverity::warn, "No analysis", "Load a track and run Smart Analysis first."}};
    }
    return {};
}

std::optional<GuidedAttention> GuidedAttention::make(int deliveryIssues, int listeningMoments, int settingsConcerns,
                                                     bool hasRefinement) {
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
    if (model.isExportCurrent() && model.report()) {
        const auto checks = model.releaseChecks();
        deliveryIssues = int(std::count_if(checks.begin(), checks.end(), [](const model::ReleaseCheckItem& item) {
            return item.severity != model::ReleaseCheckSeverity::pass;
        }));
    }
    int listeningMoments = 0;
    const FullSongReviewController& review = model.fullSongReview();
    if (review.isCurrent(model) && review.baseline()) listeningMoments = int(review.baseline()->evidence.findings.size());
    int settingsConcerns = 0;
    bool hasRefinement = false;
    const SmartVerificationController& check = model.smartVerification();
    if (check.isCurrent(model) && check.report()) {
        const model::SmartVerificationReport& report = *check.report();
        settingsConcerns = int(report.concerns.size());
        hasRefinement = offersRefinement(report);
    }
    return make(deliveryIssues, listeningMoments, settingsConcerns, hasRefinement);
}

}  // namespace velmar::document
