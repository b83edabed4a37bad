#pragma once
// What `velmar-engine repair-scan` reports: the repair candidates it found over a whole
// source, each with its time span, a suggested tool and amount and a line for the user.
// Read strictly: every key is required.
#include <charconv>
#include <string>
#include <tuple>
#include <vector>

#include "model/processing/setting_enums.h"
#include "model/records/record.h"

namespace velmar::model {

struct RepairFinding {
    RepairTool tool = RepairTool::deClick;  // the tool suggested
    double start = 0.0;                     // seconds
    double end = 0.0;                       // seconds
    double confidence = 0.0;                // 0..1
    std::string detail;                     // the detector's message
    double amount = 0.0;                    // suggested amount, 0..1

    // Its identity in lists and selections: the tool's case name, the start and the end, each
    // number in its shortest exact decimal form, joined by "_" ("deClick_12.5_12.54"). Findings
    // of one tool over one span are the same finding.
    std::string id() const {
        std::string text(word(tool));
        for (const double seconds : {start, end}) {
            char digits[32];
            const auto written = std::to_chars(digits, digits + sizeof digits, seconds);
            text += '_';
            text.append(digits, written.ptr);
        }
        return text;
    }

    static constexpr auto fields() {
        return FieldList{
            stored("tool", &RepairFinding::tool),
            stored("start", &RepairFinding::start),
            stored("end", &RepairFinding::end),
            stored("confidence", &RepairFinding::confidence),
            stored("detail", &RepairFinding::detail),
            stored("amount", &RepairFinding::amount),
        };
    }
    VELMAR_RECORD_EQUALITY(RepairFinding)
};

struct RepairScanReport {
    std::vector<RepairFinding> events;  // in time order
    double duration = 0.0;              // seconds of the whole source
    bool capped = false;                // the candidate limit was reached

    static constexpr auto fields() {
        return FieldList{
            stored("events", &RepairScanReport::events),
            stored("duration", &RepairScanReport::duration),
            stored("capped", &RepairScanReport::capped),
        };
    }
    VELMAR_RECORD_EQUALITY(RepairScanReport)
};

// Codecs compiled once, in source_codecs.cpp.
VELMAR_RECORD_EXTERN(RepairFinding)
VELMAR_RECORD_EXTERN(RepairScanReport)

}  // namespace velmar::model
