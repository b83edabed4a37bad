// The Character tab over a real model on the null backend, its engine missing: the card's module
// dispatch and what leaving a sub-tab or mode ends; the Fixed Cuts panel over a scan result
// handed to the model as the background task would (filtering, rows, Cut, the outcome line, four
// cuts), a real Analyze that fails, the INPUT tooltips and the bypass chip; the applied-cut rows'
// undo steps and texts; the cuts strip's plot and marks; the Smoothness strip's drags and clicks
// at 600 × 168.
#include <QCoreApplication>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <sndfile.h>

#include "document/app_model.h"
#include "settings/history_controller.h"
#include "shell/studio_views.h"
#include "support/offline_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/env_scope.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/pills.h"
#include "ui/kit/section_mode_header.h"
#include "ui/main/content_view.h"
#include "ui/main/main_screen.h"
#include "ui/main/main_window_state.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/monitoring_controls.h"
#include "ui/kit/knob.h"
#include "ui/kit/meter_chrome.h"
#include "ui/kit/meter_chrome_header.h"
#include "ui/kit/theme.h"
#include "ui/studio/character/air_module.h"
#include "ui/studio/character/character_card.h"
#include "ui/studio/character/clarity_module.h"
#include "ui/studio/character/cleanup_module.h"
#include "ui/viz/activity_cards.h"
#include "ui/studio/character/frequency_strips.h"
#include "ui/studio/character/smoothness_module.h"
#include "ui/studio/character/static_cuts_module.h"
#include "view_test.h"

namespace velmar::ui::studio::character {
namespace character_card_test {

using main::CharacterTab;
using main::ResonanceMode;
using model::ResonanceField;
using model::ResonanceNotch;

void writeSong(const QString& path) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> frames(size_t(2 * 22050), 0.0f);
    for (size_t i = 0; i < frames.size() / 2; ++i) {
        frames[2 * i] = frames[2 * i + 1] = 0.2f * float(std::sin(2.0 * M_PI * 2000.0 * double(i) / 44100.0));
    }
    sf_writef_float(file, frames.data(), sf_count_t(frames.size() / 2));
    sf_close(file);
}

void sendMouse(QWidget& widget, QEvent::Type type, QPointF at) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

void drag(QWidget& widget, QPointF from, std::initializer_list<QPointF> moves) {
    sendMouse(widget, QEvent::MouseButtonPress, from);
    QPointF last = from;
    for (QPointF to : moves) {
        sendMouse(widget, QEvent::MouseMove, to);
        last = to;
    }
    sendMouse(widget, QEvent::MouseButtonRelease, last);
}

void click(QWidget& widget, QPointF at) { drag(widget, at, {}); }

ResonanceNotch notch(const char* id, double hz, double depth, ResonanceField field = ResonanceField::both) {
    ResonanceNotch n;
    n.id = id;
    n.freqHz = hz;
    n.depthDB = depth;
    n.q = 6.0;
    n.enabled = false;
    n.prominenceDB = 4.2;
    n.persistence = 0.63;
    n.field = field;
    return n;
}

class CharacterCardTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        document::AppModelServices services = test::offlineModelServices(prefs.get(), &scheduler(), dir.path());
        if (fakeEngine()) {
            // A scan whose output does not decode is a failed scan.
            const std::string temp = dir.path().toStdString();
            services.makeEngine = [temp]() -> std::shared_ptr<const bridge::EngineRunner> {
                return std::make_shared<const bridge::EngineRunner>(VELMAR_FAKE_ENGINE_PATH,
                                                                    bridge::PrivateTempFolder::under(temp));
            };
        }
        model = std::make_unique<document::AppModel>(std::move(services));
        QThreadPool::globalInstance()->waitForDone();
        prefs->setValue(QStringLiteral("velmar.workspaceMode"), QStringLiteral("Studio"));
        main::ContentView::Hooks hooks;
        hooks.studioViews = shell::studioViewFactories();
        auto made = std::make_unique<main::ContentView>(*model, nullptr, false, main::ContentController::Actions{},
                                                        std::move(hooks));
        view = made.get();
        widget = std::move(made);
        show(*view, QSize(1280, 880));
        songPath = dir.filePath("Song.wav");
        writeSong(songPath);
        model->load(songPath.toStdString(), std::nullopt, std::nullopt, false);
        view->state().setSelectedProcessingTab(main::ProcessingTab::character);
        settle();
    }
    void TearDown() override {
        widget.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        model.reset();
        ViewTest::TearDown();
    }
    SmoothnessModule& openSmoothness() {
        view->state().setResonanceMode(ResonanceMode::adaptive);
        view->state().setCharacterTab(CharacterTab::resonance);
        settle();
        auto* panel = qobject_cast<SmoothnessModule*>(&card().module());
        EXPECT_NE(panel, nullptr);
        return *panel;
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            view->flush();
            view->mainScreen()->flush();
            scheduler().runDue();
            QCoreApplication::processEvents();
        }
    }
    CharacterCard& card() const {
        auto* found = view->mainScreen()->findChild<CharacterCard*>();
        EXPECT_NE(found, nullptr);
        return *found;
    }
    StaticCutsModule& openFixedCuts() {
        view->state().setResonanceMode(ResonanceMode::fixedCuts);
        click(card().subTabChip(CharacterTab::resonance), card().subTabChip(CharacterTab::resonance).rect().center());
        settle();
        StaticCutsModule* panel = card().staticCuts();
        EXPECT_NE(panel, nullptr);
        return *panel;
    }
    // A scan's result as the background task hands it over.
    void finishScan(const std::optional<std::vector<ResonanceNotch>>& found) {
        store().editResonanceScanGeneration([](int& g) { ++g; });
        store().setResonanceScanRunning(true);
        store().setResonanceScanResults(std::nullopt);
        store().setResonanceScanFoundCount(std::nullopt);
        model->applyResonanceScan(found, store().resonanceScanGeneration(), songPath.toStdString());
        settle();
    }
    size_t undoSteps() const { return model->history().undoStack().size(); }
    settings::SettingsStore& store() const { return model->settings(); }
    // Only the scan's own test starts the fake engine (its start-up preset run costs a process).
    virtual bool fakeEngine() const { return false; }

    QTemporaryDir dir;
    QString songPath;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<document::AppModel> model;
    std::unique_ptr<QWidget> widget;
    main::ContentView* view = nullptr;
};

TEST_F(CharacterCardTest, FixedCutsIsShownAgainAfterVisitingCleanup) {
    CharacterCard& c = card();
    EXPECT_TRUE(c.isVisible());
    EXPECT_EQ(c.shownModule(), CharacterModule::cleanup);
    EXPECT_TRUE(c.subTabChip(CharacterTab::cleanup).isOn());
    EXPECT_EQ(c.header().modeMaxWidth(), 560.0);
    EXPECT_LE(c.header().well().width(), 560);
    StaticCutsModule& panel = openFixedCuts();
    EXPECT_EQ(card().shownModule(), CharacterModule::fixedCuts);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(card().subTabChip(CharacterTab::resonance).isOn());
    click(card().subTabChip(CharacterTab::cleanup), card().subTabChip(CharacterTab::cleanup).rect().center());
    settle();
    EXPECT_EQ(card().shownModule(), CharacterModule::cleanup);
    EXPECT_EQ(card().staticCuts(), nullptr);
    click(card().subTabChip(CharacterTab::resonance), card().subTabChip(CharacterTab::resonance).rect().center());
    settle();
    EXPECT_EQ(card().shownModule(), CharacterModule::fixedCuts);
    EXPECT_NE(card().staticCuts(), nullptr);
    // The mode selector in the panel's header swaps to Adaptive Smoothness and its strip.
    auto* selector = card().staticCuts()->findChild<ResonanceModeSelector*>(QStringLiteral("resonanceModeSelector"));
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->accessibleName(), QStringLiteral("Resonance mode"));
    EXPECT_EQ(selector->width(), 252);
    EXPECT_TRUE(selector->card(ResonanceMode::fixedCuts).isOn());
    ResonanceModeCard& adaptive = selector->card(ResonanceMode::adaptive);
    EXPECT_EQ(adaptive.title(), QStringLiteral("Adaptive"));
    // The Adaptive card lights while Smoothness works; the selected card never shows its dot.
    EXPECT_FALSE(adaptive.dotShown());
    store().setSoothe(0.0051);
    EXPECT_TRUE(adaptive.dotShown());
    EXPECT_FALSE(selector->card(ResonanceMode::fixedCuts).dotShown());
    store().setSoothe(0.005);
    EXPECT_FALSE(adaptive.dotShown());
    // Choosing the mode already shown keeps the band solo.
    store().setSootheSoloBand(3);
    click(selector->card(ResonanceMode::fixedCuts), selector->card(ResonanceMode::fixedCuts).rect().center());
    EXPECT_EQ(store().sootheSoloBand(), std::optional<int>(3));
    click(adaptive, adaptive.rect().center());
    settle();
    EXPECT_EQ(store().sootheSoloBand(), std::nullopt);
    EXPECT_EQ(view->state().resonanceMode(), ResonanceMode::adaptive);
    EXPECT_EQ(card().shownModule(), CharacterModule::smoothness);
    EXPECT_NE(card().smoothnessStrip(), nullptr);
}

TEST_F(CharacterCardTest, LeavingResonanceOrItsModeEndsTheAuditionAndTheSolo) {
    openFixedCuts();
    finishScan(std::vector<ResonanceNotch>{notch("a", 2000, 4.5)});
    model->toggleResonanceListen(store().resonanceScanResults()->at(0));
    store().setSootheSoloBand(5);
    EXPECT_EQ(store().auditionTarget(), model::AuditionTarget::staticCuts);
    click(card().subTabChip(CharacterTab::air), card().subTabChip(CharacterTab::air).rect().center());
    settle();
    EXPECT_EQ(store().resonanceListenID(), std::nullopt);
    EXPECT_EQ(store().auditionTarget(), model::AuditionTarget::none);
    EXPECT_EQ(store().sootheSoloBand(), std::nullopt);
    EXPECT_EQ(card().shownModule(), CharacterModule::air);
    // Clarity's own audition is left alone when Air is left.
    store().setAuditionTarget(model::AuditionTarget::clarity);
    click(card().subTabChip(CharacterTab::cleanup), card().subTabChip(CharacterTab::cleanup).rect().center());
    EXPECT_EQ(store().auditionTarget(), model::AuditionTarget::clarity);
    store().setAuditionTarget(model::AuditionTarget::none);
    // Switching the mode ends a notch audition too.
    openFixedCuts();
    model->toggleResonanceListen(store().resonanceScanResults()->at(0));
    view->controller().selectResonanceMode(ResonanceMode::adaptive);
    EXPECT_EQ(store().resonanceListenID(), std::nullopt);
    // Resonance → Clarity amid the Smoothness delta ends it and the solo, with no undo step.
    store().setSoothe(0.5);
    const size_t steps = undoSteps();
    model->toggleRealtimeDelta(model::AuditionTarget::smoothness);
    ASSERT_EQ(store().auditionTarget(), model::AuditionTarget::smoothness);
    store().setSootheSoloBand(2);
    view->controller().selectCharacterTab(CharacterTab::clarity);
    EXPECT_EQ(store().auditionTarget(), model::AuditionTarget::none);
    EXPECT_FALSE(store().sootheDeltaListen());
    EXPECT_EQ(store().sootheSoloBand(), std::nullopt);
    EXPECT_EQ(undoSteps(), steps);
    // Clarity → Air keeps a colour delta started elsewhere.
    store().setAuditionTarget(model::AuditionTarget::color);
    view->controller().selectCharacterTab(CharacterTab::air);
    EXPECT_EQ(store().auditionTarget(), model::AuditionTarget::color);
    store().setAuditionTarget(model::AuditionTarget::none);
    // Adaptive → Fixed Cuts clears the solo with no audition running.
    view->controller().selectCharacterTab(CharacterTab::resonance);
    store().setSootheSoloBand(7);
    view->controller().selectResonanceMode(ResonanceMode::fixedCuts);
    EXPECT_EQ(store().sootheSoloBand(), std::nullopt);
    EXPECT_EQ(undoSteps(), steps);
}

class CharacterCardScanTest : public CharacterCardTest {
protected:
    bool fakeEngine() const override { return true; }
};

TEST_F(CharacterCardScanTest, ScanRowsCutChipsAndTheOutcomeLine) {
    StaticCutsModule& panel = openFixedCuts();
    EXPECT_EQ(panel.scanChip().title(), QStringLiteral("Analyze"));
    EXPECT_TRUE(panel.scanChip().isEnabled());
    EXPECT_EQ(panel.clearChip(), nullptr);
    EXPECT_EQ(panel.strip().emptyText(), QStringLiteral("Analyze to find stable resonances"));
    ResonanceNotch applied1 = notch("x1", 1480, 3.0, ResonanceField::mid);
    ResonanceNotch applied2 = notch("x2", 1004, 3.0);
    model->applyResonance(applied1);
    model->applyResonance(applied2);
    store().setResonanceScanRunning(true);
    settle();
    EXPECT_EQ(panel.scanChip().title(), QStringLiteral("Scanning\u2026"));
    EXPECT_FALSE(panel.scanChip().isEnabled());
    EXPECT_EQ(panel.scanChip().systemImage(), std::nullopt);
    store().setResonanceScanRunning(false);
    // Three found; 1480.3 Hz on Mid has the key of an applied cut; 996 Hz is not 1004 Hz.
    finishScan(std::vector<ResonanceNotch>{notch("a", 2000, 4.5), notch("b", 1480.3, 2.0, ResonanceField::mid),
                                           notch("c", 996, 6.0)});
    EXPECT_EQ(model->status(), "Found 2 resonances.");
    EXPECT_EQ(store().resonanceScanFoundCount(), 3);
    ASSERT_EQ(panel.proposalRows().size(), 2u);
    EXPECT_EQ(panel.proposalRows()[0]->cutChip().title(), QStringLiteral("Cut \u22124.5 dB"));
    EXPECT_EQ(panel.proposalRows()[0]->summaryText(), QStringLiteral("Sits 4.2 dB above nearby frequencies for 63% of the track"));
    EXPECT_EQ(panel.appliedRows().size(), 2u);
    EXPECT_FALSE(panel.showsOutcome());
    EXPECT_EQ(panel.scanChip().title(), QStringLiteral("Analyze"));
    // Applying both leaves the outcome for all three.
    const size_t before = undoSteps();
    kit::VelmarChip& firstCut = panel.proposalRows()[0]->cutChip();
    click(firstCut, firstCut.rect().center());
    settle();
    ASSERT_EQ(panel.proposalRows().size(), 1u);
    kit::VelmarChip& secondCut = panel.proposalRows()[0]->cutChip();
    click(secondCut, secondCut.rect().center());
    settle();
    EXPECT_EQ(undoSteps(), before + 2);
    EXPECT_TRUE(panel.proposalRows().empty());
    EXPECT_TRUE(panel.showsOutcome());
    EXPECT_EQ(panel.outcomeText(), QStringLiteral("All 3 applied."));
    EXPECT_TRUE(panel.outcomeAccent());
    EXPECT_EQ(panel.outcomeSymbol(), QStringLiteral("checkmark.circle.fill"));
    ASSERT_EQ(panel.appliedRows().size(), 4u);
    EXPECT_EQ(panel.appliedRows()[0]->titleText(), QStringLiteral("996 Hz"));
    EXPECT_EQ(panel.appliedRows()[1]->titleText(), QStringLiteral("1.0 kHz"));
    EXPECT_NE(panel.clearChip(), nullptr);
    // With four cuts every Cut chip is disabled and its row stays.
    finishScan(std::vector<ResonanceNotch>{notch("d", 5000, 3.0), notch("e", 7000, 3.0)});
    ASSERT_EQ(panel.proposalRows().size(), 2u);
    for (ResonanceProposalRow* row : panel.proposalRows()) EXPECT_FALSE(row->cutChip().isEnabled());
    // A real Analyze whose engine fails removes the earlier proposals.
    ASSERT_TRUE(model->canScanForResonances());
    qputenv("VELMAR_FAKE_STDOUT", "not json");
    click(panel.scanChip(), panel.scanChip().rect().center());
    settle();
    EXPECT_TRUE(panel.proposalRows().empty());
    QThreadPool::globalInstance()->waitForDone();
    qunsetenv("VELMAR_FAKE_STDOUT");
    settle();
    EXPECT_FALSE(store().resonanceScanRunning());
    EXPECT_EQ(model->status(), "Could not scan for resonances.");
    EXPECT_TRUE(panel.proposalRows().empty());
    EXPECT_FALSE(panel.showsOutcome());
    EXPECT_EQ(panel.appliedRows().size(), 4u);
}

TEST_F(CharacterCardTest, InputTooltipsAndTheBypassChip) {
    StaticCutsModule& panel = openFixedCuts();
    store().setToneEnabled(false);
    settle();
    const size_t before = undoSteps();
    kit::PillSelector& input = panel.hearingPicker();
    click(*input.pill(1), input.pill(1)->rect().center());
    settle();
    EXPECT_EQ(store().resonanceScanHearing(), model::ResonanceScanHearing::afterTone);
    EXPECT_EQ(undoSteps(), before);  // the pickers take no undo step
    EXPECT_EQ(panel.hearingTooltip(model::ResonanceScanHearing::afterTone),
              QStringLiteral("Tone is bypassed, so this matches Recording."));
    EXPECT_EQ(panel.hearingAccessibleLabel(), QStringLiteral("INPUT Post-EQ"));
    EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("staticCutsInputTile"))->accessibleName(), QStringLiteral("INPUT Post-EQ"));
    EXPECT_EQ(panel.lengthAccessibleLabel(), QStringLiteral("HOLD Section"));
    EXPECT_TRUE(panel.scanChipTooltip().contains(QStringLiteral("in the recording that last a long section")));
    // Turning Static Cuts off ends an audition; on again does not bring it back.
    model->applyResonance(notch("x", 950, 3.0));
    model->toggleResonanceListen(store().resonanceNotches().at(0));
    const size_t beforeBypass = undoSteps();
    click(panel.bypassChip(), panel.bypassChip().rect().center());
    settle();
    EXPECT_FALSE(store().staticCutsEnabled());
    EXPECT_EQ(store().resonanceListenID(), std::nullopt);
    EXPECT_EQ(undoSteps(), beforeBypass + 1);
    EXPECT_FALSE(panel.bypassChip().processorEnabled());
    click(panel.bypassChip(), panel.bypassChip().rect().center());
    settle();
    EXPECT_TRUE(store().staticCutsEnabled());
    EXPECT_EQ(store().resonanceListenID(), std::nullopt);
}

TEST_F(CharacterCardTest, AppliedRowsUndoStepsAndTexts) {
    StaticCutsModule& panel = openFixedCuts();
    model->applyResonance(notch("low", 950, 3.0));
    model->applyResonance(notch("high", 1480, 3.0, ResonanceField::side));
    settle();
    ASSERT_EQ(panel.appliedRows().size(), 2u);
    AppliedResonanceRow& row = *panel.appliedRows()[0];
    EXPECT_EQ(row.titleText(), QStringLiteral("950 Hz"));
    EXPECT_EQ(panel.appliedRows()[1]->titleText(), QStringLiteral("1.5 kHz"));
    EXPECT_EQ(row.depthText(), QStringLiteral("\u22123.0 dB"));
    EXPECT_EQ(row.qText(), QStringLiteral("6.0"));
    // A depth drag from 3.0 to 7.5 dB is one undo step.
    kit::MiniSlider& depth = row.depthSlider();
    const double span = depth.width() - kit::MiniSlider::THUMB;
    const double at75 = kit::MiniSlider::THUMB / 2 + span * 7.5 / 12.0;
    const size_t before = undoSteps();
    drag(depth, {depth.thumbCentre(), 9}, {{depth.thumbCentre() + 10, 9}, {at75, 9}});
    settle();
    EXPECT_NEAR(store().resonanceNotches().at(0).depthDB, 7.5, 1e-9);
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_EQ(row.depthText(), QStringLiteral("\u22127.5 dB"));
    model->undo();
    settle();
    EXPECT_NEAR(store().resonanceNotches().at(0).depthDB, 3.0, 1e-9);
    // Mute, then unmute: one undo step each; the row shows MUTED at 0.55.
    AppliedResonanceRow& again = *panel.appliedRows()[0];
    click(again.muteButton(), again.muteButton().rect().center());
    settle();
    EXPECT_FALSE(store().resonanceNotches().at(0).enabled);
    EXPECT_TRUE(panel.appliedRows()[0]->showsMuted());
    EXPECT_EQ(panel.appliedRows()[0]->muteSymbol(), QStringLiteral("speaker.slash"));
    EXPECT_EQ(panel.appliedRows()[0]->muteTooltip(), QStringLiteral("Turn this cut back on."));
    EXPECT_EQ(panel.appliedRows()[0]->titleOpacity(), 0.55);
    const size_t muted = undoSteps();
    click(panel.appliedRows()[0]->muteButton(), panel.appliedRows()[0]->muteButton().rect().center());
    settle();
    EXPECT_TRUE(store().resonanceNotches().at(0).enabled);
    EXPECT_EQ(undoSteps(), muted + 1);
    // Removing the auditioned cut ends its audition; removing another leaves it running.
    kit::ListenChip& listen = panel.appliedRows()[0]->listenChip();
    click(listen, listen.rect().center());
    settle();
    EXPECT_EQ(store().resonanceListenID(), std::optional<std::string>("low"));
    EXPECT_TRUE(panel.appliedRows()[0]->listened());
    click(panel.appliedRows()[1]->removeButton(), panel.appliedRows()[1]->removeButton().rect().center());
    settle();
    EXPECT_EQ(store().resonanceListenID(), std::optional<std::string>("low"));
    ASSERT_EQ(panel.appliedRows().size(), 1u);
    click(panel.appliedRows()[0]->removeButton(), panel.appliedRows()[0]->removeButton().rect().center());
    settle();
    EXPECT_EQ(store().resonanceListenID(), std::nullopt);
    EXPECT_TRUE(panel.appliedRows().empty());
}

TEST_F(CharacterCardTest, CutsStripMarksAndClicks) {
    StaticCutsModule& panel = openFixedCuts();
    CutsFrequencyStrip& strip = panel.strip();
    EXPECT_EQ(strip.height(), 78);
    EXPECT_EQ(strip.plotHeight(), 46.0);
    EXPECT_EQ(strip.accessibleName(), QStringLiteral("Static cut frequencies"));
    model->applyResonance(notch("cut", 2000, 3.0));
    finishScan(std::vector<ResonanceNotch>{notch("same", 2000.4, 3.0, ResonanceField::mid), notch("other", 500, 3.0)});
    const std::vector<CutsFrequencyStrip::Mark> marks = strip.marks();
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks.back().id, QStringLiteral("cut"));  // applied marks are drawn last, on top
    EXPECT_TRUE(marks.back().applied);
    EXPECT_EQ(marks.back().label, QStringLiteral("Applied static cut at 2.0 kHz"));
    EXPECT_EQ(marks[1].label, QStringLiteral("Proposed static cut at 500 Hz"));
    EXPECT_EQ(strip.emptyText(), std::nullopt);
    // The press on the shared spot reaches the applied cut; again ends it; another moves it.
    click(strip, marks.back().box.center());
    EXPECT_EQ(store().resonanceListenID(), std::optional<std::string>("cut"));
    click(strip, marks.back().box.center());
    EXPECT_EQ(store().resonanceListenID(), std::nullopt);
    click(strip, marks.back().box.center());
    click(strip, marks[1].box.center());
    EXPECT_EQ(store().resonanceListenID(), std::optional<std::string>("other"));
    EXPECT_EQ(store().resonanceNotches().size(), 1u);  // the strip never changes a cut
}

TEST_F(CharacterCardTest, SmoothnessStripDragsAndClicksAtSixHundred) {
    SmoothnessActivityStrip strip(*model, view->state());
    show(strip, QSize(600, 168));
    ASSERT_EQ(strip.width(), 600);
    EXPECT_EQ(strip.capsuleText(), QStringLiteral("2.0 kHz \u2013 16.0 kHz"));
    EXPECT_EQ(SmoothnessActivityStrip::hzLabel(16000), QStringLiteral("16.0 kHz"));
    const SmoothnessGeometry g = strip.geometry();
    // The low handle to the far right: low 8000, high at least 12000, one checkpoint (the amount
    // moved first, so the checkpoint has a new state to record).
    store().setSoothe(0.3);
    size_t before = undoSteps();
    sendMouse(strip, QEvent::MouseButtonPress, {g.x0, 80});
    EXPECT_EQ(view->state().sootheDragHandle(), 0);
    sendMouse(strip, QEvent::MouseMove, {500, 80});
    sendMouse(strip, QEvent::MouseMove, {700, 80});
    sendMouse(strip, QEvent::MouseButtonRelease, {700, 80});
    EXPECT_EQ(store().sootheLowHz(), 8000.0);
    EXPECT_GE(store().sootheHighHz(), 12000.0);
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_EQ(view->state().sootheDragHandle(), std::nullopt);
    model->undo();
    EXPECT_EQ(store().sootheLowHz(), 2000.0);
    EXPECT_EQ(store().sootheHighHz(), 16000.0);
    // A range move right stops at (2250, 18000), left at (80, 640); one checkpoint each.
    model->setSootheFocus(2000, 16000);
    store().setSoothe(0.4);
    before = undoSteps();
    const double mid = strip.geometry().x0 + 60;
    drag(strip, {mid, 80}, {{mid + 2, 80}, {mid + 40, 80}, {mid + 200, 80}});
    EXPECT_NEAR(store().sootheLowHz(), 2250.0, 1e-6);
    EXPECT_NEAR(store().sootheHighHz(), 18000.0, 1e-6);
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_EQ(view->state().sootheBandDragStart(), std::nullopt);
    model->setSootheFocus(2000, 16000);
    drag(strip, {mid, 80}, {{mid - 400, 80}});
    EXPECT_NEAR(store().sootheLowHz(), 80.0, 1e-6);
    EXPECT_NEAR(store().sootheHighHz(), 640.0, 1e-6);
    EXPECT_EQ(store().sootheSoloBand(), std::nullopt);
    // A click that moves under 3 pt solos the band under it; again unsolos; no undo step.
    model->setSootheFocus(2000, 16000);
    before = undoSteps();
    drag(strip, {500, 80}, {{502, 80}});
    EXPECT_EQ(store().sootheSoloBand(), 19);
    click(strip, {500, 80});
    EXPECT_EQ(store().sootheSoloBand(), std::nullopt);
    EXPECT_EQ(undoSteps(), before);
    // A click on a cut mark inside the range auditions it and solos nothing.
    finishScan(std::vector<ResonanceNotch>{notch("p", 5000, 3.0)});
    strip.update();
    click(strip, {ResonanceAxis::x(5000, 600), 80});
    EXPECT_EQ(store().resonanceListenID(), std::optional<std::string>("p"));
    EXPECT_EQ(store().sootheSoloBand(), std::nullopt);
}

TEST_F(CharacterCardTest, CleanupPanelDialsMarkersBypassAndDcOffset) {
    using A = CleanupModule::Amount;
    ASSERT_EQ(card().shownModule(), CharacterModule::cleanup);
    auto* panel = qobject_cast<CleanupModule*>(&card().module());
    ASSERT_NE(panel, nullptr);
    std::vector<QString> groups;
    for (QWidget* g : panel->findChildren<QWidget*>(QStringLiteral("cleanupGroup"))) groups.push_back(g->accessibleName());
    EXPECT_EQ(groups, (std::vector<QString>{QStringLiteral("LOW END"), QStringLiteral("PRESENCE"),
                                            QStringLiteral("PEAKS & OFFSET")}));
    EXPECT_EQ(panel->knob(A::deMud).display(), QStringLiteral("OFF"));
    // Typed 50 % is an amount of 0.5, the dial at √0.5; one undo step.
    const size_t before = undoSteps();
    ASSERT_TRUE(panel->knob(A::deMud).commitEntry(QStringLiteral("50")));
    EXPECT_DOUBLE_EQ(store().deMud(), 0.5);
    EXPECT_NEAR(panel->knob(A::deMud).value(), 0.70710678, 1e-6);
    EXPECT_EQ(panel->knob(A::deMud).display(), QStringLiteral("50%"));
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_FALSE(panel->knob(A::deEss).commitEntry(QStringLiteral("150")));
    EXPECT_EQ(panel->knob(A::deEss).entryError(), QStringLiteral("Enter a number within 0\u2013100 %."));
    EXPECT_EQ(store().deEss(), 0.0);
    // Smart markers: a negative recommendation at the start, one above 1 none, none while blocked.
    model::SmartRecommendationState rec;
    rec.subRumble = -0.2;
    rec.harshness = 1.2;
    rec.deEss = 0.25;
    model->setSmartRecommendationState(rec);
    EXPECT_EQ(panel->knob(A::deRumble).smartMarker(), 0.0);
    EXPECT_EQ(panel->knob(A::deHarsh).smartMarker(), std::nullopt);
    EXPECT_EQ(panel->knob(A::deEss).smartMarker(), 0.5);
    model->setSmartAnalysisBlockedSections({model::SmartSection::character});
    EXPECT_EQ(panel->knob(A::deEss).smartMarker(), std::nullopt);
    // Bypass and back keeps every amount; each click is one undo step.
    store().setClickPop(0.3);
    const size_t beforeBypass = undoSteps();
    click(panel->bypassChip(), panel->bypassChip().rect().center());
    EXPECT_FALSE(store().cleanupEnabled());
    EXPECT_FALSE(panel->bypassChip().processorEnabled());
    click(panel->bypassChip(), panel->bypassChip().rect().center());
    EXPECT_TRUE(store().cleanupEnabled());
    EXPECT_EQ(undoSteps(), beforeBypass + 2);
    EXPECT_DOUBLE_EQ(store().deMud(), 0.5);
    EXPECT_DOUBLE_EQ(store().clickPop(), 0.3);
    EXPECT_TRUE(panel->knob(A::deMud).isEnabled());
    // DC Offset: "On" by default, "Off" after a click, amounts untouched.
    EXPECT_EQ(panel->dcOffsetChip().accessibleName(), QStringLiteral("DC Offset"));
    EXPECT_EQ(panel->dcOffsetChip().accessibleValue(), QStringLiteral("On"));
    EXPECT_TRUE(panel->dcOffsetIcon().isOn());
    click(panel->dcOffsetChip(), panel->dcOffsetChip().rect().center());
    EXPECT_FALSE(store().dcRemove());
    EXPECT_EQ(panel->dcOffsetChip().accessibleValue(), QStringLiteral("Off"));
    EXPECT_FALSE(panel->dcOffsetIcon().isOn());
    EXPECT_EQ(undoSteps(), beforeBypass + 3);
    EXPECT_DOUBLE_EQ(store().clickPop(), 0.3);
    model->undo();
    EXPECT_TRUE(store().dcRemove());
    // The Cleanup dot: lit on the chip once another tab is selected, never on the selected one.
    EXPECT_FALSE(card().subTabChip(CharacterTab::cleanup).dotShown());
    click(card().subTabChip(CharacterTab::air), card().subTabChip(CharacterTab::air).rect().center());
    settle();
    EXPECT_TRUE(card().subTabChip(CharacterTab::cleanup).dotShown());
    EXPECT_FALSE(card().subTabChip(CharacterTab::air).dotShown());
    store().setCleanupEnabled(false);
    EXPECT_FALSE(card().subTabChip(CharacterTab::cleanup).dotShown());
}

TEST_F(CharacterCardTest, AirPanelDialsListenAndMeter) {
    using D = AirModule::Dial;
    click(card().subTabChip(CharacterTab::air), card().subTabChip(CharacterTab::air).rect().center());
    settle();
    auto* panel = qobject_cast<AirModule*>(&card().module());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->knob(D::amount).display(), QStringLiteral("OFF"));
    EXPECT_EQ(panel->knob(D::maxDepth).display(), QStringLiteral("6.0 dB"));
    EXPECT_EQ(panel->knob(D::selectivity).display(), QStringLiteral("50%"));
    EXPECT_FALSE(panel->listenChip().isEnabled());
    EXPECT_EQ(panel->meter().reading().text, QStringLiteral("Off"));
    EXPECT_EQ(panel->meter().ribbon().litCount(), 0);
    EXPECT_EQ(panel->meter().scaleText(), QStringLiteral("MAX 6.0 dB"));
    EXPECT_EQ(panel->meter().ribbon().accessibleName(), QStringLiteral("Air flutter"));
    store().setAirSelectivity(0.149);
    EXPECT_EQ(panel->knob(D::selectivity).display(), QStringLiteral("Broad"));
    // Amount 0.25 while stopped: "—"; Listen enabled, but not while Character is off.
    store().setAir(0.25);
    EXPECT_EQ(panel->knob(D::amount).display(), QStringLiteral("25%"));
    EXPECT_EQ(panel->meter().reading().text, QStringLiteral("\u2014"));
    EXPECT_TRUE(panel->listenChip().isEnabled());
    store().setCharacterEnabled(false);
    EXPECT_FALSE(panel->listenChip().isEnabled());
    store().setCharacterEnabled(true);
    // Bypassed mid-delta and on again: one Listen press starts it.
    click(panel->listenChip(), panel->listenChip().rect().center());
    EXPECT_TRUE(store().airDeltaListen());
    EXPECT_EQ(store().auditionTarget(), model::AuditionTarget::air);
    click(panel->bypassChip(), panel->bypassChip().rect().center());
    EXPECT_FALSE(store().airDeltaListen());
    EXPECT_EQ(store().auditionTarget(), model::AuditionTarget::none);
    EXPECT_EQ(panel->meter().reading().text, QStringLiteral("Bypassed"));
    EXPECT_DOUBLE_EQ(store().air(), 0.25);
    click(panel->bypassChip(), panel->bypassChip().rect().center());
    click(panel->listenChip(), panel->listenChip().rect().center());
    EXPECT_TRUE(store().airDeltaListen());
    // Turning the amount below 1 % ends the audition the same way.
    ASSERT_TRUE(panel->knob(D::amount).commitEntry(QStringLiteral("0.5")));
    EXPECT_FALSE(store().airDeltaListen());
    EXPECT_EQ(store().auditionTarget(), model::AuditionTarget::none);
    // A meter tick refreshes the meter, not the dials.
    const int refreshes = panel->controlRefreshes();
    Q_EMIT model->realtimePlayer().monitoring().airGRMeterDBChanged();
    Q_EMIT model->realtimePlayer().monitoring().airGRMeterDBChanged();
    EXPECT_EQ(panel->controlRefreshes(), refreshes);
}

TEST_F(CharacterCardTest, AirFlutterMeterSegmentsAndReadoutInk) {
    AirFlutterMeterView meter;
    meter.resize(300, 80);
    AirFlutterInputs in;
    in.enabled = true;
    in.isPlaying = true;
    in.ceilingDB = 6;
    const struct {
        float dB, ceiling;
        int lit;
        bool hot;
        const char* text;
        QColor ink;
        const char* spoken;
    } cases[] = {
        {4.5f, 6, 18, false, "4.5", kit::Theme::accent.toQColor(), "4.5 decibels"},
        {5.0f, 6, 20, true, "5.0", kit::Theme::meterWarn.toQColor(), "5.0 decibels"},
        {0.1f, 12, 1, false, "0.1", kit::Theme::accent.toQColor(), "0.1 decibels"},
        {0.09f, 12, 0, false, "0.1", kit::Theme::accent.toQColor(), "0.1 decibels"},
        {0.04f, 6, 0, false, "0.0", kit::Theme::textDim.resolve(), "0.0 decibels"},
    };
    for (const auto& c : cases) {
        in.reductionDB = c.dB;
        in.ceilingDB = c.ceiling;
        meter.setInputs(in);
        EXPECT_EQ(meter.ribbon().litCount(), c.lit) << c.dB;
        EXPECT_EQ(meter.ribbon().hot(), c.hot) << c.dB;
        EXPECT_EQ(meter.header().readout()->state().text(), QString::fromUtf8(c.text)) << c.dB;
        EXPECT_EQ(meter.header().readout()->color(), c.ink) << c.dB;
        EXPECT_EQ(meter.ribbon().accessibleDescription(), QString::fromUtf8(c.spoken)) << c.dB;
    }
}

TEST_F(CharacterCardTest, ClarityPanelFocusDialsListenAndBypass) {
    using D = ClarityModule::Dial;
    click(card().subTabChip(CharacterTab::clarity), card().subTabChip(CharacterTab::clarity).rect().center());
    settle();
    auto* panel = qobject_cast<ClarityModule*>(&card().module());
    ASSERT_NE(panel, nullptr);
    // A new document: Clarity bypassed, the grid dimmed and disabled, the activity view placed.
    EXPECT_FALSE(panel->bypassChip().processorEnabled());
    EXPECT_FALSE(panel->grid().isEnabled());
    EXPECT_DOUBLE_EQ(panel->gridOpacity(), 0.5);
    EXPECT_FALSE(panel->listenChip().isEnabled());
    EXPECT_EQ(panel->focusSelector().selection().toString(), QStringLiteral("full"));
    EXPECT_EQ(panel->focusSelector().selectedIndex(), 0);
    EXPECT_EQ(panel->knob(D::amount).display(), QStringLiteral("30%"));
    EXPECT_EQ(panel->knob(D::tilt).display(), QStringLiteral("+25%"));
    EXPECT_EQ(panel->knob(D::boostLimit).display(), QStringLiteral("+1.5 dB"));
    EXPECT_EQ(panel->knob(D::cutLimit).display(), QStringLiteral("\u22123.0 dB"));
    EXPECT_TRUE(panel->activity().isVisible());
    // Bypass on: one undo step, the grid comes back.
    size_t before = undoSteps();
    click(panel->bypassChip(), panel->bypassChip().rect().center());
    EXPECT_TRUE(store().clarity().enabled);
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_TRUE(panel->grid().isEnabled());
    EXPECT_TRUE(panel->listenChip().isEnabled());
    // A custom band selects no pill; Presence writes 1000–12000 Hz in one undo step.
    model::ClaritySettings c = store().clarity();
    c.lowHz = 500;
    c.highHz = 12000;
    store().setClarity(c);
    EXPECT_EQ(panel->focusSelector().selectedIndex(), -1);
    before = undoSteps();
    click(*panel->focusSelector().pill(1), panel->focusSelector().pill(1)->rect().center());
    EXPECT_EQ(store().clarity().lowHz, 1000.0);
    EXPECT_EQ(store().clarity().highHz, 12000.0);
    EXPECT_EQ(undoSteps(), before + 1);
    // CUT LIMIT typed "−1.5" is 1.5 dB; AMOUNT 0.005 disables Listen, 0.006 enables it.
    ASSERT_TRUE(panel->knob(D::cutLimit).commitEntry(QStringLiteral("\u22121.5")));
    EXPECT_NEAR(store().clarity().maxCutDB, 1.5, 1e-12);
    c = store().clarity();
    c.amount = 0.005;
    store().setClarity(c);
    EXPECT_FALSE(panel->listenChip().isEnabled());
    c.amount = 0.006;
    store().setClarity(c);
    EXPECT_TRUE(panel->listenChip().isEnabled());
    // Listening, then bypassed: the audition ends and every setting stays.
    click(panel->listenChip(), panel->listenChip().rect().center());
    EXPECT_TRUE(store().clarityDeltaListen());
    click(panel->bypassChip(), panel->bypassChip().rect().center());
    EXPECT_FALSE(store().clarityDeltaListen());
    EXPECT_EQ(store().auditionTarget(), model::AuditionTarget::none);
    EXPECT_NEAR(store().clarity().maxCutDB, 1.5, 1e-12);
    EXPECT_EQ(store().clarity().amount, 0.006);
    // Smart markers: none while the section is blocked; a cut of 7 dB lies outside the dial.
    model::SmartRecommendationState rec;
    model::ClaritySettings recommended;
    recommended.tilt = 0.0;
    recommended.maxCutDB = 7.0;
    rec.clarity = recommended;
    model->setSmartRecommendationState(rec);
    EXPECT_EQ(panel->knob(D::tilt).smartMarker(), 0.5);
    EXPECT_EQ(panel->knob(D::cutLimit).smartMarker(), std::nullopt);
    model->setSmartAnalysisBlockedSections({model::SmartSection::character});
    EXPECT_EQ(panel->knob(D::tilt).smartMarker(), std::nullopt);
    // A curve tick repaints the activity view, not the dials.
    const int refreshes = panel->controlRefreshes();
    Q_EMIT model->realtimePlayer().monitoring().clarityCurveChanged();
    EXPECT_EQ(panel->controlRefreshes(), refreshes);
    // TILT double-clicked: ignored while bypassed; with Clarity on back to +25 % in one undo step.
    c = store().clarity();
    c.tilt = -0.3;
    store().setClarity(c);
    kit::Knob& tilt = panel->knob(D::tilt);
    const auto doubleClick = [&tilt] {
        const QPointF at = QRectF(tilt.rect()).center();
        QMouseEvent event(QEvent::MouseButtonDblClick, at, tilt.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&tilt, &event);
    };
    before = undoSteps();
    doubleClick();
    EXPECT_DOUBLE_EQ(store().clarity().tilt, -0.3);
    EXPECT_EQ(undoSteps(), before);
    click(panel->bypassChip(), panel->bypassChip().rect().center());
    before = undoSteps();
    doubleClick();
    EXPECT_DOUBLE_EQ(store().clarity().tilt, 0.25);
    EXPECT_EQ(tilt.display(), QStringLiteral("+25%"));
    EXPECT_EQ(undoSteps(), before + 1);
}

TEST_F(CharacterCardTest, SmoothnessPanelDialsListenSoloAndBypass) {
    using D = SmoothnessModule::Dial;
    SmoothnessModule& panel = openSmoothness();
    EXPECT_EQ(card().smoothnessStrip(), &panel.strip());
    EXPECT_EQ(panel.knob(D::amount).display(), QStringLiteral("OFF"));
    EXPECT_EQ(panel.knob(D::maxDepth).display(), QStringLiteral("9.0 dB"));
    EXPECT_EQ(panel.knob(D::selectivity).display(), QStringLiteral("50%"));
    EXPECT_FALSE(panel.soloChip().isVisibleTo(&panel));
    // 0.009: "OFF", Listen disabled, "Off"; 0.01: 1 % and Listen enabled.
    store().setSoothe(0.009);
    EXPECT_EQ(panel.knob(D::amount).display(), QStringLiteral("OFF"));
    EXPECT_FALSE(panel.listenChip().isEnabled());
    EXPECT_EQ(panel.liveReadout().text(), QStringLiteral("Off"));
    store().setSoothe(0.01);
    EXPECT_EQ(panel.knob(D::amount).display(), QStringLiteral("1%"));
    EXPECT_TRUE(panel.listenChip().isEnabled());
    // Stopped with an amount: "—". Character off disables Listen.
    store().setSoothe(0.5);
    EXPECT_EQ(panel.liveReadout().text(), QStringLiteral("\u2014"));
    store().setCharacterEnabled(false);
    EXPECT_FALSE(panel.listenChip().isEnabled());
    store().setCharacterEnabled(true);
    // Typed 50 % stores the amount 0.5; a double-click resets MAX DEPTH to 9 dB.
    const size_t before = undoSteps();
    ASSERT_TRUE(panel.knob(D::amount).commitEntry(QStringLiteral("50")));
    EXPECT_NEAR(store().soothe(), 0.5, 1e-12);
    EXPECT_EQ(panel.knob(D::amount).display(), QStringLiteral("50%"));
    ASSERT_TRUE(panel.knob(D::maxDepth).commitEntry(QStringLiteral("12")));
    EXPECT_DOUBLE_EQ(store().sootheMaxReductionDB(), 12.0);
    panel.knob(D::maxDepth).resetToDefault(false);
    EXPECT_NEAR(store().sootheMaxReductionDB(), 9.0, 1e-9);
    EXPECT_EQ(undoSteps(), before + 3);
    store().setSootheSelectivity(0.751);
    EXPECT_EQ(panel.knob(D::selectivity).display(), QStringLiteral("Narrow"));
    // Choices write through one undo step each; an unknown word reads as balanced.
    click(*panel.responseCard().selector().pill(2), panel.responseCard().selector().pill(2)->rect().center());
    EXPECT_EQ(store().sootheResponse(), "fast");
    EXPECT_EQ(undoSteps(), before + 4);
    store().setSootheResponse("x");
    EXPECT_EQ(panel.responseCard().detail(), QStringLiteral("Balanced attack and recovery for most masters."));
    click(*panel.detection().pill(2), panel.detection().pill(2)->rect().center());
    EXPECT_EQ(store().sootheMode(), "deep");
    click(*panel.stereoCard().selector().pill(1), panel.stereoCard().selector().pill(1)->rect().center());
    EXPECT_EQ(store().sootheStereo(), "mid");
    EXPECT_EQ(panel.stereoCard().detail(), QStringLiteral("Process the center. The sides stay untouched."));
    // The solo chip names the band and ends the solo, with no undo step.
    const struct {
        int band;
        const char* text;
    } solos[] = {{0, "120 Hz"}, {10, "1.1 kHz"}, {23, "18.0 kHz"}};
    for (const auto& c : solos) {
        store().setSootheSoloBand(c.band);
        EXPECT_TRUE(panel.soloChip().isVisibleTo(&panel));
        EXPECT_EQ(panel.soloChip().text(), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(panel.soloChip().accessibleName(), QStringLiteral("Band solo"));
    EXPECT_EQ(panel.soloChip().accessibleValue(), QStringLiteral("Listening"));
    const size_t steps = undoSteps();
    click(panel.soloChip(), panel.soloChip().rect().center());
    EXPECT_EQ(store().sootheSoloBand(), std::nullopt);
    EXPECT_FALSE(panel.soloChip().isVisibleTo(&panel));
    // Bypassed mid-delta ends the delta and the solo; on again, one Listen press starts it.
    click(panel.listenChip(), panel.listenChip().rect().center());
    EXPECT_TRUE(store().sootheDeltaListen());
    EXPECT_EQ(store().auditionTarget(), model::AuditionTarget::smoothness);
    EXPECT_EQ(undoSteps(), steps);
    store().setSootheSoloBand(4);
    click(panel.bypassChip(), panel.bypassChip().rect().center());
    EXPECT_FALSE(store().smoothnessEnabled());
    EXPECT_FALSE(store().sootheDeltaListen());
    EXPECT_EQ(store().auditionTarget(), model::AuditionTarget::none);
    EXPECT_EQ(store().sootheSoloBand(), std::nullopt);
    EXPECT_EQ(panel.liveReadout().text(), QStringLiteral("Bypassed"));
    EXPECT_NEAR(store().soothe(), 0.5, 1e-12);
    EXPECT_EQ(undoSteps(), steps + 1);
    click(panel.bypassChip(), panel.bypassChip().rect().center());
    click(panel.listenChip(), panel.listenChip().rect().center());
    EXPECT_TRUE(store().sootheDeltaListen());
    // An amount below 1 % ends the delta the same way.
    ASSERT_TRUE(panel.knob(D::amount).commitEntry(QStringLiteral("0.5")));
    EXPECT_FALSE(store().sootheDeltaListen());
    EXPECT_EQ(store().auditionTarget(), model::AuditionTarget::none);
    // A meter tick refreshes the readout, not the controls.
    const int refreshes = panel.controlRefreshes();
    const int readouts = panel.liveReadout().refreshCount();
    Q_EMIT model->realtimePlayer().monitoring().sootheGRMeterDBChanged();
    Q_EMIT model->realtimePlayer().monitoring().sootheGRMeterDBChanged();
    EXPECT_EQ(panel.controlRefreshes(), refreshes);
    EXPECT_EQ(panel.liveReadout().refreshCount(), readouts + 2);
}

TEST_F(CharacterCardTest, SmoothnessControlsFollowTheModelThroughTheirBindings) {
    using D = SmoothnessModule::Dial;
    SmoothnessModule& panel = openSmoothness();
    // A typed 25 % puts SMOOTH at √0.25; one undo brings the dial back with the model.
    ASSERT_TRUE(panel.knob(D::amount).commitEntry(QStringLiteral("25")));
    EXPECT_NEAR(store().soothe(), 0.25, 1e-12);
    EXPECT_NEAR(panel.knob(D::amount).value(), 0.5, 1e-12);
    model->undo();
    EXPECT_EQ(store().soothe(), 0.0);
    EXPECT_EQ(panel.knob(D::amount).value(), 0.0);
    EXPECT_EQ(panel.knob(D::amount).display(), QStringLiteral("OFF"));
    // Values written elsewhere move the dials: 12 dB is MAX DEPTH's end, 1 dB its start.
    store().setSootheMaxReductionDB(12.0);
    EXPECT_DOUBLE_EQ(panel.knob(D::maxDepth).value(), 1.0);
    store().setSootheMaxReductionDB(1.0);
    EXPECT_DOUBLE_EQ(panel.knob(D::maxDepth).value(), 0.0);
    store().setSootheSelectivity(0.3);
    EXPECT_DOUBLE_EQ(panel.knob(D::selectivity).value(), 0.3);
    // A starting point changes the choices underneath: the pills and their sentences follow.
    store().setSootheMode("deep");
    EXPECT_EQ(panel.detection().selection().toString(), QStringLiteral("deep"));
    model->applySoothePreset("sibilance");
    EXPECT_EQ(panel.detection().selection().toString(), QStringLiteral("balanced"));
    EXPECT_EQ(panel.responseCard().selection(), QStringLiteral("fast"));
    EXPECT_EQ(panel.responseCard().detail(), QStringLiteral("Quick response to brief glare and cymbal spikes."));
    EXPECT_EQ(panel.stereoCard().selection(), QStringLiteral("mid"));
    EXPECT_EQ(panel.stereoCard().detail(), QStringLiteral("Process the center. The sides stay untouched."));
    // Choosing what is already chosen records nothing; another choice is one step, undone whole.
    const size_t steps = undoSteps();
    click(*panel.responseCard().selector().pill(2), panel.responseCard().selector().pill(2)->rect().center());
    click(*panel.detection().pill(1), panel.detection().pill(1)->rect().center());
    EXPECT_EQ(undoSteps(), steps);
    click(*panel.responseCard().selector().pill(0), panel.responseCard().selector().pill(0)->rect().center());
    EXPECT_EQ(store().sootheResponse(), "smooth");
    EXPECT_EQ(panel.responseCard().detail(), QStringLiteral("Slower attack and release for sustained material."));
    EXPECT_EQ(undoSteps(), steps + 1);
    model->undo();
    EXPECT_EQ(store().sootheResponse(), "fast");
    EXPECT_EQ(panel.responseCard().selection(), QStringLiteral("fast"));
    EXPECT_EQ(panel.responseCard().detail(), QStringLiteral("Quick response to brief glare and cymbal spikes."));
}

// Every dial of the Cleanup, Air and Clarity panels sits where the model says: a typed value moves
// it, undo moves it back and redo forward again, one step each; positions by hand from each
// dial's scale (squared amounts, 0.5–12 dB, −100…100 %, 0–3 dB, 0–6 dB of cut).
TEST_F(CharacterCardTest, CleanupAirAndClarityDialsFollowUndoAndRedo) {
    model::ClaritySettings on = store().clarity();
    on.enabled = true;
    store().setClarity(on);
    const auto cleanupKnob = [this](CleanupModule::Amount a) {
        return [this, a]() -> kit::Knob& { return qobject_cast<CleanupModule*>(&card().module())->knob(a); };
    };
    const auto airKnob = [this](AirModule::Dial d) {
        return [this, d]() -> kit::Knob& { return qobject_cast<AirModule*>(&card().module())->knob(d); };
    };
    const auto clarityKnob = [this](ClarityModule::Dial d) {
        return [this, d]() -> kit::Knob& { return qobject_cast<ClarityModule*>(&card().module())->knob(d); };
    };
    using A = CleanupModule::Amount;
    const struct {
        CharacterTab tab;
        std::function<kit::Knob&()> knob;
        const char* typed;
        std::function<double()> stored;
        double storedBefore, positionBefore, storedAfter, positionAfter;
    } cases[] = {
        {CharacterTab::cleanup, cleanupKnob(A::deRumble), "36", [this] { return store().subRumble(); }, 0, 0, 0.36, 0.6},
        {CharacterTab::cleanup, cleanupKnob(A::deMud), "25", [this] { return store().deMud(); }, 0, 0, 0.25, 0.5},
        {CharacterTab::cleanup, cleanupKnob(A::deHarsh), "81", [this] { return store().harshness(); }, 0, 0, 0.81, 0.9},
        {CharacterTab::cleanup, cleanupKnob(A::deEss), "4", [this] { return store().deEss(); }, 0, 0, 0.04, 0.2},
        {CharacterTab::cleanup, cleanupKnob(A::deSpike), "100", [this] { return store().clickPop(); }, 0, 0, 1, 1},
        {CharacterTab::air, airKnob(AirModule::Dial::amount), "64", [this] { return store().air(); }, 0, 0, 0.64, 0.8},
        {CharacterTab::air, airKnob(AirModule::Dial::maxDepth), "12", [this] { return store().airMaxReductionDB(); }, 6,
         5.5 / 11.5, 12, 1},
        {CharacterTab::air, airKnob(AirModule::Dial::selectivity), "30", [this] { return store().airSelectivity(); }, 0.5,
         0.5, 0.3, 0.3},
        {CharacterTab::clarity, clarityKnob(ClarityModule::Dial::amount), "80", [this] { return store().clarity().amount; },
         0.3, 0.3, 0.8, 0.8},
        {CharacterTab::clarity, clarityKnob(ClarityModule::Dial::tilt), "-50", [this] { return store().clarity().tilt; },
         0.25, 0.625, -0.5, 0.25},
        {CharacterTab::clarity, clarityKnob(ClarityModule::Dial::boostLimit), "3",
         [this] { return store().clarity().maxBoostDB; }, 1.5, 0.5, 3, 1},
        {CharacterTab::clarity, clarityKnob(ClarityModule::Dial::cutLimit), "\u22126",
         [this] { return store().clarity().maxCutDB; }, 3, 0.5, 6, 1},
    };
    for (const auto& c : cases) {
        view->state().setCharacterTab(c.tab);
        settle();
        kit::Knob& knob = c.knob();
        const QString typed = QString::fromUtf8(c.typed);
        ASSERT_NEAR(c.stored(), c.storedBefore, 1e-12) << c.typed;
        ASSERT_NEAR(knob.value(), c.positionBefore, 1e-12) << c.typed;
        const size_t steps = undoSteps();
        ASSERT_TRUE(knob.commitEntry(typed)) << c.typed;
        EXPECT_NEAR(c.stored(), c.storedAfter, 1e-12) << c.typed;
        EXPECT_NEAR(knob.value(), c.positionAfter, 1e-12) << c.typed;
        EXPECT_EQ(undoSteps(), steps + 1) << c.typed;
        model->undo();
        EXPECT_NEAR(c.stored(), c.storedBefore, 1e-12) << c.typed;
        EXPECT_NEAR(knob.value(), c.positionBefore, 1e-12) << c.typed;
        model->redo();
        EXPECT_NEAR(c.stored(), c.storedAfter, 1e-12) << c.typed;
        EXPECT_NEAR(knob.value(), c.positionAfter, 1e-12) << c.typed;
        model->undo();
    }
}

// The Clarity focus shows the stored band: choosing the band already held records nothing,
// another pill one step, and undo brings the pill back with the band.
TEST_F(CharacterCardTest, ClarityFocusFollowsTheModelThroughItsBinding) {
    click(card().subTabChip(CharacterTab::clarity), card().subTabChip(CharacterTab::clarity).rect().center());
    settle();
    auto* panel = qobject_cast<ClarityModule*>(&card().module());
    ASSERT_NE(panel, nullptr);
    model::ClaritySettings on = store().clarity();
    on.enabled = true;
    store().setClarity(on);
    kit::PillSelector& focus = panel->focusSelector();
    ASSERT_EQ(focus.selection().toString(), QStringLiteral("full"));
    const size_t steps = undoSteps();
    click(*focus.pill(0), focus.pill(0)->rect().center());
    EXPECT_EQ(undoSteps(), steps);
    click(*focus.pill(2), focus.pill(2)->rect().center());
    EXPECT_EQ(focus.selection().toString(), QStringLiteral("highs"));
    EXPECT_EQ(undoSteps(), steps + 1);
    const model::ClaritySettings highs = store().clarity();
    click(*focus.pill(2), focus.pill(2)->rect().center());
    EXPECT_EQ(undoSteps(), steps + 1);
    model->undo();
    EXPECT_EQ(focus.selection().toString(), QStringLiteral("full"));
    EXPECT_EQ(focus.selectedIndex(), 0);
    model->redo();
    EXPECT_EQ(store().clarity(), highs);
    EXPECT_EQ(focus.selectedIndex(), 2);
}

TEST_F(CharacterCardTest, SmoothnessModeCardsKeepTheirHairlineOnTheStudioSurface) {
    SmoothnessModule& panel = openSmoothness();
    SmoothnessModeCard& response = panel.responseCard();
    // The Studio drops module surfaces' borders; the choice cards keep theirs.
    ASSERT_TRUE(kit::EnvScope::studioSurface(&response));
    EXPECT_EQ(response.borderWidth(), 1.0);
    const QImage image = grab(response);
    const int x = image.width() / 2;
    const QColor fill = kit::Theme::moduleFill.resolve();
    const QColor edge = testing::over(kit::Theme::hairline.resolve(), fill);
    EXPECT_TRUE(testing::near(testing::probe(image, x, 6), fill, 3));
    EXPECT_TRUE(testing::near(testing::probe(image, x, 0), edge, 3));
    EXPECT_FALSE(testing::near(edge, fill, 3)) << "the hairline must show against the fill";
    forceIncreasedContrast(true);
    EXPECT_EQ(response.borderWidth(), 1.75);
}

TEST_F(CharacterCardTest, SubTabTitlesMayShrinkButModeCardTitlesStayWhole) {
    CharacterSubTabChip& chip = card().subTabChip(CharacterTab::resonance);
    const int natural = chip.sizeHint().width();
    chip.setFixedWidth(natural);
    settle();
    EXPECT_FALSE(chip.fittedTitle().shrunk);
    // A little short: the title shrinks (to no less than 0.85 of its size) rather than losing letters.
    chip.setFixedWidth(natural - 4);
    settle();
    EXPECT_TRUE(chip.fittedTitle().shrunk);
    EXPECT_FALSE(chip.fittedTitle().elided);
    EXPECT_EQ(chip.fittedTitle().text, QStringLiteral("Resonance"));
    SmoothnessModule& panel = openSmoothness();
    auto* selector = panel.findChild<ResonanceModeSelector*>();
    ASSERT_NE(selector, nullptr);
    ResonanceModeCard& fixed = selector->card(ResonanceMode::fixedCuts);
    EXPECT_FALSE(fixed.fittedTitle().shrunk);
    EXPECT_FALSE(fixed.fittedTitle().elided) << "the 252-point selector holds both titles whole";
    // A mode card never shrinks its title.
    fixed.setFixedWidth(fixed.sizeHint().width() - 4);
    settle();
    EXPECT_FALSE(fixed.fittedTitle().shrunk);
}

TEST_F(CharacterCardTest, SmoothnessStartingPointsApplyMatchAndMove) {
    SmoothnessModule& panel = openSmoothness();
    SootheStartingPointsRow& row = panel.startingPoints();
    ASSERT_EQ(row.chips().size(), 5u);
    // The defaults match none ("Whole mix" differs in its low edge).
    for (SootheStartingPointChip* chip : row.chips()) EXPECT_FALSE(chip->isActive()) << chip->id().toStdString();
    SootheStartingPointChip* sibilance = row.chip(QStringLiteral("sibilance"));
    ASSERT_NE(sibilance, nullptr);
    store().setSootheStereo("side");
    const size_t before = undoSteps();
    click(*sibilance, sibilance->rect().center());
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_DOUBLE_EQ(store().soothe(), 0.4);
    EXPECT_EQ(store().sootheMode(), "balanced");
    EXPECT_EQ(store().sootheResponse(), "fast");
    EXPECT_DOUBLE_EQ(store().sootheLowHz(), 5000.0);
    EXPECT_DOUBLE_EQ(store().sootheHighHz(), 10000.0);
    EXPECT_DOUBLE_EQ(store().sootheSelectivity(), 0.75);
    EXPECT_EQ(store().sootheStereo(), "mid");
    EXPECT_DOUBLE_EQ(store().sootheMaxReductionDB(), 6.0);
    EXPECT_TRUE(sibilance->isActive());
    EXPECT_TRUE(sibilance->accessibleSelected());
    EXPECT_EQ(panel.stereoCard().selection(), QStringLiteral("mid"));
    // "Harsh top" keeps a higher amount; its tolerance on selectivity is 0.02.
    store().setSoothe(0.8);
    SootheStartingPointChip* harsh = row.chip(QStringLiteral("harsh"));
    click(*harsh, harsh->rect().center());
    EXPECT_DOUBLE_EQ(store().soothe(), 0.8);
    EXPECT_EQ(store().sootheStereo(), "linked");
    EXPECT_TRUE(harsh->isActive());
    EXPECT_FALSE(sibilance->isActive());
    store().setSootheSelectivity(0.61);
    EXPECT_TRUE(harsh->isActive());
    store().setSootheSelectivity(0.62);
    EXPECT_FALSE(harsh->isActive());
    // One undo restores every setting the point changed.
    model->undo();
    EXPECT_TRUE(sibilance->isActive());
    EXPECT_DOUBLE_EQ(store().soothe(), 0.8);
    model->undo();
    EXPECT_DOUBLE_EQ(store().soothe(), 0.0);
    EXPECT_EQ(store().sootheStereo(), "side");
    EXPECT_EQ(store().sootheResponse(), "balanced");
    EXPECT_DOUBLE_EQ(store().sootheLowHz(), 2000.0);
    // The row sits last in a standard window and beside DETECTION in a wide one.
    const auto tier = [&panel](kit::Theme::Layout::WidthTier t) {
        kit::EnvScope::set(&panel, kit::EnvKey::velmarWidthTier, QVariant::fromValue(int(t)));
    };
    tier(kit::Theme::Layout::WidthTier::compact);
    EXPECT_FALSE(panel.startingPointsBesideDetection());
    tier(kit::Theme::Layout::WidthTier::wide);
    EXPECT_TRUE(panel.startingPointsBesideDetection());
    tier(kit::Theme::Layout::WidthTier::standard);
    EXPECT_FALSE(panel.startingPointsBesideDetection());
}

}  // namespace character_card_test
}  // namespace velmar::ui::studio::character
