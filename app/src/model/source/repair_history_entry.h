#pragma once
// One source repair applied to the working audio of a document, kept in the repair history.
#include <optional>
#include <string>
#include <tuple>

#include <QUrl>

#include "model/processing/setting_enums.h"
#include "model/records/record.h"
#include "model/records/value_types.h"
#include "model/source/repair_operation.h"

namespace velmar::model {

struct RepairHistoryEntry {
    Uuid id;
    RepairTool tool = RepairTool::deClick;
    double amount = 0.0;
    double regionStart = 0.0;  // seconds
    double regionEnd = 0.0;    // seconds
    std::optional<double> removedDB;           // level removed, when measured
    Date date;                                 // when the repair was applied
    std::optional<QUrl> previousSourceURL;     // the audio before this repair, for undo
    std::optional<RepairOperation> operation;  // the complete editable operation

    // The region as "m:ss.s – m:ss.s" (en dash); a negative, infinite or NaN time counts as 0 s.
    std::string regionLabel() const;

    static constexpr auto fields() {
        return FieldList{
            stored("id", &RepairHistoryEntry::id),
            stored("tool", &RepairHistoryEntry::tool),
            stored("amount", &RepairHistoryEntry::amount),
            stored("regionStart", &RepairHistoryEntry::regionStart),
            stored("regionEnd", &RepairHistoryEntry::regionEnd),
            stored("removedDB", &RepairHistoryEntry::removedDB),
            stored("date", &RepairHistoryEntry::date),
            stored("previousSourceURL", &RepairHistoryEntry::previousSourceURL),
            stored("operation", &RepairHistoryEntry::operation),
        };
    }
    VELMAR_RECORD_EQUALITY(RepairHistoryEntry)
};

// A time in seconds as minutes, a colon and seconds with one decimal ("1:15.4", "0:05.0");
// a negative, infinite or NaN time counts as 0 s. Locale-free.
std::string minutesSecondsText(double seconds);

// Codecs compiled once, in repair_history_entry.cpp.
VELMAR_RECORD_EXTERN(RepairHistoryEntry)

}  // namespace velmar::model
