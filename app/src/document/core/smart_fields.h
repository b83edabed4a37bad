#pragma once
// The observable Smart tracking state: the Smart baseline, what differs from it and which
// sections the user kept from the last Smart apply. Joined to the model's document fields, so
// each gets the model's getter, gated setter and DocProp.
#include <optional>
#include <string>

#include "model/documents/smart_recommendation_state.h"
#include "settings/smart_baseline.h"

namespace velmar::document {

// X(Type, name, Name, start), as the model's document fields.
#define VELMAR_SMART_FIELDS(X)                                                                     \
    X(std::optional<model::SmartRecommendationState>, smartRecommendationState, SmartRecommendationState, std::nullopt) \
    X(bool, hasSmartRecommendationChanges, HasSmartRecommendationChanges, false)                   \
    X(settings::SmartSections, smartRecommendationChangedSections, SmartRecommendationChangedSections, {}) \
    X(settings::SmartSections, smartAnalysisBlockedSections, SmartAnalysisBlockedSections, {})

// What the model is doing with the export master right now, as one notice; views draw it.
struct LiveActivityToast {
    enum class Kind { progress, success, info, warning };
    Kind kind = Kind::info;
    std::string title;
    std::optional<std::string> detail;
    std::optional<double> progress;  // none: indeterminate
    bool showsCancel = false;

    friend bool operator==(const LiveActivityToast&, const LiveActivityToast&) = default;
};

}  // namespace velmar::document
