// The Reference & Versions window: its words as plain rules (a table of the values a user meets),
// then the reference panel, the versions panel, the name sheet and the summary strip over a real
// model without an engine.
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <limits>
#include <string>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "model/processing/master_target.h"
#include "ui/kit/buttons.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/panel_headers.h"
#include "ui/kit/spinner.h"
#include "ui/passage_match_controls.h"
#include "ui/reference/reference_cues_view.h"
#include "ui/reference/reference_versions_rules.h"
#include "ui/reference/reference_versions_view.h"
#include "unit/bridge/test_support.h"
#include "unit/ui/guided/listening_fixture.h"

namespace velmar::ui::reference {
namespace reference_versions_view_test {

using listening_fixture::ListeningViewTest;

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

TEST(ReferenceVersionsRules, TheStripNamesTheReferenceAndCountsTheVersions) {
    EXPECT_EQ(referenceSummaryLine(std::nullopt), QStringLiteral("Compare a finished song and keep your best variations."));
    EXPECT_EQ(referenceSummaryLine(std::string()), QStringLiteral("Compare a finished song and keep your best variations."));
    EXPECT_EQ(referenceSummaryLine(std::string("/music/Night Drive.wav")), QStringLiteral("Night Drive"));
    EXPECT_EQ(referenceSummaryLine(std::string("file:///music/Night%20Drive.wav")), QStringLiteral("Night Drive"));
    // Only the last extension goes.
    EXPECT_EQ(referenceSummaryLine(std::string("/music/v1.2 mix.aiff")), QStringLiteral("v1.2 mix"));
    EXPECT_EQ(savedVersionsText(1), QStringLiteral("1 saved version"));
    EXPECT_EQ(savedVersionsText(3), QStringLiteral("3 saved versions"));
    EXPECT_EQ(summaryChipTitle(false), QStringLiteral("Open panel"));
    EXPECT_EQ(summaryChipTitle(true), QStringLiteral("Show panel"));
}

TEST(ReferenceVersionsRules, EditingNeedsASongAndNoLongWorkAndTheMasterCountsOnlyWhenCurrent) {
    struct Case {
        bool song, working, exporting, expected;
    };
    for (const Case& c : {Case{false, false, false, false}, Case{true, false, false, true}, Case{true, true, false, false},
                          Case{true, false, true, false}}) {
        EXPECT_EQ(referenceEditingAvailable(c.song, c.working, c.exporting), c.expected)
            << c.song << c.working << c.exporting;
    }
    EXPECT_TRUE(referenceMeasuredMaster(true, true));
    EXPECT_FALSE(referenceMeasuredMaster(false, true)) << "a stale report does not count";
    EXPECT_FALSE(referenceMeasuredMaster(true, false));
    EXPECT_EQ(comparisonCaption(true), QStringLiteral("Master \u2212 Reference"));
    EXPECT_EQ(comparisonCaption(false), QStringLiteral("Source \u2212 Reference"));
}

TEST(ReferenceVersionsRules, DifferencesCarryTheirSignAndDecimals) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {0.0, 1, "+0.0"},   {0.0, 2, "+0.00"},  {1.26, 1, "+1.3"},  {-0.04, 1, "-0.0"}, {-0.2, 2, "-0.20"},
        {-3.25, 1, "-3.2"}, {12.0, 1, "+12.0"}, {NaN, 1, "\u2014"}, {INF, 2, "\u2014"}, {-INF, 1, "\u2014"},
    };
    for (const Case& c : cases) EXPECT_EQ(differenceText(c.value, c.decimals), QString::fromUtf8(c.text)) << c.value;
}

TEST(ReferenceVersionsRules, TheAmountIsAWholePercentageAndTheActionFollowsTheMatch) {
    EXPECT_EQ(amountPercentText(0.65), QStringLiteral("65%"));
    EXPECT_EQ(amountPercentText(0.25), QStringLiteral("25%"));
    EXPECT_EQ(amountPercentText(1.0), QStringLiteral("100%"));
    EXPECT_EQ(amountPercentText(0.999), QStringLiteral("99%")) << "truncated, not rounded";
    EXPECT_EQ(amountPercentText(3.0), QStringLiteral("100%")) << "stored data out of range";
    EXPECT_EQ(amountPercentText(NaN), QStringLiteral("\u2014"));

    EXPECT_TRUE(referenceProfileApplied(true, false));
    EXPECT_TRUE(referenceProfileApplied(false, true)) << "the kept EQ alone counts as applied";
    EXPECT_FALSE(referenceProfileApplied(false, false));

    const ProfileActionChip none = profileActionChip(false, true, false);
    EXPECT_EQ(none.title, QStringLiteral("Apply profile"));
    EXPECT_TRUE(none.primary);
    EXPECT_FALSE(none.enabled) << "every section off";
    EXPECT_TRUE(profileActionChip(false, true, true).enabled);
    EXPECT_FALSE(profileActionChip(false, false, true).enabled) << "no song";
    const ProfileActionChip restore = profileActionChip(true, true, false);
    EXPECT_EQ(restore.title, QStringLiteral("Restore previous settings"));
    EXPECT_EQ(restore.symbol, QStringLiteral("arrow.uturn.backward"));
    EXPECT_FALSE(restore.primary);
    EXPECT_TRUE(restore.enabled);
}

TEST(ReferenceVersionsRules, CaptureNamesAndSheetWords) {
    const char* expected[] = {"A", "B", "C", "D", "D", "D"};
    for (int count = 0; count < 6; ++count) EXPECT_EQ(captureDefaultName(count), QString::fromLatin1(expected[count]));
    EXPECT_EQ(versionNameSheetText(false, 3).message, QStringLiteral("Keep these settings for a quick A\u2013D comparison."));
    EXPECT_EQ(versionNameSheetText(false, 4).message,
              QStringLiteral("All four slots are used. Capturing keeps the newest four versions."));
    EXPECT_EQ(versionNameSheetText(false, 4).title, QStringLiteral("Capture version"));
    EXPECT_EQ(versionNameSheetText(true, 4).title, QStringLiteral("Name this version"));
    model::MasterSnapshot snapshot;
    for (const char* automatic : {"B", "Version 12", "  "}) {
        snapshot.name = automatic;
        EXPECT_EQ(versionDisplayName(snapshot, QStringLiteral("C")), QStringLiteral("Version C")) << automatic;
        EXPECT_EQ(versionRenameStart(snapshot, QStringLiteral("C")), QStringLiteral("C")) << automatic;
    }
    snapshot.name = "Warm";
    EXPECT_EQ(versionDisplayName(snapshot, QStringLiteral("C")), QStringLiteral("Warm"));
}

TEST(ReferenceCueRules, TheMarkerTheDraggedCueAndTheTypedTimes) {
    using namespace cue_geometry;
    EXPECT_DOUBLE_EQ(markerX(300, 90, 180), 150.0);
    EXPECT_DOUBLE_EQ(markerX(300, 180, 180), 298.0) << "the marker stays inside the strip";
    EXPECT_DOUBLE_EQ(markerX(300, 10, 0), 0.0);
    EXPECT_DOUBLE_EQ(markerX(300, NaN, 180), 0.0);
    // Dragged to the end of a 180 s song: a quarter second before it.
    EXPECT_DOUBLE_EQ(cueAt(300, 300, 180), 179.75);
    EXPECT_DOUBLE_EQ(cueAt(900, 300, 180), 179.75);
    EXPECT_DOUBLE_EQ(cueAt(150, 300, 180), 90.0);
    EXPECT_DOUBLE_EQ(cueAt(-20, 300, 180), 0.0);
    EXPECT_DOUBLE_EQ(cueAt(NaN, 300, 180), 0.0);
    EXPECT_DOUBLE_EQ(cueAt(150, 0, 180), 0.0);
    EXPECT_DOUBLE_EQ(cueAt(150, 300, INF), 0.0);
    EXPECT_DOUBLE_EQ(cueAt(10, 300, 0.1), 0.0) << "a recording shorter than a quarter second";
    // Keyboard steps: half a second, never below 0, never past a quarter second before the end.
    EXPECT_DOUBLE_EQ(steppedCue(0.3, 180, false), 0.0);
    EXPECT_DOUBLE_EQ(steppedCue(10.0, 180, false), 9.5);
    EXPECT_DOUBLE_EQ(steppedCue(10.0, 180, true), 10.5);
    EXPECT_DOUBLE_EQ(steppedCue(179.5, 180, true), 179.75);
    EXPECT_DOUBLE_EQ(steppedCue(0.0, 0.1, true), 0.0);
    const struct {
        const char* song;
        const char* reference;
        bool valid;
    } cases[] = {
        {"1:00", "1:05", true}, {"3:00", "1:05", false}, {"2:59.9", "3:19.9", true},
        {"1:00", "3:20", false}, {"x", "1:05", false},   {"1:00", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(typedCuesValid(QString::fromLatin1(c.song), QString::fromLatin1(c.reference), 180.0, 200.0), c.valid)
            << c.song << " " << c.reference;
    }
}

class ReferenceVersionsViewTest : public ListeningViewTest {
protected:
    ReferenceVersionsView& view() {
        auto& made = keep(std::make_unique<ReferenceVersionsView>(*model, nullptr, [this] { ++closes; }));
        show(made, QSize(980, 740));
        settle();
        return made;
    }
    void setDigestSettings() {
        auto& s = model->settings();
        s.setTarget(*model::MasterTarget::withID("streaming"));
        s.setSoothe(0.4);
        s.setCompression(0.35);
        s.setDrive(0.0);
        s.setResonanceNotches({});
    }
    // Captures through the sheet, with `name` typed (none: the default kept).
    void capture(ReferenceVersionsView& v, const std::optional<QString>& name = std::nullopt) {
        v.beginCapture();
        ASSERT_NE(v.nameSheet(), nullptr);
        if (name) v.nameSheet()->nameField()->setText(*name);
        v.nameSheet()->saveChip()->click();
        settle();
        EXPECT_EQ(v.nameSheet(), nullptr);
    }
    static model::Analysis analysis(double lufs, double peak, double crest, double correlation) {
        model::Analysis a;
        a.lufs = lufs;
        a.truePeakDB = peak;
        a.crestFactorDB = crest;
        a.correlation = correlation;
        return a;
    }
    int closes = 0;
};

TEST_F(ReferenceVersionsViewTest, WithoutASongNothingCanBeLoadedOrCaptured) {
    ReferenceVersionsView& v = view();
    EXPECT_TRUE(v.referencePanel()->showsEmptyState());
    EXPECT_EQ(v.referencePanel()->loadChip()->title(), QStringLiteral("Load\u2026"));
    EXPECT_FALSE(v.referencePanel()->loadChip()->isEnabled());
    EXPECT_FALSE(v.versionsPanel()->captureChip()->isEnabled());
    const auto& tiles = v.versionsPanel()->tiles();
    EXPECT_EQ(tiles[0]->offerText(), QStringLiteral("Capture\u2026"));
    EXPECT_FALSE(tiles[0]->captureChip()->isEnabled());
    for (int i = 1; i < 4; ++i) EXPECT_EQ(tiles[std::size_t(i)]->offerText(), QStringLiteral("Available")) << i;
    // The chooser is never asked while editing is off.
    bool asked = false;
    v.referencePanel()->setFileChooser([&](QWidget*) {
        asked = true;
        return std::optional<QString>();
    });
    v.referencePanel()->loadReference();
    EXPECT_FALSE(asked);
}

TEST_F(ReferenceVersionsViewTest, CapturedVersionsFillTheSlotsAndTheFifthKeepsTheNewestFour) {
    loadSong(20);
    setDigestSettings();
    ReferenceVersionsView& v = view();
    ASSERT_TRUE(v.versionsPanel()->captureChip()->isEnabled());
    v.beginCapture();
    ASSERT_NE(v.nameSheet(), nullptr);
    EXPECT_EQ(v.nameSheet()->title(), QStringLiteral("Capture version"));
    EXPECT_EQ(v.nameSheet()->name(), QStringLiteral("A"));
    v.nameSheet()->saveChip()->click();
    settle();
    ASSERT_EQ(model->snapshots().size(), 1u);
    EXPECT_EQ(model->snapshots()[0].name, "A");
    const auto& tiles = v.versionsPanel()->tiles();
    EXPECT_EQ(tiles[0]->nameText(), QStringLiteral("Version A"));
    EXPECT_EQ(tiles[0]->digestText(), QStringLiteral("-14 LUFS \u00B7 Smooth 40% \u00B7 Comp 35%"));
    EXPECT_FALSE(tiles[0]->timeText().isEmpty());
    EXPECT_EQ(tiles[0]->recallChip()->title(), QStringLiteral("Recall")) << "a capture is not current";
    EXPECT_EQ(tiles[1]->offerText(), QStringLiteral("Capture\u2026"));

    capture(v, QStringLiteral("Warm"));
    capture(v);
    capture(v);
    ASSERT_EQ(model->snapshots().size(), 4u);
    v.beginCapture();
    ASSERT_NE(v.nameSheet(), nullptr);
    EXPECT_EQ(v.nameSheet()->message(), QStringLiteral("All four slots are used. Capturing keeps the newest four versions."));
    EXPECT_EQ(v.nameSheet()->name(), QStringLiteral("D"));
    v.nameSheet()->saveChip()->click();
    settle();
    ASSERT_EQ(model->snapshots().size(), 4u);
    // The former B (named), C and D moved up; default names follow their new letters.
    EXPECT_EQ(tiles[0]->nameText(), QStringLiteral("Warm"));
    EXPECT_EQ(tiles[1]->nameText(), QStringLiteral("Version B"));
    EXPECT_EQ(tiles[2]->nameText(), QStringLiteral("Version C"));
    EXPECT_EQ(tiles[3]->nameText(), QStringLiteral("Version D"));
    EXPECT_EQ(tiles[1]->letterText(), QStringLiteral("B"));
}

TEST_F(ReferenceVersionsViewTest, RenameTrimsAndCutsWhileCaptureKeepsTheWholeName) {
    loadSong(20);
    ReferenceVersionsView& v = view();
    const QString hundred(100, QLatin1Char('x'));
    capture(v, hundred);
    ASSERT_EQ(model->snapshots().size(), 1u);
    EXPECT_EQ(model->snapshots()[0].name.size(), 100u) << "capture keeps the name whole";

    const auto& tiles = v.versionsPanel()->tiles();
    tiles[0]->rename();
    ASSERT_NE(v.nameSheet(), nullptr);
    EXPECT_EQ(v.nameSheet()->title(), QStringLiteral("Name this version"));
    EXPECT_EQ(v.nameSheet()->name(), hundred);
    v.nameSheet()->nameField()->setText(hundred);
    v.nameSheet()->saveChip()->click();
    settle();
    EXPECT_EQ(model->snapshots()[0].name.size(), 80u);

    tiles[0]->rename();
    v.nameSheet()->nameField()->setText(QStringLiteral("  Bright  "));
    QTest::keyClick(v.nameSheet()->nameField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(model->snapshots()[0].name, "Bright");

    tiles[0]->rename();
    v.nameSheet()->nameField()->setText(QString());
    v.nameSheet()->saveChip()->click();
    settle();
    EXPECT_EQ(tiles[0]->nameText(), QStringLiteral("Version A"));

    // Cancel changes nothing.
    tiles[0]->rename();
    v.nameSheet()->nameField()->setText(QStringLiteral("Never"));
    v.nameSheet()->cancelChip()->click();
    settle();
    EXPECT_EQ(v.nameSheet(), nullptr);
    EXPECT_EQ(tiles[0]->nameText(), QStringLiteral("Version A"));
}

TEST_F(ReferenceVersionsViewTest, RecallMarksCurrentUntilAnEditAndDeleteAsksNothing) {
    loadSong(20);
    ReferenceVersionsView& v = view();
    capture(v);
    model->settings().setSoothe(0.3);
    capture(v);
    const auto& tiles = v.versionsPanel()->tiles();
    tiles[1]->recallChip()->click();
    settle();
    EXPECT_TRUE(tiles[1]->current());
    EXPECT_EQ(tiles[1]->recallChip()->title(), QStringLiteral("Current"));
    EXPECT_TRUE(tiles[1]->recallChip()->isEnabled());
    EXPECT_EQ(tiles[0]->recallChip()->title(), QStringLiteral("Recall"));
    tiles[0]->recallChip()->click();
    settle();
    EXPECT_TRUE(tiles[0]->current());
    EXPECT_FALSE(tiles[1]->current()) << "one version is current at a time";
    // Any control edit records an undo step first, which clears the mark.
    model->checkpoint();
    model->settings().setSoothe(0.55);
    settle();
    EXPECT_FALSE(tiles[0]->current());
    EXPECT_EQ(tiles[0]->recallChip()->title(), QStringLiteral("Recall"));

    tiles[0]->remove();
    settle();
    ASSERT_EQ(model->snapshots().size(), 1u);
    EXPECT_EQ(tiles[0]->nameText(), QStringLiteral("Version A"));
    EXPECT_EQ(tiles[1]->offerText(), QStringLiteral("Capture\u2026"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no confirmation";
}

TEST_F(ReferenceVersionsViewTest, TheReferencePanelComparesStoredMeasurements) {
    loadSong(20);
    ReferenceVersionsView& v = view();
    ReferencePanel& panel = *v.referencePanel();
    EXPECT_TRUE(panel.loadChip()->isEnabled());
    model->settings().setReferenceURL(dir.filePath("Night Drive.wav").toStdString());
    settle();
    EXPECT_FALSE(panel.showsEmptyState());
    EXPECT_EQ(panel.loadChip()->title(), QStringLiteral("Change\u2026"));
    EXPECT_EQ(panel.referenceName(), QStringLiteral("Night Drive"));
    EXPECT_EQ(panel.statusText(), QStringLiteral("Ready for comparison"));
    EXPECT_EQ(panel.missingText(),
              QStringLiteral("Run Smart Analysis on your song to see measured differences and matching options."));

    model->setIsAnalyzingReference(true);
    settle();
    EXPECT_EQ(panel.statusText(), QStringLiteral("Analyzing reference\u2026"));
    EXPECT_FALSE(panel.spinner()->isHidden());
    EXPECT_TRUE(panel.removeButton()->isHidden()) << "the spinner stands where remove was";
    EXPECT_EQ(panel.missingText(),
              QStringLiteral("Measurements appear when analysis finishes. You can keep working in the main window."));
    model->setIsAnalyzingReference(false);

    model->setReferenceAnalysis(analysis(-12.0, -1.0, 9.0, 0.8));
    model->settings().setAnalysis(analysis(-12.0, -0.5, NaN, 0.8));
    settle();
    ASSERT_TRUE(panel.showsMeasurements());
    EXPECT_EQ(panel.captionText(), QStringLiteral("Source \u2212 Reference"));
    const std::array<QString, 4> expected{QStringLiteral("+0.0"), QStringLiteral("+0.5"), QStringLiteral("\u2014"),
                                          QStringLiteral("+0.00")};
    EXPECT_EQ(panel.tileValues(), expected);

    // A current render with a report compares the master; a stale one falls back.
    model::MasterReport report;
    report.after = analysis(-9.5, -1.0, 9.0, 0.6);
    model->setReport(report);
    model->setIsExportCurrent(true);
    settle();
    EXPECT_EQ(panel.captionText(), QStringLiteral("Master \u2212 Reference"));
    EXPECT_EQ(panel.tileValues()[0], QStringLiteral("+2.5"));
    EXPECT_EQ(panel.tileValues()[3], QStringLiteral("-0.20"));
    model->setIsExportCurrent(false);
    settle();
    EXPECT_EQ(panel.captionText(), QStringLiteral("Source \u2212 Reference"));
}

TEST_F(ReferenceVersionsViewTest, TheMatchProfileOffersApplyOrRestore) {
    loadSong(20);
    ReferenceVersionsView& v = view();
    ReferencePanel& panel = *v.referencePanel();
    model->settings().setReferenceURL(dir.filePath("Night Drive.wav").toStdString());
    model->setReferenceAnalysis(analysis(-12.0, -1.0, 9.0, 0.8));
    model->settings().setAnalysis(analysis(-11.0, -1.0, 9.0, 0.8));
    settle();
    ASSERT_TRUE(panel.showsMeasurements());
    EXPECT_EQ(panel.profileDisclosure()->detail(), std::optional<QString>(QStringLiteral("65%")));
    EXPECT_TRUE(panel.actionChip()->parentWidget()->isHidden()) << "collapsed and not applied";

    panel.setProfileExpanded(true);
    EXPECT_EQ(panel.amountText(), QStringLiteral("65%"));
    ASSERT_EQ(panel.sectionRows().size(), 4u);
    EXPECT_EQ(panel.actionChip()->title(), QStringLiteral("Apply profile"));
    EXPECT_TRUE(panel.actionChip()->isEnabled());
    for (auto* row : panel.sectionRows()) {
        row->click();
        settle();
    }
    EXPECT_TRUE(model->settings().referenceMatchProfile().sections.empty());
    EXPECT_FALSE(panel.actionChip()->isEnabled()) << "every section off";
    panel.sectionRows()[0]->click();
    settle();
    EXPECT_TRUE(panel.actionChip()->isEnabled());

    // Applied: collapsed still offers the restore and the note; sections and amount are locked.
    model->settings().setReferenceProfileMatched(true);
    panel.setProfileExpanded(false);
    settle();
    EXPECT_EQ(panel.profileDisclosure()->detail(), std::optional<QString>(QStringLiteral("Applied")));
    EXPECT_TRUE(panel.showsAppliedText());
    EXPECT_FALSE(panel.actionChip()->parentWidget()->isHidden());
    EXPECT_EQ(panel.actionChip()->title(), QStringLiteral("Restore previous settings"));
    EXPECT_TRUE(panel.actionChip()->isEnabled());
    panel.setProfileExpanded(true);
    EXPECT_FALSE(panel.sectionRows()[1]->isEnabled());
    EXPECT_FALSE(panel.amountSlider()->isEnabled());
}

TEST_F(ReferenceVersionsViewTest, AChosenReferenceLoadsAndAFailedAnalysisLeavesTheRowReady) {
    loadSong(20);
    ReferenceVersionsView& v = view();
    ReferencePanel& panel = *v.referencePanel();
    const std::string path = dir.filePath("Night Drive.wav").toStdString();
    bridge::test::writeAudio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 8000, [](long, int) { return 0.0f; });
    // A cancelled panel changes nothing.
    panel.setFileChooser([](QWidget*) { return std::optional<QString>(); });
    panel.loadReference();
    EXPECT_FALSE(model->settings().referenceURL());
    panel.setFileChooser([&](QWidget*) { return std::optional<QString>(QString::fromStdString(path)); });
    panel.loadReference();
    EXPECT_EQ(model->settings().referenceURL(), std::optional<std::string>(path));
    // The end of a failed analysis, as the model leaves it (its run is the model's own test).
    model->setReferenceAnalysis(std::nullopt);
    model->setIsAnalyzingReference(false);
    settle();
    EXPECT_EQ(panel.referenceName(), QStringLiteral("Night Drive"));
    EXPECT_EQ(panel.statusText(), QStringLiteral("Ready for comparison"));
    EXPECT_FALSE(panel.removeButton()->isHidden());
    EXPECT_EQ(panel.missingText(),
              QStringLiteral("Run Smart Analysis on your song to see measured differences and matching options."));
    panel.removeButton()->click();
    settle();
    EXPECT_TRUE(panel.showsEmptyState());
}

TEST_F(ReferenceVersionsViewTest, TheCloseButtonAndTheStrip) {
    loadSong(20);
    ReferenceVersionsView& v = view();
    auto* close = v.findChild<kit::VelmarIconButton*>();
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_EQ(closes, 1);

    auto& strip = keep(std::make_unique<ReferenceVersionsSummary>(*model, nullptr));
    show(strip, QSize(640, 60));
    settle();
    EXPECT_EQ(strip.lineText(), QStringLiteral("Compare a finished song and keep your best variations."));
    EXPECT_TRUE(strip.badgeLetters().isEmpty());
    EXPECT_EQ(strip.chip()->title(), QStringLiteral("Open panel"));
    strip.chip()->click();  // without a store it does nothing
    model->settings().setReferenceURL(dir.filePath("Night Drive.wav").toStdString());
    capture(v);
    settle();
    EXPECT_EQ(strip.lineText(), QStringLiteral("Night Drive"));
    EXPECT_EQ(strip.badgeRowLabel(), QStringLiteral("1 saved version"));
    capture(v);
    capture(v);
    settle();
    EXPECT_EQ(strip.badgeLetters(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(strip.badgeRowLabel(), QStringLiteral("3 saved versions"));
}

TEST_F(ReferenceVersionsViewTest, CuesAreTypedLinkedAndSetOnlyWithAReferencePlayer) {
    loadSong(20);
    ReferenceVersionsView& v = view();
    ReferenceCuesView* cues = v.referencePanel()->cues();
    ASSERT_NE(cues, nullptr);
    // Without a reference player every control is off.
    EXPECT_FALSE(cues->editingAllowed());
    EXPECT_FALSE(cues->linkChip()->isEnabled());
    EXPECT_FALSE(cues->editChip()->isEnabled());
    EXPECT_FALSE(cues->setHereChip(false)->isEnabled());

    const std::string path = dir.filePath("Night Drive.wav").toStdString();
    bridge::test::writeAudio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 30 * 8000, [](long, int) { return 0.0f; });
    model->loadReference(path);
    ASSERT_TRUE(waitUntil([&] { return model->realtimePlayer().referencePlayer() != nullptr; }, 10000));
    settle();
    ASSERT_TRUE(cues->editingAllowed());
    EXPECT_TRUE(cues->setHereChip(false)->isEnabled()) << "the song plays";
    EXPECT_FALSE(cues->setHereChip(true)->isEnabled());

    cues->toggleEditing();
    ASSERT_TRUE(cues->editing());
    EXPECT_EQ(cues->songField()->text(), QStringLiteral("0:00.0"));
    cues->songField()->setText(QStringLiteral("0:20"));
    cues->referenceField()->setText(QStringLiteral("0:05"));
    EXPECT_FALSE(cues->saveChip()->isEnabled()) << "the song's cue at its end";
    EXPECT_TRUE(cues->showsInvalidHint());
    cues->songField()->setText(QStringLiteral("0:10"));
    EXPECT_TRUE(cues->saveChip()->isEnabled());
    cues->saveChip()->click();
    settle();
    const model::ReferenceCuePair saved = model->settings().referenceCues();
    EXPECT_DOUBLE_EQ(saved.song, 10.0);
    EXPECT_DOUBLE_EQ(saved.reference, 5.0);
    EXPECT_TRUE(saved.enabled) << "saving typed times links them";
    EXPECT_EQ(cues->linkChip()->title(), QStringLiteral("Linked"));
    cues->linkChip()->click();
    settle();
    EXPECT_FALSE(model->settings().referenceCues().enabled);
    EXPECT_DOUBLE_EQ(model->settings().referenceCues().song, 10.0) << "unlinking keeps the times";

    // A drag on the reference's strip moves that cue alone.
    ReferenceCueWaveform* strip = cues->strip(true);
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->width() / 2, 30));
    settle();
    EXPECT_NEAR(model->settings().referenceCues().reference, 30.0 * (strip->width() / 2) / strip->width(), 1e-9);
    EXPECT_DOUBLE_EQ(model->settings().referenceCues().song, 10.0);
    // At the end it stops a quarter second short.
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->width() - 1, 30));
    settle();
    EXPECT_DOUBLE_EQ(model->settings().referenceCues().reference, 29.75);
    // The arrow keys step the focused strip's cue by half a second.
    QTest::keyClick(strip, Qt::Key_Left);
    QTest::keyClick(strip, Qt::Key_Left);
    settle();
    EXPECT_DOUBLE_EQ(model->settings().referenceCues().reference, 28.75);
    QTest::keyClick(cues->strip(false), Qt::Key_Right);
    settle();
    EXPECT_DOUBLE_EQ(model->settings().referenceCues().song, 10.5);
    // Assistive technology meets one adjustable element that steps by the same half second.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(strip);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Slider);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Reference cue marker"));
    ASSERT_NE(accessible->actionInterface(), nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    settle();
    EXPECT_DOUBLE_EQ(model->settings().referenceCues().reference, 28.25);
    ASSERT_NE(accessible->valueInterface(), nullptr);
    EXPECT_DOUBLE_EQ(accessible->valueInterface()->maximumValue().toDouble(), 29.75);

    // The passage loudness match sits at the panel's foot, below the cues.
    ASSERT_NE(cues->passageMatchControls(), nullptr);
    EXPECT_TRUE(cues->passageMatchControls()->isVisible());
    EXPECT_GT(cues->passageMatchControls()->y(), cues->strip(true)->y());
}

}  // namespace reference_versions_view_test
}  // namespace velmar::ui::reference
