#pragma once
// The words and switches of the Reference & Versions window, as plain functions of the values the
// model holds, so that every text and every enabled state can be checked without a window.
#include <QString>

#include <optional>
#include <string>

#include "model/documents/mastering_state.h"

namespace velmar::ui::reference {

// The summary strip's second line: the reference's file name without its extension, or the
// invitation while none is loaded.
QString referenceSummaryLine(const std::optional<std::string>& referenceURL);
// "1 saved version", "3 saved versions".
QString savedVersionsText(int count);
// The strip's chip: "Show panel" once the tool is open, else "Open panel".
QString summaryChipTitle(bool toolOpen);

// A song is loaded and nothing long runs on it (render or export).
bool referenceEditingAvailable(bool songLoaded, bool working, bool exporting);
// The last render is current and has a report: the comparison reads the master.
bool referenceMeasuredMaster(bool exportCurrent, bool hasReport);
// "Master − Reference" or "Source − Reference" (U+2212).
QString comparisonCaption(bool measuredMaster);
// A difference with an explicit sign and `decimals` places ("+1.3", "-0.0", "+0.00"); "—" when
// it is not finite. Locale-free.
QString differenceText(double difference, int decimals);
// The match amount as a whole percentage, truncated ("65%"); an amount outside 0…1 from stored
// data is shown clamped, a non-finite one as "—".
QString amountPercentText(double amount);
// A match is applied while the matched flag is set or the replaced EQ is kept.
bool referenceProfileApplied(bool matched, bool keepsReplacedEQ);

struct ProfileActionChip {
    QString title;
    QString symbol;
    bool primary = false;
    bool enabled = false;
};
ProfileActionChip profileActionChip(bool applied, bool editingAvailable, bool anySectionSelected);

// The name a new capture starts with: the slot letter it takes ("A" first, "D" once three exist).
QString captureDefaultName(int versionCount);

struct VersionNameSheetText {
    QString title;
    QString message;
};
VersionNameSheetText versionNameSheetText(bool rename, int versionCount);

// The tile's name: the custom name, or "Version " and the slot letter.
QString versionDisplayName(const model::MasterSnapshot& snapshot, const QString& letter);
// What a rename starts from: the custom name, or the slot letter.
QString versionRenameStart(const model::MasterSnapshot& snapshot, const QString& letter);
// The capture time in the locale's short time form.
QString versionCaptureTime(const model::MasterSnapshot& snapshot);

}  // namespace velmar::ui::reference
