// The analysis assists on the model with a manual clock: Adaptive Balance's undo steps, status
// lines and active state (which session save reads by name), the Low-End auto detect's timed
// status, and the fixed cuts: keys, limits, undo steps, auditioning and the scan's engine call.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "document/repair/fixed_cuts.h"
#include "document/repair/resonance_scan.h"
#include "unit/comma_locale.h"
#include "unit/document/workflow_fixture.h"

namespace velmar::document {
namespace analysis_assists_model_test {

using namespace workflow_fixture;
using bridge::test::ScopedEnv;
using model::AuditionTarget;
using model::ResonanceField;
using model::ResonanceNotch;

class AssistsTest : public WorkflowTest {
protected:
    WorkflowModel& start() {
        WorkflowModel& m = make();
        settle();
        return m;
    }
    size_t undoSteps() const { return model->history().undoStack().size(); }
};

// An analysis whose decision focus has 8 dB too much low end while the whole song is flat: only
// a plan read from the focus finds something to correct.
model::Analysis boomyFocus() {
    model::Analysis analysis;
    model::AnalysisFocus focus;
    focus.spectralBalance.low = 8.0;
    focus.spectralBalance.lowMid = 6.0;
    analysis.decisionFocus = focus;
    return analysis;
}

TEST_F(AssistsTest, AdaptiveBalanceOnAndOffAreOneUndoStepEachAndSaveKeepsTheProfileOnlyWhileOn) {
    WorkflowModel& m = start();
    m.settings().setAnalysis(boomyFocus());
    m.settings().setDynEqMidAmt(0.35);
    m.settings().setDynEqMode({model::DynamicEQBandMode::fixed, model::DynamicEQBandMode::dynamic,
                               model::DynamicEQBandMode::fixed, model::DynamicEQBandMode::dynamic,
                               model::DynamicEQBandMode::dynamic, model::DynamicEQBandMode::dynamic});
    model::PrecisionSettings precision = m.settings().precision();
    precision.routing[1] = model::DynamicEQRouting::side;
    precision.directions[4] = model::DynamicEQDirection::boost;
    m.settings().setPrecision(precision);
    const model::DynamicEQProfile before = m.currentDynamicEQProfile();
    std::vector<DocProp> heard;
    QObject::connect(&m, &AppModel::documentChanged, [&heard](DocProp p) {
        if (p == DocProp::isAdaptiveBalanceActive) heard.push_back(p);
    });

    m.toggleAdaptiveBalance();
    EXPECT_EQ(m.status(), "Adaptive Balance is set. Watch the moving EQ curve and audition Delta for excess reduction.");
    EXPECT_EQ(undoSteps(), 1u);
    EXPECT_TRUE(m.isAdaptiveBalanceActive());
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_GT(m.settings().dynEqLowAmt(), 0.005);
    ASSERT_TRUE(m.currentCustomPresetSettings().adaptiveBalancePreviousDynamicEQ);
    EXPECT_EQ(*m.currentCustomPresetSettings().adaptiveBalancePreviousDynamicEQ, before);

    m.toggleAdaptiveBalance();
    EXPECT_EQ(m.status(), "Adaptive Balance off. Previous Dynamic EQ settings restored.");
    EXPECT_EQ(undoSteps(), 2u);
    EXPECT_FALSE(m.isAdaptiveBalanceActive());
    EXPECT_EQ(m.currentDynamicEQProfile(), before);
    EXPECT_EQ(m.settings().precision().routing[1], model::DynamicEQRouting::side);
    EXPECT_EQ(m.settings().precision().directions[4], model::DynamicEQDirection::boost);
    EXPECT_FALSE(m.currentCustomPresetSettings().adaptiveBalancePreviousDynamicEQ);

    // Undo brings the balance back, with its saved profile.
    m.undo();
    EXPECT_TRUE(m.isAdaptiveBalanceActive());
    ASSERT_TRUE(m.settings().adaptiveBalancePreviousDynamicEQ());
    EXPECT_EQ(*m.settings().adaptiveBalancePreviousDynamicEQ(), before);
}

TEST_F(AssistsTest, AdaptiveBalanceWithNothingToCorrectOrNoAnalysisOnlyReports) {
    WorkflowModel& m = start();
    m.toggleAdaptiveBalance();
    EXPECT_EQ(m.status(), "Analyze a track before setting Adaptive Balance.");
    m.settings().setAnalysis(model::Analysis{});  // flat everywhere
    m.toggleAdaptiveBalance();
    EXPECT_EQ(m.status(), "No moving tonal imbalance needs correction.");
    EXPECT_EQ(undoSteps(), 0u);
    EXPECT_FALSE(m.isAdaptiveBalanceActive());
    EXPECT_FALSE(m.settings().adaptiveBalancePreviousDynamicEQ());
}

TEST_F(AssistsTest, SixIdleBalanceBandsWithoutASavedProfileSwitchOn) {
    WorkflowModel& m = start();
    m.settings().setAnalysis(boomyFocus());
    m.settings().setDynEqMode(std::vector<model::DynamicEQBandMode>(6, model::DynamicEQBandMode::balance));
    EXPECT_FALSE(m.isAdaptiveBalanceActive());
    m.toggleAdaptiveBalance();
    EXPECT_EQ(m.status(), "Adaptive Balance is set. Watch the moving EQ curve and audition Delta for excess reduction.");
    EXPECT_TRUE(m.isAdaptiveBalanceActive());
}

TEST_F(AssistsTest, LowEndAutoDetectWithoutAnalysisShowsItsNoticeForThreePointTwoSeconds) {
    WorkflowModel& m = start();
    m.autoDetectLowEndLeveler();
    EXPECT_EQ(m.status(), "Run Smart Analysis before using Low-End Auto Detect.");
    EXPECT_EQ(undoSteps(), 0u);
    clock.advanceMs(3190.0);
    EXPECT_EQ(m.status(), "Run Smart Analysis before using Low-End Auto Detect.");
    clock.advanceMs(20.0);
    EXPECT_EQ(m.status(), RESTING_STATUS);
}

TEST_F(AssistsTest, LowEndAutoDetectSetsTheLevelerAsOneStepAndLeavesItsSwitch) {
    WorkflowModel& m = start();
    model::Analysis analysis;
    model::AnalysisFocus focus;
    focus.spectralBalance.sub = 3.0;
    focus.spectralBalance.low = 1.0;
    model::SpectralBalance dynamics;
    dynamics.sub = 22.0;
    dynamics.low = 19.0;
    focus.bandDynamics = dynamics;
    analysis.decisionFocus = focus;
    m.settings().setAnalysis(analysis);
    m.settings().setLowEndLevelerEnabled(false);
    m.settings().setBassControlDeltaListen(true);

    m.autoDetectLowEndLeveler();
    EXPECT_EQ(undoSteps(), 1u);
    EXPECT_NEAR(m.settings().bassControlAmount(), 0.277, 5e-4);  // 0.415 x 2/3
    EXPECT_EQ(m.settings().bassControlFreq(), 100.0);
    EXPECT_NEAR(m.settings().bassControlMaxReductionDB(), 2.78, 5e-3);
    EXPECT_EQ(m.settings().bassControlResponse(), model::LowEndResponse::natural);
    EXPECT_FALSE(m.settings().bassControlDeltaListen());
    EXPECT_FALSE(m.settings().lowEndLevelerEnabled());
    EXPECT_EQ(m.status(), "Auto-detected Low-End Leveler settings.");

    model::Suggestion suggestion;
    suggestion.bassControlAmount = 0.04;
    analysis.suggestion = suggestion;
    m.settings().setAnalysis(analysis);
    m.autoDetectLowEndLeveler();
    EXPECT_EQ(undoSteps(), 2u);
    EXPECT_EQ(m.settings().bassControlAmount(), 0.0);
    EXPECT_EQ(m.status(), "Low end is already consistent; the Leveler remains off.");
    clock.advanceMs(3210.0);
    EXPECT_EQ(m.status(), RESTING_STATUS);
}

// ---- Fixed cuts ----

ResonanceNotch notch(const std::string& id, double hz, ResonanceField field = ResonanceField::both) {
    ResonanceNotch n;
    n.id = id;
    n.freqHz = hz;
    n.q = 8.0;
    n.depthDB = 4.0;
    n.prominenceDB = 5.0;
    n.persistence = 0.5;
    n.field = field;
    n.enabled = false;
    return n;
}

TEST(FixedCutRules, KeysLimitsAndSummaryAreTheSameUnderACommaLocale) {
    test::CommaLocale comma;
    EXPECT_EQ(resonanceKey(notch("a", 1234.6, ResonanceField::mid)), "1235-mid");
    EXPECT_EQ(resonanceKey(notch("b", 999.6, ResonanceField::side)), "1000-side");
    EXPECT_EQ(resonanceKey(notch("c", 80.0)), "80-both");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Limit {
        double in, depth, q;
    };
    for (const Limit& c : std::vector<Limit>{{15.0, 12.0, 15.0}, {-3.0, 0.0, 0.5}, {nan, 12.0, 20.0},
                                             {0.1, 0.1, 0.5}, {50.0, 12.0, 20.0}, {6.5, 6.5, 6.5}}) {
        EXPECT_EQ(limitedResonanceDepth(c.in), c.depth) << c.in;
        EXPECT_EQ(limitedResonanceQ(c.in), c.q) << c.in;
    }

    ResonanceNotch n = notch("s", 1000.0);
    n.prominenceDB = 3.14;
    n.persistence = 0.625;
    EXPECT_EQ(resonanceSummary(n), "Sits 3.1 dB above nearby frequencies for 63% of the track");
    n.prominenceDB = 6.0;
    n.persistence = 0.004;
    EXPECT_EQ(resonanceSummary(n), "Sits 6.0 dB above nearby frequencies for 0% of the track");
}

TEST_F(AssistsTest, ApplyingKeepsFourUniqueCutsInFrequencyOrder) {
    WorkflowModel& m = start();
    m.settings().setResonanceScanResults(std::vector<ResonanceNotch>{notch("p1", 2500.0), notch("p2", 999.6, ResonanceField::mid)});
    m.applyResonance(notch("p1", 2500.0));
    m.applyResonance(notch("p2", 999.6, ResonanceField::mid));
    EXPECT_EQ(undoSteps(), 2u);
    ASSERT_EQ(m.settings().resonanceScanResults(), std::vector<ResonanceNotch>{});

    // 1000.4 Hz on mid is the same cut as 999.6 Hz on mid; on side it is another.
    m.applyResonance(notch("dup", 1000.4, ResonanceField::mid));
    EXPECT_EQ(undoSteps(), 2u);
    m.applyResonance(notch("side", 1000.4, ResonanceField::side));
    m.applyResonance(notch("low", 120.0));
    EXPECT_EQ(undoSteps(), 4u);
    m.applyResonance(notch("fifth", 5000.0));
    EXPECT_EQ(undoSteps(), 4u);

    std::vector<std::string> order;
    for (const ResonanceNotch& cut : m.settings().resonanceNotches()) {
        order.push_back(cut.id);
        EXPECT_TRUE(cut.enabled) << cut.id;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"low", "p2", "side", "p1"}));
}

TEST_F(AssistsTest, EditsTouchOnlyTheirCutAndSwitchingIsAStepOnlyWhenItChanges) {
    WorkflowModel& m = start();
    m.applyResonance(notch("a", 300.0));
    m.applyResonance(notch("b", 600.0));
    const size_t steps = undoSteps();
    m.setResonanceDepth(notch("a", 300.0), 15.0);
    m.setResonanceQ(notch("a", 300.0), 0.1);
    m.setResonanceDepth(notch("gone", 300.0), 1.0);
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_EQ(m.settings().resonanceNotches()[0].depthDB, 12.0);
    EXPECT_EQ(m.settings().resonanceNotches()[0].q, 0.5);
    EXPECT_EQ(m.settings().resonanceNotches()[1].depthDB, 4.0);
    EXPECT_EQ(m.settings().resonanceNotches()[1].q, 8.0);

    m.setResonanceEnabled(notch("a", 300.0), true);  // already on
    EXPECT_EQ(undoSteps(), steps);
    m.setResonanceEnabled(notch("a", 300.0), false);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_FALSE(m.settings().resonanceNotches()[0].enabled);
    m.removeResonance(notch("gone", 300.0));
    EXPECT_EQ(undoSteps(), steps + 1);
    m.removeResonance(notch("a", 300.0));
    EXPECT_EQ(undoSteps(), steps + 2);
    ASSERT_EQ(m.settings().resonanceNotches().size(), 1u);
    EXPECT_EQ(m.settings().resonanceNotches()[0].id, "b");
}

TEST_F(AssistsTest, AnAuditionFollowsItsNotchThroughApplyClearAndRemove) {
    WorkflowModel& m = start();
    m.settings().setResonanceScanResults(std::vector<ResonanceNotch>{notch("p", 800.0), notch("q", 1600.0)});
    m.settings().setDynEqDeltaListen(true);

    m.toggleResonanceListen(notch("p", 800.0));
    EXPECT_EQ(m.settings().resonanceListenID(), "p");
    EXPECT_EQ(m.settings().auditionTarget(), AuditionTarget::staticCuts);
    EXPECT_FALSE(m.settings().dynEqDeltaListen());
    ASSERT_TRUE(m.resonanceListenNotch());
    EXPECT_FALSE(m.resonanceListenNotch()->enabled);  // the proposal

    // Applying the auditioned proposal: the audition goes on with the applied cut.
    m.applyResonance(notch("p", 800.0));
    EXPECT_EQ(m.settings().resonanceListenID(), "p");
    ASSERT_TRUE(m.resonanceListenNotch());
    EXPECT_TRUE(m.resonanceListenNotch()->enabled);

    // Clearing ends an applied cut's audition; the target stays.
    m.clearResonances();
    EXPECT_EQ(m.settings().resonanceListenID(), std::nullopt);
    EXPECT_EQ(m.settings().auditionTarget(), AuditionTarget::staticCuts);
    EXPECT_FALSE(m.resonanceListenNotch());

    // ...and keeps a proposal's.
    m.applyResonance(notch("a", 200.0));
    m.toggleResonanceListen(notch("q", 1600.0));
    m.clearResonances();
    EXPECT_EQ(m.settings().resonanceListenID(), "q");

    // Toggling the same notch ends it and the target with it.
    m.toggleResonanceListen(notch("q", 1600.0));
    EXPECT_EQ(m.settings().resonanceListenID(), std::nullopt);
    EXPECT_EQ(m.settings().auditionTarget(), AuditionTarget::none);

    // Removing the auditioned cut clears its id; the target stays.
    m.applyResonance(notch("r", 400.0));
    m.toggleResonanceListen(notch("r", 400.0));
    m.removeResonance(notch("r", 400.0));
    EXPECT_EQ(m.settings().resonanceListenID(), std::nullopt);
    EXPECT_EQ(m.settings().auditionTarget(), AuditionTarget::staticCuts);

    // Clearing with no cut is no step.
    const size_t steps = undoSteps();
    m.clearResonances();
    EXPECT_EQ(undoSteps(), steps);
}

TEST_F(AssistsTest, AScanUnderACommaLocaleHearsAnEmptyToneEQAsAnEmptyList) {
    test::CommaLocale comma;
    const std::string report = scratch.file("report.txt");
    ScopedEnv out("VELMAR_FAKE_STDOUT", R"({"resonances": []})");
    WorkflowModel& m = start();
    EXPECT_FALSE(m.canScanForResonances());  // no source
    ScopedEnv log("VELMAR_FAKE_REPORT", report);
    m.setInputURL(scratch.file("song.wav"));
    EXPECT_TRUE(m.canScanForResonances());
    m.settings().setResonanceScanHearing(model::ResonanceScanHearing::afterTone);
    m.settings().setToneEnabled(true);
    m.settings().setEqBands({});
    m.settings().setTrimStart(1.5);
    m.scanForResonances();
    EXPECT_FALSE(m.canScanForResonances());  // one at a time
    ASSERT_TRUE(waitUntil([&] { return !m.settings().resonanceScanRunning(); }));
    const std::vector<std::string> args = bridge::test::readReport(report).args;
    EXPECT_EQ(args, (std::vector<std::string>{"resonances", scratch.file("song.wav"), "--processing-revision", "3",
                                              "--low-hz", "40.0", "--high-hz", "16000.0", "--max-count", "4",
                                              "--min-persistence", "0.350", "--trim-start", "1.500", "--trim-end",
                                              "0.000", "--eq-json", "[]"}));
    EXPECT_EQ(m.settings().resonanceScanResults(), std::vector<ResonanceNotch>{});
    EXPECT_EQ(m.settings().resonanceScanFoundCount(), 0);
    EXPECT_EQ(m.status(), "No persistent resonances found.");
}

}  // namespace analysis_assists_model_test
}  // namespace velmar::document
