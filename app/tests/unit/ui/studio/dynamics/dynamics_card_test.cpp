// The Dynamics tab over a real model without an engine, in the real main window: it opens on
// Compression; the sub-tab dots follow the settings and undo; the Compression panel's readout and
// messages, and its tiles' Smart markers from the quick controls' Smart values; the Low-End
// Leveler's knob texts, resets, delta listen and Smart markers, the low-band strip; the bass
// meter and the history plot on given readings; Impact's typed entry, Reset through the alert.
#include <QCoreApplication>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cmath>
#include <memory>
#include <vector>

#include <sndfile.h>

#include "document/app_model.h"
#include "settings/history_controller.h"
#include "shell/studio_views.h"
#include "support/offline_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/env_scope.h"
#include "ui/kit/knob.h"
#include "ui/kit/meter_chrome_header.h"
#include "ui/kit/pills.h"
#include "ui/kit/section_mode_header.h"
#include "ui/kit/text.h"
#include "ui/studio/chips/compressor_stage_tile.h"
#include "ui/main/content_view.h"
#include "ui/main/main_screen.h"
#include "ui/studio/dynamics/dynamics_card.h"
#include "ui/studio/temporal_panel.h"
#include "ui/viz/activity_cards.h"
#include "ui/viz/impact_band_meter.h"
#include "ui/viz/low_end_focus_scale.h"
#include "view_test.h"

namespace velmar::ui::studio::dynamics {
namespace dynamics_card_test {

const QString kMinus = QString(QChar(0x2212));

void writeSong(const QString& path) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> frames(size_t(2 * 11025));
    for (size_t i = 0; i < frames.size() / 2; ++i) {
        const float v = 0.2f * float(std::sin(2.0 * M_PI * 110.0 * double(i) / 44100.0));
        frames[2 * i] = v;
        frames[2 * i + 1] = v;
    }
    sf_writef_float(file, frames.data(), sf_count_t(frames.size() / 2));
    sf_close(file);
}

class DynamicsCardTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        model = std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
        prefs->setValue(QStringLiteral("velmar.workspaceMode"), QStringLiteral("Studio"));
        main::ContentView::Hooks hooks;
        hooks.studioViews = shell::studioViewFactories();
        auto made = std::make_unique<main::ContentView>(*model, nullptr, false, main::ContentController::Actions{},
                                                        std::move(hooks));
        view = made.get();
        widget = std::move(made);
        show(*view, QSize(1280, 900));
        const QString path = dir.filePath("Song.wav");
        writeSong(path);
        model->load(path.toStdString(), std::nullopt, std::nullopt, false);
        view->state().setSelectedProcessingTab(main::ProcessingTab::dynamics);
        settle();
    }
    void TearDown() override {
        widget.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        model.reset();
        ViewTest::TearDown();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            view->flush();
            view->mainScreen()->flush();
            if (auto* c = view->mainScreen()->findChild<DynamicsCard*>()) c->flush();
            scheduler().runDue();
            QCoreApplication::processEvents();
        }
    }
    DynamicsCard& card() const {
        auto* found = view->mainScreen()->findChild<DynamicsCard*>();
        EXPECT_NE(found, nullptr);
        return *found;
    }
    void select(DynamicsSubtab tab) {
        card().chip(tab).click();
        settle();
    }
    size_t undoSteps() const { return model->history().undoStack().size(); }
    settings::SettingsStore& s() const { return model->settings(); }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<document::AppModel> model;
    std::unique_ptr<QWidget> widget;
    main::ContentView* view = nullptr;
};

TEST_F(DynamicsCardTest, OpensOnCompressionAndTheDotsFollowTheSettings) {
    s().setCompression(0.35);
    settle();
    DynamicsCard& c = card();
    EXPECT_TRUE(c.isVisible());
    EXPECT_EQ(c.shownTab(), DynamicsSubtab::compression);
    EXPECT_TRUE(c.compression().isVisible());
    EXPECT_FALSE(c.lowEnd().isVisible());
    EXPECT_TRUE(c.chip(DynamicsSubtab::compression).isSelected());
    EXPECT_TRUE(c.chip(DynamicsSubtab::compression).accessibleSelected());
    EXPECT_LE(c.header().well().width(), 580);
    // Stage 1 at 35 % works, but its own tab is selected.
    EXPECT_FALSE(c.chip(DynamicsSubtab::compression).showsDot());
    const size_t before = undoSteps();
    select(DynamicsSubtab::impact);
    EXPECT_EQ(undoSteps(), before);  // choosing a tab changes no setting
    EXPECT_TRUE(c.impact().isVisible());
    EXPECT_TRUE(c.chip(DynamicsSubtab::compression).showsDot());
    EXPECT_FALSE(c.chip(DynamicsSubtab::impact).showsDot());

    s().setBassControlAmount(0.005);
    settle();
    EXPECT_FALSE(c.chip(DynamicsSubtab::lowEnd).showsDot());
    model->checkpoint();
    s().setBassControlAmount(0.0051);
    settle();
    EXPECT_TRUE(c.chip(DynamicsSubtab::lowEnd).showsDot());
    model->undo();
    settle();
    EXPECT_FALSE(c.chip(DynamicsSubtab::lowEnd).showsDot());

    s().setImpactLowAttack(-0.4);
    settle();
    EXPECT_FALSE(c.chip(DynamicsSubtab::impact).showsDot());  // selected
    select(DynamicsSubtab::lowEnd);
    EXPECT_TRUE(c.chip(DynamicsSubtab::impact).showsDot());
    s().setImpactEnabled(false);
    settle();
    EXPECT_FALSE(c.chip(DynamicsSubtab::impact).showsDot());

    // The main window's notification selects a tab by its word; another word changes nothing.
    view->state().setSelectedDynamicsSubtab(DynamicsSubtab::temporal);
    settle();
    auto* temporal = c.findChild<TemporalPanel*>();
    ASSERT_NE(temporal, nullptr);
    EXPECT_TRUE(temporal->isVisible());
    s().setDynamicsEnabled(false);
    temporal->bypassChip()->click();
    settle();
    EXPECT_TRUE(s().dynamicsEnabled());
    EXPECT_TRUE(s().precision().temporal.enabled);
    select(DynamicsSubtab::compression);
    EXPECT_FALSE(c.chip(DynamicsSubtab::temporal).showsDot());  // on, but every channel neutral
    model::PrecisionSettings precision = s().precision();
    precision.temporal.sustain.width = 1.2;
    s().setPrecision(precision);
    settle();
    EXPECT_TRUE(c.chip(DynamicsSubtab::temporal).showsDot());
}

TEST_F(DynamicsCardTest, CompressionReadoutMessagesAndSmartMarkers) {
    DynamicsCard& c = card();
    CompressionPanel& panel = c.compression();
    // Stage 1 at 35 %, nothing playing: "—" and the play message.
    s().setCompression(0.35);
    settle();
    EXPECT_EQ(panel.meter().inputs().reading, kit::MeterState::none());
    s().setCompression(0.01);
    s().setCompression2(0.01);
    settle();
    EXPECT_EQ(panel.meter().inputs().reading, kit::MeterState::off());
    EXPECT_EQ(panel.meter().message(), "Turn up either stage to view compression");
    EXPECT_EQ(panel.tile(1).knob()->display(), "1%");
    const size_t before = undoSteps();
    panel.bypassChip().click();
    settle();
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_FALSE(s().compressionEnabled());
    EXPECT_EQ(panel.meter().inputs().reading, kit::MeterState::bypassed());
    EXPECT_EQ(panel.meter().message(), "Compression bypassed");
    EXPECT_EQ(s().compression(), 0.01);  // bypass keeps the amounts
    model->undo();
    settle();
    EXPECT_TRUE(s().compressionEnabled());

    // The tiles mark the quick controls' Smart values: 25 % at half travel.
    EXPECT_EQ(panel.tile(1).knob()->smartMarker(), std::nullopt);
    model::SmartRecommendationState recommendation;
    recommendation.compression = 0.25;
    recommendation.compression2 = 0.0;
    model->setSmartRecommendationState(recommendation);
    settle();
    EXPECT_EQ(panel.tile(1).knob()->smartMarker(), 0.5);
    EXPECT_EQ(panel.tile(2).knob()->smartMarker(), 0.0);
    model->setSmartAnalysisBlockedSections({model::SmartSection::dynamics});
    settle();
    EXPECT_EQ(panel.tile(1).knob()->smartMarker(), std::nullopt);
    EXPECT_EQ(panel.tile(2).knob()->smartMarker(), std::nullopt);
}

TEST_F(DynamicsCardTest, LevelerKnobsDeltaBypassAndMarkers) {
    select(DynamicsSubtab::lowEnd);
    LowEndLevelerPanel& p = card().lowEnd();
    EXPECT_TRUE(p.isVisible());
    EXPECT_EQ(p.strengthKnob().display(), "OFF");
    EXPECT_FALSE(p.deltaChip().isEnabled());
    EXPECT_FALSE(p.autoDetect().isEnabled());  // no analysis yet

    s().setBassControlAmount(0.355);
    s().setBassControlFreq(119.9);
    settle();
    EXPECT_EQ(p.strengthKnob().display(), "35%");
    EXPECT_EQ(p.crossoverKnob().display(), "119 Hz");
    EXPECT_EQ(p.range().valueText(), "Below ~119 Hz");
    EXPECT_EQ(p.range().accessibleName(), "Approximate leveling range, below 119 hertz");
    EXPECT_TRUE(p.deltaChip().isEnabled());
    s().setBassControlFreq(30.0);
    settle();
    EXPECT_EQ(p.crossoverKnob().display(), "30 Hz");
    EXPECT_DOUBLE_EQ(p.range().fraction(), 30.0 / 230.0);

    // Delta listen on, then Strength set below 1 % from the knob: one undo step, delta off.
    p.deltaChip().click();
    settle();
    EXPECT_TRUE(s().bassControlDeltaListen());
    size_t before = undoSteps();
    ASSERT_TRUE(p.strengthKnob().commitEntry(QStringLiteral("0.99")));
    settle();
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_NEAR(s().bassControlAmount(), 0.0099, 1e-12);
    EXPECT_EQ(p.strengthKnob().display(), "OFF");
    EXPECT_FALSE(s().bassControlDeltaListen());
    EXPECT_EQ(s().auditionTarget(), model::AuditionTarget::none);
    EXPECT_FALSE(p.deltaChip().isEnabled());
    ASSERT_TRUE(p.strengthKnob().commitEntry(QStringLiteral("1")));
    settle();
    EXPECT_EQ(p.strengthKnob().display(), "1%");
    // The meter counts 0.01 as off while the knob reads 1 %.
    EXPECT_EQ(p.meter().state(), kit::MeterState::off());

    // Bypass turns delta listen off, and turning the leveler back on leaves it off.
    s().setBassControlAmount(0.5);
    settle();
    p.deltaChip().click();
    settle();
    ASSERT_TRUE(s().bassControlDeltaListen());
    before = undoSteps();
    p.levelerChip().click();
    settle();
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_FALSE(s().lowEndLevelerEnabled());
    EXPECT_FALSE(s().bassControlDeltaListen());
    EXPECT_EQ(s().auditionTarget(), model::AuditionTarget::none);
    EXPECT_EQ(p.meter().state(), kit::MeterState::bypassed());
    p.levelerChip().click();
    settle();
    EXPECT_TRUE(s().lowEndLevelerEnabled());
    EXPECT_FALSE(s().bassControlDeltaListen());

    // Auto Detect, once there is an analysis: one undo step, and it ends the delta listen.
    p.deltaChip().click();
    settle();
    ASSERT_TRUE(s().bassControlDeltaListen());
    s().setAnalysis(model::Analysis{});
    settle();
    ASSERT_TRUE(p.autoDetect().isEnabled());
    before = undoSteps();
    p.autoDetect().click();
    settle();
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_FALSE(s().bassControlDeltaListen());
    EXPECT_EQ(s().auditionTarget(), model::AuditionTarget::none);
    EXPECT_TRUE(model->status() == "Auto-detected Low-End Leveler settings." ||
                model->status() == "Low end is already consistent; the Leveler remains off.")
        << model->status();

    // Double-click resets: 0 (OFF), 3.0 dB, 120 Hz.
    s().setBassControlMaxReductionDB(6.0);
    settle();
    for (kit::Knob* knob : {&p.strengthKnob(), &p.maxReductionKnob(), &p.crossoverKnob()}) knob->resetToDefault(false);
    settle();
    EXPECT_EQ(s().bassControlAmount(), 0.0);
    EXPECT_DOUBLE_EQ(s().bassControlMaxReductionDB(), 3.0);
    EXPECT_DOUBLE_EQ(s().bassControlFreq(), 120.0);
    EXPECT_EQ(p.maxReductionKnob().display(), "3.0 dB");

    // Smart markers: Strength from the quick control (limited to the dial), Max Reduction only
    // within the dial.
    model::SmartRecommendationState recommendation;
    recommendation.bassControlAmount = 1.2;
    recommendation.bassControlMaxReductionDB = 9.0;
    recommendation.bassControlFreq = 150.0;
    recommendation.impactLowAttack = 0.5;
    model->setSmartRecommendationState(recommendation);
    settle();
    EXPECT_EQ(p.strengthKnob().smartMarker(), 1.0);
    EXPECT_EQ(p.maxReductionKnob().smartMarker(), std::nullopt);
    EXPECT_EQ(p.crossoverKnob().smartMarker(), 0.5);
    EXPECT_EQ(p.attackKnob().smartMarker(), 0.75);
    model->setSmartAnalysisBlockedSections({model::SmartSection::dynamics});
    settle();
    for (kit::Knob* knob : {&p.strengthKnob(), &p.crossoverKnob(), &p.attackKnob(), &p.bodyKnob()}) {
        EXPECT_EQ(knob->smartMarker(), std::nullopt) << knob->title().toStdString();
    }

    // The low-band strip's sentences and scale.
    s().setImpactLowAttack(-0.01);
    settle();
    EXPECT_EQ(p.attackDescription().text(), "Unchanged from the input.");
    s().setImpactLowAttack(-0.011);
    settle();
    EXPECT_EQ(p.attackDescription().text(), "Soften the onset of low notes.");
    EXPECT_DOUBLE_EQ(p.attackScale().value(), -0.011);
    EXPECT_EQ(p.attackKnob().display(), "-1%");

    // Stage 1 "punchy" tints the leveler's marks amber.
    EXPECT_FALSE(p.meter().tintWarn());
    s().setCompressionMode("punchy");
    settle();
    EXPECT_TRUE(p.meter().tintWarn());
    EXPECT_TRUE(p.history().tintWarn());
}

TEST_F(DynamicsCardTest, BassMeterAndHistoryOnGivenReadings) {
    BassReductionMeter meter;
    meter.setInputs(true, 0.5, true, 4.26f, 3.0f, false);
    EXPECT_EQ(meter.state().text(), kMinus + "4.3");
    EXPECT_EQ(meter.readingColor(), kit::Theme::meterWarn.toQColor());
    EXPECT_DOUBLE_EQ(bassMeterBarFraction(meter.barValue(), meter.scale()), 1.0);
    EXPECT_EQ(meter.barAccessibleValue(), "4.3 of 3.0 decibels");
    EXPECT_EQ(meter.kindLabel(), "Live");
    EXPECT_EQ(meter.header().kindLabel(), "Live");
    meter.setInputs(true, 0.5, true, 0.04f, 0.0f, false);
    EXPECT_EQ(meter.state(), kit::MeterState::zero());
    EXPECT_FLOAT_EQ(meter.scale(), 0.5f);
    EXPECT_EQ(meter.readingColor(), kit::Theme::accent.toQColor());
    meter.setInputs(false, 0.5, true, 2.0f, 3.0f, false);
    EXPECT_EQ(meter.state(), kit::MeterState::bypassed());
    EXPECT_EQ(meter.readingColor(), kit::Theme::textDim.resolve());
    meter.setInputs(true, 0.5, false, 0.0f, 3.0f, false);
    EXPECT_EQ(meter.header().kindLabel(), "Play to measure");

    // The plot reads the samples it is lent and keeps none.
    std::vector<float> history{7.0f};
    BassReductionHistoryPlot plot([&history]() -> const std::vector<float>& { return history; });
    plot.setInputs(3.0f, true, false);
    EXPECT_FALSE(plot.hasData());
    EXPECT_EQ(plot.overlayText(), "Play Mastered to measure");
    EXPECT_EQ(plot.statusText(), "Recent playback");
    history.push_back(2.0f);
    plot.historyChanged();
    EXPECT_TRUE(plot.hasData());
    EXPECT_FLOAT_EQ(plot.scaleTop(), 7.0f);
    EXPECT_EQ(plot.scaleLabels()[1], "3.5");
    EXPECT_EQ(plot.scaleLabels()[2], "7.0 dB");
    EXPECT_EQ(plot.canvas().accessibleName(), "Low-end reduction history, zero to 7.0 decibels");
    plot.setInputs(3.0f, false, false);
    EXPECT_EQ(plot.statusText(), "Last playback");
}

TEST_F(DynamicsCardTest, ImpactEntryMetersAndReset) {
    select(DynamicsSubtab::impact);
    ImpactPanel& p = card().impact();
    EXPECT_TRUE(p.isVisible());
    EXPECT_EQ(p.columns(), 3);
    EXPECT_EQ(p.attackKnob(1).display(), "+0%");
    EXPECT_FALSE(p.attackKnob(1).commitEntry(QStringLiteral("150")));
    ASSERT_TRUE(p.attackKnob(1).entryError().has_value());
    EXPECT_TRUE(p.attackKnob(1).entryError()->startsWith("Enter a number within -100\u2013100 %"));
    size_t before = undoSteps();
    ASSERT_TRUE(p.sustainKnob(2).commitEntry(QStringLiteral("-35")));
    settle();
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_DOUBLE_EQ(s().impactHighSustain(), -0.35);
    EXPECT_EQ(p.sustainKnob(2).display(), "-35%");
    for (int band = 0; band < 3; ++band) {
        EXPECT_EQ(p.meter(band).db(), 0.0f);
        EXPECT_FALSE(p.meter(band).isPlaying());
    }

    // Reset asks even with every amount at 0.
    s().setImpactHighSustain(0.0);
    settle();
    const auto press = [this](const QString& title) {
        QMessageBox* alert = view->resetAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), "Reset Impact?");
        for (QAbstractButton* button : alert->buttons()) {
            if (button->text() == title) {
                button->click();
                break;
            }
        }
        settle();
    };
    p.resetButton().click();
    settle();
    press(QStringLiteral("Cancel"));
    EXPECT_EQ(view->state().pendingAppReset(), std::nullopt);
    // Then one undo step that undo takes back; the switch stays.
    s().setImpactMidAttack(0.3);
    settle();
    EXPECT_EQ(p.attackKnob(1).display(), "+30%");
    before = undoSteps();
    p.resetButton().click();
    settle();
    press(QStringLiteral("Reset"));
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_EQ(s().impactMidAttack(), 0.0);
    EXPECT_EQ(p.attackKnob(1).display(), "+0%");
    EXPECT_TRUE(s().impactEnabled());
    model->undo();
    settle();
    EXPECT_DOUBLE_EQ(s().impactMidAttack(), 0.3);

    // A compact window: the band cards flow into two columns, the low-band sub-cards stack.
    EXPECT_FALSE(card().lowEnd().subCardsStacked());
    kit::EnvScope::set(&card(), kit::EnvKey::velmarWidthTier, int(kit::Theme::Layout::WidthTier::compact));
    settle();
    EXPECT_EQ(p.columns(), 2);
    EXPECT_TRUE(card().lowEnd().subCardsStacked());
}

}  // namespace dynamics_card_test
}  // namespace velmar::ui::studio::dynamics
