// The window header and the status bar against fake models: the save state in its three forms
// (line, Save Session tip and value), what shows with and without audio and in each workspace,
// Export…'s reasons, the Guided/Studio switch storing only a change, the appearance menu, the
// stem-session rename (Return, Escape, click-away; one commit per edit), the file badge and the
// detached-tool notice; the status bar's message precedence, source label and format summary.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/kit/guided_selection_highlight.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "ui/main/main_window_state.h"
#include "ui/main/status_bar.h"
#include "ui/main/window_header.h"
#include "painted_pixels.h"
#include "view_test.h"

namespace velmar::ui::main {
namespace window_chrome_test {

class FakeHeaderModel final : public WindowHeaderModel {
public:
    bool hasInput() const override { return loaded; }
    QString fileName() const override { return name; }
    QString documentBaseName() const override { return baseName; }
    bool isStemSession() const override { return stems; }
    bool hasSessionURL() const override { return url; }
    bool isSessionDirty() const override { return dirty; }
    bool isExporting() const override { return exporting; }
    bool studioWorkspaceVisible() const override { return studio; }
    AppearanceChoice appearance() const override { return look; }
    void setAppearance(AppearanceChoice choice) override {
        calls.push_back("appearance " + appearanceTitle(choice).toStdString());
        look = choice;
        changed();
    }
    void renameStemSession(const QString& draft) override { calls.push_back("rename " + draft.toStdString()); }
    void openAudio() override { calls.push_back("open"); }
    void saveSession() override { calls.push_back("save"); }
    void showQuickFind() override { calls.push_back("quickFind"); }
    void presentHelp() override { calls.push_back("help"); }
    void presentReview() override { calls.push_back("review"); }
    void showExportOptions() override { calls.push_back("export"); }
    void changed() { Q_EMIT stateChanged(); }

    bool loaded = true, stems = false, url = false, dirty = false, exporting = false, studio = false;
    QString name = QStringLiteral("Song.wav");
    QString baseName = QStringLiteral("Song");
    AppearanceChoice look = AppearanceChoice::dark;
    std::vector<std::string> calls;
};

class FakeStatusModel final : public StatusBarModel {
public:
    std::optional<QString> errorMessage() const override { return error; }
    std::optional<QString> liveEngineError() const override { return engineError; }
    std::optional<QString> exportQualityWarning() const override { return exportWarning; }
    bool hasActivityToast() const override { return toast; }
    bool isWorking() const override { return working; }
    QString status() const override { return statusText; }
    bool hasInput() const override { return loaded; }
    std::optional<SongFormat> format() const override { return songFormat; }
    bool playingReference() const override { return reference; }
    bool playingMastered() const override { return mastered; }
    bool masteredReady() const override { return ready; }
    bool hasRenderedMaster() const override { return rendered; }
    void changed() { Q_EMIT stateChanged(); }

    std::optional<QString> error, engineError, exportWarning;
    bool toast = false, working = false, loaded = false, reference = false, mastered = false, ready = false,
         rendered = false;
    QString statusText = QStringLiteral("Drop a track to begin.");
    std::optional<SongFormat> songFormat;
};

QString accessibleValue(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Value) : QString();
}

std::string tipOf(const QWidget* widget) {
    const kit::TipModifier* modifier = kit::TipModifier::of(widget);
    return modifier ? modifier->text().toStdString() : std::string("<none>");
}

class WindowChromeTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        state = std::make_unique<MainWindowState>(*prefs, false);
    }
    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<MainWindowState> state;
};

TEST_F(WindowChromeTest, TheSaveStateShowsInTheLineTheTipAndTheValue) {
    struct Case {
        bool url, dirty;
        const char* line;
        const char* symbol;
        const char* tip;
        const char* value;
    };
    const Case cases[] = {
        {false, false, "Not saved yet", "square.and.arrow.down",
         "Save the song, processing, repairs, and captured versions in a .velmar session (Ctrl+S).", "Not saved"},
        // Dirty before the first save: the symbol turns, the tip stays the never-saved text.
        {false, true, "Not saved yet", "circle.fill",
         "Save the song, processing, repairs, and captured versions in a .velmar session (Ctrl+S).", "Not saved"},
        {true, true, "Unsaved changes", "circle.fill", "Unsaved changes. Save this session (Ctrl+S).",
         "Unsaved changes"},
        {true, false, "Saved", "square.and.arrow.down", "Session saved. Save again with Ctrl+S.", "Saved"},
    };
    FakeHeaderModel model;
    WindowHeader header(model, *state);
    show(header, QSize(1080, 60));
    for (const Case& c : cases) {
        model.url = c.url;
        model.dirty = c.dirty;
        model.changed();
        SCOPED_TRACE(c.line);
        EXPECT_EQ(header.saveStateLabel()->text().toStdString(), c.line);
        EXPECT_EQ(header.saveButton()->symbol().toStdString(), c.symbol);
        EXPECT_EQ(tipOf(header.saveButton()), c.tip);
        EXPECT_EQ(header.saveButton()->accessibleValue().toStdString(), c.value);
    }
    header.saveButton()->click();
    EXPECT_EQ(model.calls, std::vector<std::string>{"save"});
}

TEST_F(WindowChromeTest, WithoutAudioOnlyTheBrandAndTheAlwaysPresentActionsShow) {
    FakeHeaderModel model;
    model.loaded = false;
    model.studio = true;
    WindowHeader header(model, *state);
    show(header, QSize(1080, 60));
    EXPECT_EQ(header.brandTitle()->text().toStdString(), "Velmar");
    EXPECT_FALSE(header.sessionTitle()->isVisible());
    EXPECT_FALSE(header.saveStateLabel()->isVisible());
    EXPECT_FALSE(header.quickFindButton()->isEnabled());
    EXPECT_FALSE(header.saveButton()->isVisible());
    EXPECT_FALSE(header.reviewChip()->isVisible());
    EXPECT_TRUE(header.helpButton()->isVisible());
    EXPECT_TRUE(header.openButton()->isVisible());
    // Export… shows in Studio even without audio, disabled with its reason, and still takes focus
    // so the reason can be reached from the keyboard.
    ASSERT_TRUE(header.exportChip()->isVisible());
    EXPECT_FALSE(header.exportChip()->isEnabled());
    EXPECT_EQ(tipOf(header.exportChip()), "Load audio to export.");
    EXPECT_NE(header.exportChip()->focusPolicy(), Qt::NoFocus);

    model.loaded = true;
    model.changed();
    EXPECT_TRUE(header.sessionTitle()->isVisible());
    EXPECT_EQ(header.sessionTitle()->text().toStdString(), "Song.wav");
    EXPECT_TRUE(header.quickFindButton()->isEnabled());
    EXPECT_TRUE(header.saveButton()->isVisible());
    EXPECT_TRUE(header.reviewChip()->isVisible());
    EXPECT_TRUE(header.exportChip()->isEnabled());
    EXPECT_EQ(tipOf(header.exportChip()), "<none>");

    model.exporting = true;
    model.changed();
    EXPECT_FALSE(header.exportChip()->isEnabled());
    EXPECT_EQ(tipOf(header.exportChip()), "Export is already rendering.");

    // Guided: neither Review nor Export….
    model.studio = false;
    model.changed();
    EXPECT_FALSE(header.reviewChip()->isVisible());
    EXPECT_FALSE(header.exportChip()->isVisible());
}

TEST_F(WindowChromeTest, TheActionsNameLinuxKeysAndCallTheirOperations) {
    FakeHeaderModel model;
    model.studio = true;
    WindowHeader header(model, *state);
    show(header, QSize(1080, 60));
    EXPECT_EQ(tipOf(header.quickFindButton()), "Find a control or listening tool (Ctrl+K).");
    EXPECT_EQ(tipOf(header.openButton()), "Open audio or a saved session (Ctrl+O).");
    EXPECT_EQ(tipOf(header.appearanceButton()), "Appearance. Dark, Light, or follow System.");
    EXPECT_EQ(tipOf(header.helpButton()), "<none>");
    EXPECT_EQ(header.helpButton()->accessibleName().toStdString(), "Help");
    EXPECT_EQ(header.saveButton()->accessibleName().toStdString(), "Save Session");
    header.quickFindButton()->click();
    header.helpButton()->click();
    header.openButton()->click();
    header.reviewChip()->click();
    header.exportChip()->click();
    EXPECT_EQ(model.calls, (std::vector<std::string>{"quickFind", "help", "open", "review", "export"}));
}

TEST_F(WindowChromeTest, AtTheMinimumWidthNothingOverlaps) {
    FakeHeaderModel model;
    model.studio = true;
    model.url = true;
    model.name = QStringLiteral("A rather long file name of a final mix, version 12 (remastered).wav");
    WindowHeader header(model, *state);
    // The window's minimum width less the bar's padding.
    show(header, QSize(1080 - 40, 60));
    std::vector<QWidget*> items{header.brandTitle(), header.sessionTitle(), header.modePicker(),
                                header.quickFindButton(), header.appearanceButton(), header.helpButton(),
                                header.openButton(), header.saveButton(), header.reviewChip(), header.exportChip()};
    std::vector<QRect> rects;
    for (QWidget* item : items) {
        ASSERT_TRUE(item->isVisible());
        const QRect r(item->mapTo(&header, QPoint(0, 0)), item->size());
        EXPECT_TRUE(QRect(QPoint(0, 0), header.size()).contains(r)) << item->metaObject()->className();
        rects.push_back(r);
    }
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j) EXPECT_FALSE(rects[i].intersects(rects[j])) << i << " and " << j;
    // The title too long for its room loses its middle: its start and its extension stay.
    const QString shown = header.sessionTitle()->shownText();
    EXPECT_NE(shown, model.name);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("A rath"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(").wav"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
}

TEST_F(WindowChromeTest, ChoosingTheModeAlreadyOnStoresNothing) {
    FakeHeaderModel model;
    WindowHeader header(model, *state);
    show(header, QSize(1080, 60));
    int changes = 0;
    QObject::connect(state.get(), &MainWindowState::changed, [&](StateMember m) {
        if (m == StateMember::workspaceModeRaw) ++changes;
    });
    header.modePicker()->segment(0)->click();  // Guided, already on
    EXPECT_EQ(changes, 0);
    prefs->sync();
    EXPECT_FALSE(prefs->contains("velmar.workspaceMode"));
    header.modePicker()->segment(1)->click();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(prefs->value("velmar.workspaceMode").toString().toStdString(), "Studio");
    EXPECT_EQ(header.modePicker()->modeWord().toStdString(), "Studio");
    EXPECT_TRUE(header.modePicker()->segment(1)->accessibleSelected());
    EXPECT_FALSE(header.modePicker()->segment(0)->accessibleSelected());
    header.modePicker()->segment(1)->click();
    EXPECT_EQ(changes, 1);
}

TEST_F(WindowChromeTest, TheModePickerIsOneLabelledContainerWithItsTipAndSelectsOnlyAnExactWord) {
    FakeHeaderModel model;
    WindowHeader header(model, *state);
    show(header, QSize(1080, 60));
    WorkspaceModePicker* picker = header.modePicker();
    EXPECT_EQ(picker->accessibleName(), QStringLiteral("Workspace mode"));
    ASSERT_NE(kit::TipModifier::of(picker), nullptr);
    EXPECT_EQ(kit::TipModifier::of(picker)->text(),
              QStringLiteral("Guided keeps mastering simple. Studio reveals every processor and control."));
    // Nothing stored: Guided, announced as selected.
    EXPECT_EQ(picker->selectedSegment(), std::optional<int>(0));
    EXPECT_TRUE(picker->segment(0)->accessibleSelected());
    EXPECT_EQ(picker->segment(0)->accessibleName(), QStringLiteral("Guided"));
    EXPECT_EQ(picker->segment(1)->accessibleName(), QStringLiteral("Studio"));
    EXPECT_EQ(picker->segment(0)->size(), QSize(78, 24));
    EXPECT_TRUE(picker->highlight()->isVisible());
    EXPECT_EQ(picker->highlight()->geometry(), picker->segment(0)->geometry());
    // A word of another case selects neither.
    state->setWorkspaceModeRaw(QStringLiteral("guided"));
    EXPECT_EQ(picker->selectedSegment(), std::nullopt);
    EXPECT_FALSE(picker->segment(0)->accessibleSelected());
    EXPECT_FALSE(picker->segment(1)->accessibleSelected());
    EXPECT_FALSE(picker->highlight()->isVisible());
    // Pressing one then stores its word.
    picker->segment(0)->click();
    EXPECT_EQ(state->workspaceModeRaw(), QStringLiteral("Guided"));
}

TEST_F(WindowChromeTest, TheModeHighlightGlidesToTheNewSegmentAndJumpsWithReduceMotion) {
    FakeHeaderModel model;
    WindowHeader header(model, *state);
    show(header, QSize(1080, 60));
    WorkspaceModePicker* picker = header.modePicker();
    forceAnimations(true);
    picker->segment(1)->click();
    EXPECT_TRUE(picker->highlight()->gliding());
    EXPECT_NE(picker->highlight()->geometry(), picker->segment(1)->geometry());
    scheduler().advanceMs(1000);
    EXPECT_EQ(picker->highlight()->geometry(), picker->segment(1)->geometry());
    forceReduceMotion(true);
    picker->segment(0)->click();
    EXPECT_FALSE(picker->highlight()->gliding());
    EXPECT_EQ(picker->highlight()->geometry(), picker->segment(0)->geometry());
}

TEST_F(WindowChromeTest, TheAppearanceMenuChecksOnlyThePreference) {
    FakeHeaderModel model;
    model.look = AppearanceChoice::system;
    WindowHeader header(model, *state);
    show(header, QSize(1080, 60));
    const auto checked = [&] {
        std::vector<std::string> items;
        for (QAction* action : header.appearanceButton()->menu()->actions())
            items.push_back(action->text().toStdString() + (action->isChecked() ? "*" : ""));
        return items;
    };
    EXPECT_EQ(checked(), (std::vector<std::string>{"System*", "Dark", "Light"}));
    EXPECT_EQ(accessibleValue(header.appearanceButton()).toStdString(), "System");
    EXPECT_EQ(header.appearanceButton()->accessibleName().toStdString(), "Appearance");
    header.appearanceButton()->menu()->actions()[2]->trigger();
    EXPECT_EQ(model.calls, std::vector<std::string>{"appearance Light"});
    EXPECT_EQ(checked(), (std::vector<std::string>{"System", "Dark", "Light*"}));
    EXPECT_EQ(accessibleValue(header.appearanceButton()).toStdString(), "Light");
    // The preference changed elsewhere (the menu bar) shows here too.
    model.look = AppearanceChoice::dark;
    model.changed();
    EXPECT_EQ(checked(), (std::vector<std::string>{"System", "Dark*", "Light"}));
}

TEST_F(WindowChromeTest, ASingleSongIsNotRenamedByDoubleClick) {
    FakeHeaderModel model;
    WindowHeader header(model, *state);
    show(header, QSize(1080, 60));
    EXPECT_EQ(tipOf(header.sessionTitle()), "<none>");
    QTest::mouseDClick(header.sessionTitle(), Qt::LeftButton);
    EXPECT_FALSE(state->renamingSession());
    EXPECT_FALSE(header.renameField()->isVisible());
}

TEST_F(WindowChromeTest, EachRenameCommitsAtMostOnce) {
    FakeHeaderModel model;
    model.stems = true;
    model.name = QStringLiteral("Band.wav");
    model.baseName = QStringLiteral("Band");
    WindowHeader header(model, *state);
    show(header, QSize(1080, 60));
    header.activateWindow();
    EXPECT_EQ(tipOf(header.sessionTitle()),
              "Double-click to rename this stem session. The name is used for the window title, the saved session "
              "and the exported files.");

    enum class End { returnKey, escape, clickAway };
    const std::pair<End, std::vector<std::string>> cases[] = {
        {End::returnKey, {"rename Band Live"}},
        {End::escape, {}},
        {End::clickAway, {"rename Band Live"}},
    };
    for (const auto& [end, expected] : cases) {
        model.calls.clear();
        QTest::mouseDClick(header.sessionTitle(), Qt::LeftButton);
        ASSERT_TRUE(state->renamingSession());
        QLineEdit* field = header.renameField();
        ASSERT_TRUE(field->isVisible());
        EXPECT_FALSE(header.sessionTitle()->isVisible());
        EXPECT_EQ(field->text().toStdString(), "Band");
        EXPECT_TRUE(state->sessionNameFocused());
        EXPECT_EQ(tipOf(field), "Return or click away to keep the new name, Escape to abandon it.");
        field->setFocus();
        field->end(false);
        QTest::keyClicks(field, " Live");
        EXPECT_EQ(state->sessionNameDraft().toStdString(), "Band Live");
        if (end == End::returnKey) QTest::keyClick(field, Qt::Key_Return);
        if (end == End::escape) QTest::keyClick(field, Qt::Key_Escape);
        // A click elsewhere takes the focus; after Return or Escape it finds the edit over.
        state->setSessionNameFocused(false);
        EXPECT_FALSE(state->renamingSession());
        EXPECT_FALSE(field->isVisible());
        EXPECT_TRUE(header.sessionTitle()->isVisible());
        EXPECT_EQ(model.calls, expected);
    }
}

TEST_F(WindowChromeTest, TheFileBadgeAndTheDetachedNotice) {
    FileBadge badge;
    badge.setFileName(std::nullopt);
    EXPECT_FALSE(badge.isVisibleTo(nullptr) && badge.isVisible());
    badge.setFileName(QStringLiteral("Song.wav"));
    show(badge, badge.sizeHint());
    EXPECT_TRUE(badge.isVisible());
    EXPECT_EQ(badge.text().toStdString(), "Song.wav");

    std::vector<std::string> calls;
    DetachedToolNotice notice(QStringLiteral("Repair Workbench"), [&] { calls.push_back("show"); },
                              [&] { calls.push_back("return"); });
    show(notice, QSize(700, 40));
    EXPECT_EQ(notice.text().toStdString(), "Repair Workbench is open in a separate window");
    EXPECT_EQ(notice.showChip()->title().toStdString(), "Show window");
    EXPECT_EQ(notice.returnChip()->title().toStdString(), "Return here");
    notice.showChip()->click();
    notice.returnChip()->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"show", "return"}));
    // Without a tool-window store the chips do nothing (and do not crash).
    DetachedToolNotice bare(QStringLiteral("Stem EQ"), {}, {});
    bare.showChip()->click();
    bare.returnChip()->click();
}

TEST_F(WindowChromeTest, TheMessageSlotTakesTheFirstThatApplies) {
    using K = StatusMessage::Kind;
    struct Case {
        const char* what;
        std::optional<QString> error, engineError, warning;
        bool toast;
        K kind;
        const char* text;
    };
    const QString e = QStringLiteral("Could not read file."), le = QStringLiteral("Output device lost.");
    const QString w = QStringLiteral("True peak over the ceiling.");
    const Case cases[] = {
        {"error over everything", e, le, w, true, K::warning, "Could not read file."},
        {"engine error next", std::nullopt, le, w, false, K::warning, "Output device lost."},
        {"export check", std::nullopt, std::nullopt, w, false, K::warning, "Export check: True peak over the ceiling."},
        {"a toast hides the check", std::nullopt, std::nullopt, w, true, K::empty, ""},
        {"a toast empties the status", std::nullopt, std::nullopt, std::nullopt, true, K::empty, ""},
        {"the status line", std::nullopt, std::nullopt, std::nullopt, false, K::status, "Drop a track to begin."},
    };
    FakeStatusModel model;
    StatusBar bar(model);
    show(bar, QSize(1080, 44));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model.error = c.error;
        model.engineError = c.engineError;
        model.exportWarning = c.warning;
        model.toast = c.toast;
        model.changed();
        EXPECT_EQ(bar.message().kind, c.kind);
        EXPECT_EQ(bar.message().text.toStdString(), c.text);
        EXPECT_EQ(bar.messageLabel()->isVisible(), c.kind != K::empty);
        if (c.kind != K::empty) {
            EXPECT_EQ(bar.messageLabel()->text().toStdString(), c.text);
        }
    }
    // The export check's full text on hover.
    model.exportWarning = w;
    model.toast = false;
    model.changed();
    EXPECT_EQ(tipOf(bar.messageLabel()), w.toStdString());
}

TEST_F(WindowChromeTest, TheSourceLabelAndTheFormatFollowTheSong) {
    const std::tuple<bool, bool, bool, bool, const char*> labels[] = {
        {true, true, true, true, "REFERENCE"},      {false, false, true, true, "ORIGINAL"},
        {false, true, true, false, "LIVE MASTER"},  {false, true, false, true, "LIVE MASTER"},
        {false, true, false, false, "MASTER LOADING"},
    };
    for (const auto& [ref, mastered, ready, rendered, text] : labels)
        EXPECT_EQ(playbackStatusLabel(ref, mastered, ready, rendered).toStdString(), text);

    FakeStatusModel model;
    StatusBar bar(model);
    show(bar, QSize(1080, 44));
    EXPECT_EQ(bar.messageLabel()->text().toStdString(), "Drop a track to begin.");
    EXPECT_FALSE(bar.sourceLabel()->isVisible());
    EXPECT_FALSE(bar.formatLabel()->isVisible());
    EXPECT_TRUE(bar.versionLabel()->isVisible());
    EXPECT_EQ(bar.versionLabel()->text().left(1).toStdString(), "v");
    EXPECT_TRUE(bar.supportButton()->isVisible());

    model.loaded = true;
    model.mastered = true;
    model.songFormat = SongFormat{44100, 2, 215.9};
    model.changed();
    ASSERT_TRUE(bar.sourceLabel()->isVisible());
    EXPECT_EQ(bar.sourceLabel()->text().toStdString(), "MASTER LOADING");
    EXPECT_EQ(bar.sourceLabel()->color(), kit::Theme::positive);
    EXPECT_EQ(bar.sourceLabel()->accessibleName().toStdString(), "Playback source");
    EXPECT_EQ(bar.formatLabel()->text().toStdString(), "44100 Hz · 2ch · 215s");
    EXPECT_EQ(formatSummary({48000, 1, 0.99}).toStdString(), "48000 Hz · 1ch · 0s");
}

// The bar refreshes with every change of the window's state, most of which leave it as it was
// (a knob turned in a section): then nothing of it is painted again. A warning repaints it in the
// warning's type and colour.
TEST_F(WindowChromeTest, AChangeThatLeavesTheStatusBarAsItWasPaintsNothingOfIt) {
    FakeStatusModel model;
    model.loaded = true;
    model.mastered = true;
    model.songFormat = SongFormat{48000, 2, 600.0};
    StatusBar bar(model);
    show(bar, QSize(1080, 44));
    QCoreApplication::processEvents();
    {
        PaintedPixels painted(bar);
        for (int change = 0; change < 3; ++change) {
            model.changed();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(painted.pixels, 0);
    }
    PaintedPixels painted(bar);
    model.exportWarning = QStringLiteral("True peak over the ceiling.");
    model.changed();
    QCoreApplication::processEvents();
    EXPECT_GT(painted.pixels, 0);
    EXPECT_EQ(bar.messageLabel()->color(), kit::Theme::Semantic::warningInk);
    EXPECT_EQ(bar.messageLabel()->textFont(), kit::kitFont(11, QFont::Normal));
}

}  // namespace window_chrome_test
}  // namespace velmar::ui::main
