// The Loudness tab in the Studio workspace over a real model without an engine: the target card,
// the delivery card and its check, the limiter and release check cards, the output meter with fake
// readings, and the two arrangements of the cards.
#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <memory>

#include "document/app_model.h"
#include "shell/studio_views.h"
#include "support/offline_model.h"
#include "ui/kit/kit_accessibility.h"
#include "ui/kit/meter_chrome.h"
#include "ui/kit/meter_chrome_header.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/pills.h"
#include "ui/studio/chips/cleanup_toggle_chip.h"
#include "ui/main/content_view.h"
#include "ui/main/main_screen.h"
#include "ui/studio/loudness/delivery_panel.h"
#include "ui/studio/loudness/limiter_panel.h"
#include "ui/studio/loudness/live_output_meter.h"
#include "ui/studio/loudness/loudness_card_body.h"
#include "ui/studio/loudness/loudness_target_panel.h"
#include "ui/studio/loudness/release_check_panel.h"
#include "ui/studio/studio_workspace.h"
#include "scrolled_placement.h"
#include "view_test.h"

namespace velmar::ui::studio::loudness {
namespace loudness_card_test {

using main::ContentView;
using main::MainWindowState;
using model::DeliveryStatus;
using model::ReleaseCheckSeverity;

class LoudnessCardTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        prefs->setValue(QStringLiteral("velmar.workspaceMode"), QStringLiteral("Studio"));
        model = std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
        ContentView::Hooks hooks;
        hooks.studioViews = shell::studioViewFactories();
        view = std::make_unique<ContentView>(*model, nullptr, false, main::ContentController::Actions{}, std::move(hooks));
        show(*view, QSize(1280, 880));
        model->setInputURL(dir.filePath("Song.wav").toStdString());
        settle();
        state().setSelectedProcessingTab(main::ProcessingTab::loudness);
        settle();
    }
    void TearDown() override {
        view.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        model.reset();
        ViewTest::TearDown();
    }
    void settle() {
        for (int i = 0; i < 2; ++i) {
            view->flush();
            view->mainScreen()->flush();
            if (auto* w = workspace()) w->flush();
            if (auto* b = body()) b->flush();
            scheduler().runDue();
            QCoreApplication::processEvents();
        }
    }
    MainWindowState& state() const { return view->state(); }
    StudioWorkspace* workspace() const {
        return view ? qobject_cast<StudioWorkspace*>(view->mainScreen()->studioWorkspace()) : nullptr;
    }
    LoudnessCardBody* body() const {
        return workspace() ? qobject_cast<LoudnessCardBody*>(workspace()->lightContent()) : nullptr;
    }
    LoudnessTargetPanel* target() const { return body()->targetPanel(); }
    DeliveryPanel* delivery() const { return body()->deliveryPanel(); }
    LimiterPanel* limiter() const { return delivery()->limiter(); }
    TargetRow* row(const char* id) const {
        for (TargetRow* r : target()->rows())
            if (r->target().id == id) return r;
        return nullptr;
    }
    DeliveryCheckRow* checkRow(const char* id) const {
        for (DeliveryCheckRow* r : delivery()->checkRows())
            if (r->check().platform.id == id) return r;
        return nullptr;
    }
    size_t undoSteps() const { return model->history().undoStack().size(); }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<document::AppModel> model;
    std::unique_ptr<ContentView> view;
};

TEST_F(LoudnessCardTest, TheTabHoldsTheTwoCardsSideBySide) {
    ASSERT_NE(body(), nullptr);
    EXPECT_EQ(body()->objectName(), QStringLiteral("loudnessCardBody"));
    EXPECT_FALSE(body()->stacked());
    EXPECT_EQ(target()->width(), 360);  // the target card is 360 points wide beside the other
    EXPECT_EQ(target()->geometry().top(), delivery()->geometry().top());
    EXPECT_GE(delivery()->geometry().left(), target()->geometry().right() + LoudnessCardBody::SPACING);
}

TEST_F(LoudnessCardTest, InTheCompactTierTheCardsStackWithoutOverlap) {
    view->resize(1080, 740);
    settle();
    ASSERT_TRUE(body()->stacked());
    const QRect top = target()->geometry();
    const QRect below = delivery()->geometry();
    EXPECT_EQ(top.width(), below.width());
    EXPECT_GE(below.top(), top.bottom() + LoudnessCardBody::SPACING);
    EXPECT_FALSE(top.intersects(below));
    // Wider again: side by side.
    view->resize(1280, 880);
    settle();
    EXPECT_FALSE(body()->stacked());
    EXPECT_EQ(target()->width(), 360);  // the target card is 360 points wide beside the other
}

TEST_F(LoudnessCardTest, TheDefaultTargetIsStreaming) {
    EXPECT_EQ(target()->headerLevel()->text(), QStringLiteral("-14 LUFS"));
    EXPECT_TRUE(row("streaming")->isSelected());
    EXPECT_EQ(target()->description()->text().toStdString(), model::kTargets().front().tooltip);
    int selected = 0;
    for (TargetRow* r : target()->rows()) selected += r->isSelected();
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(target()->rows().size(), 6u);
}

TEST_F(LoudnessCardTest, ChoosingClubSelectsItsRowOnly) {
    const size_t before = undoSteps();
    row("club")->click();
    settle();
    EXPECT_EQ(model->settings().target().id, "club");
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_EQ(target()->headerLevel()->text(), QStringLiteral("-7 LUFS"));
    for (TargetRow* r : target()->rows()) {
        const bool club = r->target().id == "club";
        EXPECT_EQ(r->isSelected(), club) << r->target().id;
        const kit::AdaptiveColor expected = club ? kit::AdaptiveColor{kit::Theme::accent, kit::Theme::accent} : kit::Theme::textDim;
        EXPECT_EQ(r->levelColor(), expected);
    }
    // The row's number is drawn in the accent.
    const QImage picture = grab(*row("club"), QStringLiteral("loudness-club-row"));
    const QRect level = row("club")->levelRect().toRect();
    const testing::RegionStats stats = testing::regionStats(picture, level);
    EXPECT_GT(stats.max[0], 150);  // the accent's red
    EXPECT_LT(stats.min[1], 120);
    // Choosing it again writes the same target: nothing visible changes.
    row("club")->click();
    settle();
    EXPECT_EQ(model->settings().target().id, "club");
    EXPECT_EQ(target()->headerLevel()->text(), QStringLiteral("-7 LUFS"));
    EXPECT_TRUE(row("club")->isSelected());
    // Undo returns to streaming.
    model->undo();
    model->undo();
    settle();
    EXPECT_TRUE(row("streaming")->isSelected());
}

TEST_F(LoudnessCardTest, AChosenRowMovesWithTheChoicesSpringAndATargetSetElsewhereShowsAtOnce) {
    forceAnimations(true);
    row("club")->click();
    settle();
    EXPECT_TRUE(row("club")->isSelected());
    EXPECT_LT(row("club")->selectionAmount(), 1.0);
    EXPECT_GT(row("streaming")->selectionAmount(), 0.0);
    scheduler().advanceMs(100);
    EXPECT_GT(row("club")->selectionAmount(), 0.0);
    scheduler().advanceMs(1500);
    EXPECT_EQ(row("club")->selectionAmount(), 1.0);
    EXPECT_EQ(row("streaming")->selectionAmount(), 0.0);
    // Undo is no choice of a row: the look follows at once.
    model->undo();
    settle();
    EXPECT_TRUE(row("streaming")->isSelected());
    EXPECT_EQ(row("streaming")->selectionAmount(), 1.0);
    EXPECT_EQ(row("club")->selectionAmount(), 0.0);
}

TEST_F(LoudnessCardTest, ATargetMatchingNoRowSelectsNone) {
    model::MasterTarget custom = model::kTargets().front();
    custom.tooltip = "Our own streaming note.";
    model->settings().setTarget(custom);
    settle();
    for (TargetRow* r : target()->rows()) EXPECT_FALSE(r->isSelected()) << r->target().id;
    EXPECT_EQ(target()->headerLevel()->text(), QStringLiteral("-14 LUFS"));
    EXPECT_EQ(target()->description()->text(), QStringLiteral("Our own streaming note."));
}

TEST_F(LoudnessCardTest, WithoutAMasterTheCheckOnlyAsksForOne) {
    state().setDeliveryCheckExpanded(true);
    settle();
    EXPECT_FALSE(delivery()->emptyCheckSentence()->isHidden());
    EXPECT_EQ(delivery()->emptyCheckSentence()->text(),
              QStringLiteral("Master the track to check it against each platform's loudness and peak requirements."));
    EXPECT_TRUE(delivery()->disclosure()->isHidden());
    EXPECT_FALSE(delivery()->rowsShown());
    // The setting stays as it was.
    EXPECT_TRUE(state().deliveryCheckExpanded());
}

TEST_F(LoudnessCardTest, CollapsedTheCheckShowsItsHeaderAndAClickAnywhereOpensIt) {
    std::vector<model::DeliveryCheck> checks =
        model::DeliveryReport::evaluate(-14.0, -1.5, model::kDeliveryPlatforms());
    checks[0].peakStatus = DeliveryStatus::fail;
    checks[3].peakStatus = DeliveryStatus::fail;
    model->setDeliveryChecks(checks);
    settle();
    EXPECT_TRUE(delivery()->emptyCheckSentence()->isHidden() || delivery()->emptyCheckSentence()->parentWidget()->isHidden());
    DeliveryDisclosure* disclosure = delivery()->disclosure();
    ASSERT_FALSE(disclosure->isHidden());
    EXPECT_EQ(disclosure->chip()->text(), QStringLiteral("Clips on 2 of 8"));
    EXPECT_EQ(disclosure->chip()->status(), DeliveryStatus::fail);
    EXPECT_FALSE(delivery()->rowsShown());
    EXPECT_EQ(disclosure->chevronRotation(), -90.0);
    // A click near the left edge, on the texts, not the chevron.
    QTest::mouseClick(disclosure, Qt::LeftButton, {}, QPoint(4, disclosure->height() - 4));
    settle();
    EXPECT_TRUE(state().deliveryCheckExpanded());
    EXPECT_TRUE(delivery()->rowsShown());
    EXPECT_EQ(disclosure->chevronRotation(), 0.0);
    EXPECT_EQ(delivery()->checkRows().size(), 8u);
    // And on the chip: closed again.
    const QPoint chip = delivery()->disclosure()->chip()->mapTo(disclosure, QPoint(3, 3));
    QTest::mouseClick(disclosure, Qt::LeftButton, {}, chip);
    settle();
    EXPECT_FALSE(state().deliveryCheckExpanded());
    EXPECT_FALSE(delivery()->rowsShown());
}

TEST_F(LoudnessCardTest, TheCheckOpensAndClosesWithItsSpringAndKeepsItsRowsWhileClosing) {
    forceAnimations(true);
    model->setDeliveryChecks(model::DeliveryReport::evaluate(-14.0, -1.5, model::kDeliveryPlatforms()));
    settle();
    ASSERT_FALSE(delivery()->rowsShown());
    EXPECT_EQ(delivery()->rowsReveal(), 0.0);
    QTest::mouseClick(delivery()->disclosure(), Qt::LeftButton);
    settle();
    ASSERT_EQ(delivery()->checkRows().size(), 8u);
    QWidget* rows = delivery()->checkRows()[0]->parentWidget();
    EXPECT_TRUE(delivery()->rowsShown());
    EXPECT_LT(rows->maximumHeight(), rows->sizeHint().height());
    scheduler().advanceMs(100);
    EXPECT_GT(delivery()->rowsReveal(), 0.0);
    EXPECT_LT(delivery()->rowsReveal(), 1.0);
    scheduler().advanceMs(1500);  // a spring of 0.28 s and damping 0.86 has settled well before
    EXPECT_EQ(delivery()->rowsReveal(), 1.0);
    EXPECT_EQ(rows->maximumHeight(), QWIDGETSIZE_MAX);

    QTest::mouseClick(delivery()->disclosure(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(state().deliveryCheckExpanded());
    EXPECT_TRUE(delivery()->rowsShown());  // still closing
    scheduler().advanceMs(1500);
    EXPECT_EQ(delivery()->rowsReveal(), 0.0);
    EXPECT_FALSE(delivery()->rowsShown());
}

TEST_F(LoudnessCardTest, TheStreamingTargetBadgesItsFiveServicesAndMatchMovesTheTarget) {
    state().setDeliveryCheckExpanded(true);
    model->setDeliveryChecks(model::DeliveryReport::evaluate(-9.0, -0.5, model::kDeliveryPlatforms()));
    settle();
    QStringList badged;
    for (DeliveryCheckRow* r : delivery()->checkRows())
        if (r->showsTargetBadge()) badged << QString::fromStdString(r->check().platform.name);
    EXPECT_EQ(badged, (QStringList{"Spotify", "Tidal", "Amazon Music", "Deezer", "SoundCloud"}));
    // Loud for Apple Music and YouTube: they offer Match; the platforms without normalisation never do.
    EXPECT_TRUE(checkRow("apple")->showsMatch());
    EXPECT_TRUE(checkRow("youtube")->showsMatch());
    EXPECT_FALSE(checkRow("soundcloud")->showsMatch());
    EXPECT_FALSE(checkRow("cd")->showsMatch());
    EXPECT_EQ(checkRow("soundcloud")->levelLabel()->text(), QStringLiteral("no normalisation"));
    EXPECT_EQ(checkRow("deezer")->levelLabel()->text(), QStringLiteral("-15 LUFS"));

    const size_t before = undoSteps();
    checkRow("apple")->matchButton()->click();
    settle();
    EXPECT_EQ(model->settings().target().id, "apple");
    EXPECT_EQ(undoSteps(), before + 1);
    // The verdicts stay until the next master; the row now shows the badge.
    EXPECT_TRUE(checkRow("apple")->showsTargetBadge());
    EXPECT_FALSE(checkRow("apple")->showsMatch());
    EXPECT_EQ(checkRow("apple")->check().loudnessStatus, DeliveryStatus::warn);
    // CD / Physical carries the badge for the cd target and still no Match for ultra.
    row("cd")->click();
    settle();
    EXPECT_TRUE(checkRow("cd")->showsTargetBadge());
    row("ultra")->click();
    settle();
    EXPECT_FALSE(checkRow("cd")->showsTargetBadge());
    EXPECT_FALSE(checkRow("cd")->showsMatch());
    EXPECT_FALSE(checkRow("soundcloud")->showsMatch());
}

TEST_F(LoudnessCardTest, APeakFailureColoursOnlyWhatFailed) {
    state().setDeliveryCheckExpanded(true);
    model->settings().setTarget(*builtInTarget("club"));
    model->setDeliveryChecks(model::DeliveryReport::evaluate(-14.0, 0.5, model::kDeliveryPlatforms()));
    settle();
    const kit::AdaptiveColor danger{kit::Theme::meterDanger, kit::Theme::meterDanger};
    // Spotify: loudness passes, the peak clips.
    DeliveryCheckRow* spotify = checkRow("spotify");
    EXPECT_EQ(spotify->symbol(), QStringLiteral("xmark.octagon.fill"));
    EXPECT_EQ(spotify->loudnessDetail()->color(), kit::Theme::textSecondary);
    ASSERT_NE(spotify->peakDetail(), nullptr);
    EXPECT_EQ(spotify->peakDetail()->color(), danger);
    EXPECT_FALSE(spotify->showsMatch());
    // Apple Music: loudness warns and the peak fails: the loudness detail takes the row's danger.
    DeliveryCheckRow* apple = checkRow("apple");
    EXPECT_EQ(apple->loudnessDetail()->color(), danger);
    EXPECT_TRUE(apple->showsMatch());
    // A passing peak shows no peak detail.
    model->setDeliveryChecks(model::DeliveryReport::evaluate(-14.0, -3.0, model::kDeliveryPlatforms()));
    settle();
    EXPECT_EQ(checkRow("spotify")->peakDetail(), nullptr);
    EXPECT_EQ(checkRow("spotify")->symbol(), QStringLiteral("checkmark.circle.fill"));
}

TEST_F(LoudnessCardTest, TheTilesAndWarningFollowTheTarget) {
    struct Case { const char* id; const char* headline; const char* target; const char* ceiling; const char* mode; bool warning; };
    const Case cases[] = {
        {"streaming", "Streaming  -14 LUFS", "-14 LUFS", "-1.0 dBTP", "Clean", false},
        {"youtube", "YouTube  -13 LUFS", "-13 LUFS", "-1.0 dBTP", "Clean", false},
        {"cd", "CD / Loud  -9 LUFS", "-9 LUFS", "-0.3 dBTP", "Clean", false},
        {"club", "Club  -7 LUFS", "-7 LUFS", "-0.3 dBTP", "Loud", true},
        {"ultra", "Ultra  -5 LUFS", "-5 LUFS", "-0.3 dBTP", "Extreme", true},
    };
    for (const Case& c : cases) {
        row(c.id)->click();
        settle();
        EXPECT_EQ(delivery()->headline()->text(), QString::fromUtf8(c.headline));
        ASSERT_EQ(delivery()->tiles().size(), 3u);
        EXPECT_EQ(delivery()->tiles()[0]->title(), QStringLiteral("TARGET"));
        EXPECT_EQ(delivery()->tiles()[0]->value(), QString::fromLatin1(c.target));
        EXPECT_EQ(delivery()->tiles()[1]->value(), QString::fromLatin1(c.ceiling));
        EXPECT_EQ(delivery()->tiles()[2]->value(), QString::fromLatin1(c.mode));
        EXPECT_EQ(!delivery()->highTargetWarning()->isHidden(), c.warning) << c.id;
    }
}

TEST_F(LoudnessCardTest, TheDriveReadoutWarnsAbove2Point5) {
    const kit::AdaptiveColor accent{kit::Theme::accent, kit::Theme::accent};
    model->settings().setLimiterPushDB(2.5);
    settle();
    EXPECT_EQ(limiter()->driveReadout()->text(), QStringLiteral("+2.5"));
    EXPECT_EQ(limiter()->driveReadout()->color(), accent);
    EXPECT_EQ(limiter()->driveSlider()->tint(), kit::Theme::accent);
    model->settings().setLimiterPushDB(2.6);
    settle();
    EXPECT_EQ(limiter()->driveReadout()->color(), kit::Theme::Semantic::warningInk);
    EXPECT_EQ(limiter()->driveSlider()->tint(), kit::Theme::meterWarn);
    model->settings().setLimiterPushDB(0.0);
    settle();
    EXPECT_EQ(limiter()->driveReadout()->text(), QStringLiteral("+0.0"));
    model->settings().setLimiterPushDB(6.0);
    settle();
    EXPECT_EQ(limiter()->driveReadout()->text(), QStringLiteral("+6.0"));
}

TEST_F(LoudnessCardTest, ADriveDragStoresTenthsBehindOneCheckpoint) {
    ASSERT_EQ(model->settings().limiterPushDB(), 0.0);
    kit::MiniSlider* slider = limiter()->driveSlider();
    const size_t before = undoSteps();
    Q_EMIT slider->editStarted();
    Q_EMIT slider->valueEdited(1.04 / LimiterPanel::DRIVE_MAXIMUM);
    Q_EMIT slider->valueEdited(3.27 / LimiterPanel::DRIVE_MAXIMUM);
    // A value that rounds to the stored one is not written again.
    Q_EMIT slider->valueEdited(3.31 / LimiterPanel::DRIVE_MAXIMUM);
    Q_EMIT slider->editFinished();
    settle();
    EXPECT_DOUBLE_EQ(model->settings().limiterPushDB(), 3.3);
    EXPECT_EQ(undoSteps(), before + 1);
    model->undo();
    settle();
    EXPECT_EQ(model->settings().limiterPushDB(), 0.0);
    EXPECT_EQ(limiter()->driveReadout()->text(), QStringLiteral("+0.0"));
}

TEST_F(LoudnessCardTest, TheSelectedPillNeitherCheckpointsNorWrites) {
    int writes = 0;
    QObject::connect(&model->settings(), &settings::SettingsStore::propertyChanged, [&](settings::Prop prop) {
        writes += prop == settings::Prop::limiterArchitecture || prop == settings::Prop::limiterReleaseStyle;
    });
    const size_t before = undoSteps();
    limiter()->architecture()->pill(0)->click();  // Classic, already selected
    limiter()->release()->pill(0)->click();       // Clean, already selected
    settle();
    EXPECT_EQ(undoSteps(), before);
    EXPECT_EQ(writes, 0);
    limiter()->architecture()->pill(1)->click();
    limiter()->release()->pill(2)->click();
    settle();
    EXPECT_EQ(model->settings().limiterArchitecture(), model::LimiterArchitecture::adaptive);
    EXPECT_EQ(model->settings().limiterReleaseStyle(), model::LimiterReleaseStyle::smooth);
    EXPECT_EQ(undoSteps(), before + 2);
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(limiter()->architectureCaption()->text(), QStringLiteral("Four bands so a kick does not duck the whole mix."));
    EXPECT_EQ(limiter()->releaseCaption()->text(), QStringLiteral("Slower recovery softens limiting movement."));
}

TEST_F(LoudnessCardTest, TruePeakLockFlipsWithOneCheckpointAPress) {
    main::CleanupToggleChip* lock = limiter()->safetySwitch();
    ASSERT_TRUE(model->settings().truePeakSafetyLock());
    EXPECT_EQ(lock->accessibleName(), QStringLiteral("TRUE PEAK LOCK"));
    EXPECT_EQ(lock->accessibleValue(), QStringLiteral("On"));
    EXPECT_EQ(limiter()->safetyCaption()->text(), QStringLiteral("Catches inter-sample peaks on export."));
    const size_t before = undoSteps();
    lock->click();
    settle();
    EXPECT_FALSE(model->settings().truePeakSafetyLock());
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_EQ(lock->accessibleValue(), QStringLiteral("Off"));
    EXPECT_FALSE(lock->accessibleSelected());
    EXPECT_EQ(limiter()->safetyCaption()->text(), QStringLiteral("Off. Export has no final true-peak catch."));
    lock->click();
    settle();
    EXPECT_TRUE(model->settings().truePeakSafetyLock());
    EXPECT_EQ(undoSteps(), before + 2);
    EXPECT_EQ(limiter()->safetyCaption()->text(), QStringLiteral("Catches inter-sample peaks on export."));
}

TEST_F(LoudnessCardTest, BeforeAnyAnalysisTheReleaseCheckIsAPreflightNote) {
    ReleaseCheckPanel* panel = delivery()->releaseCheck();
    EXPECT_EQ(panel->title(), QStringLiteral("PREFLIGHT CHECK"));
    EXPECT_EQ(panel->verdictText(), QStringLiteral("1 note"));
    EXPECT_EQ(panel->verdict().symbol, QStringLiteral("exclamationmark"));
    EXPECT_EQ(panel->verdict().tone, ReleaseTone::warn);
    ASSERT_EQ(panel->chips().size(), 1u);
    EXPECT_EQ(panel->chips().front()->accessibleName(), QStringLiteral("No analysis"));
    EXPECT_EQ(panel->chips().front()->item().message, "Load a track and run Smart Analysis first.");
    // A current render with its report: the release check; the next change makes it stale.
    model->setReport(model::MasterReport{});
    model->setIsExportCurrent(true);
    settle();
    EXPECT_EQ(panel->title(), QStringLiteral("RELEASE CHECK"));
    // A settings change makes the render stale.
    model->settings().setLimiterPushDB(1.0);
    scheduler().advanceMs(2000);
    settle();
    EXPECT_FALSE(model->isExportCurrent());
    EXPECT_EQ(panel->title(), QStringLiteral("PREFLIGHT CHECK"));
}

class ReleaseCheckPanelTest : public testing::ViewTest {};

model::ReleaseCheckItem check(ReleaseCheckSeverity severity, const char* title) { return {severity, title, std::string(title) + " said."}; }

TEST_F(ReleaseCheckPanelTest, SixChipsAtMostAndTheVerdictOverAll) {
    using S = ReleaseCheckSeverity;
    ReleaseCheckInputs inputs;
    inputs.checks = {check(S::pass, "True peak"), check(S::pass, "Safety lock"), check(S::pass, "Loudness"),
                     check(S::pass, "Limiter stress"), check(S::pass, "Mono compatibility"), check(S::pass, "Low-end width"),
                     check(S::pass, "Dynamics")};
    ReleaseCheckPanel panel([&] { return inputs; });
    show(panel, QSize(900, 120));
    EXPECT_EQ(panel.verdictText(), QStringLiteral("Ready"));
    EXPECT_EQ(panel.verdict().symbol, QStringLiteral("checkmark"));
    EXPECT_EQ(panel.chips().size(), 6u);
    // The badge is drawn in the positive colour.
    const QImage ready = grab(panel, QStringLiteral("release-ready"));
    const QPointF centre = panel.badgeRect().center();
    const QColor badge = testing::probe(ready, int(centre.x()) + 10, int(centre.y()) + 10);
    EXPECT_GT(badge.green(), badge.red());
    // A warning on Dynamics, which has no chip, changes the verdict.
    inputs.checks.back().severity = S::warn;
    panel.refresh();
    EXPECT_EQ(panel.verdictText(), QStringLiteral("1 note"));
    EXPECT_EQ(panel.chips().size(), 6u);
    // One failure among notes: the issue is named, not the notes.
    inputs.checks[1].severity = S::fail;
    inputs.checks[2].severity = S::warn;
    panel.refresh();
    EXPECT_EQ(panel.verdictText(), QStringLiteral("1 issue"));
    EXPECT_EQ(panel.verdict().symbol, QStringLiteral("xmark"));
    const QImage issue = grab(panel, QStringLiteral("release-issue"));
    const QColor danger = testing::probe(issue, int(centre.x()) + 10, int(centre.y()) + 10);
    EXPECT_GT(danger.red(), danger.green());
    // The chips' tips carry the messages; a wide card puts several in a row, a narrow one one.
    EXPECT_GE(panel.chipColumns(), 2);
    EXPECT_EQ(panel.chips()[0]->geometry().top(), panel.chips()[1]->geometry().top());
    panel.resize(420, panel.heightForWidth(420));
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.chipColumns(), 1);
    EXPECT_GE(panel.chips()[0]->width(), int(RELEASE_CHIP_MIN_WIDTH));
    EXPECT_GT(panel.chips()[1]->geometry().top(), panel.chips()[0]->geometry().bottom());
}

class LiveOutputMeterTest : public testing::ViewTest {};

TEST_F(LiveOutputMeterTest, SilenceShowsNoReadingAndAFaintCard) {
    LiveOutputMeter meter;
    show(meter, QSize(420, 110));
    meter.setReadings(-96.0f, -96.0f);
    EXPECT_EQ(meter.header()->readout()->state(), kit::MeterState::none());
    EXPECT_EQ(meter.tone(), MeterTone::positive);
    EXPECT_DOUBLE_EQ(meter.tintOpacity(), 0.018);
    EXPECT_DOUBLE_EQ(meter.outlineOpacity(), 0.11);
    EXPECT_DOUBLE_EQ(meter.glowOpacity(), 0.0);
    EXPECT_EQ(kit::kitAccessibleValue(meter.bar()), QStringLiteral("silent"));
    const QImage quiet = grab(meter, QStringLiteral("output-silent"));
    // A loud hold: the outline is the danger colour at its full strength.
    meter.setReadings(-1.0f, -0.4f);
    const QImage loud = grab(meter, QStringLiteral("output-danger"));
    const int y = meter.height() / 2;
    const QColor faint = testing::probe(quiet, 0, y);
    const QColor strong = testing::probe(loud, 0, y);
    EXPECT_GT(strong.red() - strong.green(), faint.red() - faint.green() + 10);
    EXPECT_EQ(meter.tone(), MeterTone::danger);
    EXPECT_DOUBLE_EQ(meter.outlineOpacity(), 0.28);
    EXPECT_DOUBLE_EQ(meter.glowOpacity(), 0.32);
    EXPECT_EQ(meter.header()->readout()->color(), kit::Theme::meterDanger.toQColor());
}

TEST_F(LiveOutputMeterTest, TheColourAndReadingFollowTheHold) {
    LiveOutputMeter meter;
    show(meter, QSize(420, 110));
    struct Case { float hold; MeterTone tone; };
    for (const Case& c : {Case{-0.4f, MeterTone::danger}, Case{-0.5f, MeterTone::warn}, Case{-3.0f, MeterTone::positive}}) {
        meter.setReadings(-20.0f, c.hold);
        EXPECT_EQ(meter.tone(), c.tone) << c.hold;
        EXPECT_EQ(meter.header()->readout()->color(), meterToneColor(c.tone).resolve()) << c.hold;
    }
    // After a loud passage the bar falls but the reading stays at the hold.
    meter.setReadings(-0.8f, -0.8f);
    meter.setReadings(-30.0f, -0.8f);
    EXPECT_EQ(meter.header()->readout()->state(), kit::MeterState::value(QStringLiteral("-0.8")));
    EXPECT_EQ(kit::kitAccessibleValue(meter.bar()), QStringLiteral("-30.0 decibels"));
    meter.setReadings(-59.9f, -50.0f);
    EXPECT_EQ(kit::kitAccessibleValue(meter.bar()), QStringLiteral("-59.9 decibels"));
    meter.setReadings(-60.0f, -50.0f);
    EXPECT_EQ(kit::kitAccessibleValue(meter.bar()), QStringLiteral("silent"));
}

// The paint events of one widget while this lives.
class PaintsOf final : public QObject {
public:
    explicit PaintsOf(QWidget& widget) : widget_(widget) { widget_.installEventFilter(this); }
    ~PaintsOf() override { widget_.removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &widget_ && event->type() == QEvent::Paint) ++count;
        return false;
    }
    int count = 0;

private:
    QWidget& widget_;
};

// The peak comes with every display tick while the held reading stays: a reading that leaves the
// hold's text as it was repaints the bar alone, one that moves it to another tenth repaints the
// readout too.
TEST_F(LiveOutputMeterTest, APeakUnderTheSameHoldRepaintsNoReadout) {
    LiveOutputMeter meter;
    show(meter, QSize(420, 110));
    meter.setReadings(-20.0f, -12.0f);
    QCoreApplication::processEvents();
    kit::MeterReadout& readout = *meter.header()->readout();
    PaintsOf readoutPaints(readout);
    struct Case { float peak, hold; const char* reading; bool repaints; };
    const Case cases[] = {
        {-18.0f, -12.0f, "-12.0", false},
        {-16.5f, -12.04f, "-12.0", false},  // a hold that rounds to the same tenth
        {-15.0f, -11.94f, "-11.9", true},
        {-30.0f, -11.94f, "-11.9", false},
        {-30.0f, -96.0f, "\u2014", true},  // no signal: the placeholder
    };
    for (const Case& c : cases) {
        const QString barBefore = kit::kitAccessibleValue(meter.bar());
        readoutPaints.count = 0;
        meter.setReadings(c.peak, c.hold);
        QCoreApplication::processEvents();
        EXPECT_EQ(readout.state().text(), QString::fromUtf8(c.reading)) << c.peak << " " << c.hold;
        EXPECT_EQ(readoutPaints.count > 0, c.repaints) << c.peak << " " << c.hold;
        if (c.peak != -30.0f) {
            EXPECT_NE(kit::kitAccessibleValue(meter.bar()), barBefore) << c.peak;
        }
    }
}

// The Loudness tab at the top of its card shows the card's header at the foot of the workspace
// with the bar below it, out of sight: the header keeps taking the hold, the bar takes no level
// until a row of it shows, and then it shows the latest at once.
TEST_F(LiveOutputMeterTest, ABarOutOfSightTakesNoLevelUntilARowOfItShows) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSettings prefs(dir.filePath("prefs.ini"), QSettings::IniFormat);
    auto model = std::make_unique<document::AppModel>(test::offlineModelServices(&prefs, &scheduler(), dir.path()));
    constexpr int VIEWPORT = 400, HEIGHT = 110;
    // The viewport's foot either side of the bar's top row (`lift` rows above it, from the card's
    // own layout: the bar lies under the header).
    struct Case { const char* name; int lift; bool barShows; };
    const Case cases[] = {{"the bar's top row in sight", 1, true}, {"the bar just out of sight", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScrolledPlacement page(700, VIEWPORT, 100);
        auto* meter = new LiveOutputMeter(page.content());
        page.place(meter, 640, HEIGHT);
        meter->bind(model->realtimePlayer().monitoring());
        show(page.window, page.window.size());
        QCoreApplication::processEvents();
        const int barRow = meter->bar()->y();
        ASSERT_GT(barRow, 30) << "the header lies over the bar";
        page.scrollTo(VIEWPORT - barRow - c.lift);
        QCoreApplication::processEvents();
        ASSERT_EQ(meter->bar()->mapTo(&page.window, QPoint(0, 0)).y(), VIEWPORT - c.lift);
        const QString before = kit::kitAccessibleValue(meter->bar());
        ASSERT_NE(before, QStringLiteral("-20.0 decibels"));

        meter->setReadings(-20.0f, -12.0f);
        EXPECT_EQ(meter->header()->readout()->state(), kit::MeterState::value(QStringLiteral("-12.0")));
        EXPECT_EQ(kit::kitAccessibleValue(meter->bar()), c.barShows ? QStringLiteral("-20.0 decibels") : before);
        if (c.barShows) continue;
        // Scrolled into sight, the bar shows the last level given without waiting for the next one.
        page.scrollTo(VIEWPORT - HEIGHT);
        QCoreApplication::processEvents();
        EXPECT_EQ(kit::kitAccessibleValue(meter->bar()), QStringLiteral("-20.0 decibels"));
        meter->setReadings(-30.0f, -12.0f);
        EXPECT_EQ(kit::kitAccessibleValue(meter->bar()), QStringLiteral("-30.0 decibels"));
    }
    QThreadPool::globalInstance()->waitForDone();
}

TEST_F(LiveOutputMeterTest, ASchemeChangeRecoloursTheReadingWithoutANewReading) {
    LiveOutputMeter meter;
    show(meter, QSize(420, 110));
    meter.setReadings(-20.0f, -12.0f);
    EXPECT_EQ(meter.header()->readout()->color(), kit::Theme::positive.resolve(kit::ColorScheme::dark));
    forceScheme(kit::ColorScheme::light);
    grab(meter, QStringLiteral("output-light"));
    EXPECT_EQ(meter.header()->readout()->color(), kit::Theme::positive.resolve(kit::ColorScheme::light));
}

}  // namespace loudness_card_test
}  // namespace velmar::ui::studio::loudness
