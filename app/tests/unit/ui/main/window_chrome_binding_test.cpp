// The header's and the status bar's models over a real application model (null audio): the
// resting status, the song's format from its analysis (215.9 s reads 215s), the save state
// following the session, and a stem-session rename reaching the model's naming rules.
#include "ui/main/window_chrome_binding.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/app_model.h"
#include "scheduling/manual_scheduler.h"
#include "settings/settings_store.h"
#include "support/offline_model.h"
#include "ui/main/content_controller.h"
#include "ui/main/main_window_state.h"

namespace velmar::ui::main {
namespace window_chrome_binding_test {

class WindowChromeBindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureCoreApplication();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        model = std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &clock, dir.path()));
        state = std::make_unique<MainWindowState>(*prefs, false);
        controller = std::make_unique<ContentController>(*state, *model, nullptr, ContentController::Actions{});
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    scheduling::ManualScheduler clock;
    std::unique_ptr<document::AppModel> model;
    std::unique_ptr<MainWindowState> state;
    std::unique_ptr<ContentController> controller;
};

TEST_F(WindowChromeBindingTest, TheStatusBarStartsAtRestAndReadsTheSongsFormat) {
    AppModelStatusBar bar(*model);
    int changes = 0;
    QObject::connect(&bar, &StatusBarModel::stateChanged, [&] { ++changes; });
    // The offline model has no engine and says so; that error outranks the status line.
    ASSERT_TRUE(model->errorMessage());
    EXPECT_EQ(statusMessage(bar).kind, StatusMessage::Kind::warning);
    model->setErrorMessage(std::nullopt);
    const StatusMessage resting = statusMessage(bar);
    EXPECT_EQ(resting.kind, StatusMessage::Kind::status);
    EXPECT_EQ(resting.text.toStdString(), "Drop a track to begin.");
    EXPECT_FALSE(bar.hasInput());
    EXPECT_FALSE(bar.format());

    model::Analysis analysis;
    analysis.sampleRate = 44100;
    analysis.channels = 2;
    analysis.durationSec = 215.9;
    model->settings().setAnalysis(analysis);
    EXPECT_GT(changes, 0);
    ASSERT_TRUE(bar.format());
    EXPECT_EQ(formatSummary(*bar.format()).toStdString(), "44100 Hz · 2ch · 215s");

    model->setErrorMessage(std::string("The file could not be read."));
    model->setExportQualityWarning(std::string("Peaks over the ceiling."));
    EXPECT_EQ(statusMessage(bar).text.toStdString(), "The file could not be read.");
    model->setErrorMessage(std::nullopt);
    EXPECT_EQ(statusMessage(bar).text.toStdString(), "Export check: Peaks over the ceiling.");
}

TEST_F(WindowChromeBindingTest, TheHeaderFollowsTheSessionAndRenamesThroughTheModel) {
    AppModelWindowHeader header(*model, *controller, {});
    int changes = 0;
    QObject::connect(&header, &WindowHeaderModel::stateChanged, [&] { ++changes; });
    EXPECT_FALSE(header.hasInput());
    EXPECT_EQ(header.appearance(), AppearanceChoice::dark);
    model->setInputURL(std::string("/music/song.wav"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(saveStateLine(header.hasSessionURL(), header.isSessionDirty()).toStdString(), "Not saved yet");
    model->setCurrentSessionURL(std::string("/music/song.velmar"));
    model->setIsSessionDirty(true);
    EXPECT_EQ(saveStateLine(header.hasSessionURL(), header.isSessionDirty()).toStdString(), "Unsaved changes");
    model->setIsSessionDirty(false);
    EXPECT_EQ(saveStateLine(header.hasSessionURL(), header.isSessionDirty()).toStdString(), "Saved");

    // Studio follows the stored mode word.
    EXPECT_FALSE(header.studioWorkspaceVisible());
    state->setWorkspaceModeRaw(QStringLiteral("Studio"));
    EXPECT_TRUE(header.studioWorkspaceVisible());

    model->setStems({document::AppModel::newStem("/music/Song_Kick.wav"),
                     document::AppModel::newStem("/music/Song_Snare.wav")});
    EXPECT_TRUE(header.isStemSession());
    // Seventy characters keep their first 64; one undo step.
    const QString seventy = QString(60, QChar('a')) + QStringLiteral("bbbbbccccc");
    header.renameStemSession(seventy);
    EXPECT_EQ(model->stemSessionName(), std::optional<std::string>(seventy.left(64).toStdString()));
    EXPECT_TRUE(model->canUndo());

    header.showQuickFind();
    EXPECT_TRUE(state->showingQuickFind());
    header.showExportOptions();
    EXPECT_TRUE(state->showingExportOptions());
}

}  // namespace window_chrome_binding_test
}  // namespace velmar::ui::main
