#pragma once
// The one change a Smart check can propose, and how it becomes settings. The engine's check
// answers with a single key (which change won), its value and the resolved settings values of
// the winner; each key belongs to one mastering section and needs a fixed set of those values.
// Rules over values and the store; the model adds the undo step, the dirty state and the status
// line. Main thread.
#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_store.h"

namespace velmar::settings {

// One kind of change: its key, the section the check must have been allowed to test, and the
// winner's settings values it needs (engine names, `valueCount` of them).
struct SmartCheckChangeKind {
    std::string_view key;
    std::string_view section;
    std::array<std::string_view, 5> values{};
    std::size_t valueCount = 0;
};

// The kind of `key`, or null for a key the application does not take.
const SmartCheckChangeKind* smartCheckChangeKind(std::string_view key);

// The winner's settings values of a check, keyed by the engine's names.
using SmartCheckValues = std::map<std::string, double>;

// The six Dynamic EQ depths and ranges an adaptive-balance proposal was checked with.
struct SmartCheckAdaptiveProposal {
    std::vector<double> depths;
    std::vector<double> ranges;
};

// Whether the adaptive-balance proposal moves the Dynamic EQ at all: six depths and six ranges,
// and a depth above the amount that counts as no correction.
bool smartCheckProposalCorrects(const SmartCheckAdaptiveProposal& proposal);

// Makes the change `key` with value `value` in the store. The caller has checked the key, the
// value and every needed settings value; a module whose switch is off keeps its amount. Returns
// false (nothing changed) for a key the application does not take or an adaptive proposal that
// corrects nothing.
bool applySmartCheckChange(SettingsStore& store, std::string_view key, double value, const SmartCheckValues& values,
                           const SmartCheckAdaptiveProposal& proposal);

}  // namespace velmar::settings
