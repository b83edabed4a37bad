// The repair history's, the operation editor's, the recipe rows' and the FIND & REPAIR block's
// words and switches by hand-derived values: the row texts at their laws (−119 dB, halves of a
// percent, negative times), the editor's save rule at its edges, the locale fields under a comma
// locale, the recipe rows per tool with the default tuning, and the workbench's results and texts.
#include "ui/repair/repair_history_rules.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <cmath>
#include <limits>

#include "ui/repair/repair_recipe_rules.h"
#include "ui/repair/repair_workbench_rules.h"

namespace velmar::ui::repair {
namespace repair_history_rules_test {

using model::RepairOperation;
using model::RepairTool;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

RepairOperation operation(RepairTool tool, double start, double end, double amount = 0.5) {
    RepairOperation op;
    op.tool = tool;
    op.start = start;
    op.end = end;
    op.amount = amount;
    return op;
}

TEST(RepairHistoryRules, RowTexts) {
    EXPECT_EQ(repairHistoryRegionText(12.5, 47.0), QString::fromUtf8("0:12.5 – 0:47.0"));
    EXPECT_EQ(repairHistoryRegionText(-3.0, 75.3), QString::fromUtf8("0:00.0 – 1:15.3"));
    EXPECT_EQ(repairHistoryRegionText(NaN, 5.0), QString::fromUtf8("0:00.0 – 0:05.0"));
    struct Amount {
        double amount;
        const char* text;
    };
    // Halves go up; 0.455 × 100 is 45.5 in doubles.
    for (const Amount& a : {Amount{0.455, "· 46%"}, Amount{0.004, "· 0%"}, Amount{1.0, "· 100%"},
                            Amount{0.445, "· 45%"}, Amount{0.005, "· 1%"}}) {
        EXPECT_EQ(repairHistoryAmountText(a.amount), QString::fromUtf8(a.text)) << a.amount;
    }
    struct Removed {
        std::optional<double> db;
        std::optional<const char*> text;
    };
    for (const Removed& r : {Removed{std::nullopt, std::nullopt}, Removed{-119.0, std::nullopt},
                             Removed{-130.0, std::nullopt}, Removed{-118.6, "· removed -119 dB"},
                             Removed{-20.4, "· removed -20 dB"}, Removed{NaN, std::nullopt}}) {
        const std::optional<QString> text = repairHistoryRemovedText(r.db);
        ASSERT_EQ(text.has_value(), r.text.has_value()) << r.db.value_or(1.0);
        if (text) {
            EXPECT_EQ(*text, QString::fromUtf8(*r.text));
        }
    }
    EXPECT_EQ(repairHistoryRevertLabel(true), QStringLiteral("Undo"));
    EXPECT_EQ(repairHistoryRevertLabel(false), QStringLiteral("Revert here"));
    EXPECT_EQ(repairHistoryRevertTip(true), QStringLiteral("Undo this repair."));
    EXPECT_EQ(repairHistoryRevertTip(false),
              QStringLiteral("Roll back to before this repair, removing it and everything applied after it."));
}

TEST(RepairHistoryRules, TheTimeOfDayInTheLocalesShortForm) {
    // 15:41 local time, built from the local clock so the zone does not matter.
    const QDateTime local(QDate(2026, 3, 4), QTime(15, 41, 27));
    const model::Date date = model::Date::fromUnixSeconds(double(local.toSecsSinceEpoch()));
    // The English form's space before PM differs between locale data releases.
    const QString english = repairHistoryTimeText(date, QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(english.startsWith(QString::fromUtf8("· 3:41"))) << english.toStdString();
    EXPECT_TRUE(english.endsWith(QStringLiteral("PM"))) << english.toStdString();
    EXPECT_EQ(repairHistoryTimeText(date, QLocale(QLocale::German, QLocale::Germany)), QString::fromUtf8("· 15:41"));
}

TEST(RepairHistoryRules, BypassLabelFollowsTheSwitch) {
    RepairOperation op = operation(RepairTool::deClick, 1, 2);
    EXPECT_EQ(repairHistoryBypassLabel(op), QStringLiteral("Bypass"));
    EXPECT_EQ(repairHistoryBypassLabel(std::nullopt), QStringLiteral("Bypass"));
    op.enabled = false;
    EXPECT_EQ(repairHistoryBypassLabel(op), QStringLiteral("Enable"));
    const RepairOperation flipped = repairHistoryToggled(op);
    EXPECT_TRUE(flipped.enabled);
    EXPECT_EQ(flipped.amount, op.amount);
    EXPECT_EQ(flipped.id, op.id);
}

TEST(RepairOperationEditorRules, HeadingPercentAndPassage) {
    EXPECT_EQ(repairEditorHeading(RepairTool::deClick), QStringLiteral("Edit DE-CLICK"));
    for (const auto& [amount, text] : std::vector<std::pair<double, const char*>>{
             {0.333, "33%"}, {1.0, "100%"}, {0.0, "0%"}, {0.336, "34%"}}) {
        EXPECT_EQ(repairEditorPercentText(amount), QString::fromUtf8(text)) << amount;
    }
    EXPECT_FALSE(repairEditorPassageEditable(RepairTool::unCompress));
    EXPECT_FALSE(repairEditorPassageEditable(RepairTool::alignment));
    EXPECT_TRUE(repairEditorPassageEditable(RepairTool::deClick));
    EXPECT_TRUE(repairEditorPassageEditable(RepairTool::spectral));
}

TEST(RepairOperationEditorRules, UpdateNeedsAPassageThatFitsAndNoJob) {
    struct Case {
        RepairOperation op;
        double duration;
        bool repairing;
        bool usable;
        const char* what;
    };
    const Case cases[] = {
        {operation(RepairTool::deClick, 1, 2), 10, false, true, "a passage inside the song"},
        {operation(RepairTool::deClick, 1, 2), 10, true, false, "a repair job runs"},
        {operation(RepairTool::deClick, 2, 2), 10, false, false, "end at start"},
        {operation(RepairTool::deClick, 3, 2), 10, false, false, "end before start"},
        {operation(RepairTool::deClick, 11, 12), 10, false, false, "wholly beyond the song"},
        {operation(RepairTool::deClick, 9.995, 12), 10, false, false, "5 ms left inside"},
        {operation(RepairTool::deClick, 9.98, 12), 10, false, true, "20 ms left inside"},
        {operation(RepairTool::deClick, 1, 2), 0, false, false, "no song length"},
        {operation(RepairTool::deClick, 1, NaN), 10, false, false, "an end that is not a number"},
        {operation(RepairTool::deClick, 1, 2, INF), 10, false, false, "an amount that is not finite"},
        {operation(RepairTool::unCompress, 0, 5), 10, false, true, "the whole-track tool"},
    };
    for (const Case& c : cases) EXPECT_EQ(repairEditorCanUpdate(c.op, c.duration, c.repairing), c.usable) << c.what;
}

TEST(RepairOperationEditorRules, CommitWritesTheAmountIntoTheRecipeOnly) {
    RepairOperation op = operation(RepairTool::deClick, 1, 2, 0.3);
    op.params.deNoise = 0.8;
    op.params.deClick = 0.1;
    op.start = -4.0;  // stays as typed: the replay clamps
    const RepairOperation committed = repairEditorCommitted(op);
    EXPECT_DOUBLE_EQ(committed.params.deClick, 0.3);
    EXPECT_DOUBLE_EQ(committed.params.deNoise, 0.0);
    EXPECT_DOUBLE_EQ(committed.start, -4.0);
    EXPECT_DOUBLE_EQ(repairEditorCommitted(operation(RepairTool::deClick, 1, 2, 1.7)).amount, 1.0);
}

TEST(RepairOperationEditorRules, TypedNumbersFollowTheLocale) {
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(repairLocaleNumberText(1.5, german), QStringLiteral("1,5"));
    EXPECT_EQ(repairLocaleNumberText(12345.25, german), QStringLiteral("12345,25"));
    EXPECT_EQ(repairLocaleNumberText(1.5, english), QStringLiteral("1.5"));
    EXPECT_EQ(repairLocaleNumberText(-2048, english), QStringLiteral("-2048"));
    EXPECT_EQ(repairParseLocaleNumber(QStringLiteral("2,25"), german), 2.25);
    EXPECT_EQ(repairParseLocaleNumber(QStringLiteral(" 5000 "), german), 5000.0);
    EXPECT_EQ(repairParseLocaleNumber(QStringLiteral("2.25"), english), 2.25);
    EXPECT_EQ(repairParseLocaleNumber(QStringLiteral("+3"), english), 3.0);
    EXPECT_EQ(repairParseLocaleNumber(QStringLiteral("abc"), english), std::nullopt);
    EXPECT_EQ(repairParseLocaleNumber(QString(), english), std::nullopt);
    EXPECT_EQ(repairParseLocaleNumber(QStringLiteral("inf"), english), std::nullopt);
}

TEST(RepairRecipeRules, RowsPerTool) {
    const auto labels = [](RepairTool tool) {
        QStringList list;
        for (const RepairRecipeRow& row : repairRecipeRows(tool)) list << row.label;
        return list;
    };
    EXPECT_EQ(labels(RepairTool::deCrackle), QStringList{QStringLiteral("Frequency bias")});
    const QStringList click{QStringLiteral("Sensitivity"), QStringLiteral("Repair strength")};
    EXPECT_EQ(labels(RepairTool::deClick), click);
    EXPECT_EQ(labels(RepairTool::mouthClick), click);
    EXPECT_EQ(labels(RepairTool::deHum), (QStringList{QStringLiteral("Track frequency drift"),
                                                      QStringLiteral("Fundamental (Hz; 0 = Auto)"),
                                                      QStringLiteral("Harmonics: ")}));
    EXPECT_EQ(labels(RepairTool::deNoise), (QStringList{QStringLiteral("Adaptive noise tracking"),
                                                        QStringLiteral("Multiple resolutions"),
                                                        QStringLiteral("Maximum reduction (dB)"),
                                                        QStringLiteral("Sensitivity"), QStringLiteral("Preserve music")}));
    EXPECT_EQ(labels(RepairTool::alignment), (QStringList{QStringLiteral("Flip right-channel polarity"),
                                                          QStringLiteral("Channel delay (samples)")}));
    for (RepairTool none : {RepairTool::dropout, RepairTool::deReverb, RepairTool::unCompress}) {
        EXPECT_TRUE(repairRecipeRows(none).empty()) << model::word(none);
    }
    const std::vector<RepairRecipeRow> warble = repairRecipeRows(RepairTool::deWarble);
    ASSERT_EQ(warble.size(), 2u);
    EXPECT_EQ(warble[0].lower, 5.0);
    EXPECT_EQ(warble[0].upper, 80.0);
    const std::vector<RepairRecipeRow> lift = repairRecipeRows(RepairTool::transientReconstruct);
    ASSERT_EQ(lift.size(), 2u);
    EXPECT_EQ(lift[0].lower, 0.5);
    EXPECT_EQ(lift[0].upper, 8.0);
    EXPECT_EQ(lift[1].kind, RepairRecipeRowKind::number);
}

TEST(RepairRecipeRules, WithoutATuningTheDefaultsShowAndOneWriteStoresAllOfIt) {
    RepairOperation op = operation(RepairTool::deNoise, 1, 2);
    ASSERT_FALSE(op.params.tuning.has_value());
    std::vector<RepairRecipeRow> rows = repairRecipeRows(RepairTool::deNoise);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].get(op), 1.0);
    EXPECT_EQ(rows[1].get(op), 1.0);
    EXPECT_EQ(repairRecipeReadout(rows[2].get(op)), QStringLiteral("6.00"));
    EXPECT_EQ(repairRecipeReadout(rows[3].get(op)), QStringLiteral("0.50"));
    EXPECT_EQ(repairRecipeReadout(rows[4].get(op)), QStringLiteral("0.90"));
    EXPECT_FALSE(op.params.tuning.has_value()) << "reading stores nothing";
    rows[3].set(op, 0.7);
    ASSERT_TRUE(op.params.tuning.has_value());
    EXPECT_EQ(op.params.tuning->noiseSensitivity, 0.7);
    EXPECT_EQ(op.params.tuning->noiseMaxDB, 6.0);
    EXPECT_EQ(op.params.tuning->noisePreserve, 0.9);
    EXPECT_EQ(op.params.tuning->clickStrength, 1.0);
    EXPECT_TRUE(op.params.tuning->humDynamic);
    // Mouth-click edits the same two tuning fields as De-click.
    RepairOperation mouth = operation(RepairTool::mouthClick, 1, 2);
    repairRecipeRows(RepairTool::mouthClick)[1].set(mouth, 0.25);
    EXPECT_EQ(mouth.params.tuning->clickStrength, 0.25);
    // Beyond the bounds stays as typed.
    RepairOperation clip = operation(RepairTool::deClip, 1, 2);
    repairRecipeRows(RepairTool::deClip)[1].set(clip, 3.0);
    EXPECT_EQ(clip.params.deClipThresholdDB, 3.0);
}

TEST(RepairRecipeRules, ReadoutsAndTheHarmonicsStepper) {
    EXPECT_EQ(repairRecipeReadout(35.0), QStringLiteral("35.00"));
    EXPECT_EQ(repairRecipeReadout(0.125), QStringLiteral("0.12"));  // 0.125 is exact: ties to even as printf
    EXPECT_EQ(repairHarmonicsLabel(4), QStringLiteral("Harmonics: 4"));
    EXPECT_EQ(repairHarmonicsStepped(1, -1), 1);
    EXPECT_EQ(repairHarmonicsStepped(2, -1), 1);
    EXPECT_EQ(repairHarmonicsStepped(11, 1), 12);
    EXPECT_EQ(repairHarmonicsStepped(12, 1), 12);
    EXPECT_EQ(repairHarmonicsStepped(0, 1), 1);
}

TEST(RepairWorkbenchRules, ResultsFollowTheScanAndTheSource) {
    const std::optional<std::string> a = std::string("/tmp/a.wav");
    const std::optional<std::string> b = std::string("/tmp/b.wav");
    EXPECT_EQ(repairScanResults(std::nullopt, a, true), RepairScanResults::none);
    EXPECT_EQ(repairScanResults(a, b, false), RepairScanResults::audioChanged);
    EXPECT_EQ(repairScanResults(a, std::nullopt, false), RepairScanResults::audioChanged);
    EXPECT_EQ(repairScanResults(a, a, true), RepairScanResults::empty);
    EXPECT_EQ(repairScanResults(a, a, false), RepairScanResults::findings);
    EXPECT_TRUE(repairScanIsCurrent(std::nullopt, std::nullopt));
    EXPECT_FALSE(repairScanIsCurrent(a, std::nullopt));
    EXPECT_EQ(repairScanButtonLabel(false), QStringLiteral("Scan for Problems"));
    EXPECT_EQ(repairScanButtonLabel(true), QStringLiteral("Re-scan"));
}

TEST(RepairWorkbenchRules, FindingTexts) {
    model::RepairFinding f;
    f.tool = RepairTool::deClick;
    f.start = 12.3;
    f.end = 12.42;
    EXPECT_EQ(repairFindingsCountText(1), QStringLiteral("1 passages to review"));
    EXPECT_EQ(repairFindingsCountText(20), QStringLiteral("20 passages to review"));
    EXPECT_EQ(repairFindingTimesText(f.start, f.end), QString::fromUtf8("12.30–12.42 s"));
    EXPECT_EQ(repairFindingAccessibleLabel(f), QStringLiteral("Select DE-CLICK, 12.30 to 12.42 seconds"));
    EXPECT_EQ(repairFindingConfidenceText(0.87), QStringLiteral("87% confidence"));
    EXPECT_EQ(repairFindingSuggestedText(0.42), QStringLiteral("Suggested amount 42%"));
    EXPECT_EQ(repairSpectralBandText(100, 10000), QString::fromUtf8("100–10000 Hz"));
    EXPECT_EQ(repairSpectralAmountText(0.5), QStringLiteral("50%"));
    EXPECT_TRUE(repairInspectorShowsStop(true, RepairTool::deClick, RepairTool::deClick));
    EXPECT_FALSE(repairInspectorShowsStop(true, RepairTool::deHum, RepairTool::deClick));
    EXPECT_FALSE(repairInspectorShowsStop(false, RepairTool::deClick, RepairTool::deClick));
    EXPECT_FALSE(repairInspectorShowsStop(true, std::nullopt, RepairTool::deClick));
}

}  // namespace repair_history_rules_test
}  // namespace velmar::ui::repair
