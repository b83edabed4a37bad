// The Smart baseline record: its stored form reads back equal, its required and optional keys,
// the session's text form and the section names.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/documents/smart_recommendation_state.h"
#include "model/records/json_io.h"
#include "unit/model/record_filler.h"

namespace velmar::model {
namespace smart_recommendation_state_test {

// The keys the record must hold; every other key of the record may be left out.
const std::vector<std::string> OPTIONAL_KEYS = {
    "precision",         "processingRevision", "clarity",          "limiterArchitecture", "colorMix",
    "colorDrive2x",      "saturatorMultiband", "saturatorOversample", "saturatorAutoGain", "analogDepthEnabled",
    "analogDepth",       "analogWeight",       "analogDimension",  "analogMotion",        "analogDepthEra",
    "analogDepthDrive2x", "sootheResponse",    "sootheMaxReductionDB", "sootheLowHz",     "sootheHighHz",
    "sootheSelectivity", "sootheStereo",       "air",              "airSelectivity",      "airMaxReductionDB",
};

TEST(SmartRecommendationState, EveryFieldRoundTripsEqual) {
    const auto record = test::filled<SmartRecommendationState>();
    const Json json = toJson(record);
    EXPECT_EQ(json.size(), 82u);
    EXPECT_EQ(fromJson<SmartRecommendationState>(json), record);
    const auto text = smartRecommendationJSON(record);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(smartRecommendationFromJSON(*text), record);
}

TEST(SmartRecommendationState, TheSortedFormListsKeysBytewiseAndReadsBackEqual) {
    auto record = test::filled<SmartRecommendationState>();
    record.inputGainDB = -0.0;
    const auto sorted = smartRecommendationSortedJSON(record);
    ASSERT_TRUE(sorted.has_value());
    const Json json = parseJson(*sorted);
    std::string previous;
    for (const auto& [key, value] : json.items()) {
        EXPECT_LT(previous, key);
        previous = key;
    }
    EXPECT_NE(sorted->find("\"inputGainDB\":0"), std::string::npos);
    EXPECT_EQ(sorted->find("\"inputGainDB\":-"), std::string::npos);
    EXPECT_EQ(smartRecommendationFromJSON(*sorted), record);
    // Declaration order, not sorted, in the session's form.
    EXPECT_EQ(smartRecommendationJSON(record)->rfind("{\"precision\":", 0), 0u);
}

TEST(SmartRecommendationState, TheTwentyFiveOptionalKeysMayBeAbsentOrNull) {
    ASSERT_EQ(OPTIONAL_KEYS.size(), 25u);
    Json json = toJson(test::filled<SmartRecommendationState>());
    for (size_t i = 0; i < OPTIONAL_KEYS.size(); ++i) {
        if (i % 2 == 0) {
            json.erase(OPTIONAL_KEYS[i]);
        } else {
            json[OPTIONAL_KEYS[i]] = nullptr;
        }
    }
    json["someLaterKey"] = 1;  // unknown keys are ignored
    const auto record = fromJson<SmartRecommendationState>(json);
    EXPECT_FALSE(record.precision.has_value());
    EXPECT_FALSE(record.processingRevision.has_value());
    EXPECT_FALSE(record.sootheMaxReductionDB.has_value());
    EXPECT_FALSE(record.airMaxReductionDB.has_value());
    // Written back, an absent field leaves its key out rather than writing null.
    const Json again = toJson(record);
    for (const std::string& key : OPTIONAL_KEYS) EXPECT_FALSE(again.contains(key)) << key;
    EXPECT_EQ(again.size(), 82u - 25u);
}

TEST(SmartRecommendationState, AMissingOrMistypedRequiredKeyFailsTheRecord) {
    const Json full = toJson(test::filled<SmartRecommendationState>());
    for (const char* key : {"impactHighSustain", "selectedPresetID", "targetID", "eqBands", "dynEqMode"}) {
        Json json = full;
        json.erase(key);
        EXPECT_THROW(fromJson<SmartRecommendationState>(json), DecodeError) << key;
        EXPECT_FALSE(smartRecommendationFromJSON(writeJson(json)).has_value()) << key;
    }
    Json wrongKind = full;
    wrongKind["toneEnabled"] = 1;
    EXPECT_FALSE(smartRecommendationFromJSON(writeJson(wrongKind)).has_value());
    Json unknownWord = full;
    unknownWord["limiterReleaseStyle"] = "brickwall";
    EXPECT_FALSE(smartRecommendationFromJSON(writeJson(unknownWord)).has_value());
    EXPECT_FALSE(smartRecommendationFromJSON("").has_value());
    EXPECT_FALSE(smartRecommendationFromJSON("{").has_value());
}

TEST(SmartRecommendationState, EqualityIsExactAndANonFiniteValueIsNotWritten) {
    const auto record = test::filled<SmartRecommendationState>();
    auto moved = record;
    moved.widthPct += 1e-9;
    EXPECT_NE(moved, record);
    auto absent = record;
    absent.air.reset();
    EXPECT_NE(absent, record);
    auto broken = record;
    broken.drive = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(smartRecommendationJSON(broken).has_value());
}

TEST(SmartRecommendationState, SectionsHaveTheirShownNamesAndReadOnlyThoseSpellings) {
    const std::vector<std::string> titles = {"Tone", "Stereo", "Character", "Color", "Dynamics", "Loudness"};
    ASSERT_EQ(kSmartSections.size(), titles.size());
    for (size_t i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(smartSectionTitle(kSmartSections[i]), titles[i]);
        EXPECT_EQ(smartSectionNamed(titles[i]), kSmartSections[i]);
    }
    EXPECT_FALSE(smartSectionNamed("tone").has_value());
    EXPECT_FALSE(smartSectionNamed("Colour").has_value());
}

}  // namespace smart_recommendation_state_test
}  // namespace velmar::model
