#pragma once
// The display clock: one clock paces every frame-driven visual (the engine's spectrum and scope
// pumps, the scope and spectrum renderers). Clients register weakly while they are active; the
// clock ticks them on the main thread at the display interval (60 Hz until the shell sets the
// screen's rate) and stops 0.65 s after the last client leaves, so a client that leaves and one
// that arrives within that time never stop and restart it. A busy main thread gets one tick when
// it resumes, never a backlog: each tick arms the next one.
//
// Timing runs on a Scheduler (Qt timers in the application, a manual clock in tests) and tick
// times come from an injected clock (mediaTimeSeconds() in the application), so tests run on fake
// time. Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "scheduling/scheduler.h"

namespace velmar::playback {

class DisplayClockClient {
public:
    virtual ~DisplayClockClient() = default;
    // One display tick on the main thread; `at` is the clock's time (seconds) when it fired.
    virtual void displayClockTick(double at) = 0;
};

// What a frame-paced client needs of the display clock: registering (weakly) and leaving, and
// the clock's media time. The application's DisplayClock implements it; tests give a fake.
class DisplayClockInterface {
public:
    virtual ~DisplayClockInterface() = default;
    virtual void add(const std::shared_ptr<DisplayClockClient>& client) = 0;
    virtual void remove(const DisplayClockClient* client) = 0;
    // The clock's time now, in seconds (the time base of its ticks).
    virtual double mediaTime() const = 0;
};

class DisplayClock final : public DisplayClockInterface {
public:
    static constexpr double DEFAULT_INTERVAL_SECONDS = 1.0 / 60.0;
    static constexpr double STOP_DELAY_SECONDS = 0.65;

    DisplayClock(std::shared_ptr<scheduling::Scheduler> scheduler, std::function<double()> now);
    ~DisplayClock() override;
    DisplayClock(const DisplayClock&) = delete;
    DisplayClock& operator=(const DisplayClock&) = delete;

    // The application's clock: Qt timers and mediaTimeSeconds(); made on first use (on the main
    // thread, with the application object in place) and never destroyed.
    static DisplayClock& shared();

    // Registers `client` weakly (a second add of the same client changes nothing), cancels a
    // pending stop and starts ticking when stopped.
    void add(const std::shared_ptr<DisplayClockClient>& client) override;
    // Drops `client` and every entry whose client is gone; when none is left, schedules the stop
    // STOP_DELAY_SECONDS later (it stops only if still no client is registered then).
    void remove(const DisplayClockClient* client) override;
    double mediaTime() const override { return now_ ? now_() : 0.0; }

    // Seconds between ticks, from the screen's refresh rate; not finite or not above 0 gives the
    // default. Takes effect from the next tick on.
    void setDisplayInterval(double seconds);
    double displayInterval() const { return interval_; }

    bool running() const { return running_; }
    // Inside a tick: its clients are being ticked (what they ask to be painted joins that tick's pass).
    bool ticking() const { return ticking_; }
    // Stops at once when no client is left, rather than STOP_DELAY_SECONDS after the last one
    // left: for a test that must start with the clock stopped, whatever the test before it ran.
    void stopIfIdle();
    bool stopPending() const { return pendingStop_ != 0; }
    // Registered entries, including clients gone since the last pruning.
    size_t entryCount() const { return clients_.size(); }

    // Manual ticks, for tests of clients: the clock arms no tick timer (registration and the
    // delayed stop work as usual) and tickNow() is one display refresh at the clock's current
    // time, delivered only while the clock runs.
    void setManualTicks(bool manual);
    void tickNow();

private:
    void start();
    void stop();
    void armTick();
    void timerFired();
    void tick(double at);
    void prune();

    std::shared_ptr<scheduling::Scheduler> scheduler_;
    std::function<double()> now_;
    std::vector<std::weak_ptr<DisplayClockClient>> clients_;  // registration order
    double interval_ = DEFAULT_INTERVAL_SECONDS;
    double nextDue_ = 0.0;
    bool running_ = false;
    bool manual_ = false;
    bool ticking_ = false;
    uint64_t tickTimer_ = 0;    // the armed tick, 0 when none
    uint64_t pendingStop_ = 0;  // the delayed stop, 0 when none
};

}  // namespace velmar::playback
