#pragma once
// Runs an action at most once a display frame on uiScheduler(). A drag reports far more often
// than the screen shows (a mouse moves every 4 ms or faster): each report repainted and pushed to
// the model on its own costs a window pass, a settings pass and a refresh of every view over the
// setting apiece. The first request after a quiet frame runs at once, so a gesture's first step
// shows without delay; later ones within the frame merge into one run at the frame's end, which
// sees the latest state. flush() runs a pending run now (a release, a lost focus, a hidden
// control), so the last state of a gesture is never left waiting. Main thread only.
#include <cstdint>
#include <functional>
#include <optional>

namespace velmar::ui::kit {

class FramePace {
public:
    static constexpr double FRAME_SEC = 1.0 / 60.0;

    explicit FramePace(std::function<void()> run);
    ~FramePace();  // a pending run is dropped, never run from here
    FramePace(const FramePace&) = delete;
    FramePace& operator=(const FramePace&) = delete;

    // Runs now when the last run was a frame or more ago (or there was none), else once at the end
    // of the frame the last run began; requests while one is pending change nothing.
    void request();
    // A pending run runs now; without one nothing happens.
    void flush();
    bool pending() const { return timer_.has_value(); }

private:
    void runNow();

    std::function<void()> run_;
    std::optional<uint64_t> timer_;
    std::optional<double> lastRun_;
};

}  // namespace velmar::ui::kit
