#include "ui/viz/frame_flush.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "playback/monitoring/display_clock.h"
#include "playback/monitoring/paced_display_ticks.h"
#include "ui/kit/frame_pace.h"

namespace velmar::ui::viz {

namespace {

struct FrameFlushTurn {
    std::vector<QPointer<QWidget>> requests;
    bool queued = false;
};

FrameFlushTurn& frame_flush_turn() {
    static FrameFlushTurn turn;
    return turn;
}

void frame_flush_paint() {
    FrameFlushTurn& turn = frame_flush_turn();
    const std::vector<QPointer<QWidget>> requests = std::move(turn.requests);
    turn.requests.clear();
    turn.queued = false;
    // The window's update request, posted by the views' update(), delivered now: one pass paints
    // all that window's dirty widgets. (A repaint() here would be a pass of its own, and the
    // posted request a second, empty one.)
    std::vector<QWidget*> painted;
    for (const QPointer<QWidget>& view : requests) {
        if (!view || !view->isVisible()) continue;
        QWidget* window = view->window();
        if (std::find(painted.begin(), painted.end(), window) != painted.end()) continue;
        painted.push_back(window);
        QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
    }
}

// Repaints held between ticks: a client of the clock while it holds any, ticked after the views
// that draw frames and the jobs of the frames' beat (it joins the clock's list when it starts
// holding). Views paint on a 30-a-second beat of the 60 Hz clock, so a repaint handed on at the
// very next tick would often make a pass of its own between two beats: held repaints go with the
// first tick that is a beat or whose views ask for frames, or, when no job keeps the beat, once
// more than a beat's worth of ticks has gone by.
class FrameFlushHeld final : public playback::DisplayClockClient {
public:
    void displayClockTick(double at) override {
        ++ticksHeld_;
        playback::DisplayClock& clock = playback::DisplayClock::shared();
        if (!frame_flush_turn().queued && !playback::PacedDisplayTicks::beatAt(clock, FRAME_BEAT_SECONDS, at) &&
            ticksHeld_ <= ticksPerBeat())
            return;
        std::vector<std::pair<QPointer<QWidget>, QRegion>> held = std::move(held_);
        held_.clear();
        registered_ = false;
        ticksHeld_ = 0;
        clock.remove(this);
        for (const auto& [view, area] : held)
            if (view) requestFrameThisTurn(view, area);
    }
    void hold(QWidget* view, const QRegion& area, const std::shared_ptr<FrameFlushHeld>& self) {
        const auto same = std::find_if(held_.begin(), held_.end(), [&](const auto& entry) { return entry.first == view; });
        if (same != held_.end()) same->second += area;
        else held_.emplace_back(view, area);
        if (registered_) return;
        registered_ = true;
        ticksHeld_ = 0;
        playback::DisplayClock::shared().add(self);
    }

private:
    static int ticksPerBeat() {
        const double interval = playback::DisplayClock::shared().displayInterval();
        return std::max(1, int(std::lround(FRAME_BEAT_SECONDS / interval)));
    }

    std::vector<std::pair<QPointer<QWidget>, QRegion>> held_;
    bool registered_ = false;
    int ticksHeld_ = 0;
};

// The frames asked of the display clock: a client of the clock while any is asked for.
class DisplayClockFrames final : public kit::FrameSource, public playback::DisplayClockClient {
public:
    explicit DisplayClockFrames(std::shared_ptr<DisplayClockFrames>* self) : self_(self) {}

    uint64_t nextFrame(std::function<void()> frame) override {
        const uint64_t id = ++lastId_;
        frames_.emplace_back(id, std::move(frame));
        if (!registered_) {
            registered_ = true;
            playback::DisplayClock::shared().add(*self_);
        }
        return id;
    }
    void cancelFrame(uint64_t id) override {
        std::erase_if(frames_, [id](const auto& entry) { return entry.first == id; });
        if (frames_.empty()) leave();
    }
    void displayClockTick(double) override {
        // The frames asked for before this tick run, in order; one asked for from a frame's run
        // is the next tick's. Each is taken from the list just before it runs, so one taken back
        // by an earlier frame's run (its pace destroyed there) never runs.
        const uint64_t lastDue = lastId_;
        while (!frames_.empty() && frames_.front().first <= lastDue) {
            std::function<void()> frame = std::move(frames_.front().second);
            frames_.erase(frames_.begin());
            frame();
        }
        if (frames_.empty()) leave();
    }

private:
    void leave() {
        if (!registered_) return;
        registered_ = false;
        playback::DisplayClock::shared().remove(this);
    }

    std::shared_ptr<DisplayClockFrames>* self_;
    std::vector<std::pair<uint64_t, std::function<void()>>> frames_;
    uint64_t lastId_ = 0;
    bool registered_ = false;
};

}  // namespace

kit::FrameSource& displayClockFrames() {
    // Never destroyed: paces may still cancel their frames during teardown at exit.
    static std::shared_ptr<DisplayClockFrames>* const frames = [] {
        auto* self = new std::shared_ptr<DisplayClockFrames>();
        *self = std::make_shared<DisplayClockFrames>(self);
        return self;
    }();
    return **frames;
}

void updateWithNextFrame(QWidget* view, const QRegion& area) {
    playback::DisplayClock& clock = playback::DisplayClock::shared();
    if (!clock.running()) {
        view->update(area);
        return;
    }
    // Asked from within a tick (readings the tick's meters brought): this tick's pass paints it.
    if (clock.ticking()) {
        requestFrameThisTurn(view, area);
        return;
    }
    // Never destroyed: views may still ask during teardown at exit.
    static const std::shared_ptr<FrameFlushHeld>& held = *new std::shared_ptr<FrameFlushHeld>(std::make_shared<FrameFlushHeld>());
    held->hold(view, area, held);
}

void requestFrameThisTurn(QWidget* view, const QRegion& area) {
    view->update(area);
    FrameFlushTurn& turn = frame_flush_turn();
    turn.requests.emplace_back(view);
    if (turn.queued) return;
    turn.queued = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &frame_flush_paint, Qt::QueuedConnection);
}

}  // namespace velmar::ui::viz
