// The Color tab over a real model without an engine. The three-band saturator's panel on a 600 pt
// map: drive drags (sideways does nothing, down selects and is one undo step, a bypassed band only
// selects), a click selects without an undo step, the crossover handles' drags and snaps against
// the model's clamps, the selected band's readouts, mini meters, Solo (never undoable), Copy
// character and the other chips' undo steps. The Color module: a new session, the square-root
// COLOR entry, the live thresholds, the oversampling shown, bypass ending the delta listen. The
// card in the Studio's Color tab: the mode chips, seeding the mid band, the arrangement, a knob's
// drag step and a heat trail's frame repainting the knob or the trail alone.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sndfile.h>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/monitoring_controls.h"
#include "settings/history_controller.h"
#include "shell/studio_views.h"
#include "support/event_wait.h"
#include "support/offline_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/env_scope.h"
#include "ui/kit/knob.h"
#include "ui/kit/pills.h"
#include "ui/kit/processor_options_button.h"
#include "ui/kit/section_mode_header.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/text.h"
#include "ui/main/content_view.h"
#include "ui/main/main_screen.h"
#include "ui/main/sticky_scroll_area.h"
#include "ui/studio/color/analog_depth_meter.h"
#include "ui/studio/color/analog_depth_module.h"
#include "ui/studio/color/color_module.h"
#include "ui/studio/color/harmonics_depth_card.h"
#include "ui/studio/color/multiband_saturator_view.h"
#include "ui/studio/color/color_spectrum_feed.h"
#include "ui/studio/color/single_band_saturation_spectrum_view.h"
#include "ui/studio/color/single_band_spectrum_raster.h"
#include "scrolled_placement.h"
#include "view_test.h"

namespace velmar::ui::studio::color {
namespace harmonics_depth_card_test {

using model::SaturatorBandSettings;
using KnobID = MultibandSaturatorView::KnobID;

// Half a second of a quiet stereo tone: the Studio shows its tabs once a song is loaded.
void writeSong(const QString& path) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> frames(size_t(2 * 22050));
    for (size_t i = 0; i < frames.size() / 2; ++i) {
        const float v = 0.2f * float(std::sin(2.0 * M_PI * 220.0 * double(i) / 44100.0));
        frames[2 * i] = v;
        frames[2 * i + 1] = v;
    }
    sf_writef_float(file, frames.data(), sf_count_t(frames.size() / 2));
    sf_close(file);
}

void sendMouse(QWidget& widget, QEvent::Type type, QPointF at) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// A press at `from`, one move per point, a release at the last one.
void drag(QWidget& widget, QPointF from, std::initializer_list<QPointF> moves) {
    sendMouse(widget, QEvent::MouseButtonPress, from);
    QPointF last = from;
    for (QPointF to : moves) {
        sendMouse(widget, QEvent::MouseMove, to);
        last = to;
    }
    sendMouse(widget, QEvent::MouseButtonRelease, last);
}

class ColorModelTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        model = std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
    }
    void TearDown() override {
        widget.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        model.reset();
        ViewTest::TearDown();
    }
    size_t undoSteps() const { return model->history().undoStack().size(); }
    settings::SettingsStore& store() const { return model->settings(); }
    SaturatorBandSettings bandAt(int i) const { return store().saturatorBands().at(size_t(i)); }
    void setBand(int i, double drive, bool bypass = false) {
        model->withSaturatorBand(i, [&](SaturatorBandSettings& b) {
            b.drive = drive;
            b.bypass = bypass;
        });
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<document::AppModel> model;
    std::unique_ptr<QWidget> widget;
};

class MultibandViewTest : public ColorModelTest {
protected:
    void SetUp() override {
        ColorModelTest::SetUp();
        store().setSaturatorMultiband(true);
        auto made = std::make_unique<MultibandSaturatorView>(*model);
        view = made.get();
        widget = std::move(made);
        show(*view, QSize(600, 760));
        view->refresh();
        ASSERT_EQ(view->bandMap().width(), 600);
        H = view->bandMap().height();
    }
    double H = 0.0;
    MultibandSaturatorView* view = nullptr;
};

TEST_F(MultibandViewTest, MapSizeAndRegions) {
    EXPECT_EQ(H, 188);
    EXPECT_NEAR(view->regions().x2, 435.22, 0.01);
    view->setSizing(model::AnalyzerSpace::expanded, 1000.0);
    EXPECT_NEAR(view->mapHeight(), 272.6, 1e-9);
    view->setSizing(model::AnalyzerSpace::compact, 1000.0);
    EXPECT_EQ(view->mapHeight(), 140.0);
    EXPECT_EQ(view->selected(), BandSlot::mid);  // each panel starts on the mid band
}

TEST_F(MultibandViewTest, SidewaysDragChangesNothingDownwardDragIsOneUndoStep) {
    const size_t before = undoSteps();
    drag(view->bandMap(), {100, 100}, {{130, 110}});
    EXPECT_EQ(view->selected(), BandSlot::mid);
    EXPECT_EQ(undoSteps(), before);
    EXPECT_EQ(bandAt(0).drive, 0.0);

    sendMouse(view->bandMap(), QEvent::MouseButtonPress, {100, 100});
    sendMouse(view->bandMap(), QEvent::MouseMove, {105, 120});
    EXPECT_EQ(view->selected(), BandSlot::low);
    EXPECT_EQ(view->draggingDriveSlot(), BandSlot::low);
    EXPECT_NEAR(bandAt(0).drive, 1.0 - 120.0 / 188.0, 1e-12);
    sendMouse(view->bandMap(), QEvent::MouseMove, {105, 47});
    EXPECT_NEAR(bandAt(0).drive, 0.75, 1e-12);
    sendMouse(view->bandMap(), QEvent::MouseButtonRelease, {105, 47});
    EXPECT_FALSE(view->draggingDriveSlot());
    EXPECT_EQ(undoSteps(), before + 1);
    model->undo();
    EXPECT_EQ(bandAt(0).drive, 0.0);
}

TEST_F(MultibandViewTest, ABypassedBandIsOnlySelectedAndAClickSelectsWithoutAnUndoStep) {
    setBand(0, 0.4, true);
    const size_t before = undoSteps();
    drag(view->bandMap(), {100, 150}, {{100, 100}, {100, 20}});
    EXPECT_EQ(view->selected(), BandSlot::low);
    EXPECT_EQ(bandAt(0).drive, 0.4);
    EXPECT_EQ(undoSteps(), before);
    drag(view->bandMap(), {500, 100}, {});
    EXPECT_EQ(view->selected(), BandSlot::high);
    EXPECT_EQ(undoSteps(), before);
    EXPECT_EQ(view->rangeHintText(), QStringLiteral("above 3.00 kHz"));
    EXPECT_EQ(view->bandNameText(), QStringLiteral("HIGH"));
}

TEST_F(MultibandViewTest, HandleDragsFollowTheModelsClamps) {
    const size_t before = undoSteps();
    view->dragHandle(0, 600);  // 20 kHz asked
    view->dragHandle(0, 650);
    view->endHandleDrag();
    EXPECT_EQ(store().saturatorXover1(), 800.0);
    EXPECT_GE(store().saturatorXover2(), 1200.0);
    EXPECT_EQ(undoSteps(), before + 1);  // one step a drag

    model->setSaturatorCrossovers(200, 3000);
    view->dragHandle(1, 0);
    view->endHandleDrag();
    EXPECT_EQ(store().saturatorXover2(), 800.0);
    model->setSaturatorCrossovers(800, 3000);
    view->dragHandle(1, 0);
    view->endHandleDrag();
    EXPECT_EQ(store().saturatorXover2(), 1200.0);

    model->setSaturatorCrossovers(200, 1000);
    view->dragHandle(0, bandMapX(700, 600));
    view->endHandleDrag();
    EXPECT_NEAR(store().saturatorXover1(), 700.0, 0.01);
    EXPECT_NEAR(store().saturatorXover2(), 1050.0, 0.02);
}

TEST_F(MultibandViewTest, APressOnAHandleIsADragToThePointer) {
    model->setSaturatorCrossovers(200, 3000);
    QWidget* strip = view->bandMap().findChild<QWidget*>(QStringLiteral("crossoverHandle0"));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->geometry(), QRect(187, 0, 26, 188));
    const size_t before = undoSteps();
    sendMouse(*strip, QEvent::MouseButtonPress, {18, 90});  // 5 pt right of the divider
    EXPECT_EQ(view->draggingHandle(), 0);
    sendMouse(*strip, QEvent::MouseButtonRelease, {18, 90});
    EXPECT_FALSE(view->draggingHandle());
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_NEAR(store().saturatorXover1(), 20.0 * std::pow(1000.0, 205.0 / 600.0), 0.01);
}

TEST_F(MultibandViewTest, DoubleClickSnapsToTheNearestAnchor) {
    struct Case {
        int handle;
        double low, high;
        double wantLow, wantHigh;
    };
    const Case cases[] = {
        {0, 140, 3000, 100, 3000},
        {0, 150, 3000, 100, 3000},
        {0, 800, 1000, 800, 1200},  // 1 kHz is nearest; the model holds the low one at 800
        {1, 200, 3500, 200, 2000},
        {1, 800, 3500, 800, 2000},
    };
    for (const Case& c : cases) {
        model->setSaturatorCrossovers(c.low, c.high);
        const size_t before = undoSteps();
        view->snapHandle(c.handle);
        EXPECT_NEAR(store().saturatorXover1(), c.wantLow, 1e-3) << c.low << " " << c.high;
        EXPECT_NEAR(store().saturatorXover2(), c.wantHigh, 1e-3) << c.low << " " << c.high;
        EXPECT_EQ(undoSteps(), before + 1);
    }
}

// Qt delivers a double click as press, release, double click, release: the first press is a drag
// that went nowhere, and the whole gesture is still one undo step. A press that moved, or a still
// press on the other handle, keeps its own step.
TEST_F(MultibandViewTest, ADoubleClickOnAHandleIsOneUndoStep) {
    model->setSaturatorCrossovers(140, 3000);
    view->refresh();
    QWidget* strip0 = view->bandMap().findChild<QWidget*>(QStringLiteral("crossoverHandle0"));
    QWidget* strip1 = view->bandMap().findChild<QWidget*>(QStringLiteral("crossoverHandle1"));
    ASSERT_NE(strip0, nullptr);
    ASSERT_NE(strip1, nullptr);
    const QPointF at(strip0->width() / 2.0 + 3.0, 90);  // a little right of the divider
    size_t before = undoSteps();
    sendMouse(*strip0, QEvent::MouseButtonPress, at);
    sendMouse(*strip0, QEvent::MouseButtonRelease, at);
    sendMouse(*strip0, QEvent::MouseButtonDblClick, at);
    sendMouse(*strip0, QEvent::MouseButtonRelease, at);
    EXPECT_NEAR(store().saturatorXover1(), 100.0, 1e-9);  // ≈ 145 Hz under the pointer: 100 is nearer
    EXPECT_EQ(undoSteps(), before + 1);
    model->undo();
    EXPECT_NEAR(store().saturatorXover1(), 140.0, 1e-9);

    // A press that moved is a drag of its own; the snap after it is a second step.
    view->refresh();
    before = undoSteps();
    sendMouse(*strip0, QEvent::MouseButtonPress, at);
    sendMouse(*strip0, QEvent::MouseMove, at + QPointF(6, 0));
    sendMouse(*strip0, QEvent::MouseButtonRelease, at + QPointF(6, 0));
    view->snapHandle(0);
    EXPECT_EQ(undoSteps(), before + 2);

    // A still press on handle 0, then a double click on handle 1: two gestures, two steps.
    view->refresh();
    before = undoSteps();
    sendMouse(*strip0, QEvent::MouseButtonPress, at);
    sendMouse(*strip0, QEvent::MouseButtonRelease, at);
    view->snapHandle(1);
    EXPECT_EQ(undoSteps(), before + 2);
}

// A region's selected look moves with the soft spring (response 0.32 s, damping 0.86): five
// display frames in, 1 − e^(−ζωt)(cos ω_d t + ζω/ω_d sin ω_d t) ≈ 0.530 with ω = 2π/0.32 and
// ω_d = ω√(1 − ζ²); settled within 0.45 s. The drive-drag look moves with the 0.14 s ease-out,
// ahead of a straight line, over by the 9th frame. A change mid-way turns back from the value drawn.
TEST_F(MultibandViewTest, TheSelectedAndDraggedLooksMoveWithTheirMotions) {
    forceAnimations(true);
    auto frames = [this](int n) {
        for (int i = 0; i < n; ++i) scheduler().advanceMs(1000.0 / 60.0);
    };
    EXPECT_EQ(view->selectionAmount(BandSlot::mid), 1.0);
    EXPECT_EQ(view->selectionAmount(BandSlot::low), 0.0);

    sendMouse(view->bandMap(), QEvent::MouseButtonPress, {100, 100});
    sendMouse(view->bandMap(), QEvent::MouseMove, {105, 120});  // a drive drag on Low: selects it
    EXPECT_EQ(view->selectionAmount(BandSlot::low), 0.0);
    EXPECT_EQ(view->draggingAmount(BandSlot::low), 0.0);
    frames(5);
    EXPECT_NEAR(view->selectionAmount(BandSlot::low), 0.530, 0.005);
    EXPECT_NEAR(view->selectionAmount(BandSlot::mid), 0.470, 0.005);
    const double dragged = view->draggingAmount(BandSlot::low);
    EXPECT_GT(dragged, 5.0 / 60.0 / 0.14);  // ease-out runs ahead of the straight line
    EXPECT_LT(dragged, 1.0);
    frames(3);  // 0.133 s
    EXPECT_LT(view->draggingAmount(BandSlot::low), 1.0);
    frames(1);  // 0.15 s
    EXPECT_EQ(view->draggingAmount(BandSlot::low), 1.0);

    // Let go: the drag look fades from full; a let-go mid-way would turn back from where it is.
    sendMouse(view->bandMap(), QEvent::MouseButtonRelease, {105, 120});
    EXPECT_EQ(view->draggingAmount(BandSlot::low), 1.0);
    frames(2);
    const double leaving = view->draggingAmount(BandSlot::low);
    EXPECT_LT(leaving, 1.0);
    EXPECT_GT(leaving, 0.0);
    frames(9);
    EXPECT_EQ(view->draggingAmount(BandSlot::low), 0.0);
    frames(30);
    EXPECT_EQ(view->selectionAmount(BandSlot::low), 1.0);
    EXPECT_EQ(view->selectionAmount(BandSlot::mid), 0.0);

    // Click High, then Low again five frames in: Low turns back from ≈ 0.470, High from ≈ 0.530.
    drag(view->bandMap(), {500, 100}, {});
    frames(5);
    EXPECT_NEAR(view->selectionAmount(BandSlot::high), 0.530, 0.005);
    drag(view->bandMap(), {100, 100}, {});
    const double low = view->selectionAmount(BandSlot::low), high = view->selectionAmount(BandSlot::high);
    EXPECT_NEAR(low, 0.470, 0.005) << "no jump when it turns";
    frames(1);
    EXPECT_GT(view->selectionAmount(BandSlot::low), low);
    EXPECT_LT(view->selectionAmount(BandSlot::high), high);
    frames(30);
    EXPECT_EQ(view->selectionAmount(BandSlot::low), 1.0);
    EXPECT_EQ(view->selectionAmount(BandSlot::high), 0.0);
}

TEST_F(MultibandViewTest, SelectedBandReadoutsAndMiniMeters) {
    EXPECT_EQ(view->rangeHintText(), QStringLiteral("200 Hz to 3.00 kHz"));
    model->withSaturatorBand(1, [](SaturatorBandSettings& b) {
        b.drive = 0.004;
        b.trimDB = -6;
    });
    view->refresh();
    EXPECT_EQ(view->knob(KnobID::drive).display(), QStringLiteral("OFF"));
    EXPECT_EQ(view->knob(KnobID::mix).display(), QStringLiteral("100%"));
    EXPECT_EQ(view->knob(KnobID::trim).display(), QStringLiteral("-6.0 dB"));
    EXPECT_EQ(view->knob(KnobID::trim).value(), 0.25);
    model->withSaturatorBand(1, [](SaturatorBandSettings& b) {
        b.drive = 0.5;
        b.trimDB = 6;
    });
    view->refresh();
    EXPECT_EQ(view->knob(KnobID::drive).display(), QStringLiteral("50%"));
    EXPECT_EQ(view->miniMeter(KnobID::drive).bar().width, 39.0);
    EXPECT_EQ(view->miniMeter(KnobID::trim).bar().x, 39.0);
    EXPECT_EQ(view->miniMeter(KnobID::trim).bar().width, 19.5);
    EXPECT_DOUBLE_EQ(view->controlsBorderOpacity(), 0.4);
    // Typed values are one undo step each and go through the band's clamps.
    kit::Knob& trim = view->knob(KnobID::trim);
    const size_t before = undoSteps();
    trim.beginValueEntry();
    ASSERT_TRUE(trim.commitEntry(QStringLiteral("0")));
    EXPECT_EQ(bandAt(1).trimDB, 0.0);
    EXPECT_EQ(undoSteps(), before + 1);
    view->refresh();
    EXPECT_EQ(trim.display(), QStringLiteral("+0.0 dB"));
    EXPECT_EQ(trim.value(), 0.5);
}

TEST_F(MultibandViewTest, SoloMovesThenClearsAndIsNeverAnUndoStep) {
    store().setSaturatorSoloBand(0);
    view->refresh();
    const size_t before = undoSteps();
    static_cast<QAbstractButton&>(view->soloButton()).click();
    EXPECT_EQ(store().saturatorSoloBand(), 1);
    static_cast<QAbstractButton&>(view->soloButton()).click();
    EXPECT_FALSE(store().saturatorSoloBand());
    EXPECT_EQ(undoSteps(), before);
}

TEST_F(MultibandViewTest, CopyCharacterToAllIsOneUndoStep) {
    drag(view->bandMap(), {500, 100}, {});
    ASSERT_EQ(view->selected(), BandSlot::high);
    view->characterPills().pill(4)->click();  // Hot
    view->refresh();
    EXPECT_EQ(bandAt(2).character, "hot");
    const size_t before = undoSteps();
    view->copyCharacterChip().click();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bandAt(i).character, "hot");
    EXPECT_EQ(undoSteps(), before + 1);
    model->undo();
    EXPECT_EQ(bandAt(0).character, "tape");
    EXPECT_EQ(bandAt(2).character, "hot");
}

TEST_F(MultibandViewTest, BypassResetAndAutoGain) {
    setBand(1, 0.5);
    view->refresh();
    size_t before = undoSteps();
    view->bandBypassChip().click();
    view->refresh();
    EXPECT_TRUE(bandAt(1).bypass);
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_DOUBLE_EQ(view->knobRowOpacity(), 0.42);
    EXPECT_FALSE(view->drive2xChip().isEnabled());
    EXPECT_EQ(view->miniMeter(KnobID::drive).bar().width, 2.0);
    EXPECT_DOUBLE_EQ(view->controlsBorderOpacity(), 0.14);
    before = undoSteps();
    view->resetChip().click();
    EXPECT_EQ(bandAt(1), [] {
        SaturatorBandSettings clean;
        clean.slot = BandSlot::mid;
        return clean;
    }());
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_EQ(view->optionsButton().accessibleValue(), QStringLiteral("Minimum · 2×"));
    const bool autoGain = store().saturatorAutoGain();
    before = undoSteps();
    view->autoGainChip().click();
    EXPECT_NE(store().saturatorAutoGain(), autoGain);
    EXPECT_EQ(undoSteps(), before + 1);
}

class ColorModuleTest : public ColorModelTest {
protected:
    void SetUp() override {
        ColorModelTest::SetUp();
        auto made = std::make_unique<ColorModule>(*model, [this] { return smartColor; });
        module = made.get();
        widget = std::move(made);
        module->resize(560, 420);
    }
    ColorModule* module = nullptr;
    std::optional<double> smartColor;
};

TEST_F(ColorModuleTest, NewSession) {
    EXPECT_TRUE(module->bypassChip().processorEnabled());
    EXPECT_EQ(module->characterPills().selection(), QVariant(QStringLiteral("tape")));
    EXPECT_EQ(module->knob(ColorModule::KnobID::color).display(), QStringLiteral("OFF"));
    EXPECT_EQ(module->knob(ColorModule::KnobID::color).value(), 0.0);
    EXPECT_EQ(module->knob(ColorModule::KnobID::mix).display(), QStringLiteral("100%"));
    EXPECT_EQ(module->optionsButton().accessibleValue(), QStringLiteral("2×"));
    EXPECT_FALSE(module->listenChip().isEnabled());
    EXPECT_EQ(module->liveMeter().meter().readout(), QStringLiteral("Off"));
    EXPECT_EQ(module->multiband(), nullptr);
}

TEST_F(ColorModuleTest, TypedColorIsSquaredAndTheLiveThresholds) {
    kit::Knob& color = module->knob(ColorModule::KnobID::color);
    const size_t before = undoSteps();
    color.beginValueEntry();
    ASSERT_TRUE(color.commitEntry(QStringLiteral("25")));
    EXPECT_DOUBLE_EQ(store().drive(), 0.25);
    EXPECT_EQ(undoSteps(), before + 1);
    module->refresh();
    EXPECT_DOUBLE_EQ(color.value(), 0.5);
    EXPECT_EQ(color.display(), QStringLiteral("25%"));

    store().setDrive(0.008);
    module->refresh();
    EXPECT_EQ(color.display(), QStringLiteral("OFF"));
    EXPECT_TRUE(module->listenChip().isEnabled());
    EXPECT_EQ(module->liveMeter().meter().readout(), QStringLiteral("—"));
    store().setDrive(0.004);
    module->refresh();
    EXPECT_FALSE(module->listenChip().isEnabled());
    EXPECT_EQ(module->liveMeter().meter().readout(), QStringLiteral("Off"));
}

TEST_F(ColorModuleTest, OversampleOneShowsTwoAndChoosingTwoStoresIt) {
    store().setSaturatorOversample(1);
    module->refresh();
    EXPECT_EQ(module->optionsButton().accessibleValue(), QStringLiteral("2×"));
    std::unique_ptr<QWidget> holder(new QWidget);
    kit::PillSelector* pills = module->buildOversampleSelector(holder.get());
    EXPECT_EQ(pills->selectedIndex(), 0);
    const size_t before = undoSteps();
    pills->pill(0)->click();
    EXPECT_EQ(store().saturatorOversample(), 2);
    EXPECT_EQ(undoSteps(), before + 1);
}

TEST_F(ColorModuleTest, BypassEndsTheDeltaListenAndUndoTurnsColorBackOn) {
    store().setDrive(0.3);
    module->refresh();
    module->listenChip().click();
    ASSERT_TRUE(store().colorDeltaListen());
    const size_t before = undoSteps();
    module->bypassChip().click();
    module->refresh();
    EXPECT_FALSE(store().colorEnabled());
    EXPECT_FALSE(store().colorDeltaListen());
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_DOUBLE_EQ(module->bodyOpacity(), 0.42);
    EXPECT_FALSE(module->bodyEnabled());
    std::unique_ptr<QWidget> holder(new QWidget);
    EXPECT_FALSE(module->buildDriveChip(holder.get())->isEnabled());
    model->undo();
    EXPECT_TRUE(store().colorEnabled());
}

TEST_F(ColorModuleTest, MultibandSwapsTheBodyAndHidesListenAndOptions) {
    store().setSaturatorMultiband(true);
    module->refresh();
    ASSERT_NE(module->multiband(), nullptr);
    EXPECT_TRUE(module->listenChip().isHidden());
    EXPECT_TRUE(module->optionsButton().isHidden());
    EXPECT_TRUE(module->singleBandBody().isHidden());
    // Quick Find's Oversample lands on the panel's options button, not on the hidden one.
    EXPECT_EQ(module->multiband()->optionsButton().objectName(), QStringLiteral("quick-find-oversample"));
    EXPECT_NE(module->optionsButton().objectName(), QStringLiteral("quick-find-oversample"));
    EXPECT_EQ(module->findChild<QWidget*>(QStringLiteral("quick-find-oversample")),
              &module->multiband()->optionsButton());
    store().setSaturatorMultiband(false);
    module->refresh();
    EXPECT_EQ(module->multiband(), nullptr);
    EXPECT_EQ(module->optionsButton().objectName(), QStringLiteral("quick-find-oversample"));
}

// The body of the new mode fades in with the 0.18 s ease-in-out tab fade (symmetric about 0.09 s,
// over by the 11th display frame) while the old one goes at once; under reduce motion the 0.12 s
// fade, over by the 8th frame.
TEST_F(ColorModuleTest, TheBodySwapFadesTheNewModeIn) {
    forceAnimations(true);
    auto frames = [this](int n) {
        for (int i = 0; i < n; ++i) scheduler().advanceMs(1000.0 / 60.0);
    };
    EXPECT_EQ(module->modeBodyOpacity(), 1.0);  // the first look at once
    store().setSaturatorMultiband(true);
    module->refresh();
    ASSERT_NE(module->multiband(), nullptr);
    EXPECT_TRUE(module->singleBandBody().isHidden());
    EXPECT_EQ(module->modeBodyOpacity(), 0.0);
    frames(5);
    EXPECT_GT(module->modeBodyOpacity(), 0.3);
    EXPECT_LT(module->modeBodyOpacity(), 0.5);
    frames(1);
    EXPECT_GT(module->modeBodyOpacity(), 0.5);
    EXPECT_LT(module->modeBodyOpacity(), 0.7);
    frames(4);
    EXPECT_LT(module->modeBodyOpacity(), 1.0);
    frames(1);
    EXPECT_EQ(module->modeBodyOpacity(), 1.0);

    // Back to Single Band mid-way: the panel goes, the single-band body comes in from clear.
    store().setSaturatorMultiband(false);
    module->refresh();
    store().setSaturatorMultiband(true);
    module->refresh();
    frames(5);
    store().setSaturatorMultiband(false);
    module->refresh();
    EXPECT_EQ(module->multiband(), nullptr);
    EXPECT_EQ(module->modeBodyOpacity(), 0.0);
    module->refresh();  // a refresh without a switch leaves the fade running
    frames(5);
    EXPECT_LT(module->modeBodyOpacity(), 0.5);
    frames(6);
    EXPECT_EQ(module->modeBodyOpacity(), 1.0);

    forceReduceMotion(true);
    store().setSaturatorMultiband(true);
    module->refresh();
    frames(7);
    EXPECT_GT(module->modeBodyOpacity(), 0.9);
    EXPECT_LT(module->modeBodyOpacity(), 1.0);
    frames(1);
    EXPECT_EQ(module->modeBodyOpacity(), 1.0);
}

TEST_F(ColorModuleTest, DensityMeterReadout) {
    ColorAddedMeter meter;
    meter.setValues(true, 0.034, true);
    EXPECT_EQ(meter.readout(), QStringLiteral("3.4%"));
    EXPECT_TRUE(meter.readoutAccent());
    EXPECT_NEAR(meter.trail().trail().latestLevel(), 0.085, 1e-9);
    meter.setValues(true, 0.005, true);
    EXPECT_EQ(meter.readout(), QStringLiteral("0.0"));
    EXPECT_FALSE(meter.readoutAccent());
}

// Out of sight the meter's trail alone takes a reading, so the history it shows when the meter
// comes back is the audio's; the readout and its colour stay as they were until then.
TEST_F(ColorModuleTest, DensityMeterOffScreenMovesOnlyItsTrail) {
    ColorAddedMeter meter;
    meter.setValues(true, 0.034, true);
    meter.setTrailValues(true, 0.1, true);
    EXPECT_EQ(meter.readout(), QStringLiteral("3.4%"));
    EXPECT_TRUE(meter.readoutAccent());
    EXPECT_NEAR(meter.trail().trail().latestLevel(), 0.25, 1e-9);
    EXPECT_TRUE(meter.trail().stepping());
    // Stopped, the trail clears as it does on screen.
    meter.setTrailValues(true, 0.1, false);
    EXPECT_FALSE(meter.trail().stepping());
    EXPECT_EQ(meter.trail().trail().history(), std::vector<double>(48, 0.0));
}

// The two live meters of the tab read the engine's thirty readings a second only while some of
// them shows: scrolled out of the workspace, under the pinned band or hidden they leave them, and
// back in sight they read the engine at once and take every reading again. Their heat trails take
// every reading wherever the meters are, but ask for a repaint only while they show.
TEST_F(ColorModelTest, LiveMetersOffScreenLeaveTheEnginesReadingsAndReadThemWhenBack) {
    playback::RealtimeEngine& engine = model->realtimePlayer();
    playback::MonitoringControls& monitoring = engine.monitoring();
    struct Kind {
        const char* name;
        std::function<QWidget*(QWidget*)> make;
        std::function<void()> feed;
        std::function<int()> refreshes;
        std::function<std::vector<ActivityHeatTrail*>()> trails;
    };
    ColorAddedLiveMeter* density = nullptr;
    AnalogDepthLiveMeter* depth = nullptr;
    const Kind kinds[] = {
        {"Color density",
         [&](QWidget* parent) {
             density = new ColorAddedLiveMeter(engine, parent);
             density->setProducing(true);
             return density;
         },
         [&] { Q_EMIT monitoring.colorAddedRatioChanged(); }, [&] { return density->refreshCount(); },
         [&] { return std::vector<ActivityHeatTrail*>{&density->meter().trail()}; }},
        {"Analog Depth activity",
         [&](QWidget* parent) {
             depth = new AnalogDepthLiveMeter(engine, parent);
             depth->setCircuitLive(true);
             return depth;
         },
         [&] { Q_EMIT monitoring.analogDepthMotionDBChanged(); }, [&] { return depth->refreshCount(); },
         [&] {
             return std::vector<ActivityHeatTrail*>{&depth->meter().densityTrail(), &depth->meter().motionTrail()};
         }},
    };
    constexpr int VIEWPORT = 400, HEIGHT = 70;
    for (const Kind& kind : kinds) {
        for (const testing::Placement& place : testing::placementsAroundTheEdges(VIEWPORT, HEIGHT)) {
            SCOPED_TRACE(std::string(kind.name) + ", " + place.name);
            testing::ScrolledPlacement page(700, VIEWPORT, place.top, place.band);
            QWidget* view = kind.make(page.content());
            page.place(view, 640, HEIGHT);
            show(page.window, page.window.size());
            if (place.hidden) view->hide();
            QCoreApplication::processEvents();
            int before = kind.refreshes();
            kind.feed();
            EXPECT_EQ(kind.refreshes() - before, place.onScreen ? 1 : 0);
            for (ActivityHeatTrail* trail : kind.trails()) EXPECT_EQ(trail->repaintPending(), place.onScreen);
            if (place.onScreen) continue;
            page.scrollTo(100);
            page.uncover();
            view->show();
            before = kind.refreshes();
            QCoreApplication::processEvents();
            EXPECT_GT(kind.refreshes(), before) << "no catching up";
            before = kind.refreshes();
            kind.feed();
            EXPECT_EQ(kind.refreshes() - before, 1);
            for (ActivityHeatTrail* trail : kind.trails()) EXPECT_TRUE(trail->repaintPending());
        }
    }
}

class HarmonicsDepthCardTest : public ColorModelTest {
protected:
    void open() {
        prefs->setValue(QStringLiteral("velmar.workspaceMode"), QStringLiteral("Studio"));
        main::ContentView::Hooks hooks;
        hooks.studioViews = shell::studioViewFactories();
        auto made = std::make_unique<main::ContentView>(*model, nullptr, false, main::ContentController::Actions{},
                                                        std::move(hooks));
        view = made.get();
        widget = std::move(made);
        show(*view, QSize(1280, 880));
        const QString path = dir.filePath("Song.wav");
        writeSong(path);
        model->load(path.toStdString(), std::nullopt, std::nullopt, false);
        view->state().setSelectedProcessingTab(main::ProcessingTab::color);
        settle();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            view->flush();
            view->mainScreen()->flush();
            scheduler().runDue();
            QCoreApplication::processEvents();
        }
    }
    HarmonicsDepthCard& card() const {
        auto* found = view->mainScreen()->findChild<HarmonicsDepthCard*>();
        EXPECT_NE(found, nullptr);
        return *found;
    }
    main::ContentView* view = nullptr;
};

TEST_F(HarmonicsDepthCardTest, NewSessionInTheColorTab) {
    open();
    HarmonicsDepthCard& c = card();
    EXPECT_TRUE(c.isVisible());
    EXPECT_TRUE(c.singleBandChip().isOn());
    EXPECT_TRUE(c.singleBandChip().accessibleSelected());
    EXPECT_FALSE(c.multibandChip().isOn());
    EXPECT_TRUE(c.spectrum().isVisible());
    EXPECT_TRUE(c.sideBySide());
    EXPECT_EQ(c.rule().width(), 1);
    EXPECT_TRUE(c.colorModule().isVisible());
    EXPECT_TRUE(c.analogDepth().isVisible());
    EXPECT_FALSE(c.header().twoRows());
    EXPECT_LE(c.header().well().width(), 320);
}

TEST_F(HarmonicsDepthCardTest, MultibandSeedsTheMidBandInOneUndoStep) {
    open();
    store().setDrive(0.3);
    store().setDriveCharacter("tube");
    store().setColorDrive2x(true);
    const size_t before = undoSteps();
    card().multibandChip().click();
    settle();
    EXPECT_TRUE(store().saturatorMultiband());
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_EQ(bandAt(1).drive, 0.3);
    EXPECT_EQ(bandAt(1).character, "tube");
    EXPECT_TRUE(bandAt(1).drive2x);
    EXPECT_EQ(bandAt(0).drive, 0.0);
    EXPECT_EQ(bandAt(2).character, "tape");
    EXPECT_FALSE(card().spectrum().isVisible());
    EXPECT_FALSE(card().sideBySide());
    EXPECT_NE(card().colorModule().multiband(), nullptr);
    // The current chip again: nothing.
    card().multibandChip().click();
    EXPECT_EQ(undoSteps(), before + 1);
    model->undo();
    settle();
    EXPECT_FALSE(store().saturatorMultiband());
    EXPECT_EQ(bandAt(1).drive, 0.0);
    EXPECT_TRUE(card().sideBySide());
}

TEST_F(HarmonicsDepthCardTest, TheSpectrumFadesOutAndBackWithTheMode) {
    open();
    forceAnimations(true);
    card().multibandChip().click();
    card().refresh();
    EXPECT_TRUE(card().spectrum().isVisible());  // leaving
    scheduler().advanceMs(400);
    EXPECT_FALSE(card().spectrum().isVisible());
    card().singleBandChip().click();
    card().refresh();
    EXPECT_TRUE(card().spectrum().isVisible());
    scheduler().advanceMs(400);
    EXPECT_TRUE(card().spectrum().isVisible());
}

TEST_F(HarmonicsDepthCardTest, AnActiveBandIsNotSeeded) {
    open();
    store().setDrive(0.3);
    setBand(2, 0.2);
    card().multibandChip().click();
    EXPECT_EQ(bandAt(1).drive, 0.0);
    EXPECT_EQ(bandAt(2).drive, 0.2);
}

TEST_F(HarmonicsDepthCardTest, SpectrumEnabledFromTheDriveAndCompactStacks) {
    open();
    store().setDrive(0.004);
    card().refresh();
    EXPECT_FALSE(card().spectrum().enabledState());
    store().setDrive(0.005);
    card().refresh();
    EXPECT_TRUE(card().spectrum().enabledState());
    store().setColorEnabled(false);
    card().refresh();
    EXPECT_FALSE(card().spectrum().enabledState());
    kit::EnvScope::set(&card(), kit::EnvKey::velmarWidthTier, int(kit::Theme::Layout::WidthTier::compact));
    card().refresh();
    EXPECT_FALSE(card().sideBySide());
    EXPECT_EQ(card().rule().height(), 1);
}

// Every widget painted while it listens, with the region in the window's coordinates.
struct PaintedWidgets final : QObject {
    std::vector<std::pair<QPointer<QWidget>, QRegion>> painted;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            painted.emplace_back(widget, static_cast<QPaintEvent*>(event)->region().translated(
                                             widget->mapTo(widget->window(), QPoint(0, 0))));
        }
        return false;
    }
};

// The pixels where what the screen shows at an opaque `widget` and what a full repaint of `view`
// draws there with the widget see-through are more than a step of a channel apart.
int pixelsApartFromAFullRepaint(QWidget* view, QWidget& widget) {
    const QRect place(widget.mapTo(view, QPoint(0, 0)), widget.size());
    const QImage onScreen = QGuiApplication::primaryScreen()
                                ->grabWindow(view->winId(), place.x(), place.y(), place.width(), place.height())
                                .toImage();
    widget.setAttribute(Qt::WA_OpaquePaintEvent, false);
    const QImage over = view->grab().toImage().copy(place);
    widget.setAttribute(Qt::WA_OpaquePaintEvent, true);
    EXPECT_EQ(onScreen.size(), over.size());
    return testing::pixelsApart(onScreen, over, QRegion(), 1);
}

// A drag step of a Color or Analog Depth knob repaints the knob and its readout alone, the readout
// set in the step's own turn: not the card, the workspace or the meters under and beside it; what
// the screen then shows there is the knob as a full repaint draws it over the card. With its body
// dimmed (bypassed) the knob is drawn see-through again, as the dimmed body is laid over the card.
TEST_F(HarmonicsDepthCardTest, AKnobDragStepRepaintsTheKnobAlone) {
    open();
    store().setDrive(0.25);
    store().setAnalogDepth(0.25);
    settle();
    const struct {
        const char* name;
        kit::Knob* knob;
        std::function<void(bool)> setEnabled;
    } knobs[] = {
        {"COLOR", &card().colorModule().knob(ColorModule::KnobID::color), [&](bool on) { store().setColorEnabled(on); }},
        {"MIX", &card().colorModule().knob(ColorModule::KnobID::mix), [&](bool on) { store().setColorEnabled(on); }},
        {"DEPTH", &card().analogDepth().knob(AnalogDepthModule::KnobID::depth),
         [&](bool on) { store().setAnalogDepthEnabled(on); }},
    };
    for (const auto& [name, knobOf, setEnabled] : knobs) {
        (void)setEnabled;
        SCOPED_TRACE(name);
        kit::Knob& knob = *knobOf;
        main::StickyScrollArea* area = view->mainScreen()->workspace();
        ASSERT_NE(area, nullptr);
        const int covered = area->pinned() ? area->pinned()->height() : 0;
        area->verticalScrollBar()->setValue(knob.mapTo(area->widget(), QPoint(0, 0)).y() - covered - 12);
        settle();
        ASSERT_TRUE(knob.visibleRegion().contains(knob.rect()));
        ASSERT_TRUE(knob.testAttribute(Qt::WA_OpaquePaintEvent));
        const QPointF grip = knob.dialCenter();
        const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, knob.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(&knob, &event);
        };
        send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
        send(QEvent::MouseMove, grip + QPointF(0, 4), Qt::LeftButton);
        settle();
        ASSERT_TRUE(knob.dragging());
        scheduler().advanceMs(1000.0 * kit::FramePace::FRAME_SEC + 1.0);
        PaintedWidgets paints;
        qApp->installEventFilter(&paints);
        const double before = knob.value();
        const QString readoutBefore = knob.display();
        QString readoutAtStep;
        const QMetaObject::Connection probe =
            QObject::connect(&knob, &kit::Knob::valueEdited, [&] { readoutAtStep = knob.display(); });
        send(QEvent::MouseMove, grip + QPointF(0, 16), Qt::LeftButton);
        settle();
        QObject::disconnect(probe);
        qApp->removeEventFilter(&paints);
        ASSERT_NE(knob.value(), before);
        EXPECT_NE(knob.display(), readoutBefore);
        EXPECT_EQ(readoutAtStep, knob.display());
        bool knobPainted = false;
        const QRect cardPlace(card().mapTo(view, QPoint(0, 0)), card().size());
        for (const auto& [widget, region] : paints.painted) {
            ASSERT_TRUE(widget);
            if (!region.intersects(cardPlace)) continue;
            // The heat trails step on the display clock's own time, not the test's: a step of theirs
            // may fall in the drag's turn (they paint opaquely, alone: the next test holds them to it).
            if (qobject_cast<ActivityHeatTrail*>(widget) != nullptr) continue;
            EXPECT_TRUE(widget == &knob || knob.isAncestorOf(widget))
                << "painted " << widget->metaObject()->className() << " " << widget->objectName().toStdString();
            knobPainted = knobPainted || widget == &knob;
        }
        EXPECT_TRUE(knobPainted);
        send(QEvent::MouseButtonRelease, grip, Qt::NoButton);
        settle();
        // The picture under the knob is the same for each: a whole view's grab is looked at once.
        if (&knob != knobs[0].knob) continue;
        // The card's gradient steps along a row are counted from where each of its painted spans
        // begins and ends, which the opaque views in the row decide: a step may fall a pixel aside.
        EXPECT_EQ(pixelsApartFromAFullRepaint(view, knob), 0);
    }
    for (const auto& [name, knob, setEnabled] : knobs) {
        SCOPED_TRACE(name);
        setEnabled(false);
        settle();
        EXPECT_FALSE(knob->testAttribute(Qt::WA_OpaquePaintEvent));
        setEnabled(true);
        settle();
        EXPECT_TRUE(knob->testAttribute(Qt::WA_OpaquePaintEvent));
    }
}

// A new frame of a heat trail (Color's density, Analog Depth's density and motion) repaints the
// trail alone, not the card, the meter's tile or the workspace under it, and shows what a full
// repaint shows there; with its module bypassed (its body dimmed) the trail is see-through again.
TEST_F(HarmonicsDepthCardTest, AHeatTrailFrameRepaintsTheTrailAlone) {
    open();
    const struct {
        const char* name;
        ActivityHeatTrail* trail;
        std::function<void(bool)> setEnabled;
    } trails[] = {
        {"Color density", &card().colorModule().liveMeter().meter().trail(), [&](bool on) { store().setColorEnabled(on); }},
        {"Analog Depth density", &card().analogDepth().liveMeter().meter().densityTrail(),
         [&](bool on) { store().setAnalogDepthEnabled(on); }},
        {"Analog Depth motion", &card().analogDepth().liveMeter().meter().motionTrail(),
         [&](bool on) { store().setAnalogDepthEnabled(on); }},
    };
    for (const auto& [name, trailOf, setEnabled] : trails) {
        SCOPED_TRACE(name);
        (void)setEnabled;
        ActivityHeatTrail& trail = *trailOf;
        main::StickyScrollArea* area = view->mainScreen()->workspace();
        ASSERT_NE(area, nullptr);
        const int covered = area->pinned() ? area->pinned()->height() : 0;
        area->verticalScrollBar()->setValue(trail.mapTo(area->widget(), QPoint(0, 0)).y() - covered - 40);
        settle();
        ASSERT_TRUE(trail.visibleRegion().contains(trail.rect()));
        ASSERT_TRUE(trail.testAttribute(Qt::WA_OpaquePaintEvent));
        PaintedWidgets paints;
        qApp->installEventFilter(&paints);
        trail.update();
        settle();
        qApp->removeEventFilter(&paints);
        bool trailPainted = false;
        const QRect cardPlace(card().mapTo(view, QPoint(0, 0)), card().size());
        for (const auto& [widget, region] : paints.painted) {
            ASSERT_TRUE(widget);
            if (!region.intersects(cardPlace)) continue;
            // The other trails step on the display clock's own time, not the test's.
            if (widget != &trail && qobject_cast<ActivityHeatTrail*>(widget) != nullptr) continue;
            EXPECT_TRUE(widget == &trail) << "painted " << widget->metaObject()->className() << " "
                                          << widget->objectName().toStdString();
            trailPainted = trailPainted || widget == &trail;
        }
        EXPECT_TRUE(trailPainted);
        if (&trail != trails[0].trail) continue;
        // As for the knobs: the card's gradient steps may fall a pixel aside.
        EXPECT_EQ(pixelsApartFromAFullRepaint(view, trail), 0);
    }
    for (const auto& [name, trail, setEnabled] : trails) {
        SCOPED_TRACE(name);
        setEnabled(false);
        settle();
        EXPECT_FALSE(trail->testAttribute(Qt::WA_OpaquePaintEvent));
        setEnabled(true);
        settle();
        EXPECT_TRUE(trail->testAttribute(Qt::WA_OpaquePaintEvent));
    }
}

// The spectrum view takes the engine's colour feed only while some of it shows: shown already
// scrolled out of its scroll view it leaves the feed on the next turn, and takes it back when
// scrolled into sight.
TEST_F(ColorModelTest, ASpectrumShownScrolledAwayLeavesTheColourFeed) {
    playback::MonitoringControls& monitoring = model->realtimePlayer().monitoring();
    const auto registered = [&] { return monitoring.property("velmarColorSpectrumRegistrant").isValid(); };
    for (const int top : {400 /* just below the view */, 60 /* in it */}) {
        SCOPED_TRACE(top);
        widget = std::make_unique<QWidget>();
        widget->resize(900, 400);
        auto* viewport = new QWidget(widget.get());
        viewport->setGeometry(0, 0, 900, 400);
        auto* content = new QWidget(viewport);
        content->setGeometry(0, top - 1000, 900, 3000);
        auto* view = new SingleBandSaturationSpectrumView(model->realtimePlayer(), content);
        view->setGeometry(0, 1000, 860, view->height());
        show(*widget, widget->size());
        QCoreApplication::processEvents();
        EXPECT_EQ(registered(), top < 400);
        content->move(0, 60 - 1000);
        QCoreApplication::processEvents();
        EXPECT_TRUE(registered());
        content->move(0, 400 - 1000);
        QCoreApplication::processEvents();
        EXPECT_FALSE(registered());
        widget.reset();
    }
}

// The spectrum on a card as the Color card holds it, 16 pt in from the card's shape.
struct SpectrumOnACard {
    kit::CardSurface* card = nullptr;
    SingleBandSaturationSpectrumView* view = nullptr;
};

SpectrumOnACard spectrumOnACard(QWidget& window, playback::RealtimeEngine& engine, bool emphasized, bool studio) {
    SpectrumOnACard made;
    made.card = new kit::CardSurface(16, emphasized, &window);
    if (studio) kit::EnvScope::set(made.card, kit::EnvKey::velmarStudioSurface, true);
    auto* column = new QVBoxLayout(made.card);
    column->setContentsMargins(8, 8, 8, 8);
    made.view = new SingleBandSaturationSpectrumView(engine, made.card);
    made.view->setCharacter(QStringLiteral("tube"));
    column->addWidget(made.view);
    column->addStretch(1);
    made.card->setGeometry(0, 0, window.width(), window.height());
    return made;
}

// Pixels of `area` that differ between two pictures.
int differingPixels(const QImage& a, const QImage& b, const QRect& area) {
    int differing = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return differing;
}

// Painting opaquely, the view draws the card's fill under its own picture itself: what shows is
// what the card drawn whole with the view's picture laid over it showed, pixel for pixel.
TEST_F(ColorModelTest, OnACardTheSpectrumShowsThePixelsOfItsPictureOverTheWholeCard) {
    struct Case {
        const char* name;
        kit::ColorScheme scheme;
        bool studio, emphasized, enabled;
    };
    const Case cases[] = {
        {"dark", kit::ColorScheme::dark, false, false, true},
        {"light, Studio look", kit::ColorScheme::light, true, false, false},
        {"dark, Studio look, emphasized", kit::ColorScheme::dark, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forceScheme(c.scheme);
        widget = std::make_unique<QWidget>();
        widget->resize(940, 420);
        const SpectrumOnACard on = spectrumOnACard(*widget, model->realtimePlayer(), c.emphasized, c.studio);
        on.view->setEnabledState(c.enabled);
        show(*widget, widget->size());
        ASSERT_TRUE(on.view->testAttribute(Qt::WA_OpaquePaintEvent));
        const QImage shown = grab(*on.card, QString::fromLatin1(c.name));
        // The card alone, whole, then the picture of a view standing on nothing (which leaves what
        // lies under it to be drawn) laid over it.
        QImage expected(on.card->size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        on.card->render(&expected, QPoint(), QRegion(), QWidget::RenderFlags());
        SingleBandSaturationSpectrumView alone(model->realtimePlayer());
        alone.setCharacter(QStringLiteral("tube"));
        alone.setEnabledState(c.enabled);
        alone.resize(on.view->size());
        EXPECT_FALSE(alone.testAttribute(Qt::WA_OpaquePaintEvent));
        QImage own(alone.size(), QImage::Format_ARGB32_Premultiplied);
        own.fill(Qt::transparent);
        alone.render(&own, QPoint(), QRegion(), QWidget::DrawChildren);
        {
            QPainter p(&expected);
            p.drawImage(on.view->pos(), own);
        }
        EXPECT_EQ(differingPixels(shown, expected, on.view->geometry()), 0);
        widget.reset();
    }
}

// Every paint event of a widget inside `root` while this lives, with its region in `root`'s
// coordinates.
class PaintsInside final : public QObject {
public:
    explicit PaintsInside(QWidget& root) : root_(root) { QCoreApplication::instance()->installEventFilter(this); }
    ~PaintsInside() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        if (w != &root_ && !root_.isAncestorOf(w)) return false;
        painted.emplace_back(w, static_cast<QPaintEvent*>(event)->region().translated(w->mapTo(&root_, QPoint(0, 0))));
        return false;
    }
    std::vector<std::pair<QWidget*, QRegion>> painted;

private:
    QWidget& root_;
};

// The meters take thirty readings a second: one that changes neither a readout's text nor its
// colour repaints no label (their trails repaint on their own beat); a new text repaints its label.
TEST_F(ColorModelTest, AMeterReadingThatChangesNoReadoutRepaintsNoLabel) {
    struct Kind {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
        // Sets the meter's values at the nth reading: 0 and 1 read the same, 2 another text.
        std::function<void(QWidget&, int)> read;
    };
    const Kind kinds[] = {
        {"Color density", [] { return std::make_unique<ColorAddedMeter>(); },
         [](QWidget& w, int n) { static_cast<ColorAddedMeter&>(w).setValues(true, n < 2 ? 0.034 + 0.0001 * n : 0.05, true); }},
        {"Analog Depth activity", [] { return std::make_unique<AnalogDepthActivityMeter>(); },
         [](QWidget& w, int n) {
             static_cast<AnalogDepthActivityMeter&>(w).setValues(true, true, n < 2 ? 0.032 + 0.0001 * n : 0.05,
                                                                  n < 2 ? 0.5 + 0.001 * n : 0.75);
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<QWidget> meter = kind.make();
        show(*meter, QSize(520, 70));
        kind.read(*meter, 0);
        QCoreApplication::processEvents();
        const auto labelsPainted = [&](const PaintsInside& paints) {
            return std::count_if(paints.painted.begin(), paints.painted.end(),
                                 [](const auto& paint) { return qobject_cast<kit::TextLabel*>(paint.first) != nullptr; });
        };
        {
            PaintsInside paints(*meter);
            kind.read(*meter, 1);
            QCoreApplication::processEvents();
            EXPECT_EQ(labelsPainted(paints), 0);
        }
        PaintsInside paints(*meter);
        kind.read(*meter, 2);
        QCoreApplication::processEvents();
        EXPECT_GT(labelsPainted(paints), 0);
    }
}

// A new frame repaints the plot's rows: the card under them paints none of them, the view keeps
// the fill it drew (drawn again only when the card's size or look changes) and the screen holds
// what a whole repaint draws.
TEST_F(ColorModelTest, APlotRepaintOnACardPaintsNoPixelOfTheCard) {
    widget = std::make_unique<QWidget>();
    widget->resize(940, 420);
    const SpectrumOnACard on = spectrumOnACard(*widget, model->realtimePlayer(), false, true);
    show(*widget, widget->size());
    const int grounds = on.view->groundDraws();
    EXPECT_GE(grounds, 1);
    {
        PaintsInside paints(*widget);
        on.view->update(on.view->plotArea());
        QCoreApplication::processEvents();
        bool viewPainted = false;
        for (const auto& [w, region] : paints.painted) {
            viewPainted = viewPainted || w == on.view;
            if (w == on.view) continue;
            EXPECT_FALSE(region.intersects(on.view->geometry())) << w->metaObject()->className();
        }
        EXPECT_TRUE(viewPainted);
    }
    EXPECT_EQ(on.view->groundDraws(), grounds);
    EXPECT_TRUE(testing::screenMatchesFullRepaint(*widget));
    // A wider card, another scheme: the fill under the view is drawn again.
    const auto settle = [] {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    };
    widget->resize(980, 420);
    on.card->resize(980, 420);
    settle();
    EXPECT_EQ(on.view->geometry(), QRect(22, 20, 980 - 2 * 22, on.view->height()));
    EXPECT_EQ(on.view->groundDraws(), grounds + 1);
    forceScheme(kit::ColorScheme::light);
    settle();
    EXPECT_EQ(on.view->groundDraws(), grounds + 2);
    EXPECT_TRUE(testing::screenMatchesFullRepaint(*widget));
}

// While playing on a card, the plot shows its picture with the traces laid over it: what the
// screen showed with no traces, and over the plot's area the traces set on a clear frame of that
// area (the input's fill and line in the colours of a disabled view's dark look) drawn over it.
TEST_F(ColorModelTest, APlayingPlotOnACardShowsItsTracesLaidOverItsPicture) {
    const QString path = dir.filePath("Quiet.wav");
    {
        SF_INFO info{};
        info.samplerate = 8000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        const std::vector<float> silence(size_t(30 * 8000), 0.0f);
        sf_writef_float(file, silence.data(), sf_count_t(silence.size()));
        sf_close(file);
    }
    playback::RealtimeEngine& engine = model->realtimePlayer();
    model->load(path.toStdString(), std::nullopt, std::nullopt, false);
    const auto waitFor = [&](const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end) {
            velmar::test::processEventsOrWait();
            scheduler().runDue();
        }
    };
    waitFor([&] { return engine.duration() > 0.0; });
    ASSERT_GT(engine.duration(), 0.0);
    forceScheme(kit::ColorScheme::dark);
    widget = std::make_unique<QWidget>();
    widget->resize(940, 420);
    const SpectrumOnACard on = spectrumOnACard(*widget, engine, false, true);
    show(*widget, widget->size());
    engine.play();
    waitFor([&] { return engine.isPlaying(); });
    ASSERT_TRUE(engine.isPlaying());
    ASSERT_TRUE(on.view->testAttribute(Qt::WA_OpaquePaintEvent));
    // The engine's frames stay out: the test sets the traces.
    engine.monitoring().setColorSpectrumSink({});
    on.view->feed().setBins({-30.0f});
    const QImage picture = grab(*on.card, QStringLiteral("picture"));
    std::vector<float> bins(160);
    for (size_t i = 0; i < bins.size(); ++i) bins[i] = -20.0f - 0.3f * float(i) + 6.0f * float(std::sin(0.21 * double(i)));
    on.view->feed().setBins(bins);
    const QImage shown = grab(*on.card, QStringLiteral("traces"));
    engine.pause();

    const QRect area = on.view->plotArea().translated(on.view->pos());
    QImage traces(area.size(), QImage::Format_ARGB32_Premultiplied);
    SpectrumTraceScene scene;
    scene.bins = &bins;
    scene.inks.inputFill = QColor::fromRgbF(1, 1, 1, 0.045f);
    scene.inks.inputLine = QColor::fromRgbF(1, 1, 1, 0.32f);
    const QPointF canvas(14, 14 + 34 + 9);  // the plot's canvas in the view, below the header
    const double w = on.view->width() - 2 * 14.0;
    SpectrumTraceRaster().compose(traces, canvas + QPointF(on.view->pos()) - QPointF(area.topLeft()),
                                  QSizeF(w, on.view->plotHeight()), scene);
    QImage expected = picture;
    {
        QPainter p(&expected);
        p.drawImage(area.topLeft(), traces);
    }
    EXPECT_GT(differingPixels(picture, shown, area), 1000);  // the traces show
    EXPECT_EQ(differingPixels(shown, expected, on.view->geometry()), 0);
}

// Where the card's fill does not show all around it (placed over the card's border, or a card
// shrunk under it), the view leaves what lies under it to be drawn.
TEST_F(ColorModelTest, ASpectrumReachingTheCardsEdgeIsNotOpaque) {
    widget = std::make_unique<QWidget>();
    widget->resize(940, 420);
    const SpectrumOnACard on = spectrumOnACard(*widget, model->realtimePlayer(), false, false);
    show(*widget, widget->size());
    EXPECT_TRUE(on.view->testAttribute(Qt::WA_OpaquePaintEvent));
    // The shape's edge at 6 with a border of up to 1.75 inside: column 8 is the first of the fill alone.
    on.card->layout()->setEnabled(false);
    on.view->move(8, on.view->y());
    EXPECT_TRUE(on.view->testAttribute(Qt::WA_OpaquePaintEvent));
    on.view->move(7, on.view->y());
    EXPECT_FALSE(on.view->testAttribute(Qt::WA_OpaquePaintEvent));
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(testing::screenMatchesFullRepaint(*widget));
    // The card shrinking under a view that stays put: its shape ends 8 above its bottom (the
    // shadow's room), the fill alone 1.75 and a part pixel further up.
    on.view->move(22, on.view->y());
    const int last = on.view->geometry().bottom();
    on.card->resize(on.card->width(), last + 11);
    EXPECT_TRUE(on.view->testAttribute(Qt::WA_OpaquePaintEvent));
    on.card->resize(on.card->width(), last + 10);
    EXPECT_FALSE(on.view->testAttribute(Qt::WA_OpaquePaintEvent));
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(testing::screenMatchesFullRepaint(*widget));
}

}  // namespace harmonics_depth_card_test
}  // namespace velmar::ui::studio::color
