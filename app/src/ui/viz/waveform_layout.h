#pragma once
// The arithmetic of the waveform pictures, kept apart from any widget so that it can be checked by
// numbers: which lanes a waveform has, how many bars each lane draws and where, how a playback
// position maps into the visible window, the playhead's glow, the seek targets of pointer and
// keys, the seek throttle and the time text of the timeline. Pure; main thread or any other.
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace velmar::ui::viz {

// The visible part of the track as fractions lower…upper of the whole.
struct WaveformWindow {
    double lower = 0.0;
    double upper = 1.0;
    // upper − lower, never below a millionth, so a collapsed window never divides by zero.
    double span() const;
    friend bool operator==(const WaveformWindow&, const WaveformWindow&) = default;
};

// Every peak list a waveform view may be given (peaks 0…1, one per bin).
struct WaveformSamples {
    std::vector<float> samples;                    // the whole track, single lane (the mono peaks)
    std::optional<std::vector<float>> detail;      // exactly the visible window, single lane
    std::optional<std::vector<float>> left;        // the whole track per channel
    std::optional<std::vector<float>> right;
    std::optional<std::vector<float>> detailLeft;  // the visible window per channel
    std::optional<std::vector<float>> detailRight;
    friend bool operator==(const WaveformSamples&, const WaveformSamples&) = default;
};

// One lane: its list, where it lies and whether it is in detail mode.
struct WaveformLane {
    const std::vector<float>* values = nullptr;
    double top = 0.0;
    double height = 0.0;
    bool detail = false;
};

// The bars of one lane.
struct WaveformLaneBars {
    int count = 0;
    double pitch = 0.0;
    double fill = 0.0;
    double barWidth = 0.0;
    double radius = 0.0;
    bool detail = false;
    std::vector<QRectF> bars;
};

struct WaveformBarLayout {
    WaveformBarLayout() = delete;
    static constexpr double NORMAL_PITCH = 3.0;
    static constexpr double DETAIL_PITCH = 1.5;
    static constexpr double NORMAL_FILL = 0.64;
    static constexpr double DETAIL_FILL = 0.82;
    static constexpr double LEVEL_FLOOR = 0.02;
    static constexpr double HEIGHT_SHARE = 0.88;
    static constexpr double MIN_BAR_HEIGHT = 2.0;
    static constexpr double RADIUS_SHARE = 0.3;
    static constexpr double LANE_GAP = 1.5;  // above and below each stereo lane

    // Two lanes when stereo is asked for and a whole pair of channel lists (detail or whole-track)
    // is present; one lane otherwise.
    static bool stereoLanes(const WaveformSamples& samples, bool stereoLayout);
    // The lanes of a view H high: in stereo the left channel on top and the right below (each
    // H/2 − 3 high, 1.5 in from its half), else one lane over the whole height. A lane whose
    // list is empty, whose height is 1 or less, or in a view 1 wide or less, is left out.
    static std::vector<WaveformLane> lanes(const WaveformSamples& samples, bool stereoLayout, double width,
                                           double height);
    // How many bars fit `width`: one bar per 3 points (1.5 in detail mode), at least one, at most
    // one per value.
    static int barCount(double width, size_t values, bool detail);
    // The bars of a lane `width` wide. A normal-mode lane shows only the window's part of its
    // whole-track list; a detail lane already covers the window. Each bar stands for the largest
    // value of its share of the list (negatives as 0, at least 0.02).
    static WaveformLaneBars lane(const std::vector<float>& values, double width, double top, double height, bool detail,
                                 std::optional<WaveformWindow> window);
};

struct WaveformPositions {
    WaveformPositions() = delete;
    static constexpr double SEEK_THRESHOLD = 0.0015;
    static constexpr double KEY_STEP_SEC = 5.0;

    // A whole-track fraction as a fraction of the drawing: none before the track, at exactly 0
    // (unless the view is illuminated, whose playhead shows at the start), outside the window.
    static std::optional<double> local(double progress, bool illuminated, std::optional<WaveformWindow> window);
    // The live playhead position: a previewed time when the duration is known, else the engine's.
    static double live(std::optional<double> previewSeconds, double duration, double progress);
    // The glow of an illuminated playhead, 0…1: silence at −48 dB or below is 0, 0 dB is 1; 0
    // unless illuminated, motion allowed, playing and the peak finite.
    static double activity(bool illuminated, bool reduceMotion, bool playing, float outputPeakDB);
    // The whole-track target of a plain drag at `x` of a view `width` wide.
    static double dragTarget(double x, double width, std::optional<WaveformWindow> window);
    // The whole-track position under `x` on the timeline surface; the window's lower bound when x
    // or the width is unusable.
    static double timelineAt(double x, double width, WaveformWindow window);
    // `deltaSec` from `progress` of a track `duration` long, clamped to the track; 0 when either
    // is unusable (nothing loaded).
    static double stepTarget(double progress, double duration, double deltaSec);
    // Where the 68-wide hover time label starts: centred on the pointer, kept inside the surface.
    static double hoverLabelX(double hoverX, double width);
};

// The seek throttle of one view: a pointer target goes out only when it moved more than 0.0015
// of the track from the last one sent. Never reset: the first target always goes out.
struct WaveformSeekScratch {
    double lastTarget = -1.0;
    // True (and remembered) when `target` should be sent.
    bool offer(double target);
};

struct WaveformTimelinePosition {
    WaveformTimelinePosition() = delete;
    static constexpr double MAX_SECONDS = 359999.0;
    // "m:ss" below an hour, else "h:mm:ss"; whole seconds truncated, capped at 99:59:59; a time
    // that is negative or not finite reads "0:00".
    static QString time(double seconds);
};

}  // namespace velmar::ui::viz
