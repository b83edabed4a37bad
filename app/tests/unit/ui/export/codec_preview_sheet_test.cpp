// The codec preview page offscreen: its row texts and verdicts, what it shows for each state of
// the model (empty, running, results, stale, error) and the height it asks for, the stale pause,
// what its going away does (stop and delete, or only pause while it moves into the Review window),
// and the Review window's codec page, whose closing stops the preview.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/app_model.h"
#include "playback/output/playback_coordinator.h"
#include "shell/app_delegate.h"
#include "shell/tool_window_controller.h"
#include "support/offline_model.h"
#include "ui/export/codec_preview_sheet.h"
#include "ui/kit/text.h"
#include "ui/review/review_workspace_view.h"
#include "ui/tools/tool_window_store.h"
#include "unit/shell/shell_fakes.h"
#include "view_test.h"

namespace velmar::ui::exports {
namespace codec_preview_sheet_test {

using document::CodecPreviewResult;

CodecPreviewResult sheetResult(model::ExportFormat format, double truePeak, double ceiling, double lufs = -9.0,
                               const std::string& url = "/nowhere/preview.mp3") {
    return CodecPreviewResult{model::Uuid::random(), format, truePeak, lufs, ceiling, url};
}

TEST(CodecPreviewSheetText, TruePeakVerdictsAndNumbers) {
    struct Case {
        double truePeak, ceiling;
        const char* peakText;
        const char* verdict;
        bool flagged;
    };
    const std::vector<Case> cases{
        {0.00, -1.0, "+0.00 dBTP", "Over -1.0 ceiling", true},      // at 0 dBTP the ceiling rule flags it
        {-0.95, -1.0, "-0.95 dBTP", "Within ceiling", false},       // not above ceiling + 0.05
        {-0.94, -1.0, "-0.94 dBTP", "Over -1.0 ceiling", true},
        {0.10, -1.0, "+0.10 dBTP", "Clips (over 0 dBTP)", true},
        {-1.234, -1.0, "-1.23 dBTP", "Within ceiling", false},
        {0.5, -1.0, "+0.50 dBTP", "Clips (over 0 dBTP)", true},
        {-2.5, -3.0, "-2.50 dBTP", "Over -3.0 ceiling", true},
    };
    for (const Case& c : cases) {
        const CodecPreviewResult result = sheetResult(model::ExportFormat::mp3High, c.truePeak, c.ceiling);
        EXPECT_EQ(codecPreviewTruePeakText(c.truePeak).toStdString(), c.peakText) << c.truePeak;
        EXPECT_EQ(codecPreviewVerdict(result).toStdString(), c.verdict) << c.truePeak;
        EXPECT_EQ(codecPreviewFlagged(result), c.flagged) << c.truePeak;
    }
    EXPECT_EQ(codecPreviewLoudnessText(-8.96).toStdString(), "-9.0 LUFS");
    EXPECT_EQ(codecPreviewLoudnessText(-14.04).toStdString(), "-14.0 LUFS");
    EXPECT_EQ(codecPreviewFormatName(model::ExportFormat::mp3High).toStdString(), "MP3 320");
    EXPECT_EQ(codecPreviewFormatName(model::ExportFormat::aacHigh).toStdString(), "AAC 256");
}

class CodecPreviewSheetTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        model = std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
        model->setInputURL("/music/Song.wav");
    }
    void TearDown() override {
        sheet.reset();
        model.reset();
        playback::PlaybackCoordinator::shared().setOwner(std::nullopt);
        ViewTest::TearDown();
    }
    CodecPreviewSheet& make(tools::ToolWindowStore* store = nullptr) {
        sheet = std::make_unique<CodecPreviewSheet>(*model, std::nullopt, store, [this] { ++closes; });
        show(*sheet, QSize(740, 520));
        return *sheet;
    }
    void turn() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Two results on real files, current for the model's settings.
    void current() {
        mp3 = dir.filePath("velmar_codec_a.mp3").toStdString();
        aac = dir.filePath("velmar_codec_b.m4a").toStdString();
        std::ofstream(mp3) << "mp3";
        std::ofstream(aac) << "aac";
        model->setCodecPreviewResults({sheetResult(model::ExportFormat::mp3High, -1.2, -1.0, -8.96, mp3),
                                       sheetResult(model::ExportFormat::aacHigh, 0.1, -1.0, -9.4, aac)});
        model->setCodecPreviewFingerprint(model->currentRenderFingerprintData());
        model->setCodecPreviewRate(0);
        ASSERT_TRUE(model->codecPreviewIsCurrent());
    }
    QStringList texts(const QString& name) const {
        QStringList all;
        for (auto* label : sheet->findChildren<kit::TextLabel*>(name)) {
            if (label->isVisibleTo(sheet.get())) all.append(label->text());
        }
        return all;
    }
    std::vector<CodecPlayButton*> playButtons() const {
        std::vector<CodecPlayButton*> all;
        for (auto* button : sheet->findChildren<CodecPlayButton*>()) {
            if (button->isVisibleTo(sheet.get())) all.push_back(button);
        }
        return all;
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<document::AppModel> model;
    std::unique_ptr<CodecPreviewSheet> sheet;
    std::string mp3, aac;
    int closes = 0;
};

TEST_F(CodecPreviewSheetTest, EmptyRunningResultsAndErrorEachShowTheirOwnContent) {
    CodecPreviewSheet& s = make();
    EXPECT_EQ(s.content(), CodecPreviewSheet::Content::empty);
    EXPECT_EQ(s.preferredHeight(), 420);
    EXPECT_EQ(texts("CodecPreviewExplanation"),
              QStringList{"Renders the current master, encodes it to MP3 (320) and AAC (256), decodes it back, and "
                          "checks the true peak so you can catch lossy overshoots before export."});
    auto* run = s.findChild<CodecRunButton*>("CodecPreviewRun");
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->text(), "Run Codec Preview");
    EXPECT_EQ(s.width(), 740);

    // Running: rows stay hidden even when the MP3 result is already published.
    model->setCodecPreviewRunning(true);
    model->setCodecPreviewResults({sheetResult(model::ExportFormat::mp3High, -1.2, -1.0)});
    turn();
    EXPECT_EQ(s.content(), CodecPreviewSheet::Content::running);
    EXPECT_EQ(texts("CodecPreviewRunning"), QStringList{"Encoding and analyzing\u2026"});
    EXPECT_TRUE(playButtons().empty());

    model->setCodecPreviewRunning(false);
    current();
    turn();
    EXPECT_EQ(s.content(), CodecPreviewSheet::Content::results);
    EXPECT_EQ(s.preferredHeight(), 520);
    EXPECT_EQ(texts("CodecPreviewFormat"), (QStringList{"MP3 320", "AAC 256"}));
    EXPECT_EQ(texts("CodecPreviewLoudness"), (QStringList{"-9.0 LUFS", "-9.4 LUFS"}));
    EXPECT_EQ(texts("CodecPreviewTruePeak"), (QStringList{"-1.20 dBTP", "+0.10 dBTP"}));
    EXPECT_EQ(texts("CodecPreviewVerdict"), (QStringList{"Within ceiling", "Clips (over 0 dBTP)"}));
    ASSERT_EQ(playButtons().size(), 2u);
    for (CodecPlayButton* play : playButtons()) {
        EXPECT_TRUE(play->isEnabled());
        EXPECT_EQ(play->contentOpacity(), 1.0);
    }
    EXPECT_NE(s.findChild<CodecTextButton*>("CodecPreviewRerun"), nullptr);
    EXPECT_FALSE(s.showsStaleNotice());

    // An error replaces the rows.
    model->setCodecPreviewError("Could not start the codec preview.");
    turn();
    EXPECT_EQ(s.content(), CodecPreviewSheet::Content::error);
    EXPECT_EQ(texts("CodecPreviewError"), QStringList{"Could not start the codec preview."});
    EXPECT_TRUE(playButtons().empty());
    EXPECT_EQ(s.findChild<CodecTextButton*>("CodecPreviewRerun"), nullptr);
}

TEST_F(CodecPreviewSheetTest, StaleResultsShowTheNoticeDimTheirPlayButtonsAndPauseTheAudition) {
    current();
    CodecPreviewSheet& s = make();
    model->setCodecPreviewPlayingURL(mp3);
    turn();
    ASSERT_EQ(playButtons().size(), 2u);
    EXPECT_EQ(playButtons()[0]->symbol(), "pause.fill");
    EXPECT_EQ(playButtons()[1]->symbol(), "play.fill");

    model->settings().setInputGainDB(model->settings().inputGainDB() + 1.0);
    turn();
    EXPECT_TRUE(s.showsStaleNotice());
    EXPECT_EQ(texts("CodecPreviewStale"), QStringList{"Settings changed. Re-run Codec Preview for the current master."});
    EXPECT_FALSE(model->codecPreviewPlayingURL());  // the turn to stale paused it
    ASSERT_EQ(playButtons().size(), 2u);
    for (CodecPlayButton* play : playButtons()) {
        EXPECT_FALSE(play->isEnabled());
        EXPECT_DOUBLE_EQ(play->contentOpacity(), 0.4);
        play->click();
    }
    EXPECT_FALSE(model->codecPreviewLoadingURL());  // inert
    EXPECT_EQ(s.content(), CodecPreviewSheet::Content::results);
}

TEST_F(CodecPreviewSheetTest, GoingAwayStopsThePreviewAndDeletesItsFiles) {
    current();
    make();
    sheet.reset();
    EXPECT_TRUE(model->codecPreviewResults().empty());
    EXPECT_FALSE(std::filesystem::exists(mp3));
    EXPECT_FALSE(std::filesystem::exists(aac));
}

TEST_F(CodecPreviewSheetTest, MovingIntoTheReviewWindowOnlyPausesAndTheResultsSurvive) {
    current();
    tools::ToolWindowStore store(*model);
    store.beginTransfer(tools::ToolWindow::review, [] {}, tools::ReviewPage::codec);
    ASSERT_TRUE(store.transferringTools().count(tools::ToolWindow::review));
    make(&store);
    model->setCodecPreviewPlayingURL(mp3);
    sheet.reset();
    EXPECT_EQ(model->codecPreviewResults().size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(mp3));
    EXPECT_FALSE(model->codecPreviewPlayingURL());
}

TEST_F(CodecPreviewSheetTest, BackToReviewLeavesThePage) {
    CodecPreviewSheet& s = make();
    auto* back = s.findChild<kit::VelmarChip*>("CodecPreviewBack");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->title(), "Back to Review");
    back->click();
    EXPECT_EQ(closes, 1);
}

// ---- In the application ----

class CodecPreviewWindowTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
    }
    void TearDown() override {
        delegate.reset();
        playback::PlaybackCoordinator::shared().stops.clear();
        playback::PlaybackCoordinator::shared().setOwner(std::nullopt);
        ViewTest::TearDown();
    }
    shell::ShellServices services() {
        shell::ShellServices s;
        s.preferences = prefs.get();
        s.prompter = &prompter;
        s.filePanels = &panels;
        s.systemTheme = &system;
        s.recoveryRoot = dir.filePath("recovery").toStdString();
        s.makeModel = [this]() -> std::unique_ptr<document::AppModel> {
            return std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
        };
        s.mainScreenFrame = [] { return std::optional<QRectF>(QRectF(0, 0, 1440, 875)); };
        s.windowScreenFrame = [](const QWidget&) { return std::optional<QRectF>(QRectF(0, 0, 1440, 875)); };
        s.saveSession = [](document::AppModel&, const std::string&) {};
        s.toolScreens = [] {
            return std::vector<shell::ToolScreen>{{QStringLiteral("main"), {0, 0, 1920, 1200}, {0, 0, 1920, 1200}}};
        };
        s.makeOutputDeviceProvider = [] { return nullptr; };
        s.personalizationFile = dir.filePath("SmartPreferences.json");
        s.quitApplication = [] {};
        return s;
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    shell::shell_fakes::ScriptedPrompter prompter;
    shell::shell_fakes::ScriptedPanels panels;
    shell::shell_fakes::FakeSystemTheme system;
    std::unique_ptr<shell::AppDelegate> delegate;
};

TEST_F(CodecPreviewWindowTest, TheReviewWindowsCodecPageShowsThePreviewAndClosingItStopsThePreview) {
    delegate = std::make_unique<shell::AppDelegate>(services());
    ASSERT_TRUE(delegate->applicationDidFinishLaunching());
    document::AppModel& model = *delegate->model();
    tools::ToolWindowStore& store = *delegate->toolWindows();
    model.setInputURL("/music/Song.wav");
    store.show(tools::ToolWindow::review, tools::ReviewPage::codec);
    settle();
    ASSERT_TRUE(store.openTools().count(tools::ToolWindow::review));
    EXPECT_EQ(store.reviewPage(), tools::ReviewPage::codec);
    QWidget* window = store.window(tools::ToolWindow::review);
    ASSERT_NE(window, nullptr);
    auto* workspace = window->findChild<review::ReviewWorkspaceView*>();
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->page(), tools::ReviewPage::codec);
    auto* page = qobject_cast<CodecPreviewSheet*>(workspace->pageContent());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->content(), CodecPreviewSheet::Content::empty);

    const std::string file = dir.filePath("velmar_codec_c.mp3").toStdString();
    std::ofstream(file) << "mp3";
    model.setCodecPreviewResults({sheetResult(model::ExportFormat::mp3High, -1.2, -1.0, -9.0, file)});
    store.close(tools::ToolWindow::review);
    settle();
    EXPECT_TRUE(model.codecPreviewResults().empty());
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace codec_preview_sheet_test
}  // namespace velmar::ui::exports
