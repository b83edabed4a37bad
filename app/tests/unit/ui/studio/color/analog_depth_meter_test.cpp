// The Analog Depth activity meter's widgets on a fake display clock: the lanes' readouts and
// accessible value, the trails stepping every 50 ms while live and cleared when idle, and reduce
// motion stopping the scroll at once and restarting it from zeros.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

#include "playback/monitoring/display_clock.h"
#include "playback/monitoring/paced_display_ticks.h"
#include "ui/kit/kit_accessibility.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/text.h"
#include "ui/studio/color/analog_depth_meter.h"

namespace velmar::ui::studio::color {
namespace analog_depth_meter_test {

class FakeClock final : public playback::DisplayClockInterface {
public:
    void add(const std::shared_ptr<playback::DisplayClockClient>& client) override { clients.push_back(client); }
    void remove(const playback::DisplayClockClient* client) override {
        std::erase_if(clients, [&](const auto& weak) { return weak.expired() || weak.lock().get() == client; });
    }
    double mediaTime() const override { return now; }
    void tick(double at) {
        now = at;
        for (const auto& weak : std::vector(clients)) {
            if (auto client = weak.lock()) client->displayClockTick(at);
        }
    }
    std::vector<std::weak_ptr<playback::DisplayClockClient>> clients;
    double now = 0.0;
};

struct ReduceMotion {
    explicit ReduceMotion(bool on) { kit::ThemeState::instance().setReduceMotion(on); }
    ~ReduceMotion() { kit::ThemeState::instance().setReduceMotion(false); }
};

TEST(AnalogDepthActivityMeterView, ReadoutsAndAccessibleValue) {
    ReduceMotion motion(false);
    auto clock = std::make_shared<FakeClock>();
    AnalogDepthActivityMeter meter(nullptr, clock);
    EXPECT_EQ(meter.accessibleName(), QStringLiteral("Analog Depth circuit activity"));
    meter.setValues(true, false, 0.032, 0.5);
    EXPECT_EQ(meter.densityReadout(), QStringLiteral("—"));
    EXPECT_EQ(meter.motionReadout(), QStringLiteral("—"));
    EXPECT_EQ(kit::kitAccessibleValue(&meter), QStringLiteral("Idle"));
    meter.setValues(true, true, 0.032, 0.5);
    EXPECT_EQ(meter.densityReadout(), QStringLiteral("3.2%"));
    EXPECT_EQ(meter.motionReadout(), QStringLiteral("0.50 dB"));
    EXPECT_EQ(kit::kitAccessibleValue(&meter), QStringLiteral("Density 3.2 percent, motion 0.50 decibels"));
    meter.setValues(false, true, 0.032, 0.5);
    EXPECT_EQ(meter.densityReadout(), QStringLiteral("Off"));
    EXPECT_EQ(kit::kitAccessibleValue(&meter), QStringLiteral("Idle"));
}

// Counts the layout passes asked of the widgets it watches.
struct LayoutRequests final : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) ++count;
        return false;
    }
};

// The readings change ten times a second while playing: one of another width must not ask the
// window for a layout pass, and the readouts keep their right ends where the lanes put them.
TEST(AnalogDepthActivityMeterView, NewReadingsOfAnyWidthAskNoLayoutPass) {
    ReduceMotion motion(false);
    auto clock = std::make_shared<FakeClock>();
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* meter = new AnalogDepthActivityMeter(&window, clock);
    column->addWidget(meter);
    window.resize(520, 90);
    window.show();
    meter->setValues(true, true, 0.032, 0.5);
    QApplication::processEvents();
    const auto readouts = meter->findChildren<kit::TextLabel*>();
    std::vector<int> rightEnds;
    for (const kit::TextLabel* label : readouts) rightEnds.push_back(label->geometry().right());
    LayoutRequests requests;
    window.installEventFilter(&requests);
    meter->installEventFilter(&requests);
    struct Reading {
        double density, motionDB;
        const char* densityText;
        const char* motionText;
    };
    // Narrower and wider texts than the first: one digit before the point, two, three.
    for (const Reading& r : {Reading{0.125, 12.0, "12.5%", "12.00 dB"}, Reading{0.0001, 0.001, "0.0", "0.0"},
                             Reading{1.0, 0.75, "100.0%", "0.75 dB"}, Reading{0.04, 3.25, "4.0%", "3.25 dB"}}) {
        meter->setValues(true, true, r.density, r.motionDB);
        QApplication::processEvents();
        EXPECT_EQ(meter->densityReadout(), QString::fromUtf8(r.densityText));
        EXPECT_EQ(meter->motionReadout(), QString::fromUtf8(r.motionText));
    }
    meter->setValues(false, true, 0.04, 3.25);  // "Off"
    QApplication::processEvents();
    EXPECT_EQ(requests.count, 0);
    for (size_t i = 0; i < rightEnds.size(); ++i) EXPECT_EQ(readouts[qsizetype(i)]->geometry().right(), rightEnds[i]) << i;
    window.removeEventFilter(&requests);
    meter->removeEventFilter(&requests);
}

// Counts the paint events a widget gets.
struct Paints final : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

// The trails step every 50 ms and take new levels ten times a second, off the 30-a-second beats
// the meters and plots draw on; a trail is repainted on those beats alone (every second tick of a
// 60 Hz clock here, as a 30-a-second job of its own sees them), so it never adds a pass between.
TEST(AnalogDepthActivityMeterView, TrailsRepaintOnTheBeatsOfTheMetersPace) {
    ReduceMotion motion(false);
    auto clock = std::make_shared<FakeClock>();
    std::vector<int> beats;
    int tick = 0;
    playback::PacedDisplayTicks meters(1.0 / 30.0, [&](double) { beats.push_back(tick); }, clock);
    meters.start();
    AnalogDepthActivityMeter meter(nullptr, clock);
    meter.resize(520, 90);
    meter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&meter));
    meter.setValues(true, true, 0.032, 0.5);
    QApplication::processEvents();
    Paints paints;
    meter.densityTrail().installEventFilter(&paints);
    std::vector<int> painted;
    for (tick = 1; tick <= 24; ++tick) {
        // New levels arrive between ticks now and then.
        if (tick % 5 == 0) meter.setValues(true, true, 0.01 * tick, 0.1 * tick);
        const int before = paints.count;
        clock->tick(tick / 60.0);
        QApplication::processEvents();
        if (paints.count > before) painted.push_back(tick);
    }
    meter.densityTrail().removeEventFilter(&paints);
    ASSERT_EQ(beats.size(), 12u);
    // Eight steps of the trail in 0.4 s: it shows them, each on a beat.
    EXPECT_GE(painted.size(), 6u);
    for (const int t : painted) EXPECT_NE(std::find(beats.begin(), beats.end(), t), beats.end()) << "painted at tick " << t;
}

TEST(AnalogDepthActivityMeterView, TrailsStepOnTheDisplayClockWhileLive) {
    ReduceMotion motion(false);
    auto clock = std::make_shared<FakeClock>();
    AnalogDepthActivityMeter meter(nullptr, clock);
    meter.setValues(true, true, 0.032, 3.0);
    EXPECT_TRUE(meter.densityTrail().stepping());
    // Ticks of a 60 Hz clock: every third one is 50 ms on.
    for (int i = 1; i <= 12; ++i) clock->tick(i / 60.0);
    const std::vector<double>& motionHistory = meter.motionTrail().trail().history();
    int full = 0;
    for (double v : motionHistory) full += v == 1.0 ? 1 : 0;
    EXPECT_GE(full, 3);
    EXPECT_LE(full, 5);
    EXPECT_NEAR(meter.densityTrail().trail().history().back(), 0.4, 1e-12);
    // Stopping clears both trails and stops the stepping.
    meter.setValues(true, false, 0.032, 3.0);
    EXPECT_FALSE(meter.densityTrail().stepping());
    EXPECT_EQ(meter.motionTrail().trail().history(), std::vector<double>(48, 0.0));
}

// Out of sight the trails alone take a reading (the history they show when the meter comes back
// is the audio's); the readouts and the accessible value stay as they were until then.
TEST(AnalogDepthActivityMeterView, ReadingsOffScreenMoveOnlyTheTrails) {
    ReduceMotion motion(false);
    auto clock = std::make_shared<FakeClock>();
    AnalogDepthActivityMeter meter(nullptr, clock);
    meter.setValues(true, true, 0.032, 0.5);
    meter.setTrailValues(true, true, 0.064, 1.5);
    EXPECT_EQ(meter.densityReadout(), QStringLiteral("3.2%"));
    EXPECT_EQ(meter.motionReadout(), QStringLiteral("0.50 dB"));
    EXPECT_EQ(kit::kitAccessibleValue(&meter), QStringLiteral("Density 3.2 percent, motion 0.50 decibels"));
    EXPECT_NEAR(meter.densityTrail().trail().latestLevel(), 0.8, 1e-12);
    EXPECT_NEAR(meter.motionTrail().trail().latestLevel(), 0.75, 1e-12);
    meter.setTrailValues(false, true, 0.064, 1.5);
    EXPECT_FALSE(meter.motionTrail().stepping());
    EXPECT_EQ(meter.densityTrail().trail().history(), std::vector<double>(48, 0.0));
}

TEST(AnalogDepthActivityMeterView, ReduceMotionStopsTheScrollAndRestartsFromZeros) {
    ReduceMotion motion(false);
    auto clock = std::make_shared<FakeClock>();
    AnalogDepthActivityMeter meter(nullptr, clock);
    meter.setValues(true, true, 0.04, 0.0);
    for (int i = 1; i <= 9; ++i) clock->tick(i / 60.0);
    kit::ThemeState::instance().setReduceMotion(true);
    EXPECT_FALSE(meter.densityTrail().stepping());
    EXPECT_EQ(meter.densityTrail().trail().displayValues(), std::vector<double>(48, 0.5));
    kit::ThemeState::instance().setReduceMotion(false);
    EXPECT_TRUE(meter.densityTrail().stepping());
    EXPECT_EQ(meter.densityTrail().trail().displayValues(), std::vector<double>(48, 0.0));
}

}  // namespace analog_depth_meter_test
}  // namespace velmar::ui::studio::color
