// Panel headers: the disclosure row's word, chevron and accessible name; the header's gap after
// its title block; a subtitle that wraps and grows the block; the processing header's chrome.
#include "ui/kit/panel_headers.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "ui/kit/height_reveal.h"
#include "ui/kit/text.h"
#include "view_test.h"

namespace velmar::ui::kit {
namespace panel_headers_test {

class PanelHeadersTest : public testing::ViewTest {};

TEST_F(PanelHeadersTest, AHeightRevealGrowsFromNothingKeepsItsBoxWhileShuttingAndJumpsWithoutAnimations) {
    forceAnimations(true);
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* box = new QWidget(&host);
    box->setFixedWidth(200);
    auto* inner = new QVBoxLayout(box);
    auto* filler = new QWidget(box);
    filler->setMinimumHeight(100);
    inner->addWidget(filler);
    column->addWidget(box);
    int shut = 0;
    HeightReveal reveal(box, false, [&] { ++shut; });
    show(host, {300, 300});
    EXPECT_FALSE(box->isVisibleTo(&host));

    reveal.setOpen(true, Motion::micro);
    EXPECT_TRUE(box->isVisibleTo(&host));  // at once, from no height
    EXPECT_EQ(box->maximumHeight(), 0);
    scheduler().advanceMs(70);  // half of the 0.14 s
    EXPECT_GT(box->maximumHeight(), 0);
    EXPECT_LT(box->maximumHeight(), box->sizeHint().height());
    scheduler().advanceMs(200);
    EXPECT_EQ(reveal.amount(), 1.0);
    EXPECT_EQ(box->maximumHeight(), QWIDGETSIZE_MAX);

    reveal.setOpen(false, Motion::micro);
    EXPECT_TRUE(box->isVisibleTo(&host));  // kept while it shuts
    EXPECT_EQ(shut, 0);
    scheduler().advanceMs(300);
    EXPECT_FALSE(box->isVisibleTo(&host));
    EXPECT_EQ(box->maximumHeight(), QWIDGETSIZE_MAX);
    EXPECT_EQ(shut, 1);

    forceAnimations(false);
    reveal.setOpen(true, Motion::micro);
    EXPECT_TRUE(box->isVisibleTo(&host));
    EXPECT_EQ(box->maximumHeight(), QWIDGETSIZE_MAX);
    reveal.jumpTo(false);
    EXPECT_FALSE(box->isVisibleTo(&host));
}

TEST_F(PanelHeadersTest, DisclosureSwapsItsWordAtOnceAndTurnsTheChevronWithTheMicroToken) {
    forceAnimations(true);
    VelmarDisclosureLabel label(QStringLiteral("Stereo"), QStringLiteral("circle.fill"), false, QStringLiteral("Wide"));
    show(label, {320, 32});
    EXPECT_EQ(label.stateWord(), "Show");
    EXPECT_EQ(label.chevronDegrees(), -90.0);
    EXPECT_EQ(label.accessibleName(), "Stereo, collapsed");
    label.setExpanded(true);
    EXPECT_EQ(label.stateWord(), "Hide");  // at once
    EXPECT_EQ(label.accessibleName(), "Stereo, expanded");
    EXPECT_EQ(label.chevronDegrees(), -90.0);  // the turn starts with the next frame
    scheduler().advanceMs(70);
    EXPECT_GT(label.chevronDegrees(), -90.0);
    EXPECT_LT(label.chevronDegrees(), 0.0);
    scheduler().advanceMs(90);
    EXPECT_EQ(label.chevronDegrees(), 0.0);
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&label);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->text(QAccessible::Name), "Stereo, expanded");

    forceAnimations(false);
    label.setExpanded(false);
    EXPECT_EQ(label.chevronDegrees(), -90.0);  // no animation: straight to the end
    EXPECT_EQ(label.stateWord(), "Show");
}

TEST_F(PanelHeadersTest, DisclosureFormsShowTitleAndDetailAsTheyShould) {
    const VelmarDisclosureLabel full(QStringLiteral("Stereo"), QStringLiteral("circle.fill"), true, QStringLiteral("Wide"));
    EXPECT_EQ(full.titleText(), "STEREO");
    EXPECT_TRUE(full.showsDetail());
    EXPECT_EQ(full.sizeHint().height(), 32);
    const VelmarDisclosureLabel emptyDetail(QStringLiteral("Stereo"), QStringLiteral("circle.fill"), true, QString());
    EXPECT_FALSE(emptyDetail.showsDetail());
    const VelmarDisclosureLabel compact(QStringLiteral("Stereo"), QStringLiteral("circle.fill"), true, QStringLiteral("Wide"), true);
    EXPECT_EQ(compact.titleText(), "Stereo");
    EXPECT_FALSE(compact.showsDetail());
    EXPECT_EQ(compact.sizeHint().height(), 28);
}

TEST_F(PanelHeadersTest, AHeaderWithoutActionsKeepsTheGapAfterItsTitleBlock) {
    for (const int width : {0, 900}) {
        ToolPanelHeader header(QStringLiteral("Repair Workbench"), QStringLiteral("bandage"), std::nullopt);
        show(header, {std::max(width, header.minimumSizeHint().width()), 80});
        const QRect title = header.titleBlock()->geometry();
        EXPECT_EQ(title.left(), 20);
        EXPECT_LE(title.right() + 1 + ToolPanelHeader::MIN_GAP, header.width() - 20) << width;
    }
    // With actions the gap sits between the title block and them.
    auto* actions = new QPushButton(QStringLiteral("Return to workspace"));
    ToolPanelHeader header(QStringLiteral("Repair Workbench"), QStringLiteral("bandage"), std::nullopt, actions);
    show(header, {header.minimumSizeHint().width(), 80});
    EXPECT_GE(actions->geometry().left() - (header.titleBlock()->geometry().right() + 1), ToolPanelHeader::MIN_GAP);
}

TEST_F(PanelHeadersTest, ALongSubtitleWrapsAndTheTitleBlockGrows) {
    const QString longText = QStringLiteral("Find clicks, crackle, hum and clipping in the source and repair them with "
                                            "previews, a history of every pass and replay of a saved recipe.");
    ToolPanelTitle none(QStringLiteral("Repair"), QStringLiteral("bandage"), std::nullopt);
    ToolPanelTitle wrapped(QStringLiteral("Repair"), QStringLiteral("bandage"), longText);
    EXPECT_EQ(none.subtitleLabel(), nullptr);
    ASSERT_NE(wrapped.subtitleLabel(), nullptr);
    EXPECT_GT(wrapped.heightForWidth(300), wrapped.heightForWidth(1400));
    EXPECT_GT(wrapped.subtitleLabel()->heightForWidth(240), 2 * QFontMetrics(kitFont(Theme::Typography::supporting)).height());
}

TEST_F(PanelHeadersTest, ProcessingHeaderChromeKeepsItsHeightAndHairline) {
    forceScheme(ColorScheme::light);
    VelmarProcessingHeaderChrome chrome(new QLabel(QStringLiteral("EQ")));
    show(chrome, {300, chrome.sizeHint().height()});
    EXPECT_GE(chrome.height(), VelmarProcessingHeaderChrome::MIN_ROW_HEIGHT + VelmarProcessingHeaderChrome::BOTTOM_PADDING);
    const QImage image = grabOpaque(chrome);
    const QColor background = Theme::bg.resolve(ColorScheme::light);
    EXPECT_TRUE(testing::near(testing::probe(image, 150, chrome.height() - 1),
                              testing::over(Theme::hairline.resolve(ColorScheme::light), background), 1));
    EXPECT_TRUE(testing::near(testing::probe(image, 150, chrome.height() - 2), background, 0));
}

}  // namespace panel_headers_test
}  // namespace velmar::ui::kit
