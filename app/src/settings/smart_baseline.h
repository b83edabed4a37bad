#pragma once
// The Smart baseline as pure rules: capturing it from the settings, comparing the settings with
// it section by section (tolerantly: a control counts as moved only beyond its own tolerance),
// and the settings with all of it, or one section of it, put back. Fields a record read from an
// older session lacks stand for fixed values, the same in comparisons and reverts.
#include <optional>
#include <set>

#include "model/documents/smart_recommendation_state.h"
#include "settings/smart_settings.h"

namespace velmar::settings {

using SmartSections = std::set<model::SmartSection>;

// Every tracked setting with all optional fields present: precision and Clarity sanitized, the
// target by its id.
model::SmartRecommendationState captureSmartRecommendation(const SmartSettings& s);

// The record with each absent optional field replaced by the value that stands for it.
model::SmartRecommendationState withAbsentSmartFields(model::SmartRecommendationState record);

// Whether the section's controls differ from the baseline beyond their tolerances (a number that
// is not a number always differs). Section switches other than Stereo's are not compared.
bool smartSectionDiffers(const model::SmartRecommendationState& baseline, const SmartSettings& s,
                         model::SmartSection section);

struct SmartChangeState {
    SmartSections changed;
    bool hasChanges = false;

    friend bool operator==(const SmartChangeState&, const SmartChangeState&) = default;
};

// The sections that differ (never a blocked one), and whether anything differs: a changed
// section, another style preset, or a processing revision other than the baseline's held to
// 1..3 (1 when absent). Nothing differs without a baseline.
SmartChangeState smartChangeState(const std::optional<model::SmartRecommendationState>& baseline,
                                  const SmartSettings& s, const SmartSections& blocked);

// The settings with every recorded control put back except the colour switch: the revision held
// to 1..3, the target by id (kept when no built-in target has it), the tonal EQ as recorded.
SmartSettings revertedToSmart(SmartSettings s, const model::SmartRecommendationState& baseline);

// The settings with one section's controls put back (the tonal EQ's routing normalized; the tone
// switch kept).
SmartSettings revertedSectionToSmart(SmartSettings s, const model::SmartRecommendationState& baseline,
                                     model::SmartSection section);

}  // namespace velmar::settings
