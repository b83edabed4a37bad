// The full-song review page: its time text, the graph's scale, the placement of the curve and of
// a highlighted moment (from hand-worked numbers), and the page over a model on the fake engine:
// starting when shown, the verdicts, a moment heard from half a second before it, a settings
// change that leaves the result stale, closing during a review, moving into the Review window,
// and the stop handler it holds while shown.
#include <QKeyEvent>
#include <QTest>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "document/review/full_song_review.h"
#include "playback/output/playback_coordinator.h"
#include "ui/kit/buttons.h"
#include "ui/kit/text.h"
#include "ui/review/full_song_review_geometry.h"
#include "ui/review/full_song_review_view.h"
#include "ui/review/review_workspace_view.h"
#include "unit/document/full_song_review_fixture.h"

namespace velmar::document {
namespace full_song_review_test {

using ui::review::FullSongReviewView;
using ViewOwner = playback::PlaybackCoordinator::Owner;

// ---- The pure numbers ----

TEST(FullSongReviewGeometryTest, TimeReadsMinutesAndSecondsWithoutAnHourField) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0.0, "0:00"},       {59.9, "0:59"},        {61.0, "1:01"},
        {3600.0, "60:00"},   {-1.0, "0:00"},        {inf, "0:00"},
        {-inf, "0:00"},      {std::nan(""), "0:00"}, {360000000.0, "6000000:00"},
        {4.0e8, "6000000:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::review::fullSongReviewTime(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(FullSongReviewGeometryTest, TheScaleIsAtLeastSixDecibelsAndCoversBothMasters) {
    using ui::review::fullSongReviewScale;
    using ui::review::fullSongReviewScaleText;
    EXPECT_EQ(fullSongReviewScale(3.2, std::nullopt), 6.0);
    EXPECT_EQ(fullSongReviewScaleText(fullSongReviewScale(3.2, std::nullopt)), QStringLiteral("6 dB"));
    EXPECT_EQ(fullSongReviewScale(7.4, 8.6), 8.6);
    EXPECT_EQ(fullSongReviewScaleText(fullSongReviewScale(7.4, 8.6)), QStringLiteral("9 dB"));
    EXPECT_EQ(fullSongReviewScale(8.6, 7.4), 8.6);
    EXPECT_EQ(fullSongReviewScale(6.01, std::nullopt), 6.01);
    EXPECT_EQ(fullSongReviewScale(std::nan(""), std::nullopt), 6.0);
}

TEST(FullSongReviewGeometryTest, AMomentIsHeardFromHalfASecondBefore) {
    EXPECT_DOUBLE_EQ(ui::review::fullSongReviewMomentStart(12.5), 12.0);
    EXPECT_DOUBLE_EQ(ui::review::fullSongReviewMomentStart(0.3), 0.0);
    EXPECT_DOUBLE_EQ(ui::review::fullSongReviewMomentStart(0.5), 0.0);
    EXPECT_DOUBLE_EQ(ui::review::fullSongReviewMomentStart(0.6), 0.1);
}

TEST(FullSongReviewGeometryTest, TheHighlightBandStartsAtItsShareAndIsCutAtTheEdge) {
    // A plot 300 points wide over a 100 s review: 3 points a second.
    const struct {
        const char* name;
        double duration, time, length, x, width;
    } cases[] = {
        {"inside", 100, 50, 10, 150, 30},
        {"at the end", 100, 100, 10, 300, 0},
        {"after the end", 100, 120, 10, 300, 0},
        {"running past the edge", 100, 95, 10, 285, 15},
        {"narrower than 3 points", 100, 10, 0.5, 30, 3},
        {"before the start", 100, -5, 10, 0, 30},
        {"a review shorter than 0.01 s", 0.001, 0.005, 0.001, 150, 30},
    };
    for (const auto& c : cases) {
        const auto band = ui::review::fullSongReviewHighlight(300, c.duration, c.time, c.length);
        EXPECT_NEAR(band.x, c.x, 1e-9) << c.name;
        EXPECT_NEAR(band.width, c.width, 1e-9) << c.name;
    }
}

TEST(FullSongReviewGeometryTest, EachWindowSitsAtItsMiddleAndValuesAboveTheScaleOnTheTop) {
    // 200 × 96 over 10 s with a 6 dB scale: 20 points a second, 16 points a dB.
    std::vector<model::MasterReviewEvidence::Window> windows(4);
    windows[0] = {0.0, 2.0, 3.0};
    windows[1] = {2.0, 2.0, 8.0};
    windows[2] = {4.0, 2.0, -3.0};
    windows[3] = {9.0, 2.0, 6.0};
    const std::vector<QPointF> points = ui::review::fullSongReviewCurve(windows, 200, 96, 10, 6);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0], QPointF(20, 48));
    EXPECT_EQ(points[1], QPointF(60, 0));
    EXPECT_EQ(points[2], QPointF(100, 144));  // below the bottom edge, not raised
    EXPECT_EQ(points[3], QPointF(200, 0));
    EXPECT_TRUE(ui::review::fullSongReviewCurve({}, 200, 96, 10, 6).empty());
}

// ---- The page over the model ----

class FullSongReviewViewTest : public ReviewListeningTest {
protected:
    void TearDown() override {
        view.reset();
        ReviewListeningTest::TearDown();
    }
    // Shows the page; `rebuilt`: and lets it rebuild (a review that it starts may finish then).
    FullSongReviewView& open(WorkflowModel& m, bool transferring = false, bool rebuilt = true) {
        ui::review::FullSongReviewActions actions;
        actions.onClose = [this] { ++closes; };
        actions.transferring = [transferring] { return transferring; };
        view = std::make_unique<FullSongReviewView>(m, std::move(actions), false);
        view->show();
        if (rebuilt) settle();
        return *view;
    }
    ui::kit::KitButtonBase* button(const char* name) const {
        return view->findChild<ui::kit::KitButtonBase*>(QString::fromLatin1(name));
    }
    QString text(const char* name) const {
        auto* label = view->findChild<ui::kit::TextLabel*>(QString::fromLatin1(name));
        return label != nullptr ? label->text() : QString();
    }
    QStringList texts(const char* name) const {
        QStringList out;
        for (auto* label : view->findChildren<ui::kit::TextLabel*>(QString::fromLatin1(name))) out << label->text();
        return out;
    }

    std::unique_ptr<FullSongReviewView> view;
    int closes = 0;
};

TEST_F(FullSongReviewViewTest, AFinishedReviewIsShownAgainAndAMomentPlaysFromJustBeforeIt) {
    WorkflowModel& m = reviewed();
    FullSongReviewController& review = m.fullSongReview();
    const std::optional<std::string> folder = review.directory();
    open(m);
    // The finished review of this song and these settings is reused, not rendered again.
    EXPECT_FALSE(review.working());
    EXPECT_EQ(review.directory(), folder);
    EXPECT_EQ(text("FullSongReviewVerdictTitle"), QStringLiteral("A refinement is ready to compare"));
    EXPECT_EQ(texts("FullSongReviewChange"), QStringList{QStringLiteral("Stage 1 compression 35.0% \u2192 28.0%")});
    EXPECT_EQ(button("FullSongReviewKeep"), nullptr);
    ASSERT_NE(button("FullSongReviewUse"), nullptr);
    EXPECT_TRUE(button("FullSongReviewUse")->isEnabled());
    EXPECT_FALSE(button("FullSongReviewStop")->isEnabled());

    // The finding at 1.25 s is heard from 0.75 s on the current master, and marked.
    auto* moment = button("FullSongReviewMomentTime");
    ASSERT_NE(moment, nullptr);
    EXPECT_EQ(moment->text(), QStringLiteral("0:01"));
    EXPECT_EQ(moment->accessibleName(), QStringLiteral("Listen at 0:01, Attack contrast loss"));
    // The player runs on the wall clock from the click on: it may be ahead of 0.75 s by the time
    // that passed (a loaded machine), never behind it.
    const auto clicked = std::chrono::steady_clock::now();
    moment->click();
    EXPECT_EQ(view->selectedFindingID(), masterReviewFindingID(review.baseline()->evidence.findings.front()));
    ASSERT_TRUE(playing(review));
    EXPECT_FALSE(review.listeningToAlternative());
    const double heardAt = review.player()->currentTime();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - clicked).count();
    EXPECT_GE(heardAt, 0.75 - 0.01);
    EXPECT_LE(heardAt, 0.75 + elapsed + 0.05);
    settle();
    EXPECT_TRUE(button("FullSongReviewStop")->isEnabled());
    EXPECT_EQ(view->findChild<ui::review::FullSongReviewPlot*>()->accessibleDescription(),
              QStringLiteral("Highlighted passage at 0:01"));

    // Another player's start silences the review through the page's stop handler.
    playback::PlaybackCoordinator::shared().claim(ViewOwner::transport);
    EXPECT_FALSE(review.isPlaying());
    EXPECT_EQ(review.player(), nullptr);
    playback::PlaybackCoordinator::shared().setOwner(std::nullopt);
}

TEST_F(FullSongReviewViewTest, ASettingsChangeLeavesTheResultStaleWithItsButtonsOff) {
    WorkflowModel& m = reviewed();
    FullSongReviewController& review = m.fullSongReview();
    open(m);
    button("FullSongReviewMomentTime")->click();
    ASSERT_TRUE(playing(review));
    m.settings().setCompression(0.5);
    settle();
    EXPECT_FALSE(review.isPlaying());
    EXPECT_FALSE(view->selectedFindingID());
    EXPECT_EQ(text("FullSongReviewVerdictTitle"), QStringLiteral("Review needs updating"));
    EXPECT_FALSE(button("FullSongReviewUse")->isEnabled());
    EXPECT_FALSE(button("FullSongReviewListen")->isEnabled());
    EXPECT_FALSE(button("FullSongReviewMomentTime")->isEnabled());
    // Opening the page again for the changed settings starts a new review.
    view.reset();
    EXPECT_FALSE(review.working());
    open(m);
    EXPECT_TRUE(review.working() || review.error());
    review.cancel();
}

TEST_F(FullSongReviewViewTest, WithoutARefinementOrFindingsTheCurrentMasterIsKept) {
    WorkflowModel& m = ready();
    script({{copying(), printing("master.json", masterJSON("-9.0", "1.0"))},
            {printing("review.json", evidenceJSON(0.5, 0.5, 0.5, false))}});
    open(m, false, false);
    FullSongReviewController& review = m.fullSongReview();
    EXPECT_TRUE(review.working());  // shown with no review: one starts
    view->refresh();
    EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("FullSongReviewRunning")), nullptr);
    EXPECT_EQ(text("FullSongReviewStage"), QString::fromUtf8(C::STAGE_RENDERING));
    drain(review);
    settle();
    ASSERT_TRUE(review.baseline());
    EXPECT_EQ(text("FullSongReviewVerdictTitle"), QStringLiteral("Your current master is kept"));
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("FullSongReviewMoments")), nullptr);
    EXPECT_EQ(button("FullSongReviewUse"), nullptr);
    ASSERT_NE(button("FullSongReviewKeep"), nullptr);
    EXPECT_EQ(text("FullSongReviewScale"), QStringLiteral("6 dB"));
    EXPECT_EQ(view->findChild<ui::review::FullSongReviewPlot*>()->accessibleDescription(),
              QStringLiteral("Choose a listening moment to highlight its position"));
    // The method note opens on its disclosure and begins with the outcome.
    EXPECT_TRUE(texts("FullSongReviewMethodText").isEmpty());
    auto* toggle = view->findChild<QWidget*>(QStringLiteral("FullSongReviewMethodToggle"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    settle();
    ASSERT_EQ(texts("FullSongReviewMethodText").size(), 3);
    EXPECT_EQ(texts("FullSongReviewMethodText").front(), QString::fromUtf8(C::OUTCOME_NO_CONCERN));
    button("FullSongReviewKeep")->click();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(review.baseline());  // keeping only stops listening
}

TEST_F(FullSongReviewViewTest, EscapeDuringAReviewCancelsItButMovingThePageDoesNot) {
    WorkflowModel& m = ready();
    script({{copying(), printing("master.json", masterJSON("-9.0", "1.0"))},
            {printing("review.json", evidenceJSON(0.5, 0.5, 0.5, false))}});
    FullSongReviewController& review = m.fullSongReview();
    open(m, false, false);
    ASSERT_TRUE(review.working());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &escape);
    EXPECT_FALSE(review.working());
    EXPECT_FALSE(review.error());
    EXPECT_EQ(closes, 1);
    view.reset();
    drain(review);

    // Moving into the Review window: the review carries on.
    script({{copying(), printing("master.json", masterJSON("-9.0", "1.0"))},
            {printing("review.json", evidenceJSON(0.5, 0.5, 0.5, false))}});
    open(m, true, false);
    ASSERT_TRUE(review.working());
    view->hide();
    EXPECT_TRUE(review.working());
    view.reset();
    EXPECT_TRUE(review.working());
    drain(review);
    EXPECT_TRUE(review.baseline());
    // Gone, the page leaves a stop handler that does nothing.
    ASSERT_TRUE(playback::PlaybackCoordinator::shared().stops.at(ViewOwner::fullSongReview));
}

TEST_F(FullSongReviewViewTest, ANewSessionClosesThePage) {
    WorkflowModel& m = reviewed();
    open(m);
    m.cancelSessionWork();
    settle();
    EXPECT_GE(closes, 1);
}

// Inline, the review workspace's Full song page is 780 high once the review has a baseline and
// 400 again when it has none.
TEST_F(FullSongReviewViewTest, TheWorkspacesFullSongPageIsTallerWhileTheReviewHasABaseline) {
    WorkflowModel& m = reviewed();
    ASSERT_TRUE(m.fullSongReview().baseline().has_value());
    ui::review::ReviewWorkspacePages pages;
    pages.song = [](std::function<void()>, QWidget*) { return new QWidget; };
    ui::review::ReviewWorkspaceView workspace(m, nullptr, std::nullopt, ui::tools::ReviewPage::song, std::move(pages),
                                              [] {}, [] {});
    EXPECT_EQ(workspace.size(), QSize(800, 780));
    m.fullSongReview().cancel();
    settle();
    EXPECT_FALSE(m.fullSongReview().baseline().has_value());
    EXPECT_EQ(workspace.size(), QSize(800, 400));
}

}  // namespace full_song_review_test
}  // namespace velmar::document
