// Adaptive Balance on the model: the Dynamic EQ as one value and back, and the switch that turns
// the Dynamic EQ into a balance corrector from the analysis and returns the user's own after.
// The rules are the settings library's; the model adds the undo step and the status line.
#include "document/app_model.h"
#include "settings/analysis_assists.h"

namespace velmar::document {

model::DynamicEQProfile SmartJob::currentDynamicEQProfile() const { return settings::currentDynamicEQProfile(store_); }

void SmartJob::restoreDynamicEQProfile(const model::DynamicEQProfile& profile) {
    settings::restoreDynamicEQProfile(store_, profile);
}

void SmartJob::toggleAdaptiveBalance() { setStatus(settings::toggleAdaptiveBalance(store_, [this] { checkpoint(); })); }

}  // namespace velmar::document
