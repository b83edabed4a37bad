// The Smart baseline as rules: comparing settings with it section by section at each field's
// tolerance, and putting it back whole or by section.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <utility>

#include "model/processing/master_target.h"
#include "settings/smart_baseline.h"

namespace velmar::settings {
namespace smart_baseline_test {

using model::SmartSection;

SmartSettings smartBaselineStart() {
    SmartSettings s;
    s.live.target = *model::MasterTarget::withID("streaming");
    s.live.selectedPresetID = "warm";
    return s;
}

struct DetectionCase {
    const char* name;
    std::function<void(SmartSettings&)> edit;
    SmartSections changed;
    bool hasChanges;
};

TEST(SmartBaseline, ChangeDetectionByField) {
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const DetectionCase cases[] = {
        {"nothing", [](SmartSettings&) {}, {}, false},
        {"width +0.5", [](SmartSettings& s) { s.live.widthPct += 0.5; }, {}, false},
        {"width -0.7", [](SmartSettings& s) { s.live.widthPct -= 0.7; }, {SmartSection::stereo}, true},
        {"input gain 0.1", [](SmartSettings& s) { s.live.inputGainDB = 0.1; }, {}, false},
        {"input gain 0.12", [](SmartSettings& s) { s.live.inputGainDB = 0.12; }, {SmartSection::loudness}, true},
        {"tone switch off", [](SmartSettings& s) { s.live.toneEnabled = false; }, {}, false},
        {"stereo switch off", [](SmartSettings& s) { s.live.stereoEnabled = false; }, {SmartSection::stereo}, true},
        {"another preset", [](SmartSettings& s) { s.live.selectedPresetID = "open"; }, {}, true},
        {"NaN drive", [nan](SmartSettings& s) { s.live.drive = nan; }, {SmartSection::color}, true},
        {"NaN intensity", [nan](SmartSettings& s) { s.intensity = nan; }, {SmartSection::loudness}, true},
        {"band bypassed", [](SmartSettings& s) { s.live.eqBands[3].enabled = false; }, {}, false},
        {"band gain", [](SmartSettings& s) { s.live.eqBands[3].gain += 1.0; }, {SmartSection::tone}, true},
        {"five frequencies", [](SmartSettings& s) { s.live.dynEqFreq.pop_back(); }, {SmartSection::tone}, true},
        {"range within 0.05", [](SmartSettings& s) { s.live.dynEqRangeDB[0] += 0.04; }, {}, false},
        {"soothe focus 1 Hz", [](SmartSettings& s) { s.live.sootheLowHz += 1.0; }, {}, false},
        {"soothe focus 1.5 Hz", [](SmartSettings& s) { s.live.sootheLowHz += 1.5; }, {SmartSection::character}, true},
        {"clarity on", [](SmartSettings& s) { s.live.clarity.enabled = true; }, {SmartSection::character}, true},
        {"temporal on", [](SmartSettings& s) { s.live.precision.temporal.enabled = true; }, {SmartSection::dynamics}, true},
        {"stereo detail", [](SmartSettings& s) { s.live.precision.stereo.stereoizeEnabled = true; }, {SmartSection::stereo}, true},
        {"colour switch off", [](SmartSettings& s) { s.live.colorEnabled = false; }, {}, false},
        {"other target", [](SmartSettings& s) { s.live.target = *model::MasterTarget::withID("club"); }, {SmartSection::loudness}, true},
        {"revision 2", [](SmartSettings& s) { s.live.processingRevision = 2; }, {}, true},
        {"two sections",
         [](SmartSettings& s) {
             s.live.compression += 0.2;
             s.live.air = 0.5;
         },
         {SmartSection::character, SmartSection::dynamics},
         true},
    };
    const SmartSettings start = smartBaselineStart();
    const model::SmartRecommendationState baseline = captureSmartRecommendation(start);
    for (const DetectionCase& c : cases) {
        SmartSettings live = start;
        c.edit(live);
        const SmartChangeState state = smartChangeState(baseline, live, {});
        EXPECT_EQ(state.changed, c.changed) << c.name;
        EXPECT_EQ(state.hasChanges, c.hasChanges) << c.name;
    }
}

TEST(SmartBaseline, NoBaselineAndBlockedSectionsReportNothing) {
    SmartSettings live = smartBaselineStart();
    live.live.widthPct = 150.0;
    EXPECT_EQ(smartChangeState(std::nullopt, live, {}), SmartChangeState{});
    const auto baseline = captureSmartRecommendation(smartBaselineStart());
    EXPECT_EQ(smartChangeState(baseline, live, {SmartSection::stereo}), SmartChangeState{});
}

TEST(SmartBaseline, AnOlderRecordComparesAgainstTheValuesItsMissingFieldsStandFor) {
    model::SmartRecommendationState older = captureSmartRecommendation(smartBaselineStart());
    older.sootheMaxReductionDB.reset();
    older.processingRevision.reset();
    SmartSettings live = smartBaselineStart();
    live.live.processingRevision = 1;
    live.live.sootheMaxReductionDB = 6.0;
    EXPECT_EQ(smartChangeState(older, live, {}), SmartChangeState{});
    live.live.sootheMaxReductionDB = 9.0;  // the model's own start value is not what stands in
    EXPECT_EQ(smartChangeState(older, live, {}).changed, SmartSections{SmartSection::character});
    live.live.sootheMaxReductionDB = 6.0;
    live.live.processingRevision = 3;
    EXPECT_EQ(smartChangeState(older, live, {}), (SmartChangeState{{}, true}));
    older.processingRevision = 5;  // held to 3
    EXPECT_EQ(smartChangeState(older, live, {}), SmartChangeState{});
}

TEST(SmartBaseline, TheFullRevertPutsBackAllButTheColourSwitch) {
    const SmartSettings start = smartBaselineStart();
    const auto baseline = captureSmartRecommendation(start);
    SmartSettings edited = start;
    edited.live.widthPct = 140.0;
    edited.live.drive = 0.8;
    edited.live.colorEnabled = false;
    edited.live.toneEnabled = false;
    edited.live.selectedPresetID = "open";
    edited.live.eqBands[2].gain = 3.0;
    edited.intensity = 0.2;
    const SmartSettings back = revertedToSmart(edited, baseline);
    EXPECT_EQ(back.live.widthPct, start.live.widthPct);
    EXPECT_EQ(back.live.drive, start.live.drive);
    EXPECT_FALSE(back.live.colorEnabled);
    EXPECT_TRUE(back.live.toneEnabled);
    EXPECT_EQ(back.live.selectedPresetID, "warm");
    EXPECT_EQ(back.live.eqBands, start.live.eqBands);
    EXPECT_EQ(back.intensity, start.intensity);
    EXPECT_EQ(smartChangeState(baseline, back, {}).changed, SmartSections{});
}

TEST(SmartBaseline, RevisionAndTargetOfTheRecordAreResolvedOnRevert) {
    auto baseline = captureSmartRecommendation(smartBaselineStart());
    struct Case {
        std::optional<std::int64_t> recorded;
        int restored;
    };
    for (const Case c : {Case{0, 1}, Case{7, 3}, Case{std::nullopt, 1}, Case{2, 2}}) {
        baseline.processingRevision = c.recorded;
        EXPECT_EQ(revertedToSmart(smartBaselineStart(), baseline).live.processingRevision, c.restored);
    }
    baseline.targetID = "radio";
    baseline.limiterPushDB = 2.0;
    SmartSettings live = smartBaselineStart();
    live.live.target = *model::MasterTarget::withID("club");
    const SmartSettings back = revertedSectionToSmart(live, baseline, SmartSection::loudness);
    EXPECT_EQ(back.live.target.id, "club");
    EXPECT_EQ(back.live.limiterPushDB, 2.0);
}

TEST(SmartBaseline, SectionRevertsTouchOnlyTheirSection) {
    const SmartSettings start = smartBaselineStart();
    const auto baseline = captureSmartRecommendation(start);
    SmartSettings edited = start;
    edited.live.toneEnabled = false;
    edited.live.colorEnabled = false;
    edited.live.dynEqLowAmt = 0.7;
    edited.live.drive = 0.6;
    edited.live.widthPct = 130.0;
    SmartSettings tone = revertedSectionToSmart(edited, baseline, SmartSection::tone);
    EXPECT_EQ(tone.live.dynEqLowAmt, start.live.dynEqLowAmt);
    EXPECT_FALSE(tone.live.toneEnabled);  // the tone revert leaves its switch
    EXPECT_EQ(tone.live.drive, 0.6);
    SmartSettings color = revertedSectionToSmart(edited, baseline, SmartSection::color);
    EXPECT_TRUE(color.live.colorEnabled);
    EXPECT_EQ(color.live.drive, start.live.drive);
    EXPECT_EQ(color.live.widthPct, 130.0);
}

TEST(SmartBaseline, CaptureSanitizesPrecisionAndClarity) {
    SmartSettings s = smartBaselineStart();
    s.live.precision.directions = {model::DynamicEQDirection::boost};
    s.live.clarity.amount = 5.0;
    const auto record = captureSmartRecommendation(s);
    ASSERT_TRUE(record.precision.has_value());
    EXPECT_EQ(record.precision->directions.size(), 6u);
    EXPECT_EQ(record.precision->directions[0], model::DynamicEQDirection::boost);
    ASSERT_TRUE(record.clarity.has_value());
    EXPECT_LE(record.clarity->amount, 1.0);
    EXPECT_EQ(record.targetID, "streaming");
    EXPECT_TRUE(record.air.has_value() && record.sootheStereo.has_value() && record.analogDepthEra.has_value());
}

// Each control's tolerance: a move just inside it counts for nothing, one just beyond it moves
// its section. Analog depth's switch and the section switches other than Stereo's are not compared.
TEST(SmartBaseline, EachControlMovesItsSectionOnlyBeyondItsTolerance) {
    struct Case {
        const char* name;
        std::function<void(SmartSettings&, double)> move;
        double tolerance;
        SmartSection section;
    };
    const Case cases[] = {
        {"compression", [](SmartSettings& s, double d) { s.live.compression += d; }, 0.01, SmartSection::dynamics},
        {"low-end frequency", [](SmartSettings& s, double d) { s.live.bassControlFreq += d; }, 0.6, SmartSection::dynamics},
        {"low-end reduction", [](SmartSettings& s, double d) { s.live.bassControlMaxReductionDB += d; }, 0.05,
         SmartSection::dynamics},
        {"impact", [](SmartSettings& s, double d) { s.live.impactHighSustain += d; }, 0.01, SmartSection::dynamics},
        {"limiter push", [](SmartSettings& s, double d) { s.live.limiterPushDB += d; }, 0.05, SmartSection::loudness},
        {"strength", [](SmartSettings& s, double d) { s.intensity += d; }, 0.01, SmartSection::loudness},
        {"bass mono", [](SmartSettings& s, double d) { s.live.bassMono += d; }, 0.6, SmartSection::stereo},
        {"smoothness depth", [](SmartSettings& s, double d) { s.live.sootheMaxReductionDB += d; }, 0.05,
         SmartSection::character},
        {"air depth", [](SmartSettings& s, double d) { s.live.airMaxReductionDB += d; }, 0.05, SmartSection::character},
        {"air", [](SmartSettings& s, double d) { s.live.air += d; }, 0.01, SmartSection::character},
        {"analog weight", [](SmartSettings& s, double d) { s.live.analogWeight += d; }, 0.01, SmartSection::color},
        {"colour mix", [](SmartSettings& s, double d) { s.live.colorMix -= d; }, 0.01, SmartSection::color},
        {"dynamic EQ Q", [](SmartSettings& s, double d) { s.live.dynEqQ[2] += d; }, 0.05, SmartSection::tone},
        {"dynamic EQ sensitivity", [](SmartSettings& s, double d) { s.live.dynEqSensitivity[5] += d; }, 0.01,
         SmartSection::tone},
    };
    const SmartSettings start = smartBaselineStart();
    const model::SmartRecommendationState baseline = captureSmartRecommendation(start);
    for (const Case& c : cases) {
        SmartSettings inside = start;
        c.move(inside, c.tolerance * 0.8);
        EXPECT_EQ(smartChangeState(baseline, inside, {}).changed, SmartSections{}) << c.name;
        SmartSettings beyond = start;
        c.move(beyond, c.tolerance * 1.2);
        EXPECT_EQ(smartChangeState(baseline, beyond, {}).changed, SmartSections{c.section}) << c.name;
    }
    for (const auto& [name, edit] : std::initializer_list<std::pair<const char*, std::function<void(SmartSettings&)>>>{
             {"analog depth switch", [](SmartSettings& s) { s.live.analogDepthEnabled = !s.live.analogDepthEnabled; }},
             {"character switch", [](SmartSettings& s) { s.live.characterEnabled = false; }},
             {"dynamics switch", [](SmartSettings& s) { s.live.dynamicsEnabled = false; }},
             {"loudness switch", [](SmartSettings& s) { s.live.loudnessEnabled = false; }},
         }) {
        SmartSettings edited = start;
        edit(edited);
        EXPECT_EQ(smartChangeState(baseline, edited, {}).changed, SmartSections{}) << name;
    }
}

// A section revert puts back what the baseline holds of its section, switch included, and
// nothing the baseline does not hold (the notches, the saturator's crossovers).
TEST(SmartBaseline, SectionRevertsPutBackTheirSwitchesButNotWhatTheBaselineLacks) {
    const SmartSettings start = smartBaselineStart();
    const auto baseline = captureSmartRecommendation(start);
    SmartSettings edited = start;
    edited.live.characterEnabled = false;
    edited.live.air = 0.4;
    edited.live.clarity.amount = 0.9;
    model::ResonanceNotch notch;
    notch.id = "n1";
    edited.live.resonanceNotches = {notch};
    edited.live.analogDepthEnabled = !start.live.analogDepthEnabled;
    edited.live.saturatorXover1 = 150.0;
    edited.live.dynamicsEnabled = false;
    edited.live.saturatorOversample = 4;
    const SmartSettings character = revertedSectionToSmart(edited, baseline, SmartSection::character);
    EXPECT_TRUE(character.live.characterEnabled);
    EXPECT_EQ(character.live.air, start.live.air);
    EXPECT_EQ(character.live.clarity, start.live.clarity.sanitized());
    EXPECT_EQ(character.live.resonanceNotches.size(), 1u);
    EXPECT_FALSE(character.live.dynamicsEnabled);
    const SmartSettings color = revertedSectionToSmart(edited, baseline, SmartSection::color);
    EXPECT_EQ(color.live.analogDepthEnabled, start.live.analogDepthEnabled);
    EXPECT_EQ(color.live.saturatorOversample, 2);
    EXPECT_EQ(color.live.saturatorXover1, 150.0);
    EXPECT_FALSE(color.live.characterEnabled);
    EXPECT_TRUE(revertedSectionToSmart(edited, baseline, SmartSection::dynamics).live.dynamicsEnabled);
}

}  // namespace smart_baseline_test
}  // namespace velmar::settings
