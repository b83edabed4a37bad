#include "model/source/repair_history_entry.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace velmar::model {
namespace repair_history_entry_test {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

RepairHistoryEntry entry(double start, double end) {
    RepairHistoryEntry e;
    e.regionStart = start;
    e.regionEnd = end;
    return e;
}

TEST(RepairHistoryEntry, RegionLabel) {
    EXPECT_EQ(entry(75.4, 5).regionLabel(), "1:15.4 \xe2\x80\x93 0:05.0");  // en dash
    EXPECT_EQ(entry(NaN, 0.25).regionLabel(), "0:00.0 \xe2\x80\x93 0:00.2");  // 0.25 is a tie: to even
    EXPECT_EQ(entry(-3, INF).regionLabel(), "0:00.0 \xe2\x80\x93 0:00.0");
    EXPECT_EQ(entry(-INF, 600).regionLabel(), "0:00.0 \xe2\x80\x93 10:00.0");
}

TEST(MinutesSecondsText, RoundsTheWholeTimeSoSecondsNeverReadSixty) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "0:00.0"},     {0.04, "0:00.0"},     {0.05, "0:00.1"},  // 0.05 is stored a little above
        {9.95, "0:09.9"},    {9.96, "0:10.0"},     {59.94, "0:59.9"},  {59.96, "1:00.0"},
        {61.0, "1:01.0"},    {3599.96, "60:00.0"}, {5999.9, "99:59.9"}, {36000.0, "600:00.0"},
        {1e300, "1666666666666666:40.0"},  // beyond any audio: capped, never overflows
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(minutesSecondsText(seconds), text) << seconds;
}

TEST(RepairHistoryEntry, OptionalFieldsAbsentReadBackAbsentAndWriteSixKeys) {
    const std::string text = R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","tool":"deHum","amount":0.5,)"
                             R"("regionStart":1.5,"regionEnd":3.0,"date":700000000.25})";
    const RepairHistoryEntry e = decode<RepairHistoryEntry>(text);
    EXPECT_FALSE(e.removedDB || e.previousSourceURL || e.operation);
    EXPECT_EQ(e.date.secondsSinceReferenceDate, 700000000.25);
    EXPECT_EQ(encode(e), text);

    Json nulls = parseJson(text);
    nulls["removedDB"] = nullptr;
    nulls["previousSourceURL"] = nullptr;
    nulls["operation"] = nullptr;
    EXPECT_EQ(fromJson<RepairHistoryEntry>(nulls), e);

    for (const char* key : {"id", "tool", "amount", "regionStart", "regionEnd", "date"}) {
        Json missing = parseJson(text);
        missing.erase(key);
        EXPECT_THROW(fromJson<RepairHistoryEntry>(missing), DecodeError) << key;
        Json null = parseJson(text);
        null[key] = nullptr;
        EXPECT_THROW(fromJson<RepairHistoryEntry>(null), DecodeError) << key;
    }
    Json stringDate = parseJson(text);
    stringDate["date"] = "2024-01-01T00:00:00Z";
    EXPECT_THROW(fromJson<RepairHistoryEntry>(stringDate), DecodeError);
}

TEST(RepairHistoryEntry, AFailingOperationFailsTheEntry) {
    RepairHistoryEntry e;
    e.id = Uuid::random();
    e.operation = RepairOperation{};
    e.operation->id = Uuid::random();
    Json json = toJson(e);
    json["operation"]["params"].erase("deClick");
    try {
        fromJson<RepairHistoryEntry>(json);
        FAIL() << "decoded";
    } catch (const DecodeError& error) {
        EXPECT_EQ(error.path(), "operation.params.deClick");
    }
}

TEST(RepairHistoryEntry, FileLocationIsWrittenAsAnAbsoluteUrl) {
    RepairHistoryEntry e;
    e.previousSourceURL = QUrl::fromLocalFile("/home/me/Mixes/Take 2 (final).wav");
    const std::string text = encode(e);
    EXPECT_NE(text.find(R"("previousSourceURL":"file:\/\/\/home\/me\/Mixes\/Take%202%20(final).wav")"),
              std::string::npos)
        << text;
    const RepairHistoryEntry back = decode<RepairHistoryEntry>(text);
    EXPECT_EQ(back.previousSourceURL->toLocalFile().toStdString(), "/home/me/Mixes/Take 2 (final).wav");
}

}  // namespace
}  // namespace velmar::model
