#pragma once
// Motion tokens and the animator that plays them on the application's one scheduler. With reduce
// motion on, every token becomes the 0.12 s ease-out fade and every transition a plain fade; with
// animations off, an animation jumps to its end at once.
#include <QPointF>

#include <functional>
#include <memory>

#include "scheduling/scheduler.h"

namespace velmar::ui::kit {

class FrameSource;

struct MotionToken {
    enum class Curve { easeOut, easeInOut, spring };
    Curve curve;
    double durationSec;      // ease curves
    double responseSec;      // springs: the period of the undamped spring
    double dampingFraction;  // springs
    double blendSec;         // springs: how long a retarget blends from the running animation

    // How far along (0…1, a spring may overshoot) the motion is `t` seconds after it started.
    double progress(double tSec) const;
    // When the motion is over: the duration of an ease; for a spring, when it is within 0.1 % of
    // its end for good.
    double settleSec() const;
    friend constexpr bool operator==(const MotionToken&, const MotionToken&) = default;
};

struct Motion {
    Motion() = delete;
    static constexpr MotionToken micro{MotionToken::Curve::easeOut, 0.14, 0, 0, 0};
    static constexpr MotionToken soft{MotionToken::Curve::spring, 0, 0.32, 0.86, 0.12};
    static constexpr MotionToken settle{MotionToken::Curve::spring, 0, 0.36, 0.9, 0.15};
    static constexpr MotionToken tabFade{MotionToken::Curve::easeInOut, 0.18, 0, 0, 0};
    static constexpr MotionToken disclosure{MotionToken::Curve::spring, 0, 0.3, 0.94, 0.08};
    static constexpr MotionToken fadeOnly{MotionToken::Curve::easeOut, 0.12, 0, 0, 0};

    // The token an animation really uses: fadeOnly under reduce motion, else `token`.
    static MotionToken effective(const MotionToken& token, bool reduceMotion);

    enum class TransitionKind { headerChip, fade, statePanel, disclosure };
    // How a view enters or leaves: opacity always; a scale about an anchor (as fractions of the
    // view's size: (0.5, 0) the top centre, (1, 0.5) the trailing edge's centre) and an offset.
    struct Transition {
        double scale = 1.0;
        QPointF anchor{0.5, 0.5};
        QPointF offset{0, 0};
        friend bool operator==(const Transition&, const Transition&) = default;
    };
    struct TransitionPair {
        Transition insertion;
        Transition removal;
        friend bool operator==(const TransitionPair&, const TransitionPair&) = default;
    };
    static TransitionPair transition(TransitionKind kind, bool reduceMotion);
    static TransitionPair headerChip(bool reduceMotion);
};

// The scheduler that every kit animation and delay runs on. The application installs its Qt
// timers; the view tests install a manual scheduler. Without one installed, Qt timers are made
// on first use.
scheduling::Scheduler& uiScheduler();
void setUiScheduler(std::shared_ptr<scheduling::Scheduler> scheduler);

// Plays a value from where it is to a target along a motion token, one step per display frame on
// uiScheduler() (or on the display's own frames: setOnDisplayFrames); `onValue` receives every
// step. Honours ThemeState: reduce motion swaps the token for fadeOnly, animations off jumps to
// the target. Main thread only.
class Animator {
public:
    explicit Animator(std::function<void(double)> onValue, double initial = 0.0);
    Animator(const Animator&) = delete;
    Animator& operator=(const Animator&) = delete;
    ~Animator();

    void animateTo(double target, const MotionToken& token);
    // Stops any running animation and sets the value at once.
    void jumpTo(double value);
    double value() const { return value_; }
    double target() const { return target_; }
    bool running() const { return pending_ != 0; }

    // Steps on the display's frames (FramePace::frameSource()) while one is installed, instead of
    // on timers of its own: an animation that runs beside frame-paced views (a value that follows
    // a meter's readings) then wakes the main thread only on the frames that paint them. A frame
    // that comes within half a frame of the step's asking is the frame it was asked in: the step
    // waits for the next. Takes effect from the next step on.
    void setOnDisplayFrames(bool on) { onDisplayFrames_ = on; }

    static constexpr double FRAME_SEC = 1.0 / 60.0;

private:
    void armStep();
    void frameCame();
    void step();
    void stop();

    std::function<void(double)> onValue_;
    double value_;
    double from_ = 0.0;
    double target_;
    MotionToken token_ = Motion::micro;
    int frame_ = 0;
    // The step asked for: a timer of uiScheduler(), or a frame of `frameFrom_` asked at `askedAt_`.
    uint64_t pending_ = 0;
    FrameSource* frameFrom_ = nullptr;
    double askedAt_ = 0.0;
    bool onDisplayFrames_ = false;
};

}  // namespace velmar::ui::kit
