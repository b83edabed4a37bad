#pragma once
// The two analysis assists over the settings: Adaptive Balance (the six-band Dynamic EQ as a
// balance corrector from the analysis, and the way back to the user's own Dynamic EQ) and the
// Low-End Leveler's auto detect. Rules over values and the store; the model adds the status
// line and the undo history. Main thread.
#include <optional>
#include <string>

#include "model/processing/dynamic_eq.h"
#include "model/processing/setting_enums.h"
#include "model/reports/adaptive_balance_plan.h"
#include "model/reports/analysis.h"
#include "settings/setting_operations.h"
#include "settings/settings_store.h"

namespace velmar::settings {

// The largest band amount that still counts as no correction.
inline constexpr double ADAPTIVE_BALANCE_IDLE_AMOUNT = 0.005;

// Whether Adaptive Balance holds the Dynamic EQ: no balance band, no; a saved pre-balance
// profile, yes; otherwise only six balance bands of which one corrects audibly.
bool isAdaptiveBalanceActive(const SettingsStore& store);

// The Dynamic EQ as one value; directions and routing from the sanitised precision settings.
model::DynamicEQProfile currentDynamicEQProfile(const SettingsStore& store);

// Puts a well-formed profile back (absent directions: all cut, absent routing: all stereo) and
// sanitises the precision settings. A malformed profile changes nothing; returns whether it
// was restored.
bool restoreDynamicEQProfile(SettingsStore& store, const model::DynamicEQProfile& profile);

// The balance plan of an analysis: its decision focus (else the whole song) against the tonal
// plan's style curve, with the decision sections' balances and the focus' band dynamics.
model::AdaptiveBalancePlan adaptiveBalancePlan(const model::Analysis& analysis);

// Turns Adaptive Balance on with `plan`: a plan whose amounts all stay at or below the idle
// amount changes nothing and takes no checkpoint; otherwise one checkpoint, the current Dynamic
// EQ saved as the pre-balance profile and the balance layout written. Returns the status text.
std::string turnOnAdaptiveBalance(SettingsStore& store, const model::AdaptiveBalancePlan& plan,
                                  const Checkpoint& checkpoint);

// Turns Adaptive Balance off: one checkpoint, the saved profile back when it is well formed,
// else the correction disabled (amounts 0, every band dynamic); the saved profile, the solo band
// and delta listening cleared. Returns the status text.
std::string turnOffAdaptiveBalance(SettingsStore& store, const Checkpoint& checkpoint);

// Off when active; else on from the store's analysis (none: nothing changes). Returns the
// status text.
std::string toggleAdaptiveBalance(SettingsStore& store, const Checkpoint& checkpoint);

// The Low-End Leveler as auto detect sets it.
struct LowEndLevelerChoice {
    double amount = 0.0;
    double freqHz = 120.0;
    double maxReductionDB = 3.0;
    model::LowEndResponse response = model::LowEndResponse::natural;
    double variationStrength = 0.0;  // w, 0..1
};

// The leveler's settings from the analysis' decision focus (else the whole song) and its
// suggestion, whose values win where present.
LowEndLevelerChoice lowEndLevelerChoice(const model::Analysis& analysis);

}  // namespace velmar::settings
