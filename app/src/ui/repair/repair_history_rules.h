#pragma once
// The words and switches of the repair history, its per-operation actions and the operation
// editor, as pure functions of plain values: a row's region, amount, time and removed-level texts,
// the undo/revert button's label and tip, the bypass label, the editor's heading, percentage,
// passage switch and save rule, and the editor's locale number fields. Readouts built from a
// format always use a full stop; only the typed fields follow the user's locale.
#include <QLocale>
#include <QString>

#include <optional>

#include "model/processing/setting_enums.h"
#include "model/records/value_types.h"
#include "model/source/repair_operation.h"

namespace velmar::ui::repair {

// `value` with `decimals` places and a full stop, rounded to nearest as the C formats do ("%.0f").
QString repairDecimalText(double value, int decimals);

// ---- The history list ----

inline const QString REPAIR_HISTORY_TITLE = QStringLiteral("SESSION REPAIRS");
inline const QString REPAIR_CLEAR_ALL_TIP = QStringLiteral("Discard every applied repair and return to the original source.");
// Both bounds as minutes and seconds joined by " – " ("0:12.5 – 0:47.0").
QString repairHistoryRegionText(double start, double end);
// "· " and the amount as a whole percentage, halves away from zero ("· 46%" for 0.455).
QString repairHistoryAmountText(double amount);
// "· " and the time of day in the locale's short time format (no date).
QString repairHistoryTimeText(const model::Date& date, const QLocale& locale);
// "· removed -119 dB" while the level is present and above −119 dB, else none.
std::optional<QString> repairHistoryRemovedText(const std::optional<double>& removedDB);
// "Undo" on the latest row, "Revert here" below it; and their tips.
QString repairHistoryRevertLabel(bool latest);
QString repairHistoryRevertTip(bool latest);

// ---- The actions ----

// "Enable" while the operation is switched off, "Bypass" otherwise (also without an operation).
QString repairHistoryBypassLabel(const std::optional<model::RepairOperation>& operation);
// The operation with its switch flipped.
model::RepairOperation repairHistoryToggled(const model::RepairOperation& operation);

// ---- The operation editor ----

inline const QString REPAIR_EDITOR_NOTE = QStringLiteral("Later repairs will be rebuilt using these settings.");
// "Edit " and the tool's title.
QString repairEditorHeading(model::RepairTool tool);
// The amount as "%.0f%%" of amount × 100 ("33%", "100%").
QString repairEditorPercentText(double amount);
// Uncompress and Alignment always treat the whole track: their passage cannot be edited.
bool repairEditorPassageEditable(model::RepairTool tool);
// Update Repair: the copy validates against the song length and no repair job runs.
bool repairEditorCanUpdate(const model::RepairOperation& operation, double durationSec, bool isRepairing);
// What Update Repair hands to the model: the copy with its amount written into its recipe.
model::RepairOperation repairEditorCommitted(const model::RepairOperation& operation);

// A number as the user's locale writes it (no group separators), and a typed text read in that
// locale (none for text that is not a number).
QString repairLocaleNumberText(double value, const QLocale& locale);
std::optional<double> repairParseLocaleNumber(const QString& text, const QLocale& locale);

}  // namespace velmar::ui::repair
