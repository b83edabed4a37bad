// The export-quality preview's controller over a model on the fake engine: the request's rate,
// currency (settings, export rate, session, owner), cancellation and the preview file's life.
#include "ui/review/master_quality_preview.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QThread>
#include <QThreadPool>

#include <filesystem>
#include <functional>
#include <memory>

#include "bridge/engine_runner.h"
#include "unit/document/full_song_review_fixture.h"

namespace velmar::document {
namespace quality_preview_test {

using full_song_review_test::FullSongReviewTest;
using workflow_fixture::WorkflowModel;
using full_song_review_test::masterJSON;
using ui::review::QualityPreviewController;
using Owner = playback::PlaybackCoordinator::Owner;

class QualityPreviewTest : public FullSongReviewTest {
protected:
    void SetUp() override {
        FullSongReviewTest::SetUp();
        playback::PlaybackCoordinator::shared().setOwner(std::nullopt);
    }
    void TearDown() override {
        preview.reset();
        playback::PlaybackCoordinator::shared().setOwner(std::nullopt);
        FullSongReviewTest::TearDown();
    }
    QualityPreviewController& open() {
        preview = std::make_unique<QualityPreviewController>(*model, nullptr, std::nullopt);
        preview->appeared();
        return *preview;
    }
    // Renders answered by the song itself and a report.
    void answers(int count) {
        std::vector<std::vector<std::string>> blocks;
        for (int i = 0; i < count; ++i) blocks.push_back({copying(), printing("report", masterJSON("-9.0", "1.0"))});
        script(blocks);
    }
    bool waitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 400 && !done(); ++i) {
            settle();
            if (!done()) QThread::msleep(5);
        }
        return done();
    }
    std::unique_ptr<QualityPreviewController> preview;
};

TEST_F(QualityPreviewTest, SourceRateRendersAtTheSourceRateAndSwitchingTo48kHzPausesAndMarksStale) {
    WorkflowModel& m = ready();
    answers(2);
    QualityPreviewController& p = open();
    p.render();
    EXPECT_TRUE(p.running());
    EXPECT_EQ(p.requestedRate(), 0);
    ASSERT_TRUE(waitFor([&] { return p.hasPlayer(); })) << p.error().value_or("");
    EXPECT_FALSE(argAfter(runs().back(), "--output-sample-rate").has_value());
    EXPECT_EQ(p.renderedRate(), 0);
    ASSERT_TRUE(p.output().has_value());
    const std::string first = *p.output();
    EXPECT_EQ(std::filesystem::path(first).filename().string().rfind("velmar_quality_", 0), 0u);
    EXPECT_FALSE(p.isStale());

    m.settings().setExportSampleRate(model::ExportSampleRate::hz48000);
    settle();
    EXPECT_TRUE(p.isStale());
    EXPECT_FALSE(p.isPlaying());
    EXPECT_TRUE(p.hasPlayer());
    EXPECT_TRUE(std::filesystem::exists(first));
    // Play on a stale preview renders again; that render's stop deletes the stale file.
    p.togglePlayback();
    EXPECT_TRUE(p.running());
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_EQ(p.requestedRate(), 48000);
    ASSERT_TRUE(waitFor([&] { return p.hasPlayer(); }));
    EXPECT_EQ(argAfter(runs().back(), "--output-sample-rate"), "48000");
}

TEST_F(QualityPreviewTest, ASettingChangeDuringARenderCancelsItWithoutAMessage) {
    WorkflowModel& m = ready();
    script({{"hang"}});
    QualityPreviewController& p = open();
    p.render();
    ASSERT_TRUE(p.running());
    m.settings().setCompression(0.2);
    settle();
    EXPECT_FALSE(p.running());
    EXPECT_FALSE(p.error().has_value());
    ASSERT_TRUE(waitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
    settle();
    EXPECT_FALSE(p.error().has_value());
    EXPECT_TRUE(bridge::test::ScratchFolder::entriesOf(model->engine()->tempFolder().path(), "velmar_quality_").empty());
}

TEST_F(QualityPreviewTest, RateSwitchedToSourceDuringA441RenderDropsTheResultWithAMessage) {
    WorkflowModel& m = ready();
    m.settings().setExportSampleRate(model::ExportSampleRate::hz44100);
    answers(1);
    QualityPreviewController& p = open();
    p.render();
    m.settings().setExportSampleRate(model::ExportSampleRate::source);
    EXPECT_TRUE(p.running());  // 0 is still the rate the (absent) preview was rendered at
    ASSERT_TRUE(waitFor([&] { return !p.running() && !p.preparingMonitoring(); }));
    EXPECT_FALSE(p.hasPlayer());
    EXPECT_EQ(p.error(), std::string(ui::review::PREVIEW_SETTINGS_CHANGED));
    EXPECT_TRUE(bridge::test::ScratchFolder::entriesOf(model->engine()->tempFolder().path(), "velmar_quality_").empty());
}

TEST_F(QualityPreviewTest, TheTransportStartingEndsThePreviewAndDeletesItsFile) {
    ready();
    answers(1);
    QualityPreviewController& p = open();
    p.render();
    ASSERT_TRUE(waitFor([&] { return p.hasPlayer(); }));
    const std::string file = *p.output();
    playback::PlaybackCoordinator::shared().claim(Owner::transport);
    EXPECT_FALSE(p.hasPlayer());
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(QualityPreviewTest, RenderAgainWhileExportingOnlyRemovesThePreviewAndANewSongStopsIt) {
    WorkflowModel& m = ready();
    answers(2);
    QualityPreviewController& p = open();
    p.render();
    ASSERT_TRUE(waitFor([&] { return p.hasPlayer(); }));
    const std::string file = *p.output();
    m.setIsExporting(true);
    p.render();
    EXPECT_FALSE(p.running());
    EXPECT_FALSE(p.hasPlayer());
    EXPECT_FALSE(std::filesystem::exists(file));
    m.setIsExporting(false);
    p.render();
    ASSERT_TRUE(waitFor([&] { return p.hasPlayer(); }));
    const std::string second = *p.output();
    m.load(song, std::nullopt, std::nullopt, false);
    settle();
    EXPECT_FALSE(p.hasPlayer());
    EXPECT_FALSE(std::filesystem::exists(second));
}

TEST_F(QualityPreviewTest, ThePageOffersRenderAndPlayWithASongOnIdleModelAndEscapeClosesAndDeletesThePreview) {
    WorkflowModel& m = make();
    int closes = 0;
    auto page = std::make_unique<ui::review::MasterQualityPreview>(m, nullptr, std::nullopt,
                                                                   QStringLiteral("Back to Review"), [&] { ++closes; });
    page->show();
    settle();
    EXPECT_FALSE(page->renderAndPlayEnabled());  // no song
    page.reset();
    ready();
    page = std::make_unique<ui::review::MasterQualityPreview>(*model, nullptr, std::nullopt,
                                                              QStringLiteral("Back to Review"), [&] { ++closes; });
    page->show();
    settle();
    EXPECT_TRUE(page->renderAndPlayEnabled());
    model->setIsWorking(true);
    settle();
    EXPECT_FALSE(page->renderAndPlayEnabled());
    model->setIsWorking(false);
    settle();

    answers(1);
    page->controller().render();
    settle();
    ASSERT_TRUE(waitFor([&] { return page->controller().hasPlayer(); }));
    EXPECT_TRUE(page->renderAgainEnabled());  // stays on; while exporting it only removes the preview
    if (page->controller().isPlaying()) page->controller().togglePlayback();
    settle();
    EXPECT_EQ(page->playTitle(), QStringLiteral("Play"));

    const std::string file = *page->controller().output();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(page.get(), &escape);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(page->controller().hasPlayer());
    EXPECT_FALSE(std::filesystem::exists(file));
    page.reset();
}

}  // namespace quality_preview_test
}  // namespace velmar::document
