// Frames asked for in one turn of the event loop: every dirty widget of a window is painted in a
// single pass, and a window never gets a second, empty pass for the same turn.
#include "ui/viz/frame_flush.h"

#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "playback/monitoring/display_clock.h"
#include "ui/kit/frame_pace.h"
#include "view_test.h"

namespace velmar::ui::viz {
namespace frame_flush_test {

class CountingView final : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// The paint passes of each window: a pass starts with an update request to the window.
class PassCounter final : public QObject {
public:
    std::map<QObject*, int> passes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest) ++passes[watched];
        return false;
    }
};

class FrameFlushTest : public testing::ViewTest {};

TEST_F(FrameFlushTest, OneTurnsFramesAndUpdatesArePaintedInOnePassPerWindow) {
    QWidget first, second;
    auto* frame = new CountingView(&first);
    auto* updated = new CountingView(&first);
    auto* other = new CountingView(&second);
    frame->setGeometry(0, 0, 100, 50);
    updated->setGeometry(0, 50, 100, 50);
    other->setGeometry(0, 0, 100, 100);
    show(first, QSize(100, 100));
    show(second, QSize(100, 100));
    QApplication::processEvents();
    PassCounter counter;
    first.installEventFilter(&counter);
    second.installEventFilter(&counter);
    frame->paints = updated->paints = other->paints = 0;

    // A display tick: two frames and a plain update in one window, a frame in another.
    requestFrameThisTurn(frame, frame->rect());
    updated->update();
    requestFrameThisTurn(other, other->rect());
    requestFrameThisTurn(frame, QRect(0, 0, 10, 10));
    for (int i = 0; i < 3; ++i) QApplication::processEvents();

    EXPECT_EQ(counter.passes[&first], 1);
    EXPECT_EQ(counter.passes[&second], 1);
    EXPECT_EQ(frame->paints, 1);
    EXPECT_EQ(updated->paints, 1);
    EXPECT_EQ(other->paints, 1);
}

TEST_F(FrameFlushTest, AHiddenViewAsksForNothing) {
    QWidget window;
    auto* view = new CountingView(&window);
    view->setGeometry(0, 0, 50, 50);
    show(window, QSize(100, 100));
    view->hide();
    QApplication::processEvents();
    PassCounter counter;
    window.installEventFilter(&counter);
    view->paints = 0;
    requestFrameThisTurn(view, view->rect());
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_EQ(view->paints, 0);
    EXPECT_EQ(counter.passes[&window], 0);
}

class IdleClient final : public playback::DisplayClockClient {
public:
    void displayClockTick(double) override {}
};

// With the display clock running, a repaint asked for between ticks waits for a tick whose views
// ask for frames and is painted in that tick's pass; with the clock stopped it is an ordinary update.
TEST_F(FrameFlushTest, UpdatesBetweenTicksJoinTheNextTicksPass) {
    QWidget window;
    auto* reading = new CountingView(&window);
    auto* frame = new CountingView(&window);
    reading->setGeometry(0, 0, 100, 50);
    frame->setGeometry(0, 50, 100, 50);
    show(window, QSize(100, 100));
    QApplication::processEvents();
    PassCounter counter;
    window.installEventFilter(&counter);

    playback::DisplayClock& clock = playback::DisplayClock::shared();
    clock.setManualTicks(true);
    const auto running = std::make_shared<IdleClient>();
    clock.add(running);
    ASSERT_TRUE(clock.running());
    reading->paints = frame->paints = 0;
    updateWithNextFrame(reading, QRect(0, 0, 40, 20));
    updateWithNextFrame(reading, QRect(50, 20, 40, 20));
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_EQ(reading->paints, 0);
    EXPECT_EQ(counter.passes[&window], 0);
    // The tick: a view draws its frame; the held reading is painted in the same pass.
    requestFrameThisTurn(frame, frame->rect());
    clock.tickNow();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_EQ(counter.passes[&window], 1);
    EXPECT_EQ(reading->paints, 1);
    EXPECT_EQ(frame->paints, 1);
    clock.remove(running.get());
    clock.setManualTicks(false);
}

// The display clock's frames as the kit's: a frame runs inside the clock's next tick (so its
// repaints join that tick's pass), once; the clock starts for it when stopped; a frame asked from
// a frame is the next tick's; a frame taken back never runs.
TEST_F(FrameFlushTest, TheDisplayClocksFramesRunInItsNextTick) {
    playback::DisplayClock& clock = playback::DisplayClock::shared();
    clock.setManualTicks(true);
    ASSERT_FALSE(clock.running());
    kit::FrameSource& frames = displayClockFrames();
    std::vector<std::string> ran;
    bool inTick = false;
    frames.nextFrame([&] {
        ran.push_back("first");
        inTick = clock.ticking();
        frames.nextFrame([&] { ran.push_back("asked from a frame"); });
    });
    const uint64_t taken = frames.nextFrame([&] { ran.push_back("taken back"); });
    frames.cancelFrame(taken);
    frames.cancelFrame(taken);  // a spent number changes nothing
    // A frame taken back by the run of one before it in the same tick (a pace destroyed there).
    uint64_t takenInTick = 0;
    frames.nextFrame([&] { frames.cancelFrame(takenInTick); });
    takenInTick = frames.nextFrame([&] { ran.push_back("taken back in the tick"); });
    EXPECT_TRUE(clock.running());
    EXPECT_TRUE(ran.empty());
    clock.tickNow();
    EXPECT_EQ(ran, std::vector<std::string>{"first"});
    EXPECT_TRUE(inTick);
    clock.tickNow();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "asked from a frame"}));
    clock.tickNow();
    EXPECT_EQ(ran.size(), 2u);
    // No frame asked for: the clock is left to stop.
    clock.stopIfIdle();
    EXPECT_FALSE(clock.running());
    clock.setManualTicks(false);
}

// A client of the clock that asks, from its tick, for a reading's repaint and a frame.
class AskingClient final : public playback::DisplayClockClient {
public:
    QWidget* reading = nullptr;
    QWidget* frame = nullptr;
    void displayClockTick(double) override {
        if (reading) updateWithNextFrame(reading, QRect(0, 0, 40, 20));
        if (frame) requestFrameThisTurn(frame, frame->rect());
    }
};

// A repaint asked for within a tick (the meters a tick drained) is painted in that tick's pass,
// not held for the next tick, where it would make a pass of its own between two beats.
TEST_F(FrameFlushTest, ARepaintAskedWithinATickIsPaintedInThatTicksPass) {
    QWidget window;
    auto* reading = new CountingView(&window);
    auto* frame = new CountingView(&window);
    reading->setGeometry(0, 0, 100, 50);
    frame->setGeometry(0, 50, 100, 50);
    show(window, QSize(100, 100));
    QApplication::processEvents();
    PassCounter counter;
    window.installEventFilter(&counter);

    playback::DisplayClock& clock = playback::DisplayClock::shared();
    clock.setManualTicks(true);
    const auto asking = std::make_shared<AskingClient>();
    asking->reading = reading;
    asking->frame = frame;
    clock.add(asking);
    reading->paints = frame->paints = 0;
    clock.tickNow();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_EQ(counter.passes[&window], 1);
    EXPECT_EQ(reading->paints, 1);
    EXPECT_EQ(frame->paints, 1);
    clock.remove(asking.get());
    clock.setManualTicks(false);
}

// Between ticks, with no view asking for frames and no job keeping the frames' beat, a held
// repaint waits out a beat's worth of ticks (two at 60 Hz, four at 120 Hz) and goes with the next.
TEST_F(FrameFlushTest, WithNoFramesAHeldRepaintGoesWithTheTickAfterABeatsWorth) {
    QWidget window;
    auto* reading = new CountingView(&window);
    reading->setGeometry(0, 0, 100, 100);
    show(window, QSize(100, 100));
    QApplication::processEvents();
    PassCounter counter;
    window.installEventFilter(&counter);

    playback::DisplayClock& clock = playback::DisplayClock::shared();
    const double interval = clock.displayInterval();
    clock.setManualTicks(true);
    const auto running = std::make_shared<IdleClient>();
    clock.add(running);
    struct Case {
        double interval;
        int ticksHeld;
    };
    for (const Case c : {Case{1.0 / 60.0, 2}, Case{1.0 / 120.0, 4}, Case{1.0 / 30.0, 1}}) {
        SCOPED_TRACE(c.ticksHeld);
        clock.setDisplayInterval(c.interval);
        counter.passes.clear();
        reading->paints = 0;
        updateWithNextFrame(reading, QRect(0, 0, 40, 20));
        for (int tick = 0; tick < c.ticksHeld; ++tick) {
            clock.tickNow();
            for (int i = 0; i < 3; ++i) QApplication::processEvents();
        }
        EXPECT_EQ(reading->paints, 0);
        EXPECT_EQ(counter.passes[&window], 0);
        clock.tickNow();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        EXPECT_EQ(reading->paints, 1);
        EXPECT_EQ(counter.passes[&window], 1);
    }
    clock.setDisplayInterval(interval);
    clock.remove(running.get());
    clock.setManualTicks(false);
}

}  // namespace frame_flush_test
}  // namespace velmar::ui::viz
