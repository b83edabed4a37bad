// The change history: the summary of what changed between two states (one case per group and
// rule, written out from the rules by hand), the step numbers and counter, and the timeline view
// over a fake history: the starting point, the current row after undos, Restore and "Return to
// latest" asking for their positions, the Versions and close buttons, and the body disabled while
// the model is busy.
#include "ui/history/change_history_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ui/kit/buttons.h"
#include "ui/kit/text.h"
#include "view_test.h"

namespace velmar::ui::history {
namespace change_history_test {

using model::MasteringState;

class ChangeHistoryTest : public testing::ViewTest {};

struct SummaryCase {
    const char* what;
    std::function<void(MasteringState&, MasteringState&)> change;
    const char* title;
    const char* detail;
    const char* icon;
};

TEST_F(ChangeHistoryTest, SummariesNameTheFirstChangedGroupAndListTheOthers) {
    const char* snapshot = "Complete settings snapshot";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<SummaryCase> cases = {
        {"equal", [](MasteringState&, MasteringState&) {}, "Unchanged settings", snapshot, "slider.horizontal.3"},
        {"only the overall width", [](MasteringState&, MasteringState& b) { b.widthPct += 10; },
         "Adjusted mastering controls", snapshot, "slider.horizontal.3"},
        {"warm to universal",
         [](MasteringState& a, MasteringState& b) {
             a.selectedPresetID = "warm";
             b.selectedPresetID = "universal";
         },
         "Changed to Natural", snapshot, "sparkles"},
        {"to open", [](MasteringState&, MasteringState& b) { b.selectedPresetID = "open"; }, "Changed to Open", snapshot,
         "sparkles"},
        {"to punchy", [](MasteringState&, MasteringState& b) { b.selectedPresetID = "punchy"; }, "Changed to Punchy",
         snapshot, "sparkles"},
        {"to two words", [](MasteringState&, MasteringState& b) { b.selectedPresetID = "LOUD club"; },
         "Changed to Loud Club", snapshot, "sparkles"},
        {"target tooltip", [](MasteringState&, MasteringState& b) { b.target.tooltip += "!"; },
         "Changed delivery target", snapshot, "scope"},
        {"compression up, second down",
         [](MasteringState& a, MasteringState& b) {
             b.compression = a.compression + 0.2;
             b.compression2 = a.compression2 - 0.1;
         },
         "Adjusted compression", snapshot, "waveform.path.ecg"},
        {"compression up, second held",
         [](MasteringState& a, MasteringState& b) { b.compression = a.compression + 0.2; }, "Increased compression",
         snapshot, "waveform.path.ecg"},
        {"compression down, second down",
         [](MasteringState& a, MasteringState& b) {
             a.compression = 0.5;
             b.compression = 0.3;
             b.compression2 = a.compression2 - 0.1;
         },
         "Reduced compression", snapshot, "waveform.path.ecg"},
        {"compression down, second up",
         [](MasteringState& a, MasteringState& b) {
             a.compression = 0.5;
             b.compression = 0.3;
             b.compression2 = a.compression2 + 0.1;
         },
         "Adjusted compression", snapshot, "waveform.path.ecg"},
        {"only the second down",
         [](MasteringState& a, MasteringState& b) {
             a.compression2 = 0.5;
             b.compression2 = 0.2;
         },
         "Reduced compression", snapshot, "waveform.path.ecg"},
        {"only the second up", [](MasteringState& a, MasteringState& b) { b.compression2 = a.compression2 + 0.2; },
         "Increased compression", snapshot, "waveform.path.ecg"},
        {"a NaN compression", [nan](MasteringState&, MasteringState& b) { b.compression = nan; }, "Adjusted compression",
         snapshot, "waveform.path.ecg"},
        {"only the mode", [](MasteringState&, MasteringState& b) { b.compressionMode = "punch"; }, "Changed dynamics",
         snapshot, "waveform.path.ecg"},
        {"mode and amount: the amount decides",
         [](MasteringState& a, MasteringState& b) {
             b.compressionMode = "punch";
             b.compression = a.compression + 0.1;
         },
         "Increased compression", snapshot, "waveform.path.ecg"},
        {"mono bass", [](MasteringState&, MasteringState& b) { b.bassMono += 10; }, "Adjusted stereo width", snapshot,
         "speaker.wave.2"},
        {"limiter push", [](MasteringState&, MasteringState& b) { b.limiterPushDB += 1; }, "Adjusted loudness", snapshot,
         "gauge.with.dots.needle.50percent"},
        {"leveler", [](MasteringState&, MasteringState& b) { b.lowEndLevelerEnabled = !b.lowEndLevelerEnabled; },
         "Shaped the low end", snapshot, "waveform"},
        {"drive character", [](MasteringState&, MasteringState& b) { b.driveCharacter = "tube"; },
         "Adjusted color and depth", snapshot, "circle.lefthalf.filled"},
        {"fade out", [](MasteringState&, MasteringState& b) { b.fadeOut += 1; }, "Edited trim or fades", snapshot,
         "scissors"},
        {"fade shape only", [](MasteringState&, MasteringState& b) { b.fadeOutShape += 0.5; },
         "Adjusted mastering controls", snapshot, "slider.horizontal.3"},
        {"repaired source", [](MasteringState&, MasteringState& b) { b.repairedSourcePath = "/tmp/fixed.wav"; },
         "Changed audio repairs", snapshot, "bandage"},
        {"stem eq appears", [](MasteringState&, MasteringState& b) { b.stereoStemEQ = model::StereoStemEQState{}; },
         "Adjusted stems", snapshot, "square.stack.3d.up"},
        {"soothe", [](MasteringState&, MasteringState& b) { b.soothe += 0.25; }, "Adjusted spectral shaping", snapshot,
         "waveform.path"},
        {"tone and export rate",
         [](MasteringState&, MasteringState& b) {
             b.toneEnabled = !b.toneEnabled;
             b.exportSampleRate = model::ExportSampleRate::hz96000;
         },
         "Adjusted tone EQ", "Changed export settings", "slider.horizontal.3"},
        {"tone, loudness and trim",
         [](MasteringState&, MasteringState& b) {
             b.eqBands.push_back(model::EQBandParam{});
             b.inputGainDB += 1;
             b.trimStart += 0.5;
         },
         "Adjusted tone EQ", "Adjusted loudness · Edited trim or fades", "slider.horizontal.3"},
    };
    for (const SummaryCase& c : cases) {
        MasteringState a;
        MasteringState b;
        c.change(a, b);
        const MasteringChangeSummary summary = MasteringChangeSummary::between(a, b);
        EXPECT_EQ(summary.title, c.title) << c.what;
        EXPECT_EQ(summary.detail, c.detail) << c.what;
        EXPECT_EQ(summary.icon, c.icon) << c.what;
    }
}

TEST_F(ChangeHistoryTest, NumbersAndTheCounterCountFromOne) {
    EXPECT_EQ(historyStepNumber(0), QStringLiteral("01"));
    EXPECT_EQ(historyStepNumber(8), QStringLiteral("09"));
    EXPECT_EQ(historyStepNumber(9), QStringLiteral("10"));
    EXPECT_EQ(historyStepNumber(80), QStringLiteral("81"));
    EXPECT_EQ(historyStepNumber(99), QStringLiteral("100"));
    EXPECT_EQ(historyStepCount(1), QStringLiteral("1 STEP · THIS SESSION"));
    EXPECT_EQ(historyStepCount(2), QStringLiteral("2 STEPS · THIS SESSION"));
    EXPECT_EQ(historyStepCount(81), QStringLiteral("81 STEPS · THIS SESSION"));
}

class FakeHistory final : public ChangeHistoryModel {
public:
    std::vector<MasteringState> undo;
    std::vector<MasteringState> redo;
    MasteringState current;
    bool busy = false;
    std::vector<int64_t> moves;
    int closes = 0;
    int versions = 0;
    std::function<void()> changed;

    std::vector<MasteringState> undoStack() const override { return undo; }
    std::vector<MasteringState> redoStack() const override { return redo; }
    MasteringState currentMasteringState() const override { return current; }
    bool historyBusy() const override { return busy; }
    void moveToHistoryStep(int64_t index) override { moves.push_back(index); }
    void closeHistoryWindow() override { ++closes; }
    void showVersions() override { ++versions; }
    void observe(QObject*, std::function<void()> onChange) override { changed = std::move(onChange); }
};

MasteringState withInputGain(double db) {
    MasteringState state;
    state.inputGainDB = db;
    return state;
}

TEST_F(ChangeHistoryTest, WithoutEditsOneStartingPointIsCurrent) {
    FakeHistory history;
    ChangeHistoryView view(history);
    show(view, QSize(800, 650));
    ASSERT_EQ(view.rows().size(), 1u);
    const ChangeHistoryRow* row = view.rows()[0];
    EXPECT_EQ(row->number(), QStringLiteral("01"));
    EXPECT_EQ(row->summary(), (MasteringChangeSummary{"Starting point", "Earliest settings available in Undo", "flag"}));
    EXPECT_TRUE(row->current());
    EXPECT_EQ(row->restoreChip(), nullptr);
    EXPECT_EQ(view.counter()->text(), QStringLiteral("1 STEP · THIS SESSION"));
    EXPECT_FALSE(view.returnToLatest()->isVisibleTo(&view));
}

TEST_F(ChangeHistoryTest, AfterThreeEditsAndTwoUndosTheSecondRowIsCurrent) {
    FakeHistory history;
    // Edits took the input gain 0 → 1 → 2 → 3; two undos came back to 1.
    history.undo = {withInputGain(0)};
    history.current = withInputGain(1);
    history.redo = {withInputGain(3), withInputGain(2)};
    ChangeHistoryView view(history);
    show(view, QSize(800, 650));
    ASSERT_EQ(view.rows().size(), 4u);
    for (size_t position = 0; position < 4; ++position) {
        EXPECT_EQ(view.rows()[position]->current(), position == 1) << position;
        EXPECT_EQ(view.rows()[position]->restoreChip() == nullptr, position == 1) << position;
    }
    // The redo states stand in the order Redo brings them back: 2, then 3.
    EXPECT_EQ(view.rows()[2]->summary().title, "Adjusted loudness");
    ASSERT_NE(view.rows()[3]->restoreChip(), nullptr);
    EXPECT_EQ(view.rows()[3]->restoreChip()->accessibleName(), QStringLiteral("Restore step 4: Adjusted loudness"));
    EXPECT_EQ(view.counter()->text(), QStringLiteral("4 STEPS · THIS SESSION"));
    ASSERT_TRUE(view.returnToLatest()->isVisibleTo(&view));
    view.returnToLatest()->click();
    view.rows()[0]->restoreChip()->click();
    EXPECT_EQ(history.moves, (std::vector<int64_t>{3, 0}));
    // The model moved to step 1: the view follows its change.
    history.redo = {withInputGain(3), withInputGain(2), withInputGain(1)};
    history.undo = {};
    history.current = withInputGain(0);
    history.changed();
    EXPECT_TRUE(view.rows()[0]->current());
    EXPECT_EQ(view.rows().size(), 4u);
    view.versionsChip()->click();
    view.closeButton()->click();
    EXPECT_EQ(history.versions, 1);
    EXPECT_EQ(history.closes, 1);
}

TEST_F(ChangeHistoryTest, EightyOneStatesAndABusyModel) {
    FakeHistory history;
    for (int i = 0; i < 80; ++i) history.undo.push_back(withInputGain(i));
    history.current = withInputGain(80);
    ChangeHistoryView view(history);
    show(view, QSize(800, 650));
    ASSERT_EQ(view.rows().size(), 81u);
    EXPECT_EQ(view.rows().back()->number(), QStringLiteral("81"));
    EXPECT_TRUE(view.rows().back()->current());
    EXPECT_EQ(view.counter()->text(), QStringLiteral("81 STEPS · THIS SESSION"));
    EXPECT_TRUE(view.body()->isEnabled());
    // While exporting (or working, or previewing a repair) the body takes no clicks; the close
    // button still closes.
    history.busy = true;
    history.changed();
    EXPECT_FALSE(view.body()->isEnabled());
    EXPECT_FALSE(view.rows()[0]->restoreChip()->isEnabled());
    EXPECT_FALSE(view.versionsChip()->isEnabled());
    EXPECT_TRUE(view.closeButton()->isEnabled());
    view.closeButton()->click();
    EXPECT_EQ(history.closes, 1);
}

}  // namespace change_history_test
}  // namespace velmar::ui::history
