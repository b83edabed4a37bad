// Applying Smart Analysis's suggestion to the document, the Smart baseline it records, the
// apply highlight, and the baseline as a session keeps and restores it. The value rules are the
// settings library's; here they meet the model's store, history and status.
#include <memory>

#include "document/app_model.h"
#include "settings/smart_baseline.h"
#include "settings/smart_settings.h"
#include "settings/style_tables.h"
#include "settings/suggestion_apply.h"

namespace velmar::document {

namespace {

constexpr double SMART_APPLY_FLASH_SEC = 0.32;
constexpr double SMART_APPLY_STATUS_SEC = 3.2;

}  // namespace

std::optional<model::Suggestion> SmartJob::suggestion() const {
    const std::optional<model::Analysis>& analysis = store_.analysis();
    if (!analysis) return std::nullopt;
    return analysis->suggestion;
}

void SmartJob::applySuggestion(bool silent) {
    const std::optional<model::Analysis> analysis = store_.analysis();
    if (!analysis || !analysis->suggestion) return;
    const model::MasteringState prior = currentMasteringState();
    setSmartAnalysisBlockedSections({});
    if (!silent) checkpoint();
    store_.setAdaptiveBalancePreviousDynamicEQ(std::nullopt);

    settings::SmartSettings next = settings::readSmartSettings(store_, selectedPresetID_);
    settings::applySuggestionValues(next.live, *analysis, *analysis->suggestion, presets_,
                                    [this](const model::AnalysisFocus& focus, const std::string& presetID) {
                                        return smartAdaptiveEQBands(focus, presetID);
                                    });
    const std::vector<model::SmartSection> kept = settings::keepBarredSections(next, prior, smartAnalysisPermissions_);

    setSelectedPresetID(next.live.selectedPresetID);
    settings::assignLiveSettings(store_, next.live);
    store_.setIntensity(next.intensity);
    for (const model::SmartSection section : kept) {
        modifySmartAnalysisBlockedSections([section](settings::SmartSections& set) { set.insert(section); });
    }

    captureSmartRecommendationState();
    if (!silent) {
        setTransientStatus("Applied Smart settings.", SMART_APPLY_STATUS_SEC);
        flashSmartApply();
    }
}

void SmartJob::captureSmartRecommendationState() {
    setSmartRecommendationState(settings::captureSmartRecommendation(settings::readSmartSettings(store_, selectedPresetID_)));
    setHasSmartRecommendationChanges(false);
    setSmartRecommendationChangedSections({});
}

void SmartJob::flashSmartApply() {
    setSmartApplyFlash(true);
    // Each highlight ends on its own clock: a second apply within the interval does not extend
    // the first.
    std::weak_ptr<AppModel*> weak = life_;
    services_.scheduler->schedule(SMART_APPLY_FLASH_SEC, [weak] {
        if (const auto life = weak.lock()) (**life).setSmartApplyFlash(false);
    });
}

std::optional<std::string> SmartJob::smartRecommendationJSON() const {
    if (!smartRecommendationState_) return std::nullopt;
    return model::smartRecommendationJSON(*smartRecommendationState_);
}

void SmartJob::restoreSmartRecommendation(const std::optional<std::string>& storedJSON) {
    if (storedJSON && !storedJSON->empty()) {
        if (const auto stored = model::smartRecommendationFromJSON(*storedJSON)) {
            setSmartRecommendationState(*stored);
            updateSmartRecommendationChangeState();
            return;
        }
    }
    // An unreadable baseline is dropped without a word; the restored settings stand in for it.
    if (suggestion() && !smartRecommendationState_) captureSmartRecommendationState();
}

}  // namespace velmar::document
