// Tracking the Smart baseline: the per-section comparison after every settings pass, forgetting
// the baseline with its document, and putting the recommendation back, whole or by section.
#include <string>

#include "document/app_model.h"
#include "settings/smart_baseline.h"
#include "settings/smart_settings.h"

namespace velmar::document {

namespace {

constexpr double SMART_TRACKING_STATUS_SEC = 3.2;

}  // namespace

bool SmartJob::smartSectionDiffers(model::SmartSection section) const {
    if (!smartRecommendationState_ || smartAnalysisBlockedSections_.contains(section)) return false;
    return settings::smartSectionDiffers(*smartRecommendationState_, settings::readSmartSettings(store_, selectedPresetID_),
                                         section);
}

void SmartJob::updateSmartRecommendationChangeState() {
    const settings::SmartChangeState state = settings::smartChangeState(
        smartRecommendationState_, settings::readSmartSettings(store_, selectedPresetID_), smartAnalysisBlockedSections_);
    setSmartRecommendationChangedSections(state.changed);
    setHasSmartRecommendationChanges(state.hasChanges);
}

void SmartJob::clearSmartRecommendation() {
    setSmartRecommendationState(std::nullopt);
    setHasSmartRecommendationChanges(false);
    setSmartRecommendationChangedSections({});
}

void SmartJob::revertToSmartRecommendation() {
    if (!smartRecommendationState_) return;
    checkpoint();
    const settings::SmartSettings next =
        settings::revertedToSmart(settings::readSmartSettings(store_, selectedPresetID_), *smartRecommendationState_);
    setSelectedPresetID(next.live.selectedPresetID);
    settings::assignLiveSettings(store_, next.live);
    store_.setIntensity(next.intensity);
    // Clarity's delta compares against the settings it started from: a revert ends it.
    if (store_.auditionTarget() == model::AuditionTarget::clarity) clearRealtimeDeltaAudition();
    setHasSmartRecommendationChanges(false);
    setSmartRecommendationChangedSections({});
    setTransientStatus("Restored Smart Analysis settings.", SMART_TRACKING_STATUS_SEC);
}

void SmartJob::revertSectionToSmart(model::SmartSection section) {
    if (!smartRecommendationState_) return;
    checkpoint();
    const settings::SmartSettings next = settings::revertedSectionToSmart(
        settings::readSmartSettings(store_, selectedPresetID_), *smartRecommendationState_, section);
    if (section == model::SmartSection::tone) store_.setAdaptiveBalancePreviousDynamicEQ(std::nullopt);
    settings::assignLiveSettings(store_, next.live);
    store_.setIntensity(next.intensity);
    if (section == model::SmartSection::character && store_.auditionTarget() == model::AuditionTarget::clarity) {
        clearRealtimeDeltaAudition();
    }
    updateSmartRecommendationChangeState();
    setTransientStatus("Restored Smart Analysis settings for " + std::string(model::smartSectionTitle(section)) + ".",
                       SMART_TRACKING_STATUS_SEC);
}

void SmartJob::resetStereoBands() {
    checkpoint();
    store_.setWidthPct(100.0);
    store_.setBassMono(0.0);
    store_.setWidthLowPct(100.0);
    store_.setWidthLowMidPct(100.0);
    store_.setWidthHighMidPct(100.0);
    store_.setWidthHighPct(100.0);
    model::PrecisionSettings precision = store_.precision();
    precision.stereo = model::StereoDetailSettings{};
    precision.stereo.recoverEnabled = false;
    precision.stereo.recover = 0.2;
    precision.stereo.stereoizeEnabled = false;
    precision.stereo.stereoize = 0.2;
    store_.setPrecision(precision);
}

}  // namespace velmar::document
