// The repair panel's rules without a window: the disabled reason's order and the 0.005 law, the
// buttons' enabling, the Preview label, the readouts, the monitor, the tab dots, the status
// group, the step label, the frequency-bias labels, the clip banner's clamp, the measurement
// buttons and the accents.
#include <gtest/gtest.h>

#include <string>

#include "ui/repair/repair_panel_rules.h"

namespace velmar::ui::repair {
namespace repair_panel_rules_test {

using model::RepairTab;
using model::RepairTool;

// A De-click card with a passage and a set amount, nothing running: ready.
RepairCardInputs ready(RepairTool tool = RepairTool::deClick) {
    RepairCardInputs in;
    in.tool = tool;
    in.amount = 0.5;
    in.usable = true;
    in.selectionComplete = true;
    return in;
}

const QString APPLYING = QStringLiteral("A repair is applying. Wait or Cancel.");
const QString RENDERING = QStringLiteral("Preview is rendering.");
const QString CHOOSE = QStringLiteral("Choose a waveform selection or Whole Track first.");
const QString RAISE = QStringLiteral("Raise the amount above zero.");

TEST(RepairCardRules, TheDisabledReasonIsTheFirstThatHolds) {
    struct Case {
        const char* name;
        RepairCardInputs in;
        std::optional<QString> reason;
    };
    RepairCardInputs everything = ready();
    everything.anyRepairRunning = true;
    everything.rendering = true;
    everything.selectionComplete = false;
    everything.amount = 0.0;
    RepairCardInputs renderingNoSelection = everything;
    renderingNoSelection.anyRepairRunning = false;
    RepairCardInputs renderingWhilePlaying = renderingNoSelection;
    renderingWhilePlaying.playing = true;  // a new render while the audition plays asks no wait
    RepairCardInputs noSelectionNoAmount = renderingNoSelection;
    noSelectionNoAmount.rendering = false;
    RepairCardInputs atLaw = ready();
    atLaw.amount = 0.005;
    RepairCardInputs aboveLaw = ready();
    aboveLaw.amount = 0.0051;
    RepairCardInputs shortSelection = ready();
    shortSelection.usable = false;  // a passage of 10 ms or less: not usable, yet no reason
    RepairCardInputs uncompress = ready(RepairTool::unCompress);
    uncompress.selectionComplete = false;
    uncompress.amount = 0.0;
    RepairCardInputs alignment = uncompress;
    alignment.tool = RepairTool::alignment;
    const Case cases[] = {
        {"everything at once", everything, APPLYING},
        {"rendering, no passage, no amount", renderingNoSelection, RENDERING},
        {"rendering while this audition plays", renderingWhilePlaying, CHOOSE},
        {"no passage, no amount", noSelectionNoAmount, CHOOSE},
        {"amount exactly 0.005", atLaw, RAISE},
        {"amount 0.0051", aboveLaw, std::nullopt},
        {"a 10 ms passage", shortSelection, std::nullopt},
        {"Uncompress never asks for a passage", uncompress, RAISE},
        {"Alignment never asks for a passage", alignment, RAISE},
    };
    for (const Case& c : cases) EXPECT_EQ(repairDisabledReason(c.in), c.reason) << c.name;
}

TEST(RepairCardRules, ButtonsFollowUsabilityAndWhatRuns) {
    RepairCardInputs in = ready();
    EXPECT_TRUE(repairPreviewEnabled(in));
    EXPECT_TRUE(repairApplyEnabled(in));
    in.usable = false;
    EXPECT_FALSE(repairPreviewEnabled(in)) << "a 10 ms passage";
    EXPECT_FALSE(repairApplyEnabled(in));
    in.playing = true;  // Stop stays available, even with the amount turned to zero
    in.amount = 0.0;
    EXPECT_TRUE(repairPreviewEnabled(in));
    EXPECT_EQ(repairPreviewTooltip(in), RAISE);
    in.rendering = true;
    EXPECT_TRUE(repairPreviewEnabled(in)) << "rendering over a playing audition";
    in = ready();
    in.anyPreviewRendering = true;  // another tool's clip renders: Apply waits, Preview does not
    EXPECT_TRUE(repairPreviewEnabled(in));
    EXPECT_FALSE(repairApplyEnabled(in));
    in = ready();
    in.anyRepairRunning = true;
    EXPECT_FALSE(repairPreviewEnabled(in));
    EXPECT_FALSE(repairApplyEnabled(in));
    in = ready();
    in.rendering = true;
    EXPECT_FALSE(repairPreviewEnabled(in)) << "its own first render";
}

TEST(RepairCardRules, ThePreviewLabelsFirstMatch) {
    struct Case {
        const char* name;
        bool rendering, playing, updating, changes;
        bool spinner;
        const char* symbol;
        const char* text;
    };
    const Case cases[] = {
        {"rendering wins over Stop", true, true, false, false, true, "", "Rendering\u2026"},
        {"updating while playing", false, true, true, false, true, "", "Updating\u2026"},
        {"playing", false, true, false, true, false, "stop.fill", "Stop"},
        {"Changes on, idle", false, false, false, true, false, "ear", "Hear changes"},
        {"idle", false, false, true, false, false, "play.fill", "Preview"},
    };
    for (const Case& c : cases) {
        RepairCardInputs in = ready();
        in.rendering = c.rendering;
        in.playing = c.playing;
        in.liveUpdating = c.updating;
        in.changesOn = c.changes;
        const RepairPreviewLabel label = repairPreviewLabel(in);
        EXPECT_EQ(label.spinner, c.spinner) << c.name;
        EXPECT_EQ(label.symbol, QString::fromUtf8(c.symbol)) << c.name;
        EXPECT_EQ(label.text, QString::fromUtf8(c.text)) << c.name;
    }
}

TEST(RepairCardRules, ReadoutsAndTheLevelMatch) {
    EXPECT_EQ(repairRemovedLevelText(-119.0), QStringLiteral("No change detected"));
    EXPECT_EQ(repairRemovedLevelText(-140.0), QStringLiteral("No change detected"));
    EXPECT_EQ(repairRemovedLevelText(-118.9), QStringLiteral("Removed -119 dB"));
    EXPECT_EQ(repairRemovedLevelText(-41.4), QStringLiteral("Removed -41 dB"));

    RepairCardInputs in = ready(RepairTool::unCompress);
    in.loudnessMatchDB = 1.5;
    EXPECT_EQ(repairLevelMatchedText(in), std::nullopt) << "stopped";
    in.playing = true;
    EXPECT_EQ(repairLevelMatchedText(in), QStringLiteral("Level matched +1.5 dB"));
    in.loudnessMatchDB = -0.26;
    EXPECT_EQ(repairLevelMatchedText(in), QStringLiteral("Level matched -0.3 dB"));
    in.loudnessMatchDB = 0.0;
    EXPECT_EQ(repairLevelMatchedText(in), QStringLiteral("Level matched +0.0 dB"));
    in.loudnessMatchDB.reset();
    EXPECT_EQ(repairLevelMatchedText(in), std::nullopt) << "no match reported";
    in = ready(RepairTool::deHum);
    in.playing = true;
    in.loudnessMatchDB = 1.5;
    EXPECT_EQ(repairLevelMatchedText(in), std::nullopt) << "only Uncompress";
}

TEST(RepairCardRules, TheMonitorLineAndItsSegments) {
    RepairCardInputs in = ready();
    EXPECT_EQ(repairMonitorLine(in), RepairMonitorLine::nothing);
    in.removedDB = -30.0;
    EXPECT_EQ(repairMonitorLine(in), RepairMonitorLine::removedLevel);
    in.playing = true;
    EXPECT_EQ(repairMonitorLine(in), RepairMonitorLine::segments);
    const auto active = [&in] {
        std::string shown;
        if (repairMonitorSegmentActive(RepairMonitorSegment::original, in)) shown += "O";
        if (repairMonitorSegmentActive(RepairMonitorSegment::repaired, in)) shown += "R";
        if (repairMonitorSegmentActive(RepairMonitorSegment::changes, in)) shown += "C";
        return shown;
    };
    EXPECT_EQ(active(), "R");
    in.changesOn = true;
    EXPECT_EQ(active(), "C");
    in.showingOriginal = true;
    EXPECT_EQ(active(), "O");
}

TEST(RepairCardRules, ScopeWordsHintsAndTheAdvancedButton) {
    RepairCardInputs in = ready();
    EXPECT_EQ(repairScopeWord(in), QStringLiteral("selection"));
    EXPECT_EQ(repairApplyTooltip(in), QStringLiteral("Apply only this tool to the selection."));
    EXPECT_EQ(repairApplyAccessibleName(in), QStringLiteral("Apply DE-CLICK to selection"));
    in.selectionIsWholeTrack = true;
    EXPECT_EQ(repairScopeWord(in), QStringLiteral("whole track"));
    EXPECT_EQ(repairScopeWord(ready(RepairTool::alignment)), QStringLiteral("whole track"));
    EXPECT_EQ(repairScopeHint(RepairTool::deClick), QStringLiteral("Selection recommended"));
    EXPECT_EQ(repairScopeHint(RepairTool::deNoise), QStringLiteral("Whole track is often best"));
    EXPECT_EQ(repairScopeHint(RepairTool::unCompress), QStringLiteral("Whole track"));
    int withControls = 0;
    for (RepairTool tool : model::allCases<RepairTool>()) withControls += repairToolHasAdvancedControls(tool) ? 1 : 0;
    EXPECT_EQ(withControls, 6);
    for (RepairTool tool : {RepairTool::spectral, RepairTool::dropout, RepairTool::deReverb, RepairTool::deWarble,
                            RepairTool::transientReconstruct, RepairTool::unCompress, RepairTool::alignment}) {
        EXPECT_FALSE(repairToolHasAdvancedControls(tool));
    }
}

TEST(RepairCardRules, TheOutlineAndDotFollowTheAmountAndTheAudition) {
    RepairCardInputs in = ready();
    in.amount = 0.005;
    EXPECT_EQ(repairCardBorder(in), kit::Theme::stroke);
    EXPECT_NE(repairCardDot(in), repairToolAccent(in.tool)) << "grey at 0.005";
    in.amount = 0.0051;
    EXPECT_EQ(repairCardDot(in), repairToolAccent(in.tool));
    EXPECT_DOUBLE_EQ(repairCardBorder(in).dark.a, 0.25);
    in.changesOn = true;
    EXPECT_DOUBLE_EQ(repairCardBorder(in).dark.a, 0.55);
    in.playing = true;
    EXPECT_DOUBLE_EQ(repairCardBorder(in).dark.a, 0.65);
}

TEST(RepairPanelRules, TabDots) {
    RepairTabActivityInputs in;
    in.amounts = {{RepairTool::deHum, 0.005}};
    EXPECT_FALSE(repairTabIsActive(RepairTab::restore, in)) << "0.005 is not set";
    in.amounts = {{RepairTool::deHum, 0.0051}};
    EXPECT_TRUE(repairTabShowsDot(RepairTab::restore, RepairTab::artifacts, in));
    EXPECT_FALSE(repairTabShowsDot(RepairTab::restore, RepairTab::restore, in)) << "never on the selected tab";
    in.amounts = {{RepairTool::deWarble, 0.8}, {RepairTool::transientReconstruct, 0.8}, {RepairTool::unCompress, 0.8}};
    EXPECT_FALSE(repairTabIsActive(RepairTab::restore, in)) << "not region tools";
    EXPECT_FALSE(repairTabIsActive(RepairTab::uncompress, in)) << "Uncompress reads its own amount";
    in.unCompressAmount = 0.0051;
    EXPECT_TRUE(repairTabIsActive(RepairTab::uncompress, in));

    const struct {
        const char* name;
        bool report;
        bool flip;
        double delay;
        bool dot;
    } diagnose[] = {{"nothing", false, false, 0.0, false},       {"a report that found nothing", true, false, 0.0, true},
                    {"delay 0.01", false, false, 0.01, true},     {"delay -0.01", false, false, -0.01, true},
                    {"delay 0.0099", false, false, 0.0099, false}, {"polarity flip", false, true, 0.0, true}};
    for (const auto& c : diagnose) {
        RepairTabActivityInputs d;
        d.hasSourceCheckReport = c.report;
        d.alignFlipPolarity = c.flip;
        d.alignDelaySamples = c.delay;
        EXPECT_EQ(repairTabShowsDot(RepairTab::source, RepairTab::restore, d), c.dot) << c.name;
    }
    RepairTabActivityInputs artifacts;
    artifacts.artifactAnalysisCurrent = true;
    EXPECT_TRUE(repairTabShowsDot(RepairTab::artifacts, RepairTab::restore, artifacts));
}

TEST(RepairPanelRules, TheStatusGroupLeftToRight) {
    EXPECT_EQ(repairStatusItems(true, true, true),
              (QStringList{"PREVIEW", "REPAIRED", "Undo", "Revert All"}));
    EXPECT_EQ(repairStatusItems(false, false, false), QStringList{});
    EXPECT_EQ(repairStatusItems(false, true, false), (QStringList{"REPAIRED", "Revert All"})) << "applying: no Undo";
    EXPECT_EQ(repairStatusItems(false, false, true), QStringList{"Undo"}) << "a history but no repaired source";
}

TEST(RepairPanelRules, TheUnavailableExplanationNamesTheSourceHeard) {
    EXPECT_EQ(repairUnavailableExplanation(false),
              QStringLiteral("You\u2019re auditioning the Original. Switch to Mastered to restore a passage. Applied "
                             "repairs stay baked in."));
    EXPECT_TRUE(repairUnavailableExplanation(true).contains(QStringLiteral("the Reference")));
}

TEST(RestoreStepRules, TheStepLabelAndTheRows) {
    RepairStepLabel label = repairStepLabel(false, RepairTool::deNoise);
    EXPECT_EQ(label.text, QStringLiteral("Choose a waveform selection or Whole Track first."));
    EXPECT_EQ(label.symbol, QStringLiteral("scope"));
    label = repairStepLabel(true, std::nullopt);
    EXPECT_EQ(label.text, QStringLiteral("1 \u00B7 Region ready \u2014 choose a tool and preview"));
    EXPECT_EQ(label.tone, RepairStepTone::ready);
    label = repairStepLabel(true, RepairTool::deNoise);
    EXPECT_EQ(label.text, QStringLiteral("Previewing DE-NOISE"));
    EXPECT_EQ(label.symbol, QStringLiteral("hourglass"));

    EXPECT_EQ(repairMainTools().size(), 6u);
    EXPECT_EQ(repairSpecialistTools(), (std::vector<RepairTool>{RepairTool::mouthClick, RepairTool::deReverb}));
    EXPECT_EQ(repairRowMark(false, 0.005), RepairRowMark::none);
    EXPECT_EQ(repairRowMark(false, 0.006), RepairRowMark::dot);
    EXPECT_EQ(repairRowMark(true, 0.6), RepairRowMark::speaker);
    EXPECT_TRUE(repairShowsSparseNote(RepairTool::deReverb));
    EXPECT_TRUE(repairShowsSparseNote(RepairTool::mouthClick));
    EXPECT_FALSE(repairShowsSparseNote(RepairTool::deNoise));
}

TEST(AdvancedControlRules, FrequencyBiasLabelsAtTheirBoundaries) {
    const struct {
        double bias;
        const char* click;
        const char* crackle;
    } cases[] = {{0.0, "Protect low-end", "High-only"}, {0.329, "Protect low-end", "High-only"},
                 {0.33, "Balanced", "Balanced"},          {0.66, "Balanced", "Balanced"},
                 {0.661, "Full-band", "Wider band"},      {1.0, "Full-band", "Wider band"}};
    for (const auto& c : cases) {
        EXPECT_EQ(repairFreqBiasLabel(RepairTool::deClick, c.bias), QString::fromUtf8(c.click)) << c.bias;
        EXPECT_EQ(repairFreqBiasLabel(RepairTool::deCrackle, c.bias), QString::fromUtf8(c.crackle)) << c.bias;
    }
}

TEST(AdvancedControlRules, HeadersBannerAndReadouts) {
    EXPECT_EQ(repairHarmonicsHeader(8), QStringLiteral("HARMONICS  \u00B7  8"));
    EXPECT_EQ(repairClipDetectedExplanation(-7.25), QStringLiteral("Threshold set to -6.00 dBFS for this scope."));
    EXPECT_EQ(repairClipDetectedExplanation(0.2), QStringLiteral("Threshold set to 0.00 dBFS for this scope."));
    EXPECT_EQ(repairClipDetectedExplanation(-1.234), QStringLiteral("Threshold set to -1.23 dBFS for this scope."));
    EXPECT_EQ(repairFigure(0.5, 2), QStringLiteral("0.50"));
    EXPECT_EQ(repairFigure(6.0, 1, QStringLiteral(" dB")), QStringLiteral("6.0 dB"));
    EXPECT_EQ(repairFigure(-0.13, 2, QStringLiteral(" dBFS")), QStringLiteral("-0.13 dBFS"));
    EXPECT_EQ(repairFigure(60.0, 1, QStringLiteral(" Hz")), QStringLiteral("60.0 Hz"));
}

TEST(AdvancedControlRules, MeasurementButtonsNameTheMissingAudioFirst) {
    for (RepairMeasureButton button : {RepairMeasureButton::learnNoise, RepairMeasureButton::detectClip}) {
        const bool noise = button == RepairMeasureButton::learnNoise;
        const RepairMeasureLook missing = repairMeasureLook(button, false, true);
        EXPECT_FALSE(missing.enabled);
        EXPECT_EQ(missing.tooltip, noise ? QStringLiteral("Load an audio file before learning a noise profile.")
                                         : QStringLiteral("Load an audio file before detecting clipping."));
        EXPECT_EQ(missing.reason, missing.tooltip);
        const RepairMeasureLook busy = repairMeasureLook(button, true, true);
        EXPECT_FALSE(busy.enabled);
        EXPECT_EQ(busy.title, noise ? QStringLiteral("Learning\u2026") : QStringLiteral("Measuring\u2026"));
        const RepairMeasureLook rest = repairMeasureLook(button, true, false);
        EXPECT_TRUE(rest.enabled);
        EXPECT_EQ(rest.reason, std::nullopt);
        EXPECT_EQ(rest.title, noise ? QStringLiteral("Learn Noise") : QStringLiteral("Detect"));
    }
}

TEST(RepairAccents, SharedColours) {
    EXPECT_EQ(repairToolAccent(RepairTool::deClick), repairToolAccent(RepairTool::mouthClick));
    EXPECT_EQ(repairToolAccent(RepairTool::deNoise), kit::Theme::positive);
    EXPECT_EQ(repairToolAccent(RepairTool::deReverb), kit::Theme::positive);
    EXPECT_EQ(repairToolAccent(RepairTool::deClip), repairFixed(kit::Theme::accent));
    EXPECT_EQ(repairToolAccent(RepairTool::spectral), repairFixed(kit::Theme::accent));
    EXPECT_EQ(repairToolAccent(RepairTool::unCompress), repairFixed({0.45, 0.85, 0.8, 1}));
}

}  // namespace repair_panel_rules_test
}  // namespace velmar::ui::repair
