// Quick Find: the ranking of the 21 destinations for typed queries (a table of queries and the
// titles they must give, written out by hand from the catalogue), the palette's keys (arrows held
// at both ends, typing back to the first result, Return inert without a match, Escape closes), a
// click on a row picking that row, and the panel outline that follows the highlight.
#include "ui/home/quick_find.h"

#include <QApplication>
#include <QLineEdit>
#include <QPaintEvent>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/kit/env_scope.h"
#include "ui/kit/quick_find_target.h"
#include "ui/kit/text.h"
#include "view_test.h"

namespace velmar::ui::home {
namespace quick_find_test {

class QuickFindTest : public testing::ViewTest {};

std::vector<std::string> titlesFor(const QString& query) {
    std::vector<std::string> titles;
    for (QuickFindDestination destination : quickFindResults(query)) {
        titles.push_back(quickFindTitle(destination).toStdString());
    }
    return titles;
}

const std::vector<std::string> ALL_TITLES{"Tone EQ",
                                          "Mono Bass",
                                          "Stereo Width",
                                          "Cleanup",
                                          "Adaptive Smoothness",
                                          "Fixed Cuts",
                                          "Clarity",
                                          "Air",
                                          "Saturation",
                                          "Saturation Oversample",
                                          "Analog Depth",
                                          "Low-End Leveler",
                                          "Compression",
                                          "Transient / Sustain",
                                          "Impact",
                                          "Loudness & Input Gain",
                                          "Headphone Monitoring",
                                          "Review your master",
                                          "Translation Check",
                                          "Listening Notes",
                                          "Change History"};

TEST_F(QuickFindTest, QueriesRankTitleHitsFirstThenTheCatalogueOrder) {
    struct Case {
        const char* query;
        std::vector<std::string> titles;
    };
    const std::vector<std::string> studio(ALL_TITLES.begin(), ALL_TITLES.begin() + 16);
    const std::vector<std::string> tools(ALL_TITLES.begin() + 16, ALL_TITLES.end());
    const Case cases[] = {
        {"", ALL_TITLES},
        {"   ", ALL_TITLES},
        {" \t ", ALL_TITLES},
        {"bass", {"Mono Bass", "Low-End Leveler"}},
        {"EQ", {"Tone EQ", "Mono Bass"}},
        {"comp", {"Compression", "Low-End Leveler"}},
        {"attack", {"Transient / Sustain", "Impact"}},
        {"punch", {"Compression", "Impact"}},
        {"mono", {"Mono Bass", "Translation Check"}},
        {"mono bass", {"Mono Bass"}},
        {"  mono   bass ", {"Mono Bass"}},
        {"low end", {"Low-End Leveler"}},
        // Stereo Width's title holds the query and ranks before Mono Bass, which comes first in the
        // catalogue and matches by its section word; the title test reads the query trimmed.
        {"stereo", {"Stereo Width", "Mono Bass"}},
        {"  Stereo\t", {"Stereo Width", "Mono Bass"}},
        {"stereo width", {"Stereo Width"}},
        {"x", {"Fixed Cuts", "Saturation Oversample", "Review your master"}},
        {"studio", studio},
        {"tool", tools},
        {"history", {"Change History"}},
        {"zzz", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(titlesFor(QString::fromUtf8(c.query)), c.titles) << c.query;
}

TEST_F(QuickFindTest, SubtitlesIconsAndIdentitiesFollowTheCatalogue) {
    EXPECT_EQ(quickFindSubtitle(QuickFindDestination::tone), QStringLiteral("Studio · Tone"));
    EXPECT_EQ(quickFindSubtitle(QuickFindDestination::impact), QStringLiteral("Studio · Dynamics"));
    EXPECT_EQ(quickFindSubtitle(QuickFindDestination::notes), QStringLiteral("Listening tools"));
    EXPECT_EQ(quickFindIcon(QuickFindDestination::loudness), QStringLiteral("gauge.with.dots.needle.bottom.50percent"));
    // The tools take their windows' symbols.
    EXPECT_EQ(quickFindIcon(QuickFindDestination::headphones), QStringLiteral("headphones"));
    EXPECT_EQ(quickFindIcon(QuickFindDestination::review), QStringLiteral("checkmark.seal"));
    EXPECT_EQ(quickFindIcon(QuickFindDestination::translation), QStringLiteral("speaker.wave.2"));
    EXPECT_EQ(quickFindIcon(QuickFindDestination::notes), QStringLiteral("bookmark"));
    EXPECT_EQ(quickFindIcon(QuickFindDestination::history), QStringLiteral("clock.arrow.circlepath"));
    EXPECT_EQ(quickFindTargetIdentity(QuickFindDestination::tone), QStringLiteral("quick-find-tone"));
    EXPECT_EQ(quickFindTargetIdentity(QuickFindDestination::monoBass), QStringLiteral("quick-find-monoBass"));
}

struct Picks {
    std::vector<QuickFindDestination> chosen;
    int closed = 0;
};

TEST_F(QuickFindTest, ArrowsStopAtBothEndsAndReturnOpensTheSelection) {
    Picks picks;
    QuickFindView view([&picks](QuickFindDestination d) { picks.chosen.push_back(d); }, [&picks] { ++picks.closed; });
    show(view, QSize(QuickFindView::WIDTH, 560));
    view.setQuery(QStringLiteral("bass"));
    EXPECT_EQ(view.rows().size(), 2u);
    QTest::keyClick(view.searchField(), Qt::Key_Up);
    EXPECT_EQ(view.selected(), 0);
    QTest::keyClick(view.searchField(), Qt::Key_Down);
    EXPECT_EQ(view.selected(), 1);
    QTest::keyClick(view.searchField(), Qt::Key_Down);
    EXPECT_EQ(view.selected(), 1);
    // The arrows never move the text cursor.
    EXPECT_EQ(view.searchField()->cursorPosition(), 4);
    EXPECT_FALSE(view.rows()[0]->selectedRow());
    EXPECT_TRUE(view.rows()[1]->selectedRow());
    QTest::keyClick(view.searchField(), Qt::Key_Return);
    EXPECT_EQ(picks.chosen, std::vector<QuickFindDestination>{QuickFindDestination::lowEnd});
    // Typing puts the selection back on the first result.
    QTest::keyClicks(view.searchField(), QStringLiteral(" "));
    EXPECT_EQ(view.selected(), 0);
    EXPECT_TRUE(view.rows()[0]->selectedRow());
}

TEST_F(QuickFindTest, WithoutAMatchTheHintShowsAndReturnAndArrowsDoNothing) {
    Picks picks;
    QuickFindView view([&picks](QuickFindDestination d) { picks.chosen.push_back(d); }, [&picks] { ++picks.closed; });
    show(view, QSize(QuickFindView::WIDTH, 560));
    EXPECT_EQ(view.rows().size(), 21u);
    EXPECT_FALSE(view.noMatchLabel()->isVisibleTo(&view));
    view.setQuery(QStringLiteral("zzz"));
    EXPECT_TRUE(view.rows().empty());
    EXPECT_TRUE(view.noMatchLabel()->isVisibleTo(&view));
    EXPECT_EQ(view.noMatchLabel()->text(), QStringLiteral("No matches. Try “bass”, “EQ”, or “headphones”."));
    QTest::keyClick(view.searchField(), Qt::Key_Down);
    EXPECT_EQ(view.selected(), 0);
    QTest::keyClick(view.searchField(), Qt::Key_Return);
    EXPECT_TRUE(picks.chosen.empty());
    QTest::keyClick(view.searchField(), Qt::Key_Escape);
    EXPECT_EQ(picks.closed, 1);
    view.closeButton()->click();
    EXPECT_EQ(picks.closed, 2);
}

TEST_F(QuickFindTest, AClickOpensThatRowWhateverIsSelected) {
    Picks picks;
    QuickFindView view([&picks](QuickFindDestination d) { picks.chosen.push_back(d); }, [&picks] { ++picks.closed; });
    show(view, QSize(QuickFindView::WIDTH, 560));
    ASSERT_GE(view.rows().size(), 3u);
    EXPECT_EQ(view.selected(), 0);
    view.rows()[2]->click();
    EXPECT_EQ(picks.chosen, std::vector<QuickFindDestination>{QuickFindDestination::stereo});
    // The palette is 540 points wide with a result list 340 high.
    EXPECT_EQ(view.list()->height(), 340);
    EXPECT_EQ(view.width(), 540);
}

TEST_F(QuickFindTest, ThePanelOutlineFollowsTheHighlightOfItsOwnIdentityOnly) {
    forceAnimations(true);
    QWidget scope;
    auto* panel = new QWidget(&scope);
    panel->setGeometry(10, 10, 300, 120);
    auto* target = new kit::QuickFindTarget(panel, QStringLiteral("tone"));
    show(scope, QSize(400, 200));
    EXPECT_EQ(target->objectName(), QStringLiteral("quick-find-tone"));
    EXPECT_EQ(target->geometry(), panel->rect());
    EXPECT_TRUE(target->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_DOUBLE_EQ(target->outlineOpacity(), 0.0);
    kit::EnvScope::set(&scope, kit::EnvKey::quickFindHighlight, QStringLiteral("quick-find-stereo"));
    scheduler().advanceMs(500);
    EXPECT_FALSE(target->highlighted());
    EXPECT_DOUBLE_EQ(target->outlineOpacity(), 0.0);
    kit::EnvScope::set(&scope, kit::EnvKey::quickFindHighlight, QStringLiteral("quick-find-tone"));
    // Fading in with the micro motion (0.14 s): part-way after 0.07 s, whole after it.
    scheduler().advanceMs(70);
    EXPECT_GT(target->outlineOpacity(), 0.0);
    EXPECT_LT(target->outlineOpacity(), 1.0);
    scheduler().advanceMs(200);
    EXPECT_DOUBLE_EQ(target->outlineOpacity(), 1.0);
    const QImage lit = grab(scope, QStringLiteral("lit"));
    // The accent line on the panel's edge, nothing in its middle.
    EXPECT_GT(qAlpha(lit.pixel(10 + 160, 10 + 1)), 100);
    EXPECT_EQ(qAlpha(lit.pixel(10 + 160, 10 + 60)), 0);
    panel->resize(200, 80);
    EXPECT_EQ(target->geometry(), panel->rect());
    kit::EnvScope::clear(&scope, kit::EnvKey::quickFindHighlight);
    scheduler().advanceMs(300);
    EXPECT_FALSE(target->highlighted());
    EXPECT_DOUBLE_EQ(target->outlineOpacity(), 0.0);
}

// Counts the paint events one widget receives.
class PaintCount final : public QObject {
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

TEST_F(QuickFindTest, AClearOutlineTakesNoPaintPassWhenThePanelRepaintsYetStaysFindable) {
    // The outline covers its whole panel: shown while clear, it was painted again wherever
    // anything in the panel repainted (a dragged node, a playing meter).
    forceAnimations(true);
    QWidget scope;
    auto* panel = new QWidget(&scope);
    panel->setGeometry(10, 10, 300, 120);
    auto* inner = new QWidget(panel);
    inner->setGeometry(40, 40, 60, 30);
    auto* target = new kit::QuickFindTarget(panel, QStringLiteral("tone"));
    show(scope, QSize(400, 200));
    QApplication::processEvents();
    PaintCount paints(target);
    const auto repaintInner = [&] {
        inner->update();
        QApplication::processEvents();
    };
    repaintInner();
    EXPECT_EQ(paints.count, 0);
    // The window scrolls to it by name: still found among the panel's shown children.
    EXPECT_EQ(scope.findChild<QWidget*>(QStringLiteral("quick-find-tone")), target);
    EXPECT_TRUE(target->isVisibleTo(&scope));

    kit::EnvScope::set(&scope, kit::EnvKey::quickFindHighlight, QStringLiteral("quick-find-tone"));
    scheduler().advanceMs(300);
    QApplication::processEvents();
    ASSERT_DOUBLE_EQ(target->outlineOpacity(), 1.0);
    paints.count = 0;
    repaintInner();
    EXPECT_GT(paints.count, 0);

    // Faded out: the last outline is wiped from the screen, and the passes stop again.
    kit::EnvScope::clear(&scope, kit::EnvKey::quickFindHighlight);
    scheduler().advanceMs(300);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(target->outlineOpacity(), 0.0);
    EXPECT_TRUE(testing::screenMatchesFullRepaint(scope));
    paints.count = 0;
    repaintInner();
    EXPECT_EQ(paints.count, 0);
}

}  // namespace quick_find_test
}  // namespace velmar::ui::home
