// The export-quality preview's controller over a model on the fake engine: the request's rate,
// currency (settings, export rate, session, owner), cancellation and the preview file's life.
#include "ui/review/master_quality_preview.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QSlider>
#include <QThreadPool>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "bridge/engine_runner.h"
#include "ui/tools/tool_window_store.h"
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
    // Never waits on the thread pool: a render that does not end fails the test instead of
    // holding it.
    bool waitFor(const std::function<bool()>& done) { return waitUntil(done, 10000); }
    static bool poolIdle() { return QThreadPool::globalInstance()->activeThreadCount() == 0; }
    // How many one-shot "master" runs the engine has started.
    int masterStarts() const {
        int count = 0;
        for (const auto& args : runs()) count += !args.empty() && args.front() == "master";
        return count;
    }
    std::vector<std::string> previewFiles() const {
        return bridge::test::ScratchFolder::entriesOf(model->engine()->tempFolder().path(), "velmar_quality_");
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
    EXPECT_TRUE(previewFiles().empty());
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

// A minimised page keeps its preview but not its transport's clock: nothing follows the player
// off screen. Restored, the slider reads the player's position at once and the clock runs again.
TEST_F(QualityPreviewTest, AMinimisedPageRestsItsTransportAndRestoredReadsThePosition) {
    ready();
    answers(1);
    auto page = std::make_unique<ui::review::MasterQualityPreview>(*model, nullptr, std::nullopt,
                                                                   QStringLiteral("Back to Review"), [] {});
    page->show();
    settle();
    EXPECT_FALSE(page->transportTicking());  // no preview yet: no transport
    page->controller().render();
    ASSERT_TRUE(waitFor([&] { return page->controller().hasPlayer(); })) << page->controller().error().value_or("");
    settle();
    if (page->controller().isPlaying()) page->controller().togglePlayback();
    settle();
    auto* slider = page->findChild<QSlider*>();
    ASSERT_NE(slider, nullptr);
    EXPECT_TRUE(page->transportTicking());

    page->showMinimized();
    EXPECT_FALSE(page->transportTicking());
    EXPECT_TRUE(page->controller().hasPlayer());  // minimising ends nothing
    // Moved while minimised to a reading far from the slider's: the song is 0.1 s long, so the
    // slider's 0 to 1000 spans 0.1 s.
    ASSERT_NEAR(page->controller().duration(), 0.1, 1e-6);
    const int before = slider->value();
    const double target = before < 500 ? 0.08 : 0.02;
    page->controller().seek(target);
    ASSERT_NEAR(page->controller().position(), target, 1e-3);
    EXPECT_FALSE(page->transportTicking());

    page->showNormal();
    EXPECT_NEAR(slider->value(), target / 0.1 * 1000.0, 10.0);
    EXPECT_TRUE(page->transportTicking());
    page.reset();
}

// The first render starts the engine's long-lived worker; the second one's request hangs in that
// worker. Escape during "Rendering current master…" ends the worker's request at once (no
// one-shot render follows it), deletes the file and closes the page.
TEST_F(QualityPreviewTest, EscapeDuringARenderInTheRunningWorkerEndsItDeletesTheFileAndCloses) {
    ready();
    const std::string workerScript = scratch.file("worker-script");
    std::ofstream(workerScript, std::ios::trunc) << "write {\"echo\": 0}\\n\n--\nhang\n";
    const std::string workerInput = scratch.file("worker-input");
    bridge::test::ScopedEnv worker("VELMAR_FAKE_WORKER_SCRIPT", workerScript);
    bridge::test::ScopedEnv input("VELMAR_FAKE_WORKER_STDIN_LOG", workerInput);
    // The worker's first answer is no report, so the first render falls back to a one-shot run.
    answers(1);
    int closes = 0;
    auto page = std::make_unique<ui::review::MasterQualityPreview>(*model, nullptr, std::nullopt,
                                                                   QStringLiteral("Back to Review"), [&] { ++closes; });
    page->show();
    page->controller().render();
    ASSERT_TRUE(waitFor([&] { return page->controller().hasPlayer(); })) << page->controller().error().value_or("");
    ASSERT_TRUE(waitFor(poolIdle));
    ASSERT_EQ(masterStarts(), 1);
    const auto requestsSent = [&] {
        std::ifstream in(workerInput);
        int lines = 0;
        for (std::string line; std::getline(in, line);) lines += !line.empty();
        return lines;
    };
    ASSERT_EQ(requestsSent(), 1);
    page->controller().render();
    ASSERT_TRUE(waitFor([&] { return requestsSent() == 2; }));
    EXPECT_EQ(page->actionText(), QStringLiteral("Rendering current master\u2026"));

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(page.get(), &escape);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(page->controller().running());
    EXPECT_TRUE(waitFor(poolIdle)) << "the cancelled render still waits on the worker";
    EXPECT_TRUE(waitFor([&] { return previewFiles().empty(); }));
    EXPECT_FALSE(page->controller().error().has_value());
    EXPECT_EQ(masterStarts(), 1);  // the cancel is not followed by a one-shot render
    page.reset();
}

// Play on a preview parked within 0.01 s of its end starts it from the top; parked earlier, it
// plays on from there.
TEST_F(QualityPreviewTest, PlayWithinTheEndMarginStartsFromTheTop) {
    ready();
    answers(1);
    QualityPreviewController& p = open();
    p.render();
    ASSERT_TRUE(waitFor([&] { return p.hasPlayer(); }));
    const double duration = p.duration();
    ASSERT_NEAR(duration, 0.1, 1e-6);  // the song's 4800 frames at 48 kHz, rendered as they are
    struct Case {
        double parkedS;
        bool fromTop;
    };
    for (const Case& c : {Case{duration - 0.005, true}, Case{duration - 0.02, false}}) {
        if (p.isPlaying()) p.togglePlayback();
        p.seek(c.parkedS);
        ASSERT_NEAR(p.position(), c.parkedS, 1e-3);
        p.togglePlayback();
        EXPECT_TRUE(p.isPlaying()) << c.parkedS;
        if (c.fromTop) {
            EXPECT_LT(p.position(), 0.1) << c.parkedS;
        } else {
            EXPECT_GE(p.position(), c.parkedS - 1e-3) << c.parkedS;
        }
    }
    if (p.isPlaying()) p.togglePlayback();
}

// Moving the inline page into the Review window hands a ready preview over with its file and
// position, paused and not rendered again; a preview still rendering is cancelled and the
// window's page starts idle.
TEST_F(QualityPreviewTest, DetachingHandsAReadyPreviewOverAndARenderingOneEndsIdle) {
    ready();
    answers(1);
    ui::tools::ToolWindowStore store(*model);
    auto inline_ = std::make_unique<QualityPreviewController>(*model, &store, std::nullopt);
    inline_->appeared();
    inline_->render();
    ASSERT_TRUE(waitFor([&] { return inline_->hasPlayer(); }));
    if (inline_->isPlaying()) inline_->togglePlayback();
    inline_->seek(0.05);
    const std::string file = *inline_->output();
    const int startsBefore = masterStarts();
    store.beginTransfer(ui::tools::ToolWindow::review, [&] { inline_->disappeared(); });
    inline_.reset();
    EXPECT_TRUE(std::filesystem::exists(file));

    QualityPreviewController detached(*model, &store, ui::tools::ToolWindow::review);
    detached.appeared();
    EXPECT_FALSE(store.qualitySnapshot().has_value());
    ASSERT_TRUE(waitFor([&] { return detached.hasPlayer(); })) << detached.error().value_or("");
    EXPECT_EQ(detached.output(), file);
    EXPECT_NEAR(detached.position(), 0.05, 1e-3);
    EXPECT_FALSE(detached.isPlaying());
    EXPECT_FALSE(detached.isStale());
    EXPECT_EQ(masterStarts(), startsBefore);
    detached.stop();
    EXPECT_FALSE(std::filesystem::exists(file));

    // During a render: nothing is handed over and the engine is ended.
    script({{"hang"}});
    inline_ = std::make_unique<QualityPreviewController>(*model, &store, std::nullopt);
    inline_->appeared();
    inline_->render();
    ASSERT_TRUE(inline_->running());
    store.beginTransfer(ui::tools::ToolWindow::review, [&] { inline_->disappeared(); });
    EXPECT_FALSE(store.qualitySnapshot().has_value());
    inline_.reset();
    QualityPreviewController idle(*model, &store, ui::tools::ToolWindow::review);
    idle.appeared();
    EXPECT_FALSE(idle.running());
    EXPECT_FALSE(idle.preparingMonitoring());
    EXPECT_FALSE(idle.hasPlayer());
    EXPECT_FALSE(idle.output().has_value());
    EXPECT_TRUE(waitFor(poolIdle));
    EXPECT_TRUE(waitFor([&] { return previewFiles().empty(); }));
    idle.disappeared();
}

}  // namespace quality_preview_test
}  // namespace velmar::document
