#include "playback/monitoring/paced_display_ticks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace velmar::playback {

namespace {

// The ticks on which the jobs of one clock and one pace run: jobs of the same pace (intervals
// within a tenth of each other) run together, so two 30-a-second jobs on a 60 Hz clock take the
// same ticks and their repaints the same pass, not every tick between them. Main thread only.
struct PacedBeat {
    const DisplayClockInterface* clock;
    double interval;
    double last;
};

std::vector<PacedBeat>& paced_beats() {
    static std::vector<PacedBeat> beats;
    return beats;
}

bool same_pace(const PacedBeat& beat, const DisplayClockInterface* clock, double interval) {
    return beat.clock == clock && std::abs(beat.interval - interval) <= 0.1 * std::max(beat.interval, interval);
}

PacedBeat& paced_beat(const DisplayClockInterface* clock, double interval) {
    std::vector<PacedBeat>& beats = paced_beats();
    for (PacedBeat& beat : beats)
        if (same_pace(beat, clock, interval)) return beat;
    beats.push_back({clock, interval, -std::numeric_limits<double>::infinity()});
    return beats.back();
}

}  // namespace

class PacedDisplayTicks::Client final : public DisplayClockClient {
public:
    explicit Client(PacedDisplayTicks* owner) : owner_(owner) {}
    void displayClockTick(double at) override {
        if (!owner_ || !owner_->active_) return;
        // The first job of the pace to see a due tick makes it a beat; every job of the pace
        // started before it runs on it.
        PacedBeat& beat = paced_beat(&owner_->clock(), owner_->interval_);
        if (at != beat.last && due(at, beat.last, owner_->interval_)) beat.last = at;
        if (at != beat.last || !(at > started_)) return;
        owner_->tick_(at);
    }
    PacedDisplayTicks* owner_;
    double started_ = 0.0;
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

bool PacedDisplayTicks::beatAt(const DisplayClockInterface& clock, double intervalSeconds, double at) {
    for (const PacedBeat& beat : paced_beats())
        if (same_pace(beat, &clock, intervalSeconds)) return beat.last == at;
    return false;
}

bool PacedDisplayTicks::due(double at, double last, double intervalSeconds) {
    return at <= last || at - last >= 0.9 * intervalSeconds;
}

void PacedDisplayTicks::start() {
    if (active_) return;
    active_ = true;
    const double now = clock().mediaTime();
    client_->started_ = now;
    // A pace no job keeps (none ran in the last two intervals) starts again from this job: its
    // first run comes an interval from now. Otherwise the job joins the pace's beats.
    PacedBeat& beat = paced_beat(&clock(), interval_);
    if (!(now - beat.last <= 2.0 * interval_) || now < beat.last) beat.last = now;
    clock().add(client_);
}

void PacedDisplayTicks::stop() {
    if (!active_) return;
    active_ = false;
    clock().remove(client_.get());
}

}  // namespace velmar::playback
