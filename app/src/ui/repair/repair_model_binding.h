#pragma once
// The repair panel's reads of the application model: a tool's amount as a bound value for the
// AMOUNT knob (`repairAmountBinding`), what a tool card and the tab dots derive from the model,
// and one watch on everything the panel follows. Main thread only.
#include <QMetaObject>
#include <QObject>

#include <functional>

#include "model/processing/setting_enums.h"
#include "ui/main/property_binding.h"
#include "ui/repair/repair_panel_rules.h"

namespace velmar::document {
class AppModel;
}

namespace velmar::ui::repair {

// A tool's amount: read through `repairAmount`, written through `setRepairAmount` (which clamps,
// and takes no amount for Alignment), followed through the settings that hold the amounts.
main::BoundProperty repairAmountBinding(document::AppModel& model, model::RepairTool tool);

RepairCardInputs repairCardInputs(const document::AppModel& model, model::RepairTool tool);
RepairTabActivityInputs repairTabActivity(const document::AppModel& model);
// A selection exists: both ends are set.
bool repairHasSelection(const document::AppModel& model);

// Calls `changed` (within `context`) on any change of the document, the settings or the heard source.
void watchRepairModel(document::AppModel& model, QObject* context, const std::function<void()>& changed);

}  // namespace velmar::ui::repair
