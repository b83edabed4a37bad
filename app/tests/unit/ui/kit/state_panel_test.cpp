// State panels and the spinner: texts shown and spoken, when the action chip and the dismiss button
// exist and what they run, the panel's height with and without a least height, which
// presentations let clicks through to what lies beneath, the spinner in place of working states'
// symbols, and the spinner turning on the scheduler (also under reduce motion).
#include "ui/kit/state_panel.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "ui/kit/buttons.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "view_test.h"

namespace velmar::ui::kit {
namespace state_panel_test {

using S = VelmarWorkspaceState;
using Style = VelmarStatePanelStyle;

class StatePanelTest : public testing::ViewTest {};

QStringList shownTexts(const QWidget& widget) {
    QStringList texts;
    for (const TextLabel* label : widget.findChildren<TextLabel*>())
        if (label->isVisibleTo(&widget)) texts.append(label->text());
    return texts;
}

TEST_F(StatePanelTest, ARecoverableErrorReadsItsFixedWordsAsTextAndToAccessibility) {
    for (Style style : {Style::banner, Style::panel, Style::overlay}) {
        VelmarStatePanel panel(S::recoverableError, std::nullopt, std::nullopt, style, std::nullopt, {}, {}, std::nullopt);
        show(panel, {420, 220});
        const QStringList texts = shownTexts(panel);
        EXPECT_TRUE(texts.contains("Could not finish")) << int(style);
        // The overlay shows only its title, but still speaks the explanation.
        EXPECT_EQ(texts.contains("Try again, or choose a different scope."), style != Style::overlay) << int(style);
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&panel);
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->text(QAccessible::Name), "Could not finish");
        EXPECT_EQ(access->text(QAccessible::Value), "Try again, or choose a different scope.");
        EXPECT_EQ(access->childCount(), 0) << "texts and symbols are not separate elements";
    }
}

TEST_F(StatePanelTest, CallerTextsReplaceTheStatesOwn) {
    VelmarStatePanel panel(S::playToAnalyze, QStringLiteral("Press play"), QStringLiteral("The meter fills as you listen."),
                           Style::banner, std::nullopt, {}, {}, std::nullopt);
    EXPECT_EQ(shownTexts(panel), (QStringList{"Press play", "The meter fills as you listen."}));
    VelmarStatePanel plain(S::wholeTrackFallback, std::nullopt, std::nullopt, Style::panel, std::nullopt, {}, {}, std::nullopt);
    EXPECT_EQ(shownTexts(plain), (QStringList{"Whole track fallback",
                                              "No confident passage was found, so this uses the whole track. Preview before applying."}));
}

TEST_F(StatePanelTest, TheChipNeedsBothTitleAndActionAndTakesTheStatesKind) {
    struct Case {
        S state;
        bool title;
        bool action;
        std::optional<VelmarChipKind> chip;
    };
    const Case cases[] = {
        {S::completed, true, true, VelmarChipKind::positive},
        {S::bypassed, true, true, VelmarChipKind::signal},
        {S::noSignal, true, true, VelmarChipKind::primary},
        {S::recoverableError, true, true, VelmarChipKind::signal},
        {S::completed, true, false, std::nullopt},
        {S::completed, false, true, std::nullopt},
    };
    for (Style style : {Style::banner, Style::panel}) {
        for (const auto& c : cases) {
            int runs = 0;
            VelmarStatePanel panel(c.state, std::nullopt, std::nullopt, style,
                                   c.title ? std::optional<QString>(QStringLiteral("Retry")) : std::nullopt,
                                   c.action ? VelmarStatePanel::Action([&] { ++runs; }) : VelmarStatePanel::Action(), {},
                                   std::nullopt);
            show(panel, {420, 220});
            ASSERT_EQ(panel.actionChip() != nullptr, c.chip.has_value()) << rawValue(c.state) << int(style);
            if (!c.chip) continue;
            EXPECT_EQ(panel.actionChip()->kind(), *c.chip) << rawValue(c.state);
            EXPECT_EQ(panel.actionChip()->compact(), style == Style::banner);
            EXPECT_EQ(panel.actionChip()->title(), "Retry");
            QTest::mouseClick(panel.actionChip(), Qt::LeftButton);
            EXPECT_EQ(runs, 1);
            // The chip stays reachable inside the one element.
            QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&panel);
            ASSERT_EQ(access->childCount(), 1);
            EXPECT_EQ(access->child(0)->text(QAccessible::Name), "Retry");
        }
    }
}

TEST_F(StatePanelTest, OnlyTheBannerShowsTheDismissButton) {
    int dismissed = 0;
    VelmarStatePanel banner(S::bypassed, std::nullopt, std::nullopt, Style::banner, std::nullopt, {}, [&] { ++dismissed; },
                            std::nullopt);
    show(banner, {420, 80});
    KitButtonBase* dismiss = banner.dismissButton();
    ASSERT_NE(dismiss, nullptr);
    EXPECT_EQ(dismiss->accessibleName(), "Dismiss");
    ASSERT_NE(TipModifier::of(dismiss), nullptr);
    EXPECT_EQ(TipModifier::of(dismiss)->text(), "Hide this message. Settings are unchanged.");
    EXPECT_EQ(dismiss->size(), QSize(20, 20));
    QTest::mouseClick(dismiss, Qt::LeftButton, {}, QPoint(1, 1));  // a corner of the frame counts
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(banner.state(), S::bypassed);  // the caller decides what comes next

    VelmarStatePanel panel(S::bypassed, std::nullopt, std::nullopt, Style::panel, std::nullopt, {}, [&] { ++dismissed; },
                           std::nullopt);
    EXPECT_EQ(panel.dismissButton(), nullptr);
    EXPECT_TRUE(panel.takesClicks());
    VelmarStatePanel overlay(S::bypassed, std::nullopt, std::nullopt, Style::overlay, QStringLiteral("Retry"), [] {},
                             [] {}, std::nullopt);
    EXPECT_EQ(overlay.dismissButton(), nullptr);
    EXPECT_EQ(overlay.actionChip(), nullptr);
}

// The panel laid out in a column as wide as `width`: its height is what the layout gives it.
int laidOutHeight(VelmarStatePanel* panel, int width) {
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(panel);
    column->addStretch(1);
    host.resize(width, 800);
    host.show();
    QApplication::processEvents();
    const int height = panel->height();
    panel->setParent(nullptr);
    return height;
}

TEST_F(StatePanelTest, APanelIsAtLeast188HighAndWithoutALeastHeightAsHighAsItsContent) {
    auto defaultPanel = std::make_unique<VelmarStatePanel>(S::noIssue, std::nullopt, std::nullopt, Style::panel, std::nullopt,
                                                           VelmarStatePanel::Action(), VelmarStatePanel::Action(), std::nullopt);
    EXPECT_EQ(laidOutHeight(defaultPanel.get(), 420), 188);  // 160 + 14 above and below

    auto tall = std::make_unique<VelmarStatePanel>(S::noIssue, std::nullopt, std::nullopt, Style::panel, std::nullopt,
                                                   VelmarStatePanel::Action(), VelmarStatePanel::Action(), 300.0);
    EXPECT_EQ(laidOutHeight(tall.get(), 420), 328);

    auto fitted = std::make_unique<VelmarStatePanel>(S::noIssue, std::nullopt, std::nullopt, Style::panel,
                                                     QStringLiteral("Rescan"), [] {}, VelmarStatePanel::Action(), 0.0);
    const int height = laidOutHeight(fitted.get(), 420);
    fitted->resize(420, height);
    // The content: from the top of the first child to the bottom of the last.
    QRect content;
    for (const QWidget* child : fitted->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) content |= child->geometry();
    EXPECT_LT(height, 188);
    EXPECT_EQ(height, content.height() + 28);
    EXPECT_EQ(content.top(), 14);
}

TEST_F(StatePanelTest, OnlyAPanelWithAnActionOrDismissOrABannerTakesClicks) {
    struct Case {
        Style style;
        bool action;
        bool dismiss;
        bool reachesBeneath;
    };
    const Case cases[] = {
        {Style::panel, false, false, true},  {Style::panel, true, false, false}, {Style::panel, false, true, false},
        {Style::overlay, true, true, true},  {Style::overlay, false, false, true}, {Style::banner, false, false, false},
    };
    for (const auto& c : cases) {
        QWidget window;
        int beneath = 0;
        auto* button = new QPushButton(QStringLiteral("Beneath"), &window);
        button->setGeometry(0, 0, 400, 240);
        QObject::connect(button, &QPushButton::clicked, [&] { ++beneath; });
        auto* panel = new VelmarStatePanel(S::selectionRecommended, std::nullopt, std::nullopt, c.style,
                                           QStringLiteral("Whole Track"),
                                           c.action ? VelmarStatePanel::Action([] {}) : VelmarStatePanel::Action(),
                                           c.dismiss ? VelmarStatePanel::Action([] {}) : VelmarStatePanel::Action(),
                                           std::nullopt, &window);
        panel->setGeometry(0, 0, 400, 240);
        panel->raise();
        show(window, {400, 240});
        // An empty corner of the panel, away from its chip and texts.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(6, 230));
        EXPECT_EQ(beneath == 1, c.reachesBeneath) << int(c.style) << c.action << c.dismiss;
    }
}

TEST_F(StatePanelTest, WorkingStatesShowASpinnerExceptInTheOverlay) {
    struct Case {
        S state;
        Style style;
        bool spinner;
        const char* symbol;
    };
    const Case cases[] = {
        {S::analyzing, Style::banner, true, ""},
        {S::inProgress, Style::panel, true, ""},
        {S::analyzing, Style::overlay, false, "waveform.badge.magnifyingglass"},
        {S::inProgress, Style::overlay, false, "hourglass"},
        {S::completed, Style::banner, false, "checkmark.circle.fill"},
    };
    for (const auto& c : cases) {
        VelmarStatePanel panel(c.state, std::nullopt, std::nullopt, c.style, std::nullopt, {}, {}, std::nullopt);
        EXPECT_EQ(panel.spinner() != nullptr, c.spinner) << rawValue(c.state) << int(c.style);
        EXPECT_EQ(panel.leadingSymbol(), QString::fromUtf8(c.symbol)) << rawValue(c.state) << int(c.style);
    }
    // A change of state redraws in place.
    VelmarStatePanel panel(S::analyzing, std::nullopt, std::nullopt, Style::banner, std::nullopt, {}, {}, std::nullopt);
    panel.setState(S::completed);
    EXPECT_EQ(panel.spinner(), nullptr);
    EXPECT_EQ(shownTexts(panel).first(), "Complete");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&panel)->text(QAccessible::Name), "Complete");
}

TEST_F(StatePanelTest, ALongExplanationWrapsInABannerAndStopsAtTwoLinesInAPanel) {
    const QString longText = QStringLiteral(
        "This explanation goes on for a good while so that at the width of a narrow panel it needs many lines, "
        "certainly more than two, and every one of them should show in the banner but not in the panel.");
    VelmarStatePanel banner(S::noIssue, std::nullopt, longText, Style::banner, std::nullopt, {}, {}, std::nullopt);
    VelmarStatePanel panel(S::noIssue, std::nullopt, longText, Style::panel, std::nullopt, {}, {}, std::nullopt);
    show(banner, {260, 200});
    show(panel, {260, 300});
    const auto explanationLabel = [&](const QWidget& w) {
        for (TextLabel* label : w.findChildren<TextLabel*>())
            if (label->text() == longText) return label;
        return static_cast<TextLabel*>(nullptr);
    };
    TextLabel* wrapped = explanationLabel(banner);
    TextLabel* cut = explanationLabel(panel);
    ASSERT_NE(wrapped, nullptr);
    ASSERT_NE(cut, nullptr);
    const double line = QFontMetricsF(kitFont(10, QFont::Medium)).lineSpacing();
    EXPECT_GT(wrapped->height(), 3 * line);
    const QStringList lines = cut->wrappedLines(cut->width());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("\u2026")));
}

class SpinnerTest : public testing::ViewTest {
protected:
    // The spinner moves by display frames (1/60 s each), whatever the clock's rounding.
    void advanceFrames(int frames) {
        for (int i = 0; i < frames; ++i) scheduler().advanceMs(1000.0 / 60.0);
    }
};

TEST_F(SpinnerTest, TurnsOnceASecondWhileShownEvenUnderReduceMotion) {
    forceAnimations(true);
    forceReduceMotion(true);
    Spinner spinner;
    show(spinner, {16, 16});
    EXPECT_TRUE(spinner.turning());
    EXPECT_EQ(spinner.angleDegrees(), 0.0);
    advanceFrames(15);  // a quarter second
    EXPECT_NEAR(spinner.angleDegrees(), 90.0, 1e-6);
    advanceFrames(60);
    EXPECT_NEAR(spinner.angleDegrees(), 90.0, 1e-6);  // a whole turn later, in the same place
    spinner.hide();
    EXPECT_FALSE(spinner.turning());
    advanceFrames(30);
    EXPECT_NEAR(spinner.angleDegrees(), 90.0, 1e-6);
    // The arc is drawn: some of its pixels are opaque.
    spinner.show();
    const QImage image = grab(spinner, QStringLiteral("arc"));
    EXPECT_GT(testing::regionStats(image, image.rect()).max[3], 200);
}

TEST_F(SpinnerTest, CoveredWholeItTurnsWithoutAskingTheWindowForFrames) {
    forceAnimations(true);
    QWidget window;
    auto* spinner = new Spinner(16.0, &window);
    spinner->setGeometry(10, 10, 16, 16);
    // An opaque sibling laid over the spinner, larger than it on every side.
    auto* cover = new QWidget(&window);
    cover->setAutoFillBackground(true);
    cover->setGeometry(0, 0, 40, 40);
    cover->raise();
    show(window, {60, 60});
    QApplication::processEvents();
    struct Passes : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::UpdateRequest) ++count;
            return false;
        }
    } passes;
    window.windowHandle()->installEventFilter(&passes);
    window.installEventFilter(&passes);
    const auto frames = [&](int count) {
        passes.count = 0;
        for (int i = 0; i < count; ++i) {
            advanceFrames(1);
            QApplication::sendPostedEvents();
        }
        return passes.count;
    };
    ASSERT_TRUE(spinner->turning());
    EXPECT_EQ(frames(15), 0);
    EXPECT_NEAR(spinner->angleDegrees(), 90.0, 1e-6);  // it kept turning underneath
    // A cover leaving a pixel of it open: every frame asks for a pass again.
    cover->setGeometry(0, 0, 40, 25);
    QApplication::processEvents();
    EXPECT_EQ(frames(3), 3);
}

TEST_F(SpinnerTest, RestsWithAnimationsOff) {
    Spinner spinner;
    show(spinner, {16, 16});
    EXPECT_FALSE(spinner.turning());
    forceAnimations(true);
    EXPECT_TRUE(spinner.turning());
    forceAnimations(false);
    EXPECT_FALSE(spinner.turning());
}

}  // namespace state_panel_test
}  // namespace velmar::ui::kit
