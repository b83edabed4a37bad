#include "playback/monitoring/display_clock.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "playback/monitoring/media_time.h"

namespace velmar::playback {

DisplayClock::DisplayClock(std::shared_ptr<scheduling::Scheduler> scheduler, std::function<double()> now)
    : scheduler_(std::move(scheduler)), now_(std::move(now)) {}

DisplayClock::~DisplayClock() {
    if (tickTimer_ != 0) scheduler_->cancel(tickTimer_);
    if (pendingStop_ != 0) scheduler_->cancel(pendingStop_);
}

DisplayClock& DisplayClock::shared() {
    // Never destroyed: clients may leave it from their own teardown at exit.
    static DisplayClock* const clock = new DisplayClock(std::make_shared<scheduling::QtScheduler>(), mediaTimeSeconds);
    return *clock;
}

void DisplayClock::add(const std::shared_ptr<DisplayClockClient>& client) {
    if (!client) return;
    if (pendingStop_ != 0) {
        scheduler_->cancel(pendingStop_);
        pendingStop_ = 0;
    }
    prune();
    const bool present = std::any_of(clients_.begin(), clients_.end(),
                                     [&](const std::weak_ptr<DisplayClockClient>& entry) { return entry.lock() == client; });
    if (!present) clients_.push_back(client);
    if (!running_) start();
}

void DisplayClock::remove(const DisplayClockClient* client) {
    std::erase_if(clients_, [&](const std::weak_ptr<DisplayClockClient>& entry) {
        const auto live = entry.lock();
        return !live || live.get() == client;
    });
    if (!clients_.empty()) return;
    if (pendingStop_ != 0) scheduler_->cancel(pendingStop_);
    pendingStop_ = scheduler_->schedule(STOP_DELAY_SECONDS, [this] {
        pendingStop_ = 0;
        prune();
        if (clients_.empty() && running_) stop();
    });
}

void DisplayClock::stopIfIdle() {
    prune();
    if (clients_.empty() && running_) stop();
}

void DisplayClock::setDisplayInterval(double seconds) {
    interval_ = std::isfinite(seconds) && seconds > 0.0 ? seconds : DEFAULT_INTERVAL_SECONDS;
}

void DisplayClock::setManualTicks(bool manual) {
    if (manual_ == manual) return;
    manual_ = manual;
    if (manual_ && tickTimer_ != 0) {
        scheduler_->cancel(tickTimer_);
        tickTimer_ = 0;
    } else if (!manual_ && running_) {
        nextDue_ = now_() + interval_;
        armTick();
    }
}

void DisplayClock::tickNow() {
    if (manual_ && running_) tick(now_());
}

void DisplayClock::start() {
    running_ = true;
    nextDue_ = now_() + interval_;
    armTick();
}

void DisplayClock::stop() {
    running_ = false;
    if (tickTimer_ != 0) scheduler_->cancel(tickTimer_);
    tickTimer_ = 0;
    if (pendingStop_ != 0) scheduler_->cancel(pendingStop_);
    pendingStop_ = 0;
}

void DisplayClock::armTick() {
    if (manual_ || tickTimer_ != 0) return;
    const double delay = std::max(0.0, nextDue_ - now_());
    tickTimer_ = scheduler_->schedule(delay, [this] {
        tickTimer_ = 0;
        timerFired();
    });
}

void DisplayClock::timerFired() {
    const double at = now_();
    // The next tick keeps the display's cadence; after a late tick (a busy main thread) it comes
    // one interval after this one, so the missed ticks are never delivered.
    nextDue_ += interval_;
    if (nextDue_ <= at) nextDue_ = at + interval_;
    tick(at);
    if (running_) armTick();
}

void DisplayClock::tick(double at) {
    prune();
    if (clients_.empty()) {
        // The last client left through remove(): the delayed stop decides, so a client arriving
        // meanwhile finds the clock still running.
        if (pendingStop_ != 0) return;
        // Every client went away without leaving: stop now, not after the delay.
        stop();
        return;
    }
    // Clients may add or remove clients while they are ticked.
    const std::vector<std::weak_ptr<DisplayClockClient>> snapshot = clients_;
    struct Ticking {
        bool& flag;
        explicit Ticking(bool& f) : flag(f) { flag = true; }
        ~Ticking() { flag = false; }
    } ticking(ticking_);
    for (const auto& entry : snapshot) {
        if (const auto client = entry.lock()) client->displayClockTick(at);
    }
}

void DisplayClock::prune() {
    std::erase_if(clients_, [](const std::weak_ptr<DisplayClockClient>& entry) { return entry.expired(); });
}

}  // namespace velmar::playback
