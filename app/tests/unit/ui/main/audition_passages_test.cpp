// The audition passages: the time text, the editor's arithmetic, the model's editing operations,
// the overlay drawn on by the pointer, the editor bar, the passages chip, the passage views in
// the Guided card, and the headphone pill.
#include <QAccessible>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <limits>
#include <string>

#include "document/app_model.h"
#include "model/processing/reference_match.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/headphone_handoff.h"
#include "playback/output/playback_coordinator.h"
#include "ui/guided/guided_listening_view.h"
#include "ui/guided/guided_playback_bar.h"
#include "ui/kit/buttons.h"
#include "ui/main/audition_passages.h"
#include "ui/main/waveform_canvas.h"
#include "ui/main/headphone_reference_control.h"
#include "ui/main/listening_note_markers.h"
#include "ui/viz/waveform_view.h"
#include "unit/ui/guided/listening_fixture.h"

namespace velmar::ui::main {
namespace audition_passages_test {

using listening_fixture::ListeningViewTest;
using model::AuditionRegion;
using model::AuditionTime;
using Span = std::optional<std::pair<double, double>>;

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

TEST(AuditionTimeText, RoundsToATenthBeforeSplittingMinutes) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0:00.0"},        {5, "0:05.0"},          {75.3, "1:15.3"},       {3723, "62:03.0"},
        {604800, "10080:00.0"}, {59.96, "1:00.0"},    {119.97, "2:00.0"},     {59.94, "0:59.9"},
        {-3, "0:00.0"},       {NaN, "0:00.0"},        {INF, "0:00.0"},        {1e9, "10080:00.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(AuditionTime::format(c.seconds), c.text) << c.seconds;
}

TEST(PassageGeometry, TheTimeUnderThePointerStaysInTheSong) {
    EXPECT_DOUBLE_EQ(passage_geometry::timeAt(150, 600, 60), 15.0);
    EXPECT_DOUBLE_EQ(passage_geometry::timeAt(-40, 600, 60), 0.0);   // left of the overlay
    EXPECT_DOUBLE_EQ(passage_geometry::timeAt(900, 600, 60), 60.0);  // right of it
    EXPECT_DOUBLE_EQ(passage_geometry::timeAt(NaN, 600, 60), 0.0);
    EXPECT_DOUBLE_EQ(passage_geometry::timeAt(150, 0, 60), 0.0);
    EXPECT_DOUBLE_EQ(passage_geometry::timeAt(150, 600, INF), 0.0);
    EXPECT_DOUBLE_EQ(passage_geometry::timeAt(150, 600, 0), 0.0);
}

TEST(PassageGeometry, ADragDrawsEitherWayAndNeverLessThanAQuarterSecond) {
    const struct {
        double origin, current, duration;
        Span span;
    } cases[] = {
        {20, 10, 60, std::pair{10.0, 20.0}},       // backwards
        {10, 20, 60, std::pair{10.0, 20.0}},
        {59.9, 59.95, 60, std::pair{59.75, 60.0}},  // at the end: starts a quarter before it
        {10, 10.1, 60, std::pair{10.0, 10.25}},     // short: lengthened to the right
        {10, 10.25, 60, std::pair{10.0, 10.25}},
        {0, 0, 0.25, std::pair{0.0, 0.25}},          // a song of exactly the minimum
        {0, 0.1, 0.2, std::nullopt},                 // shorter than the minimum
        {NaN, 5, 60, std::nullopt},
        {5, 10, INF, std::nullopt},
    };
    for (const auto& c : cases) {
        const Span got = passage_geometry::dragSpan(c.origin, c.current, c.duration);
        ASSERT_EQ(got.has_value(), c.span.has_value()) << c.origin << " " << c.current;
        if (!got) continue;
        EXPECT_NEAR(got->first, c.span->first, 1e-9) << c.origin << " " << c.current;
        EXPECT_NEAR(got->second, c.span->second, 1e-9) << c.origin << " " << c.current;
    }
}

TEST(PassageGeometry, TheHighlightFollowsThePassageClampedToTheSong) {
    const auto region = [](double start, double end) { return AuditionRegion{model::Uuid{}, "A", start, end}; };
    EXPECT_EQ(passage_geometry::highlightFractions(std::nullopt, 100), std::nullopt);
    EXPECT_EQ(passage_geometry::highlightFractions(region(10, 20), 0), std::nullopt);
    EXPECT_EQ(passage_geometry::highlightFractions(region(10, 20), 100), (Span{{0.1, 0.2}}));
    EXPECT_EQ(passage_geometry::highlightFractions(region(90, 150), 100), (Span{{0.9, 1.0}}));
    EXPECT_EQ(passage_geometry::highlightFractions(region(NaN, 20), 100), (Span{{0.0, 0.2}}));
    EXPECT_EQ(passage_geometry::highlightFractions(region(30, 20), 100), (Span{{0.3, 0.3}}));
}

class AuditionPassagesTest : public ListeningViewTest {
protected:
    AuditionRegion region(const std::string& name, double start, double end) {
        return AuditionRegion{model::Uuid::random(), name, start, end};
    }
    void fill(size_t count) {
        std::vector<AuditionRegion> regions;
        for (size_t i = 0; i < count; ++i) regions.push_back(region("P", double(i), double(i) + 1));
        model->settings().setAuditionRegions(regions);
    }
    bool editorOpen() const { return model->settings().auditionEditorActive(); }
};

TEST_F(AuditionPassagesTest, EditingNeedsASongWithALengthAndNoRepairMode) {
    EXPECT_FALSE(model->canEditAuditionRegions());
    model->beginAuditionEditing(std::nullopt);
    EXPECT_FALSE(editorOpen());
    loadSong(20);
    EXPECT_TRUE(model->canEditAuditionRegions());
    model->settings().setRepairMode(true);
    EXPECT_FALSE(model->canEditAuditionRegions());
    model->beginAuditionEditing(std::nullopt);
    EXPECT_FALSE(editorOpen());
    model->settings().setRepairMode(false);
    model->beginAuditionEditing(std::nullopt);
    EXPECT_TRUE(editorOpen());
    EXPECT_EQ(model->settings().auditionDraft(), std::nullopt);
}

TEST_F(AuditionPassagesTest, At64PassagesOnlyASavedOneOpens) {
    loadSong(20);
    fill(63);
    model->beginAuditionEditing(std::nullopt);
    EXPECT_TRUE(editorOpen());
    model->cancelAuditionEditing();
    fill(64);
    model->beginAuditionEditing(std::nullopt);
    EXPECT_FALSE(editorOpen());
    const AuditionRegion saved = model->settings().auditionRegions()[3];
    model->beginAuditionEditing(saved);
    EXPECT_TRUE(editorOpen());
    EXPECT_EQ(model->settings().auditionDraft(), saved);
}

TEST_F(AuditionPassagesTest, SavingReplacesByIdTrimsAndCutsTheNameAndCloses) {
    loadSong(20);
    AuditionRegion chorus = region("Chorus", 2, 4);
    model->saveAuditionRegion(chorus);
    ASSERT_EQ(model->settings().auditionRegions().size(), 1u);
    chorus.name = "  " + std::string(70, 'x') + " ";
    chorus.start = 5;
    chorus.end = 30;  // beyond the 20-second song
    model->beginAuditionEditing(chorus);
    model->commitAuditionEditing();
    EXPECT_FALSE(editorOpen());
    EXPECT_EQ(model->settings().auditionDraft(), std::nullopt);
    ASSERT_EQ(model->settings().auditionRegions().size(), 1u);
    const AuditionRegion kept = model->settings().auditionRegions()[0];
    EXPECT_EQ(kept.id, chorus.id);
    EXPECT_EQ(kept.name, std::string(60, 'x'));
    EXPECT_DOUBLE_EQ(kept.start, 5.0);
    EXPECT_DOUBLE_EQ(kept.end, 20.0);
    // Without a draft there is nothing to save, and the editor stays as it is.
    model->beginAuditionEditing(std::nullopt);
    model->commitAuditionEditing();
    EXPECT_TRUE(editorOpen());
    EXPECT_EQ(model->settings().auditionRegions().size(), 1u);
}

TEST_F(AuditionPassagesTest, TheOverlayDrawsAfterThreePointsAndNamesTheNewPassage) {
    loadSong(20);
    model->saveAuditionRegion(region("Intro", 0, 5));
    model->saveAuditionRegion(region("Verse", 10, 15));
    model->beginAuditionEditing(std::nullopt);
    auto& overlay = keep(std::make_unique<PassageSelectionOverlay>(*model));
    show(overlay, QSize(600, 108));
    QTest::mousePress(&overlay, Qt::LeftButton, {}, QPoint(60, 50));
    QTest::mouseMove(&overlay, QPoint(62, 50));
    EXPECT_EQ(model->settings().auditionDraft(), std::nullopt);  // under 3 points: a click
    QTest::mouseMove(&overlay, QPoint(30, 50));
    QTest::mouseRelease(&overlay, Qt::LeftButton, {}, QPoint(30, 50));
    auto draft = model->settings().auditionDraft();
    ASSERT_TRUE(draft.has_value());
    EXPECT_EQ(draft->name, "Passage 3");
    EXPECT_NEAR(draft->start, 1.0, 1e-9);  // 30 of 600 points of 20 s, back from 60
    EXPECT_NEAR(draft->end, 2.0, 1e-9);
    // Redrawing keeps the identity; the end handle cannot pass the start by less than 0.25 s.
    const model::Uuid id = draft->id;
    const QPoint endHandle = overlay.endHandle().center();
    QTest::mousePress(&overlay, Qt::LeftButton, {}, endHandle);
    QTest::mouseMove(&overlay, QPoint(0, 50));
    QTest::mouseRelease(&overlay, Qt::LeftButton, {}, QPoint(0, 50));
    draft = model->settings().auditionDraft();
    EXPECT_EQ(draft->id, id);
    EXPECT_NEAR(draft->end, 1.25, 1e-9);
    EXPECT_TRUE(editorOpen());  // ending a drag saves nothing
}

TEST_F(AuditionPassagesTest, EachHandleIsAnAdjustableElementSteppingItsEdgeByHalfASecond) {
    loadSong(20);
    model->beginAuditionEditing(std::nullopt);
    auto& overlay = keep(std::make_unique<PassageSelectionOverlay>(*model));
    show(overlay, QSize(600, 108));
    QWidget* start = overlay.edgeHandle(PassageSelectionOverlay::Edge::start);
    QWidget* end = overlay.edgeHandle(PassageSelectionOverlay::Edge::end);
    EXPECT_FALSE(start->isVisible()) << "no draft, no handles";
    model->settings().setAuditionDraft(region("Verse", 10, 20));
    settle();
    ASSERT_TRUE(start->isVisible());
    EXPECT_EQ(start->geometry(), overlay.startHandle());
    EXPECT_EQ(end->geometry(), overlay.endHandle());
    QAccessibleInterface* startA = QAccessible::queryAccessibleInterface(start);
    QAccessibleInterface* endA = QAccessible::queryAccessibleInterface(end);
    ASSERT_NE(startA, nullptr);
    ASSERT_NE(endA, nullptr);
    EXPECT_EQ(startA->text(QAccessible::Name), QStringLiteral("Passage start"));
    EXPECT_EQ(endA->text(QAccessible::Name), QStringLiteral("Passage end"));
    EXPECT_EQ(endA->text(QAccessible::Value), QStringLiteral("0:20.0"));
    ASSERT_NE(endA->actionInterface(), nullptr);
    // 10 s to 20 s: an increment of the end gives 20.5 s; the end never passes the song's end.
    endA->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(model->settings().auditionDraft()->end, 20.0) << "the song is 20 s long";
    model->settings().setAuditionDraft(region("Verse", 10, 19.75));
    endA->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(model->settings().auditionDraft()->end, 20.0);
    model->settings().setAuditionDraft(region("Verse", 10, 15));
    endA->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(model->settings().auditionDraft()->end, 15.5);
    EXPECT_EQ(endA->text(QAccessible::Value), QStringLiteral("0:15.5"));
    // A decrement of the start at 0.2 s stops at 0; the start keeps 0.25 s before the end.
    model->settings().setAuditionDraft(region("Intro", 0.2, 5));
    startA->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_DOUBLE_EQ(model->settings().auditionDraft()->start, 0.0);
    model->settings().setAuditionDraft(region("Hit", 4.5, 4.9));
    startA->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(model->settings().auditionDraft()->start, 4.65);
    // The handle follows its edge.
    settle();
    EXPECT_EQ(start->geometry(), overlay.startHandle());
    // While editing is not allowed, adjustments change nothing.
    const auto before = model->settings().auditionDraft();
    model->settings().setRepairMode(true);
    model->settings().setAuditionDraft(before);
    endA->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(model->settings().auditionDraft(), before);
}

TEST_F(AuditionPassagesTest, TheEditorTakesTheHighlightsPlaceOnTheMainWaveform) {
    loadSong(20);
    auto& layer = keep(std::make_unique<PassageLayer>(*model));
    show(layer, QSize(600, 108));
    EXPECT_TRUE(layer.highlight()->isVisible());
    EXPECT_FALSE(layer.overlay()->isVisible());
    model->beginAuditionEditing(std::nullopt);
    settle();
    EXPECT_FALSE(layer.highlight()->isVisible());
    EXPECT_TRUE(layer.overlay()->isVisible());
    model->cancelAuditionEditing();
    settle();
    EXPECT_TRUE(layer.highlight()->isVisible());
    EXPECT_FALSE(layer.overlay()->isVisible());
}

// The main waveform's passage layer says it shows nothing while no passage is marked and the
// editor is closed, so the waveform's layer that holds it can hide.
TEST_F(AuditionPassagesTest, ThePassageLayerSaysItShowsNothingWithoutAMarkedPassageOrTheEditor) {
    loadSong(20);
    auto& layer = keep(std::make_unique<PassageLayer>(*model));
    show(layer, QSize(600, 108));
    const auto nothing = [&] { return layer.property(WaveformPassageLayer::SHOWS_NOTHING).toBool(); };
    EXPECT_TRUE(nothing());
    model->realtimePlayer().setAuditionRegion(region("Verse", 4, 8));
    settle();
    EXPECT_FALSE(nothing());
    EXPECT_TRUE(layer.highlight()->marks());
    model->realtimePlayer().setAuditionRegion(std::nullopt);
    settle();
    EXPECT_TRUE(nothing());
    model->beginAuditionEditing(std::nullopt);
    settle();
    EXPECT_FALSE(nothing()) << "the editor draws";
    model->cancelAuditionEditing();
    settle();
    EXPECT_TRUE(nothing());
}

TEST_F(AuditionPassagesTest, HandlesStayInsideTheOverlayAtTheSongsEdges) {
    loadSong(20);
    model->beginAuditionEditing(region("Whole", 0, 20));
    auto& overlay = keep(std::make_unique<PassageSelectionOverlay>(*model));
    show(overlay, QSize(600, 108));
    EXPECT_EQ(overlay.startHandle(), QRect(0, 0, 22, 108));
    EXPECT_EQ(overlay.endHandle(), QRect(578, 0, 22, 108));
    // Repair mode takes the waveform: the editor closes and nothing is saved.
    model->settings().setRepairMode(true);
    EXPECT_FALSE(editorOpen());
    EXPECT_TRUE(model->settings().auditionRegions().empty());
}

TEST_F(AuditionPassagesTest, TheEditorBarHintsThenNamesSavesAndCancels) {
    loadSong(20);
    auto& host = keep(std::make_unique<QWidget>());
    auto& bar = *new PassageEditorBar(*model, &host);
    show(host, QSize(700, 52));
    EXPECT_FALSE(bar.isVisible());
    model->beginAuditionEditing(std::nullopt);
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.hintText(), QStringLiteral("Drag across the waveform to create a passage."));
    EXPECT_FALSE(bar.saveChip()->isEnabled());
    model->settings().setAuditionDraft(region("Chorus", 75.3, 85.3));
    EXPECT_EQ(bar.hintText(), QString());
    EXPECT_EQ(bar.spanText(), QStringLiteral("1:15.3 \u2013 1:25.3"));
    EXPECT_EQ(bar.nameField()->text(), QStringLiteral("Chorus"));
    EXPECT_TRUE(bar.saveChip()->isEnabled());
    QTest::keyClicks(bar.nameField(), QStringLiteral(" and outro"));
    EXPECT_EQ(model->settings().auditionDraft()->name, "Chorus and outro");
    bar.cancelChip()->click();
    EXPECT_FALSE(editorOpen());
    EXPECT_FALSE(bar.isVisible());
    EXPECT_TRUE(model->settings().auditionRegions().empty());
    model->beginAuditionEditing(region("Bridge", 10, 15));
    bar.saveChip()->click();
    EXPECT_FALSE(editorOpen());
    ASSERT_EQ(model->settings().auditionRegions().size(), 1u);
    EXPECT_EQ(model->settings().auditionRegions()[0].name, "Bridge");
}

TEST_F(AuditionPassagesTest, ThePassagesChipListsTheSavedPassagesAndClosesForTheEditor) {
    auto& button = keep(std::make_unique<AuditionRegionsButton>(*model));
    show(button, QSize(120, 40));
    EXPECT_FALSE(button.chip()->isEnabled());
    loadSong(20);
    EXPECT_TRUE(button.chip()->isEnabled());
    EXPECT_EQ(button.chip()->title(), QStringLiteral("Passages"));
    model->saveAuditionRegion(region("Chorus", 12, 17));
    model->saveAuditionRegion(region("Bass check", 5, 15.5));
    EXPECT_EQ(button.listedPassages(),
              (QStringList{QStringLiteral("Chorus  0:12.0 \u2013 0:17.0"), QStringLiteral("Bass check  0:05.0 \u2013 0:15.5")}));
    button.chip()->click();
    ASSERT_NE(button.popup(), nullptr);
    EXPECT_TRUE(button.popup()->isVisible());
    model->beginAuditionEditing(std::nullopt);
    settle();
    EXPECT_TRUE(button.popup() == nullptr || !button.popup()->isVisible());
    model->settings().setActiveAuditionRegionID(model->settings().auditionRegions()[0].id);
    EXPECT_EQ(button.chip()->title(), QStringLiteral("Looping"));
}

TEST_F(AuditionPassagesTest, TheHighlightMarksThePlayersPassage) {
    loadSong(20);
    AuditionRegionHighlight highlight(model->realtimePlayer());
    highlight.resize(600, 108);
    EXPECT_TRUE(highlight.band().isEmpty());
    model->realtimePlayer().setAuditionRegion(region("Chorus", 5, 10));
    EXPECT_EQ(highlight.band(), QRectF(150, 0, 150, 108));
    model->realtimePlayer().setAuditionRegion(std::nullopt);
    EXPECT_TRUE(highlight.band().isEmpty());
}

TEST_F(AuditionPassagesTest, TheGuidedCardSwapsMarkersForTheEditorAndHidesItsBarWhenPinned) {
    auto& card = keep(std::make_unique<guided::GuidedListeningView>(*model, nullptr, true));
    show(card, QSize(1000, 360));
    loadSong(20);
    EXPECT_TRUE(card.passageHighlight()->isVisible());
    EXPECT_FALSE(card.passageOverlay()->isVisible());
    EXPECT_FALSE(card.passageEditorBar()->isVisible());
    model->beginAuditionEditing(std::nullopt);
    EXPECT_TRUE(card.passageOverlay()->isVisible());
    EXPECT_EQ(card.passageOverlay()->geometry(), card.waveform()->geometry());
    EXPECT_FALSE(card.markers()->isVisible());
    EXPECT_FALSE(card.passageHighlight()->isVisible());
    EXPECT_TRUE(card.passageEditorBar()->isVisible());
    EXPECT_EQ(card.passageEditorBar()->geometry().left(), 22);
    EXPECT_EQ(card.passageEditorBar()->geometry().right(), 1000 - 22 - 1);
    model->cancelAuditionEditing();
    EXPECT_TRUE(card.markers()->isVisible());
    EXPECT_FALSE(card.passageOverlay()->isVisible());

    // Pinned: the embedded bar stays drawn but leaves accessibility to the pinned copy.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(card.playbackBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->state().invisible);
    card.setProperty("playbackPinned", true);
    EXPECT_TRUE(card.playbackPinned());
    EXPECT_TRUE(card.playbackBar()->isVisible());
    bar = QAccessible::queryAccessibleInterface(card.playbackBar());
    EXPECT_TRUE(bar->state().invisible);
    EXPECT_EQ(bar->childCount(), 0);
    card.setProperty("playbackPinned", false);
    bar = QAccessible::queryAccessibleInterface(card.playbackBar());
    EXPECT_FALSE(bar->state().invisible);
    EXPECT_GT(bar->childCount(), 0);
}

TEST(HeadphoneReferenceWords, EachStatusAndTheExportSayWhatShapesTheSound) {
    using C = HeadphoneReferenceControl;
    using S = C::Status;
    EXPECT_EQ(C::labelFor(S::off), QStringLiteral("Headphones"));
    EXPECT_EQ(C::labelFor(S::active), QStringLiteral("Monitoring"));
    EXPECT_EQ(C::labelFor(S::loading), QStringLiteral("Loading\u2026"));
    EXPECT_EQ(C::symbolFor(S::off), QStringLiteral("headphones"));
    EXPECT_EQ(C::symbolFor(S::active), QStringLiteral("headphones.circle.fill"));
    EXPECT_EQ(C::symbolFor(S::loading), QStringLiteral("hourglass"));
    EXPECT_EQ(C::valueFor(S::off, false), QStringLiteral("off"));
    EXPECT_EQ(C::valueFor(S::active, false), QStringLiteral("headphone monitoring active"));
    EXPECT_EQ(C::valueFor(S::loading, false), QStringLiteral("loading profile"));
    EXPECT_EQ(C::valueFor(S::active, true), QStringLiteral("unavailable while exporting, bypassed for the render"));
    EXPECT_EQ(C::tipFor(S::loading, false), QStringLiteral("Loading the room and profile."));
    EXPECT_TRUE(C::tipFor(S::active, true).startsWith(QStringLiteral("Exporting. Headphone calibration is bypassed")));
}

TEST_F(AuditionPassagesTest, TheHeadphonePillFollowsTheEngineAndTogglesItsPanel) {
    auto& bar = keep(std::make_unique<guided::GuidedPlaybackBar>(*model, nullptr,
                                                                 guided::GuidedPlaybackBar::Options{false, true, false}));
    show(bar, QSize(1000, 110));
    auto* pill = qobject_cast<HeadphoneReferenceControl*>(bar.headphonePill());
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->presentation(), HeadphoneReferenceControl::Presentation::listeningBar);
    EXPECT_EQ(pill->accessibleName(), QStringLiteral("Headphone Reference"));
    EXPECT_EQ(pill->contentRect().height(), 44);
    EXPECT_EQ(pill->status(), HeadphoneReferenceControl::Status::off);
    EXPECT_FALSE(pill->accessibleSelected());
    model->realtimePlayer().headphones().setEnabled(true);
    EXPECT_NE(pill->status(), HeadphoneReferenceControl::Status::off);
    EXPECT_EQ(pill->label(), HeadphoneReferenceControl::labelFor(pill->status()));
    model->realtimePlayer().headphones().setEnabled(false);
    // Without a tool-window store a click opens the control's own panel; a second closes it.
    pill->click();
    EXPECT_TRUE(pill->panelShown());
    pill->click();
    settle();
    EXPECT_FALSE(pill->panelShown());
    model->setIsExporting(true);
    EXPECT_FALSE(pill->isEnabled());
    EXPECT_EQ(pill->accessibleValue(), QStringLiteral("unavailable while exporting, bypassed for the render"));
    model->setIsExporting(false);
    EXPECT_TRUE(pill->isEnabled());
}

TEST(PassagesPanelRules, NewPassageAtThePlayheadAndTheTypedSpan) {
    using passage_geometry::newPassageAt;
    // 2:55.37 of 3:00: the start rounds down, the end stops at the song's end.
    const passage_geometry::PassageForm late = newPassageAt(2, 175.37 / 180.0, 180.0);
    EXPECT_EQ(late.name, QStringLiteral("Passage 3"));
    EXPECT_EQ(late.start, QStringLiteral("2:55.3"));
    EXPECT_EQ(late.end, QStringLiteral("3:00.0"));
    const passage_geometry::PassageForm minute = newPassageAt(0, 60.0 / 180.0, 180.0);
    EXPECT_EQ(minute.name, QStringLiteral("Passage 1"));
    EXPECT_EQ(minute.start, QStringLiteral("1:00.0"));
    EXPECT_EQ(minute.end, QStringLiteral("1:10.0"));
    // In the last quarter second: the duration less 0.25 s, rounded down (179.75 → 2:59.7).
    EXPECT_EQ(newPassageAt(0, 179.9 / 180.0, 180.0).start, QStringLiteral("2:59.7"));
    EXPECT_EQ(newPassageAt(0, NaN, 180.0).start, QStringLiteral("0:00.0"));

    using passage_geometry::proposedSpan;
    const struct {
        const char* start;
        const char* end;
        bool accepted;
    } cases[] = {
        {"2:55.3", "3:00.0", true}, {"2:55.3", "3:00.1", false}, {"1:00", "1:00.2", false},
        {"1:00", "1:00.25", true},  {"x", "1:00", false},        {"1:00", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(proposedSpan(QString::fromLatin1(c.start), QString::fromLatin1(c.end), 180.0).has_value(), c.accepted)
            << c.start << " " << c.end;
    }
    EXPECT_EQ(passage_geometry::passageListHeight(0), 0);
    EXPECT_EQ(passage_geometry::passageListHeight(3), 192);
    EXPECT_EQ(passage_geometry::passageListHeight(4), 240);
    EXPECT_EQ(passage_geometry::passageListHeight(64), 240);
}

TEST_F(AuditionPassagesTest, ThePanelCreatesEditsLoopsAndDeletesPassages) {
    loadSong(180);
    auto& panel = keep(std::make_unique<AuditionRegionsPanel>(*model));
    show(panel, QSize(410, 600));
    settle();
    EXPECT_FALSE(panel.list()->isVisible()) << "no passages: the list takes no room";
    model->realtimePlayer().seek(175.37 / 180.0);
    settle();
    panel.newChip()->click();
    ASSERT_TRUE(panel.editing());
    EXPECT_EQ(panel.startField()->text(), QStringLiteral("2:55.3"));
    EXPECT_EQ(panel.endField()->text(), QStringLiteral("3:00.0"));
    EXPECT_TRUE(panel.saveChip()->isEnabled());
    panel.endField()->setText(QStringLiteral("3:00.1"));
    EXPECT_FALSE(panel.saveChip()->isEnabled()) << "beyond the song";
    panel.endField()->setText(QStringLiteral("3:00.0"));
    panel.saveChip()->click();
    settle();
    EXPECT_FALSE(panel.editing());
    ASSERT_EQ(model->settings().auditionRegions().size(), 1u);
    EXPECT_EQ(model->settings().auditionRegions()[0].name, "Passage 1");
    model->saveAuditionRegion(region("Chorus", 60, 70));
    model->saveAuditionRegion(region("Bridge", 90, 100));
    settle();
    EXPECT_EQ(panel.list()->height(), 192);
    model->saveAuditionRegion(region("Outro", 150, 160));
    settle();
    EXPECT_EQ(panel.list()->height(), 240);

    // Loop the second, then delete it: the loop ends.
    ASSERT_EQ(panel.loopButtons().size(), 4u);
    static_cast<QAbstractButton*>(panel.loopButtons()[1])->click();
    settle();
    const model::Uuid chorus = model->settings().auditionRegions()[1].id;
    EXPECT_EQ(model->settings().activeAuditionRegionID(), std::optional<model::Uuid>(chorus));
    EXPECT_TRUE(model->realtimePlayer().auditionRegion().has_value());
    EXPECT_FALSE(panel.endLoopChip()->isHidden());
    // Only the looping passage's loop button wears the accent.
    const kit::AdaptiveColor accent{kit::Theme::accent, kit::Theme::accent};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(panel.loopButtons()[i]->symbolTint(), i == 1 ? accent : kit::Theme::textSecondary) << i;
    }
    // "End loop" ends it and keeps playing where it was.
    model->realtimePlayer().play();
    panel.endLoopChip()->click();
    settle();
    EXPECT_FALSE(model->settings().activeAuditionRegionID());
    EXPECT_FALSE(model->realtimePlayer().auditionRegion().has_value());
    EXPECT_TRUE(model->realtimePlayer().isPlaying());
    EXPECT_TRUE(panel.endLoopChip()->isHidden());
    EXPECT_EQ(panel.loopButtons()[1]->symbolTint(), kit::Theme::textSecondary);
    model->realtimePlayer().pause();
    static_cast<QAbstractButton*>(panel.loopButtons()[1])->click();
    settle();
    ASSERT_EQ(model->settings().activeAuditionRegionID(), std::optional<model::Uuid>(chorus));
    panel.remove(model->settings().auditionRegions()[1]);
    settle();
    EXPECT_FALSE(model->settings().activeAuditionRegionID());
    EXPECT_FALSE(model->realtimePlayer().auditionRegion().has_value());
    EXPECT_EQ(model->settings().auditionRegions().size(), 3u);

    // Editing the times of a saved one replaces it in place.
    panel.editTimes(model->settings().auditionRegions()[0]);
    panel.startField()->setText(QStringLiteral("2:50"));
    panel.saveChip()->click();
    settle();
    EXPECT_EQ(model->settings().auditionRegions().size(), 3u);
    EXPECT_DOUBLE_EQ(model->settings().auditionRegions()[0].start, 170.0);

    // While the reference is heard: no drawing or new passage; listen and loop stay on.
    const std::string reference = dir.filePath("Reference.wav").toStdString();
    bridge::test::writeAudio(reference, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 8000 * 10,
                             [](long, int) { return 0.0f; });
    model->realtimePlayer().loadReference(reference);
    ASSERT_TRUE(waitUntil([&] { return model->realtimePlayer().referencePlayer() != nullptr; }));
    model->realtimePlayer().pause();
    model->realtimePlayer().switchToReference();
    ASSERT_TRUE(model->realtimePlayer().playingReference());
    settle();
    EXPECT_FALSE(panel.drawChip()->isEnabled());
    EXPECT_FALSE(panel.newChip()->isEnabled());
    EXPECT_TRUE(panel.listenButtons()[0]->isEnabled());
    EXPECT_TRUE(panel.loopButtons()[0]->isEnabled());
    model->realtimePlayer().switchTo(true);
    settle();

    // A full list: no creation, edits still work.
    fill(64);
    settle();
    EXPECT_FALSE(panel.newChip()->isEnabled());
    EXPECT_FALSE(panel.drawChip()->isEnabled());
    panel.editTimes(model->settings().auditionRegions()[3]);
    EXPECT_TRUE(panel.saveChip()->isEnabled());
}

}  // namespace audition_passages_test
}  // namespace velmar::ui::main

namespace velmar::ui::main {
namespace passage_audition_test {

using listening_fixture::ListeningViewTest;
using model::AuditionRegion;
using Owner = playback::PlaybackCoordinator::Owner;

class PassageAuditionTest : public ListeningViewTest {
protected:
    void TearDown() override {
        playback::PlaybackCoordinator::shared().setOwner(std::nullopt);
        ListeningViewTest::TearDown();
    }
    AuditionRegion region(const std::string& name, double start, double end) {
        return AuditionRegion{model::Uuid::random(), name, start, end};
    }
    const std::optional<AuditionRegion>& engineRegion() const { return model->realtimePlayer().auditionRegion(); }
    std::optional<model::Uuid> active() const { return model->settings().activeAuditionRegionID(); }
};

TEST_F(PassageAuditionTest, TheGateClosesForEveryActivityAndOpensWhenItEnds) {
    loadSong(180);
    ASSERT_TRUE(model->canEditAuditionRegions());
    const AuditionRegion looped = region("Loop", 10, 20);
    model->audition(looped, true);
    ASSERT_EQ(active(), looped.id);
    const struct {
        const char* name;
        std::function<void(bool)> set;
    } activities[] = {
        {"export", [&](bool on) { model->setIsExporting(on); }},
        {"analysis", [&](bool on) { model->setIsAnalyzing(on); }},
        {"stem summing", [&](bool on) { model->setIsSummingStems(on); }},
        {"repair preview", [&](bool on) { model->setRepairPreviewActive(on); }},
        {"repair", [&](bool on) { model->setIsRepairing(on); }},
        {"working", [&](bool on) { model->setIsWorking(on); }},
        {"codec preview",
         [&](bool on) { playback::PlaybackCoordinator::shared().setOwner(on ? std::optional(Owner::codec) : Owner::transport); }},
        {"album preview",
         [&](bool on) { playback::PlaybackCoordinator::shared().setOwner(on ? std::optional(Owner::album) : std::nullopt); }},
    };
    for (const auto& a : activities) {
        a.set(true);
        EXPECT_FALSE(model->canEditAuditionRegions()) << a.name;
        model->audition(region("Other", 30, 40), true);
        model->audition(region("Other", 30, 40), false);
        model->saveAuditionRegion(region("Saved", 30, 40));
        EXPECT_EQ(active(), looped.id) << a.name;
        ASSERT_TRUE(engineRegion()) << a.name;
        EXPECT_EQ(engineRegion()->id, looped.id) << a.name;
        EXPECT_TRUE(model->settings().auditionRegions().empty()) << a.name;
        a.set(false);
        EXPECT_TRUE(model->canEditAuditionRegions()) << a.name;
    }
    model->settings().setRepairMode(true);
    EXPECT_FALSE(model->canEditAuditionRegions());
}

TEST_F(PassageAuditionTest, ALoopIsCutToTheSongAndAPlainListenEndsIt) {
    loadSong(180);
    const size_t undoSteps = model->history().undoStack().size();
    const std::string status = model->status();
    const AuditionRegion tail = region("Tail", 170, 200);
    model->audition(tail, true);
    EXPECT_EQ(active(), tail.id);
    ASSERT_TRUE(engineRegion());
    EXPECT_EQ(engineRegion()->start, 170.0);
    EXPECT_EQ(engineRegion()->end, 180.0);
    EXPECT_NEAR(model->realtimePlayer().progress(), 170.0 / 180.0, 1e-9);
    // Rejected passages change nothing.
    model->audition(region("Short", 10, 10.2), true);
    model->audition(region("Late", 180, 190), false);
    EXPECT_EQ(active(), tail.id);
    model->audition(region("Verse", 30, 40), false);
    EXPECT_EQ(active(), std::nullopt);
    EXPECT_EQ(engineRegion(), std::nullopt);
    EXPECT_NEAR(model->realtimePlayer().progress(), 30.0 / 180.0, 1e-9);
    EXPECT_EQ(model->history().undoStack().size(), undoSteps);
    EXPECT_EQ(model->status(), status);
}

TEST_F(PassageAuditionTest, APassageOutsideTheTrimmedSongIsNotPlayed) {
    loadSong(180);
    model->settings().setTrimStart(20.0);
    model->settings().setTrimEnd(10.0);
    model->audition(region("Head", 5, 20), true);  // ends at the trim point
    EXPECT_EQ(active(), std::nullopt);
    EXPECT_EQ(engineRegion(), std::nullopt);
    model->audition(region("End", 170, 175), true);  // starts where the tail trim begins
    EXPECT_EQ(active(), std::nullopt);
    const AuditionRegion across = region("Across", 5, 25);
    model->audition(across, true);
    EXPECT_EQ(active(), across.id);
    ASSERT_TRUE(engineRegion());
    EXPECT_EQ(engineRegion()->start, 5.0);  // the engine keeps its playback inside the trim
    EXPECT_EQ(engineRegion()->end, 25.0);
}

TEST_F(PassageAuditionTest, SavingStoresAtMostSixtyFourAndAnEditReplacesInPlaceAndMovesTheLoop) {
    loadSong(180);
    const size_t undoSteps = model->history().undoStack().size();
    std::vector<AuditionRegion> stored;
    for (int i = 0; i < 64; ++i) stored.push_back(region("P", i, i + 1.0));
    model->settings().setAuditionRegions(stored);
    model->saveAuditionRegion(region("New", 100, 110));
    EXPECT_EQ(model->settings().auditionRegions(), stored);
    AuditionRegion edited = stored[7];
    model->audition(edited, true);
    edited.start = 120;
    edited.end = 190;
    edited.name = "   ";
    model->saveAuditionRegion(edited);
    const auto& after = model->settings().auditionRegions();
    ASSERT_EQ(after.size(), 64u);
    EXPECT_EQ(after[7].id, edited.id);
    EXPECT_EQ(after[7].name, "Passage");
    EXPECT_EQ(after[7].start, 120.0);
    EXPECT_EQ(after[7].end, 180.0);
    EXPECT_EQ(after[8], stored[8]);
    ASSERT_TRUE(engineRegion());
    EXPECT_EQ(engineRegion()->start, 120.0);  // the loop follows the edit
    EXPECT_EQ(engineRegion()->end, 180.0);
    // A passage the cleaning drops is not stored.
    AuditionRegion broken = stored[3];
    broken.end = broken.start + 0.1;
    model->saveAuditionRegion(broken);
    EXPECT_EQ(model->settings().auditionRegions()[3], stored[3]);
    EXPECT_EQ(model->history().undoStack().size(), undoSteps);
}

TEST_F(PassageAuditionTest, LoopingFromTheReferenceGoesToTheMasterAndFromTheOriginalStays) {
    loadSong(180);
    const std::string reference = dir.filePath("Reference.wav").toStdString();
    bridge::test::writeAudio(reference, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 8000 * 10,
                             [](long, int) { return 0.0f; });
    model->realtimePlayer().loadReference(reference);
    ASSERT_TRUE(waitUntil([&] { return model->realtimePlayer().referencePlayer() != nullptr; }));
    model->realtimePlayer().switchTo(false);
    model->audition(region("Original", 30, 40), true);
    EXPECT_FALSE(model->realtimePlayer().playingMastered());
    EXPECT_FALSE(model->realtimePlayer().playingReference());
    model->audition(region("Listen", 30, 40), false);  // ends the loop
    model->realtimePlayer().pause();  // a switch while playing crossfades over later turns
    model->realtimePlayer().switchToReference();
    ASSERT_TRUE(model->realtimePlayer().playingReference());
    model->audition(region("Reference", 10, 20), true);
    EXPECT_FALSE(model->realtimePlayer().playingReference());
    EXPECT_TRUE(model->realtimePlayer().playingMastered());
}

}  // namespace passage_audition_test
}  // namespace velmar::ui::main
