// The main window's sheets: one at a time, each bound to its window-state member, requests that
// wait their turn, the preset rename keyed by its preset, and the export options' hand-overs.
#include <QApplication>
#include <QDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/custom_preset_name_sheet.h"
#include "ui/main/main_window_state.h"
#include "ui/main/sheet_host.h"
#include "view_test.h"

namespace velmar::ui::main {
namespace sheet_host_test {

class SheetHostTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        state = std::make_unique<MainWindowState>(*prefs, false);
        window = std::make_unique<QWidget>();
        window->resize(1280, 828);
        window->show();
        SheetActions actions;
        actions.exportMaster = [this](model::ExportFormat f) { calls.push_back("master " + std::string(model::word(f))); };
        actions.exportAllFormats = [this] { calls.push_back("all"); };
        actions.exportStemSum = [this] { calls.push_back("stemSum"); };
        actions.presentReview = [this](tools::ReviewPage p) { calls.push_back("review " + std::to_string(int(p))); };
        actions.renameCustomPreset = [this](const model::CustomPreset& p, const QString& name) {
            calls.push_back("rename " + p.name + " to " + name.toStdString());
        };
        host = std::make_unique<SheetHost>(*state, window.get(), actions);
    }
    void TearDown() override {
        host.reset();
        window.reset();
        state.reset();
        ViewTest::TearDown();
    }
    PlaceholderSheet* placeholder() const { return qobject_cast<PlaceholderSheet*>(host->dialog()); }
    static model::CustomPreset preset(const char* id, const char* name) {
        model::CustomPreset p;
        p.id = *model::Uuid::parse(id);
        p.name = name;
        return p;
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<MainWindowState> state;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<SheetHost> host;
    std::vector<std::string> calls;
};

TEST_F(SheetHostTest, EachSheetOpensWindowModalAtItsSize) {
    const struct {
        RootSheet sheet;
        int width;
        int height;  // 0: the content decides
    } cases[] = {
        {RootSheet::quickFind, 540, 0},      {RootSheet::helpGuide, 1040, 740}, {RootSheet::exportMetadata, 440, 0},
        {RootSheet::album, 1080, 720},       {RootSheet::firstRun, 520, 420},   {RootSheet::exportOptions, 620, 0},
        {RootSheet::codecPreview, 800, 0},   {RootSheet::fullSongReview, 800, 0},
    };
    for (const auto& c : cases) {
        const RootSheetSize size = rootSheetSize(c.sheet);
        EXPECT_EQ(size.width, std::optional<int>(c.width)) << int(c.sheet);
        EXPECT_EQ(size.height, c.height ? std::optional<int>(c.height) : std::nullopt) << int(c.sheet);
    }
    state->setShowingAlbum(true);
    ASSERT_NE(host->dialog(), nullptr);
    EXPECT_EQ(host->current(), RootSheet::album);
    EXPECT_EQ(host->dialog()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(host->dialog()->size(), QSize(1080, 720));
    // Closing it by any means writes false back.
    placeholder()->closeSheet();
    EXPECT_FALSE(state->showingAlbum());
    EXPECT_EQ(host->dialog(), nullptr);
    state->setShowingHelpGuide(true);
    ASSERT_NE(placeholder(), nullptr);
    placeholder()->reject();
    EXPECT_FALSE(state->showingHelpGuide());
}

TEST_F(SheetHostTest, ARequestWhileOneShowsOpensAfterItCloses) {
    state->setShowingExportOptions(true);
    state->setShowingHelpGuide(true);
    state->setShowingAlbum(true);
    EXPECT_EQ(host->current(), RootSheet::exportOptions);
    EXPECT_EQ(host->queued(), (std::deque<RootSheet>{RootSheet::helpGuide, RootSheet::album}));
    // A request withdrawn while it waits never opens.
    state->setShowingHelpGuide(false);
    state->setShowingExportOptions(false);
    EXPECT_EQ(host->current(), RootSheet::album);
    EXPECT_TRUE(host->queued().empty());
}

TEST_F(SheetHostTest, ExportOptionsCloseThenTheirActionRunsAQuarterSecondLater) {
    state->setShowingExportOptions(true);
    ASSERT_NE(placeholder(), nullptr);
    ASSERT_TRUE(placeholder()->trigger(QStringLiteral("export:aacHigh")));
    EXPECT_FALSE(state->showingExportOptions());
    EXPECT_EQ(host->dialog(), nullptr);
    scheduler().advanceMs(249);
    EXPECT_TRUE(calls.empty());
    scheduler().advanceMs(1);
    EXPECT_EQ(calls, std::vector<std::string>{"master aacHigh"});
    state->setShowingExportOptions(true);
    ASSERT_TRUE(placeholder()->trigger(QStringLiteral("review")));
    scheduler().advanceMs(250);
    EXPECT_EQ(calls.back(), "review " + std::to_string(int(tools::ReviewPage::overview)));
}

TEST_F(SheetHostTest, TheRenameSheetFollowsItsPresetAndPassesTheCapturedOne) {
    state->setCustomPresetRenameName(QStringLiteral("Warm"));
    state->setCustomPresetBeingRenamed(preset("11111111-2222-4333-8444-555555555555", "Old"));
    auto* first = qobject_cast<kit::CustomPresetNameSheet*>(host->dialog());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name(), QStringLiteral("Warm"));
    // Another preset: a sheet made afresh for it.
    state->setCustomPresetBeingRenamed(preset("6F9619FF-8B86-4D11-B42D-00C04FC964FF", "Other"));
    auto* second = qobject_cast<kit::CustomPresetNameSheet*>(host->dialog());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    state->setCustomPresetRenameName(QStringLiteral("Bright"));
    second->commit();
    EXPECT_EQ(calls, std::vector<std::string>{"rename Other to Bright"});
    EXPECT_EQ(state->customPresetBeingRenamed(), std::nullopt);
    EXPECT_EQ(host->dialog(), nullptr);
}

TEST_F(SheetHostTest, AMadeSheetGetsTheHandOversAndAnyDismissalWritesItsStateBack) {
    SheetCalls given;
    SheetActions actions;
    actions.exportStemSum = [this] { calls.push_back("stemSum"); };
    actions.presentReview = [this](tools::ReviewPage p) { calls.push_back("review " + std::to_string(int(p))); };
    host = std::make_unique<SheetHost>(
        *state, window.get(), actions,
        [&given](RootSheet sheet, const SheetCalls& sheetCalls, QWidget* parent) -> QDialog* {
            if (sheet != RootSheet::exportOptions && sheet != RootSheet::helpGuide) return nullptr;
            given = sheetCalls;
            return new QDialog(parent);
        });
    state->setShowingExportOptions(true);
    ASSERT_NE(host->dialog(), nullptr);
    EXPECT_EQ(qobject_cast<PlaceholderSheet*>(host->dialog()), nullptr);
    ASSERT_TRUE(given.exportStemSum);
    given.exportStemSum();
    EXPECT_FALSE(state->showingExportOptions());
    scheduler().advanceMs(249);
    EXPECT_TRUE(calls.empty());
    scheduler().advanceMs(1);
    EXPECT_EQ(calls, std::vector<std::string>{"stemSum"});
    // Not an options sheet: no export hand-overs; the window's close button (a reject) closes it.
    state->setShowingHelpGuide(true);
    ASSERT_NE(host->dialog(), nullptr);
    EXPECT_FALSE(given.exportStemSum);
    host->dialog()->reject();
    EXPECT_FALSE(state->showingHelpGuide());
    EXPECT_EQ(host->dialog(), nullptr);
    // Escape with no handler closes the sheet on show.
    state->setShowingExportOptions(true);
    host->escapePressed();
    EXPECT_FALSE(state->showingExportOptions());
}

}  // namespace sheet_host_test
}  // namespace velmar::ui::main
