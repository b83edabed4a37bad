#pragma once
// Runs an action at most once a display frame on uiScheduler(). A drag reports far more often
// than the screen shows (a mouse moves every 4 ms or faster): each report repainted and pushed to
// the model on its own costs a window pass, a settings pass and a refresh of every view over the
// setting apiece. The first request after a quiet frame runs at once, so a gesture's first step
// shows without delay; later ones within the frame merge into one run at the frame's end, which
// sees the latest state. flush() runs a pending run now (a release, a lost focus, a hidden
// control), so the last state of a gesture is never left waiting. Main thread only.
//
// The frames are the display's when the application installs a FrameSource (the shell hands in
// the display clock's ticks): a held run then runs inside the tick that paints the other views'
// frames, so a drag's step and the meters' frames share one window pass. Without a source the
// frame is a 60 Hz pace on uiScheduler() of the pace's own.
#include <cstdint>
#include <functional>
#include <optional>

namespace velmar::ui::kit {

// The display's frames as the kit sees them: each call of `frame` comes on the main thread at the
// start of the display's next frame, once. Installed by the application for its whole run.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    // `frame` runs once at the next display frame; the number returned (never 0) cancels it.
    virtual uint64_t nextFrame(std::function<void()> frame) = 0;
    // A frame asked for and not yet come is dropped; an unknown or spent number changes nothing.
    virtual void cancelFrame(uint64_t id) = 0;
};

class FramePace {
public:
    static constexpr double FRAME_SEC = 1.0 / 60.0;

    // The source every pace asks for its frames from now on (not owned; null: the 60 Hz timer).
    // It must outlive the paces that ask it.
    static void setFrameSource(FrameSource* source);
    static FrameSource* frameSource();

    explicit FramePace(std::function<void()> run);
    ~FramePace();  // a pending run is dropped, never run from here
    FramePace(const FramePace&) = delete;
    FramePace& operator=(const FramePace&) = delete;

    // Runs now when the last run was a frame or more ago (or there was none), else once at the end
    // of the frame the last run began; requests while one is pending change nothing. With a frame
    // source, "a frame ago" is a display frame begun since the last run, and the end of the frame
    // is the next one's start.
    void request();
    // A pending run runs now; without one nothing happens.
    void flush();
    bool pending() const { return timer_.has_value() || held_; }

private:
    void runNow();
    void awaitFrame(FrameSource* source);
    void frameBegan();

    std::function<void()> run_;
    std::optional<uint64_t> timer_;
    std::optional<double> lastRun_;
    // With a frame source: the frame asked for after a run (the run's frame has not ended while
    // it is outstanding), from which source, and whether a request waits for it.
    uint64_t frame_ = 0;
    FrameSource* frameFrom_ = nullptr;
    bool held_ = false;
};

}  // namespace velmar::ui::kit
