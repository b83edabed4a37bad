#include "playback/monitoring/paced_display_ticks.h"

#include <utility>

namespace velmar::playback {

class PacedDisplayTicks::Client final : public DisplayClockClient {
public:
    explicit Client(PacedDisplayTicks* owner) : owner_(owner) {}
    void displayClockTick(double at) override {
        if (!owner_ || !owner_->active_ || !due(at, last_, owner_->interval_)) return;
        last_ = at;
        owner_->tick_(at);
    }
    PacedDisplayTicks* owner_;
    double last_ = 0.0;
};

PacedDisplayTicks::PacedDisplayTicks(double intervalSeconds, std::function<void(double)> tick,
                                     std::shared_ptr<DisplayClockInterface> clock)
    : interval_(intervalSeconds), tick_(std::move(tick)), clock_(std::move(clock)),
      client_(std::make_shared<Client>(this)) {}

PacedDisplayTicks::~PacedDisplayTicks() {
    stop();
    client_->owner_ = nullptr;
}

DisplayClockInterface& PacedDisplayTicks::clock() {
    return clock_ ? *clock_ : static_cast<DisplayClockInterface&>(DisplayClock::shared());
}

bool PacedDisplayTicks::due(double at, double last, double intervalSeconds) {
    return at <= last || at - last >= 0.9 * intervalSeconds;
}

void PacedDisplayTicks::start() {
    if (active_) return;
    active_ = true;
    client_->last_ = clock().mediaTime();
    clock().add(client_);
}

void PacedDisplayTicks::stop() {
    if (!active_) return;
    active_ = false;
    clock().remove(client_.get());
}

}  // namespace velmar::playback
