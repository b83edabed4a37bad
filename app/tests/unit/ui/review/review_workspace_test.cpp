// The review workspace over a real model without an engine: its sizes per page and host, the
// overview's heading, page routing (rows, back controls, the delivery page's preview buttons),
// the export chip and Escape.
#include "ui/review/review_workspace_view.h"

#include <QKeyEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

#include "ui/kit/buttons.h"
#include "ui/kit/pills.h"
#include "unit/ui/guided/listening_fixture.h"

namespace velmar::ui::review {
namespace review_workspace_test {

using listening_fixture::ListeningViewTest;
using tools::ReviewPage;

// A stand-in page whose buttons are the embedded view's back and preview controls.
QWidget* standIn(const char* name, std::vector<std::pair<const char*, std::function<void()>>> calls) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    for (auto& [title, call] : calls) {
        auto* button = new QPushButton(QString::fromLatin1(title), page);
        button->setObjectName(QString::fromLatin1(title));
        QObject::connect(button, &QPushButton::clicked, page, call);
    }
    return page;
}

class ReviewWorkspaceTest : public ListeningViewTest {
protected:
    ReviewWorkspaceView& make(std::optional<tools::ToolWindow> detached = std::nullopt,
                              ReviewPage page = ReviewPage::overview) {
        ReviewWorkspacePages pages;
        pages.song = [](std::function<void()> back, QWidget*) { return standIn("song", {{"Back to Review", back}}); };
        pages.sound = [](std::function<void()> back, QWidget*) { return standIn("sound", {{"Back to Review", back}}); };
        pages.codec = [](std::function<void()> back, QWidget*) { return standIn("codec", {{"Back to Review", back}}); };
        pages.delivery = [](std::function<void()> back, std::function<void()> quality, std::function<void()> codec,
                            QWidget*) {
            return standIn("delivery", {{"Back to Review", back}, {"quality", quality}, {"codecs", codec}});
        };
        auto& view = keep(std::make_unique<ReviewWorkspaceView>(*model, nullptr, detached, page, std::move(pages),
                                                                [this] { ++closes; }, [this] { ++exports; }));
        if (detached) view.resize(900, 700);
        view.show();
        settle();
        return view;
    }
    void click(ReviewWorkspaceView& view, const QString& name) {
        auto* button = view.pageContent()->findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
        settle();
    }
    int closes = 0, exports = 0;
};

TEST_F(ReviewWorkspaceTest, InlineIs800WideAndItsHeightFollowsThePage) {
    ReviewWorkspaceView& view = make();
    const std::pair<ReviewPage, int> heights[] = {{ReviewPage::overview, 680}, {ReviewPage::song, 400},
                                                  {ReviewPage::sound, 440},    {ReviewPage::codec, 420},
                                                  {ReviewPage::delivery, 740}};
    for (const auto& [page, height] : heights) {
        view.setPage(page);
        EXPECT_EQ(view.width(), 800);
        EXPECT_EQ(view.height(), height) << int(page);
    }
    view.setPage(ReviewPage::codec);
    model->setCodecPreviewResults({document::CodecPreviewResult{model::Uuid::random(), model::ExportFormat::mp3High,
                                                                -1.2, -9.0, -1.0, "/nowhere/preview.mp3"}});
    settle();
    EXPECT_EQ(view.height(), 520);
}

TEST_F(ReviewWorkspaceTest, DetachedTakesTheWindowsSizeWithoutADetachButton) {
    ReviewWorkspaceView& view = make(tools::ToolWindow::review, ReviewPage::sound);
    EXPECT_EQ(view.page(), ReviewPage::sound);
    EXPECT_EQ(view.width(), 900);
    EXPECT_EQ(view.height(), 700);
    EXPECT_FALSE(view.showsDetachButton());
}

TEST_F(ReviewWorkspaceTest, HeadingSaysMeasuredOnlyWithAReportOfTheCurrentRender) {
    ReviewWorkspaceView& view = make();
    EXPECT_EQ(view.headingTitle(), QStringLiteral("Ready for a final listen"));
    model->setIsExportCurrent(true);
    settle();
    EXPECT_EQ(view.headingTitle(), QStringLiteral("Ready for a final listen"));  // current, but no report
    model->setReport(model::MasterReport{});
    settle();
    EXPECT_EQ(view.headingTitle(), QStringLiteral("Current master measured"));
    model->setIsExportCurrent(false);
    settle();
    EXPECT_EQ(view.headingTitle(), QStringLiteral("Ready for a final listen"));
}

TEST_F(ReviewWorkspaceTest, RowsBackControlsAndDeliveryButtonsSwitchPagesInPlace) {
    ReviewWorkspaceView& view = make();
    const std::pair<const char*, ReviewPage> rows[] = {{"reviewRow_Full song", ReviewPage::song},
                                                       {"reviewRow_Export sound", ReviewPage::sound},
                                                       {"reviewRow_Codec", ReviewPage::codec},
                                                       {"reviewRow_Delivery", ReviewPage::delivery}};
    for (const auto& [row, page] : rows) {
        click(view, QString::fromLatin1(row));
        EXPECT_EQ(view.page(), page);
        click(view, QStringLiteral("Back to Review"));
        EXPECT_EQ(view.page(), ReviewPage::overview);
    }
    view.setPage(ReviewPage::delivery);
    click(view, QStringLiteral("quality"));
    EXPECT_EQ(view.page(), ReviewPage::sound);
    EXPECT_EQ(view.pageContent()->objectName(), QStringLiteral("sound"));
    view.setPage(ReviewPage::delivery);
    click(view, QStringLiteral("codecs"));
    EXPECT_EQ(view.page(), ReviewPage::codec);
    EXPECT_EQ(closes, 0);
}

TEST_F(ReviewWorkspaceTest, ExportIsOffWhileExportingAndEscapeCloses) {
    ReviewWorkspaceView& view = make();
    model->setIsExporting(true);
    settle();
    EXPECT_FALSE(view.exportChip()->isEnabled());
    model->setIsExporting(false);
    settle();
    ASSERT_TRUE(view.exportChip()->isEnabled());
    view.exportChip()->click();
    EXPECT_EQ(exports, 1);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &escape);
    EXPECT_EQ(closes, 1);
}

// Inline, a new height is reached along the soft spring: part of the way after a few frames, all
// of it once the spring has settled; the width never moves.
TEST_F(ReviewWorkspaceTest, AHeightChangeIsAnimatedOnTheClock) {
    ReviewWorkspaceView& view = make();
    forceAnimations(true);
    ASSERT_EQ(view.height(), 680);
    view.setPage(ReviewPage::song);
    EXPECT_EQ(view.height(), 680);  // nothing moves before the first frame
    scheduler().advanceMs(50);
    EXPECT_LT(view.height(), 680);
    EXPECT_GT(view.height(), 400);
    EXPECT_EQ(view.width(), 800);
    scheduler().advanceMs(3000);
    EXPECT_EQ(view.height(), 400);
    view.setPage(ReviewPage::delivery);
    scheduler().advanceMs(3000);
    EXPECT_EQ(view.height(), 740);
    forceAnimations(false);
}

}  // namespace review_workspace_test
}  // namespace velmar::ui::review
