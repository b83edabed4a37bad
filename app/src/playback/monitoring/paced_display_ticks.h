#pragma once
// A callback ticked by the display clock at most once per interval while started. A periodic job
// of the main thread (the transport's 30-a-second tick, a meter's glide frames) rides the clock
// instead of a timer of its own: a timer of its own wakes the main thread apart from the clock's
// frames, and every repaint it asks for becomes a paint pass and a screen flush of its own, where
// on the clock's tick it joins the frames' pass. Main thread only.
#include <functional>
#include <memory>

#include "playback/monitoring/display_clock.h"

namespace velmar::playback {

class PacedDisplayTicks {
public:
    // `tick` gets the clock's tick time (seconds). `clock` null: the application's clock, taken
    // when first started.
    PacedDisplayTicks(double intervalSeconds, std::function<void(double at)> tick,
                      std::shared_ptr<DisplayClockInterface> clock = nullptr);
    ~PacedDisplayTicks();
    PacedDisplayTicks(const PacedDisplayTicks&) = delete;
    PacedDisplayTicks& operator=(const PacedDisplayTicks&) = delete;

    // Registers with the clock. Jobs of one clock and one pace (intervals within a tenth of each
    // other) run on the same ticks, so their repaints share a pass: a job joins the beats of its
    // pace when another job keeps them, else its first run comes an interval after the start.
    // Starting while started changes nothing.
    void start();
    void stop();
    bool active() const { return active_; }

    // Whether a clock tick at `at` runs the callback when the last one ran at `last`: ticks are
    // thinned to one per interval, and a tick up to a tenth of an interval early still counts, so
    // a 60 Hz clock gives a 30 Hz job every second tick despite its jitter. A tick at or before
    // `last` (the clock's time stepped back) runs.
    static bool due(double at, double last, double intervalSeconds);

    // Whether the jobs of `clock`'s pace of `intervalSeconds` (within a tenth) ran on the tick at
    // `at`: asked by a client ticked after them, it says whether that tick is one of the pace's beats.
    static bool beatAt(const DisplayClockInterface& clock, double intervalSeconds, double at);

private:
    class Client;
    DisplayClockInterface& clock();

    double interval_;
    std::function<void(double)> tick_;
    std::shared_ptr<DisplayClockInterface> clock_;
    std::shared_ptr<Client> client_;
    bool active_ = false;
};

}  // namespace velmar::playback
