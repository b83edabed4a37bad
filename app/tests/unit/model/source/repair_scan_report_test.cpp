// The repair-scan report read strictly, from the form the engine prints.
#include "model/source/repair_scan_report.h"

#include <gtest/gtest.h>

namespace velmar::model {
namespace repair_scan_report_test {

const std::string REPORT =
    R"({"events": [{"tool": "deClip", "start": 1.25, "end": 1.5, "confidence": 0.9, "detail": "Flat-topped peaks", )"
    R"("amount": 0.5}, {"tool": "deHum", "start": 0, "end": 8, "confidence": 1, "detail": "Steady mains hum", )"
    R"("amount": 0.3}], "duration": 183.5, "capped": false})";

TEST(RepairScanReport, ReadsTheEngineDocument) {
    const auto report = decode<RepairScanReport>(REPORT);
    ASSERT_EQ(report.events.size(), 2u);
    EXPECT_EQ(report.events[0].tool, RepairTool::deClip);
    EXPECT_EQ(report.events[0].detail, "Flat-topped peaks");
    EXPECT_EQ(report.events[1].end, 8.0);
    EXPECT_EQ(report.duration, 183.5);
    EXPECT_FALSE(report.capped);
}

TEST(RepairScanReport, EveryKeyIsRequiredAndToolWordsExact) {
    const Json full = parseJson(REPORT);
    for (const auto& [key, value] : full.items()) {
        Json missing = full;
        missing.erase(key);
        EXPECT_THROW(decode<RepairScanReport>(writeJson(missing)), DecodeError) << key;
    }
    for (const char* key : {"tool", "start", "end", "confidence", "detail", "amount"}) {
        Json missing = full;
        missing["events"][1].erase(key);
        EXPECT_THROW(decode<RepairScanReport>(writeJson(missing)), DecodeError) << key;
    }
    Json wrongTool = full;
    wrongTool["events"][0]["tool"] = "de-clip";
    EXPECT_THROW(decode<RepairScanReport>(writeJson(wrongTool)), DecodeError);
}

}  // namespace
}  // namespace velmar::model
