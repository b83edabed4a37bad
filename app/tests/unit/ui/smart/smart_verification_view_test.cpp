// The Smart check panel: its seven summary states, colours, evidence and chips as plain values
// from a table of check states, the enabling of the run and apply chips, the full-song chip, and
// the views over a real model: the card with its switch, the embedded summary without it, and the
// places the window puts them (the Direction tab and the Guided processing details).
#include <QCheckBox>
#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>

#include "document/app_model.h"
#include "document/smart/smart_verification.h"
#include "shell/guided_views.h"
#include "shell/studio_views.h"
#include "support/offline_model.h"
#include "ui/guided/guided_details.h"
#include "ui/main/content_view.h"
#include "ui/main/main_screen.h"
#include "ui/smart/smart_verification_view.h"
#include "ui/studio/direction/direction_card.h"
#include "ui/studio/studio_workspace.h"
#include "view_test.h"

namespace velmar::ui::smartcheck {
namespace {

model::SmartVerificationReport report(const std::string& status, std::int64_t passages, std::int64_t tested,
                                      std::map<std::string, double> patch, std::vector<std::string> concerns) {
    model::SmartVerificationReport r;
    r.status = status;
    r.passages = passages;
    r.tested = tested;
    r.title = "Lighter compression";
    r.patch = std::move(patch);
    r.concerns = std::move(concerns);
    return r;
}

const std::map<std::string, double> ONE_CHANGE{{"compression_scale", 0.8}};

struct SummaryCase {
    const char* name;
    SmartCheckPanelInput input;
    bool spinner;
    const char* icon;
    SmartCheckTone tone;
    const char* title;
    const char* detail;
    std::optional<QString> passages;
    std::optional<QString> comparisons;
    std::optional<QString> concern;
    QStringList chips;
};

SmartCheckPanelInput with(std::optional<model::SmartVerificationReport> r, std::optional<std::string> error = {},
                          bool working = false) {
    SmartCheckPanelInput in;
    in.working = working;
    in.report = std::move(r);
    in.error = std::move(error);
    in.canReview = true;
    return in;
}

TEST(SmartCheckPanelStateTest, TheFirstMatchingStateDecidesIconTitleDetailEvidenceAndChips) {
    const auto refinement = report("checked", 2, 6, ONE_CHANGE, {});
    const auto worrying = report("checked", 2, 6, ONE_CHANGE, {"Busy top end", "Soft kick"});
    const SummaryCase cases[] = {
        {"working wins over a report and an error", with(worrying, "Final", true), true, "", SmartCheckTone::warning,
         "Checking your settings", "Comparing alternatives. You can keep listening.", {}, {}, {}, {"Cancel check"}},
        {"a failure", with({}, "Final settings could not be checked. Your settings are unchanged."), false,
         "waveform.badge.magnifyingglass", SmartCheckTone::warning, "Check unavailable",
         "Final settings could not be checked. Your settings are unchanged.", {}, {}, {}, {"Check settings"}},
        {"no report", with({}), false, "slider.horizontal.3", SmartCheckTone::accent, "Ready to check",
         "Compare these settings with lighter processing on selected passages.", {}, {}, {}, {"Check settings"}},
        {"no suitable passages",
         with([] {
             auto r = report("unavailable", 0, 0, {}, {});
             r.title = "No suitable passages to check";
             return r;
         }()),
         false, "slider.horizontal.3", SmartCheckTone::accent, "Nothing to check yet", "No suitable passages to check",
         {}, {}, {}, {"Check again"}},
        {"not checked but concerned", with(report("unavailable", 0, 0, {}, {"Too short"})), false,
         "waveform.badge.magnifyingglass", SmartCheckTone::warning, "Nothing to check yet", "Lighter compression", {},
         {}, {}, {"Check again"}},
        {"a refinement", with(refinement), false, "checkmark.circle", SmartCheckTone::positive, "A refinement to try",
         "Lighter compression. Apply it only if you want to try it.", "2 passages", "6 comparisons", {},
         {"Use refinement", "Check again"}},
        {"a refinement with concerns", with(worrying), false, "waveform.badge.magnifyingglass", SmartCheckTone::warning,
         "A refinement to try", "Lighter compression. Apply it only if you want to try it.", "2 passages",
         "6 comparisons", "Busy top end", {"Use refinement", "Check again"}},
        {"no change but concerns", with(report("checked", 3, 6, {}, {"Busy top end"})), false,
         "waveform.badge.magnifyingglass", SmartCheckTone::warning, "Worth a closer listen",
         "Busy top end. Current settings are unchanged.", "3 passages", "6 comparisons", {}, {"Check again"}},
        {"one passage, one comparison: no refinement", with(report("checked", 1, 1, ONE_CHANGE, {})), false,
         "checkmark.circle", SmartCheckTone::positive, "Current settings kept",
         "No tested change offered a clear improvement.", "1 passage", "1 comparison", {}, {"Check again"}},
        // The refinement gate on each side: one passage and two comparisons is enough; none, or
        // two changes, is not.
        {"one passage, two comparisons", with(report("checked", 1, 2, ONE_CHANGE, {})), false, "checkmark.circle",
         SmartCheckTone::positive, "A refinement to try", "Lighter compression. Apply it only if you want to try it.",
         "1 passage", "2 comparisons", {}, {"Use refinement", "Check again"}},
        {"no passage", with(report("checked", 0, 2, ONE_CHANGE, {})), false, "checkmark.circle",
         SmartCheckTone::positive, "Current settings kept", "No tested change offered a clear improvement.",
         "0 passages", "2 comparisons", {}, {"Check again"}},
        {"two changes", with(report("checked", 2, 6, {{"compression_scale", 0.8}, {"width_scale", 0.9}}, {})), false,
         "checkmark.circle", SmartCheckTone::positive, "Current settings kept",
         "No tested change offered a clear improvement.", "2 passages", "6 comparisons", {}, {"Check again"}},
    };
    for (const SummaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SmartCheckPanelState s = smartCheckPanelState(c.input);
        EXPECT_EQ(s.spinner, c.spinner);
        if (!c.spinner) {
            EXPECT_EQ(s.icon, QString::fromUtf8(c.icon));
        }
        EXPECT_EQ(s.tone, c.tone);
        EXPECT_EQ(s.title, QString::fromUtf8(c.title));
        EXPECT_EQ(s.detail, QString::fromUtf8(c.detail));
        EXPECT_EQ(s.passages, c.passages);
        EXPECT_EQ(s.comparisons, c.comparisons);
        EXPECT_EQ(s.concernNote, c.concern);
        QStringList chips;
        for (const SmartCheckChipState& chip : s.chips) chips << chip.title;
        EXPECT_EQ(chips, c.chips);
    }
}

TEST(SmartCheckPanelStateTest, RunAndApplyWaitForAnIdleModelAndTheRunChipForTheFullSongReview) {
    struct Case {
        bool canReview;
        bool fullSongWorking;
        bool applyEnabled;
        bool runEnabled;
    };
    for (const Case c : {Case{true, false, true, true}, Case{false, false, false, false}, Case{true, true, true, false}}) {
        SmartCheckPanelInput in = with(report("checked", 2, 6, ONE_CHANGE, {}));
        in.canReview = c.canReview;
        in.fullSongWorking = c.fullSongWorking;
        const SmartCheckPanelState s = smartCheckPanelState(in);
        ASSERT_EQ(s.chips.size(), 2u);
        EXPECT_EQ(s.chips[0].kind, kit::VelmarChipKind::primary);
        EXPECT_EQ(s.chips[0].enabled, c.applyEnabled) << c.canReview << c.fullSongWorking;
        EXPECT_EQ(s.chips[1].symbol, QStringLiteral("arrow.clockwise"));
        EXPECT_EQ(s.chips[1].enabled, c.runEnabled) << c.canReview << c.fullSongWorking;
    }
    // Cancelling is always possible, even while the model is busy with the check itself.
    SmartCheckPanelInput running = with({}, {}, true);
    running.canReview = false;
    EXPECT_TRUE(smartCheckPanelState(running).chips.at(0).enabled);
}

TEST(SmartCheckPanelStateTest, TheFullSongChipShowsProgressThenResultsElseNothing) {
    struct Case {
        bool working;
        bool results;
        std::optional<QString> title;
        const char* symbol;
    };
    for (const Case& c : {Case{true, true, QStringLiteral("View review progress"), "waveform"},
                          Case{false, true, QStringLiteral("View full-song results"), "arrow.up.right"},
                          Case{false, false, std::nullopt, ""}}) {
        SmartCheckPanelInput in = with({});
        in.fullSongWorking = c.working;
        in.hasFullSongResults = c.results;
        const SmartCheckPanelState s = smartCheckPanelState(in);
        EXPECT_EQ(s.fullSongTitle, c.title);
        if (c.title) {
            EXPECT_EQ(s.fullSongSymbol, QString::fromUtf8(c.symbol));
        }
    }
}

class SmartVerificationViewTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        model = std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
    }
    void TearDown() override {
        widgets.clear();
        view.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        model.reset();
        ViewTest::TearDown();
    }
    SmartVerificationView* place(bool embedded, std::function<void()> openFullSong = {}) {
        main::SmartCheckPlacement placement;
        placement.embedded = embedded;
        placement.openFullSong = std::move(openFullSong);
        widgets.push_back(std::make_unique<SmartVerificationView>(*model, placement));
        return static_cast<SmartVerificationView*>(widgets.back().get());
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<document::AppModel> model;
    std::vector<std::unique_ptr<QWidget>> widgets;
    std::unique_ptr<main::ContentView> view;
};

TEST_F(SmartVerificationViewTest, WithoutASongTheCardIsReadyButCannotRunAndItsSwitchStoresTheChoice) {
    SmartVerificationView* card = place(false);
    show(*card, QSize(720, 260));
    card->flush();
    SmartVerificationPanel* panel = card->panel();
    EXPECT_EQ(panel->state().title, QStringLiteral("Ready to check"));
    EXPECT_EQ(panel->chipTitles(), QStringList{QStringLiteral("Check settings")});
    ASSERT_NE(panel->chip(QStringLiteral("Check settings")), nullptr);
    EXPECT_FALSE(panel->chip(QStringLiteral("Check settings"))->isEnabled());  // nothing to review
    EXPECT_EQ(panel->chip(QStringLiteral("Cancel check")), nullptr);
    EXPECT_EQ(panel->fullSongChip(), nullptr);

    ASSERT_NE(panel->automaticReview(), nullptr);
    QCheckBox* toggle = panel->automaticReview()->toggle();
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Review the whole song after analysis"));
    EXPECT_FALSE(toggle->isChecked());
    toggle->click();
    EXPECT_TRUE(model->smartVerification().deepReview());
    EXPECT_TRUE(prefs->value(QString::fromLatin1(document::SMART_DEEP_REVIEW_KEY)).toBool());
    // The switch follows the choice made elsewhere (the Guided details' own switch).
    model->smartVerification().setDeepReview(false);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(prefs->value(QString::fromLatin1(document::SMART_DEEP_REVIEW_KEY)).toBool());
}

TEST_F(SmartVerificationViewTest, EmbeddedShowsOnlyTheSummaryAndItsActions) {
    SmartVerificationView* embedded = place(true);
    show(*embedded, QSize(720, 200));
    embedded->flush();
    EXPECT_TRUE(embedded->panel()->embedded());
    EXPECT_EQ(embedded->panel()->automaticReview(), nullptr);
    EXPECT_EQ(embedded->panel()->fullSongChip(), nullptr);
    EXPECT_EQ(embedded->findChildren<QCheckBox*>().size(), 0);
    EXPECT_EQ(embedded->panel()->chipTitles(), QStringList{QStringLiteral("Check settings")});
}

TEST_F(SmartVerificationViewTest, TheWindowPlacesTheStripOnTheDirectionTabAndTheSummaryAndSwitchInGuided) {
    prefs->setValue(QStringLiteral("velmar.workspaceMode"), QStringLiteral("Studio"));
    main::ContentView::Hooks hooks;
    hooks.studioViews = shell::studioViewFactories();
    hooks.guidedViews = shell::guidedViewFactories(*model, nullptr);
    view = std::make_unique<main::ContentView>(*model, nullptr, false, main::ContentController::Actions{}, std::move(hooks));
    show(*view, QSize(1280, 880));
    model->setInputURL(dir.filePath("Song.wav").toStdString());
    for (int i = 0; i < 2; ++i) {
        view->flush();
        view->mainScreen()->flush();
        scheduler().runDue();
        QCoreApplication::processEvents();
    }
    auto* workspace = qobject_cast<studio::StudioWorkspace*>(view->mainScreen()->studioWorkspace());
    ASSERT_NE(workspace, nullptr);
    auto* card = qobject_cast<studio::direction::DirectionCard*>(workspace->lightContent());
    ASSERT_NE(card, nullptr);
    auto* strip = qobject_cast<SmartVerificationView*>(card->smartCheckView());
    ASSERT_NE(strip, nullptr);
    EXPECT_FALSE(strip->panel()->embedded());
    EXPECT_NE(strip->panel()->automaticReview(), nullptr);

    auto* details = view->findChild<guided::GuidedProcessingDetails*>();
    ASSERT_NE(details, nullptr);
    auto* summary = qobject_cast<SmartVerificationView*>(details->smartCheckView());
    ASSERT_NE(summary, nullptr);
    EXPECT_TRUE(summary->panel()->embedded());
    EXPECT_NE(qobject_cast<SmartAutomaticReviewToggle*>(details->automaticReviewToggle()), nullptr);
}

}  // namespace
}  // namespace velmar::ui::smartcheck
