// The stem Repair tab's rules over plain values: the passage test at its 0.02 s boundary, the
// mains row at De-hum's threshold, what counts as repaired, and the state table's labels,
// tooltips, disabled reasons and visibility.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ui/studio/stems/stem_repair_rules.h"

namespace velmar::ui::studio::stems {
namespace stem_repair_rules_test {

model::StemRepair passage(std::optional<double> start, std::optional<double> end) {
    model::StemRepair draft;
    draft.regionStart = start;
    draft.regionEnd = end;
    return draft;
}

TEST(StemRepairRulesTest, APassageNeedsBothBoundsMoreThanTwoHundredthsApartAndAfterZero) {
    struct Case {
        std::optional<double> start, end;
        bool passage;
    };
    for (const Case& c : std::vector<Case>{{std::nullopt, std::nullopt, false},
                                           {1.0, std::nullopt, false},
                                           {std::nullopt, 1.0, false},
                                           {0.0, 0.02, false},
                                           {1.0, 1.01, false},
                                           {1.0, 1.021, true},
                                           {1.00, 1.03, true},
                                           {2.0, 1.0, true},
                                           {-0.5, 0.0, false},
                                           {-0.5, 0.1, true}}) {
        EXPECT_EQ(stemDraftHasPassage(passage(c.start, c.end)), c.passage)
            << c.start.value_or(-99) << " " << c.end.value_or(-99);
    }
}

TEST(StemRepairRulesTest, MainsRowShowsOnlyAboveHalfAPercentOfDeHum) {
    model::StemRepair draft;
    draft.deHum = 0.005;
    EXPECT_FALSE(stemMainsRowShown(draft));
    draft.deHum = 0.006;
    EXPECT_TRUE(stemMainsRowShown(draft));
}

TEST(StemRepairRulesTest, ABakedRepairWithoutHistoryCountsAsRepaired) {
    model::Stem stem;
    EXPECT_FALSE(stemRepaired(stem));
    stem.bakedRepair = model::StemRepair{};
    EXPECT_TRUE(stemRepaired(stem));
    stem.bakedRepair.reset();
    stem.repairHistory.push_back(model::StemRepairRecord{});
    EXPECT_TRUE(stemRepaired(stem));
}

TEST(StemRepairRulesTest, IdleDisablesPreviewAndApplyWithTheAmountReason) {
    const StemRepairLook look = stemRepairLook({.name = QStringLiteral("Vox")});
    EXPECT_EQ(look.stateSymbol, QStringLiteral("bandage.fill"));
    EXPECT_FALSE(look.previewEnabled);
    EXPECT_DOUBLE_EQ(look.previewOpacity, 0.6);
    EXPECT_FALSE(look.applyEnabled);
    EXPECT_DOUBLE_EQ(look.applyOpacity, 0.35);
    EXPECT_EQ(look.applyReason, QStringLiteral("Change a repair amount before applying."));
    EXPECT_EQ(look.applyTooltip, QStringLiteral("Change a repair amount before applying."));
    EXPECT_EQ(look.applyLabel, QStringLiteral("Apply to Whole Stem"));
    EXPECT_FALSE(look.undoShown);
    EXPECT_FALSE(look.revertShown);
    EXPECT_DOUBLE_EQ(look.borderAlpha, 0.0);
}

TEST(StemRepairRulesTest, ReadyNamesTheScopeAndTheStem) {
    StemRepairLook look = stemRepairLook({.name = QStringLiteral("Vox"), .engaged = true, .passage = true});
    EXPECT_TRUE(look.previewEnabled);
    EXPECT_EQ(look.previewLabel, QStringLiteral("Preview"));
    EXPECT_EQ(look.previewTooltip, QStringLiteral("Hear these repairs on Vox in the mix, without committing them. "
                                                  "Playback starts automatically."));
    EXPECT_EQ(look.applyLabel, QStringLiteral("Apply to Selection"));
    EXPECT_TRUE(look.applyEnabled);
    EXPECT_TRUE(look.applyReason.isEmpty());
    EXPECT_EQ(look.applyTooltip, QStringLiteral("Append these settings as a new repair pass on the selected passage."));
    look = stemRepairLook({.name = QStringLiteral("Vox"), .engaged = true});
    EXPECT_EQ(look.applyTooltip, QStringLiteral("Append these settings as a new repair pass on the whole stem."));
    // Without the repair passes behind it, Apply stays off and says why.
    look = stemRepairLook({.name = QStringLiteral("Vox"), .engaged = true, .canApply = false});
    EXPECT_FALSE(look.applyEnabled);
    EXPECT_TRUE(look.previewEnabled);
}

TEST(StemRepairRulesTest, RepairedAndPreviewingStatesChangeSymbolBorderAndControls) {
    StemRepairLook look = stemRepairLook({.name = QStringLiteral("Vox"), .repaired = true});
    EXPECT_EQ(look.stateSymbol, QStringLiteral("checkmark.seal.fill"));
    EXPECT_TRUE(look.stateAccent);
    EXPECT_DOUBLE_EQ(look.borderAlpha, 0.28);
    EXPECT_TRUE(look.undoShown);
    EXPECT_TRUE(look.revertShown);
    EXPECT_EQ(look.undoTooltip, QStringLiteral("Undo only the most recent repair on Vox."));
    look = stemRepairLook({.name = QStringLiteral("Vox"), .engaged = true, .repaired = true, .previewing = true});
    EXPECT_DOUBLE_EQ(look.borderAlpha, 0.45);
    EXPECT_EQ(look.previewLabel, QStringLiteral("Stop"));
    EXPECT_EQ(look.previewSymbol, QStringLiteral("stop.fill"));
    EXPECT_EQ(look.previewTooltip, QStringLiteral("Stop auditioning and put Vox's own audio back."));
}

TEST(StemRepairRulesTest, BusyHidesUndoAndRevertAndShowsCancelOnlyWhenStoppable) {
    StemRepairLook look =
        stemRepairLook({.name = QStringLiteral("Vox"), .busy = true, .engaged = true, .repaired = true});
    EXPECT_EQ(look.stateSymbol, QStringLiteral("hourglass"));
    EXPECT_FALSE(look.stateAccent);
    EXPECT_EQ(look.previewLabel, QStringLiteral("Rendering…"));
    EXPECT_FALSE(look.previewEnabled);
    EXPECT_EQ(look.applyLabel, QStringLiteral("Working…"));
    EXPECT_EQ(look.applyReason, QStringLiteral("A repair pass is already applying on this stem."));
    EXPECT_FALSE(look.undoShown);
    EXPECT_FALSE(look.revertShown);
    EXPECT_FALSE(look.cancelShown);
    EXPECT_DOUBLE_EQ(look.passageOpacity, 0.55);
    look = stemRepairLook({.name = QStringLiteral("Vox"), .busy = true, .stoppable = true});
    EXPECT_TRUE(look.cancelShown);
}

TEST(StemRepairRulesTest, StatusTextsFollowBusyPreviewToolsAndPasses) {
    using T = model::StemRepairTool;
    struct Case {
        const char* name;
        bool busy, previewing, passage, repaired;
        std::vector<T> engaged;
        int applied;
        QString headline, subline, hint;
    };
    const QString fresh = QStringLiteral("Repair is rendered onto the stem rather than heard live, so it takes a moment.");
    const std::vector<Case> table{
        {"nothing", false, false, false, false, {}, 0, QStringLiteral("Nothing dialled in"), fresh, QString()},
        {"rendering a pass", true, false, false, false, {T::deClick}, 0, QStringLiteral("Rendering Vox…"),
         QStringLiteral("Running the repair on a copy. The file you dropped is left untouched."),
         QStringLiteral("Whole stem  ·  Selection recommended")},
        {"updating the preview", true, true, true, false, {T::deNoise}, 0, QStringLiteral("Updating the preview…"),
         QStringLiteral("The complete scope is rendered so Preview matches Apply. The loop remains focused on this "
                        "passage."),
         QStringLiteral("Selection  ·  Whole stem is often best")},
        {"De-Click before De-Noise", false, false, false, false, {T::deClick, T::deNoise}, 0,
         QStringLiteral("Ready to apply  ·  S"), fresh, QStringLiteral("Whole stem  ·  Selection recommended")},
        {"De-Reverb first", false, false, false, true, {T::deReverb, T::spectral}, 2,
         QStringLiteral("Ready to apply  ·  S"), QStringLiteral("This becomes a new pass after the 2 already applied."),
         QStringLiteral("Whole stem  ·  Whole stem is often best")},
        {"baked, empty history", false, false, false, true, {}, 0,
         QStringLiteral("Ready for another repair  ·  0 applied"),
         QStringLiteral("Choose another passage or tool. Earlier repairs remain in the history below."), QString()},
    };
    for (const Case& c : table) {
        StemRepairFacts facts;
        facts.name = QStringLiteral("Vox");
        facts.busy = c.busy;
        facts.previewing = c.previewing;
        facts.passage = c.passage;
        facts.repaired = c.repaired;
        facts.engaged = !c.engaged.empty();
        const StemRepairStatusTexts texts = stemRepairStatusTexts(facts, c.engaged, QStringLiteral("S"), c.applied);
        EXPECT_EQ(texts.headline, c.headline) << c.name;
        EXPECT_EQ(texts.subline, c.subline) << c.name;
        EXPECT_EQ(texts.scopeHint, c.hint) << c.name;
    }
}

TEST(StemRepairRulesTest, PreviewScopeLabelTruncatesEachEndToWholeSeconds) {
    EXPECT_EQ(stemPreviewScopeLabel(72.9, 80.0), QStringLiteral("1:12–1:20"));
    EXPECT_EQ(stemPreviewScopeLabel(12.4, 20.9), QStringLiteral("0:12–0:20"));
    EXPECT_EQ(stemPreviewScopeLabel(59.99, 60.0), QStringLiteral("0:59–1:00"));
    EXPECT_EQ(stemPreviewScopeLabel(3.0, 0.0), QStringLiteral("the whole stem"));
    EXPECT_EQ(stemPreviewScopeLabel(0.0, 0.01), QStringLiteral("0:00–0:00"));
}

TEST(StemRepairRulesTest, PreviewReadoutsSayWhetherAnythingIsRemoved) {
    const double nan = std::nan("");
    struct Case {
        double removed, below;
        bool removes;
    };
    for (const Case& c : std::vector<Case>{{-89.9, 20.0, true},
                                           {-90.0, 20.0, false},
                                           {-40.0, 79.9, true},
                                           {-40.0, 80.0, false},
                                           {nan, 20.0, false},
                                           {-40.0, nan, false}}) {
        EXPECT_EQ(stemPreviewRemovesSomething(c.removed, c.below), c.removes) << c.removed << " " << c.below;
    }
    EXPECT_EQ(stemPreviewLevelLine(-42.34, 18.6, QStringLiteral("Vox")),
              QStringLiteral("Removing -42.3 dBFS  ·  19 dB below the stem"));
    EXPECT_EQ(stemPreviewLevelLine(-95.0, 18.6, QStringLiteral("Vox")),
              QStringLiteral("These settings remove nothing from Vox"));
    EXPECT_EQ(stemPreviewDetailLine(true, false, true, QStringLiteral("0:12–0:20")),
              QStringLiteral("Re-rendering with the change you just made…"));
    EXPECT_EQ(stemPreviewDetailLine(false, false, true, QStringLiteral("0:12–0:20")),
              QStringLiteral("Raise the amounts, or set MAINS to 50/60 Hz if you are chasing hum under music."));
    EXPECT_EQ(stemPreviewDetailLine(false, true, true, QStringLiteral("0:12–0:20")),
              QStringLiteral("Everything the repairs are taking out. Music here means the amounts are too high."));
    EXPECT_EQ(stemPreviewDetailLine(false, true, false, QStringLiteral("0:12–0:20")),
              QStringLiteral("Looping 0:12–0:20. Move a control and this updates itself. Nothing is written until you Apply."));
}

TEST(StemRepairRulesTest, MainsCaptionAdvisesAutoAndNamesTheNotchedBase) {
    model::StemRepair draft;
    draft.humBaseHz = 0.9;
    EXPECT_EQ(stemMainsCaption(draft),
              QStringLiteral("Auto struggles when the source has content at the mains frequency. Name it instead."));
    draft.humBaseHz = 1.0;
    EXPECT_EQ(stemMainsCaption(draft), QStringLiteral("Notching 1 Hz with 8 harmonics."));
    draft.humBaseHz = 60.0;
    draft.options = model::StemRepairOptions{};
    draft.options->humHarmonics = 5;
    EXPECT_EQ(stemMainsCaption(draft), QStringLiteral("Notching 60 Hz with 5 harmonics."));
}

}  // namespace stem_repair_rules_test
}  // namespace velmar::ui::studio::stems
