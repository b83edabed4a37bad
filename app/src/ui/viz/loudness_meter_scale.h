#pragma once
// The arithmetic of the live loudness meter, apart from any widget: how a reading is shown (its
// number, or an em dash when nothing is measured), where a value sits on a bar's dB scale, when the
// true peak counts as over the ceiling, and the one-second peak hold that decays at paint time.
// Every function here is pure; the hold keeps two numbers and reads the time it is given.
#include <QString>

#include <optional>
#include <vector>

namespace velmar::ui::viz {

// The live engine's "nothing measured" level (LUFS or dB).
inline constexpr float LOUDNESS_NOTHING_DB = -96.0f;
// A bar's scale always starts here at its left edge.
inline constexpr double LOUDNESS_SCALE_FLOOR_DB = -48.0;

// `value` with one decimal ("%.1f"); a value that rounds to zero prints "0.0", never "-0.0".
QString loudnessOneDecimal(double value);
// A reading's number: "—" unless `available`, the value is finite and above −90.
QString formatLoudnessReading(bool available, float value);
// What a bar draws for a reading: the reading while available and finite, else −96.
double shownLoudnessValue(bool available, float value);
// The true peak is over the ceiling only while measured and more than 0.05 dB above it. The
// margin is added in the reading's own precision, so a reading of exactly ceiling + 0.05 (as the
// engine's float holds it) never warns.
bool truePeakOverCeiling(bool available, float value, double ceiling);
// A hold mark (or any level) above marker + 0.05 dB, with the same precision rule.
bool loudnessAboveMarker(double value, double marker);

// The six fields of one bar.
struct LoudnessTrackFields {
    double value = LOUDNESS_NOTHING_DB;
    double held = LOUDNESS_NOTHING_DB;
    double upper = 0.0;
    double marker = 0.0;
    std::vector<double> ticks;
    bool peak = false;
    friend bool operator==(const LoudnessTrackFields&, const LoudnessTrackFields&) = default;
};

// Where a bar's parts go at a drawing width, in points from the bar's left edge.
struct LoudnessTrackGeometry {
    static constexpr double TRACK_TOP = 4.0;
    static constexpr double TRACK_HEIGHT = 8.0;
    static constexpr double HEIGHT_WITH_TICKS = 31.0;
    static constexpr double HEIGHT_PLAIN = 14.0;
    static constexpr double MARKER_INSET = 3.0;

    double width = 0.0;
    double fill = 0.0;                 // filled width, 0 when nothing is filled
    double markerX = 0.0;              // the marker's centre, kept 3 pt inside either end
    double amberFrom = 0.0;            // peak bars: the ceiling's position (clamped to the bar)
    double redFrom = 0.0;              // peak bars: the 0 dB position
    std::optional<double> holdX;       // peak bars: the hold mark's centre, when one is drawn
    bool holdWarns = false;            // the hold mark in the warning colour
    struct Tick {
        double x = 0.0;                // the tick line's left edge (clamped inside the bar)
        double labelX = 0.0;           // the label's anchor (unclamped)
        Qt::AlignmentFlag anchor = Qt::AlignHCenter;  // which point of the label sits there
        QString label;
    };
    std::vector<Tick> ticks;
};

// A value's position on a bar of `width`: width × (x + 48) / (upper + 48).
double loudnessScalePosition(double x, double upper, double width);
// The filled fraction of the bar, 0…1; 0 for a value that is not finite.
double loudnessFillFraction(double value, double upper);
// A tick's label: the whole number, "+" before a positive one ("-48", "0", "+6").
QString loudnessTickLabel(double tick);
double loudnessTrackHeight(bool hasTicks);
LoudnessTrackGeometry loudnessTrackGeometry(const LoudnessTrackFields& fields, double width);

// The true-peak hold: flat for one second after a peak, then falling 12 dB a second, evaluated at
// the time it is read (no timer). Times are seconds of one steady clock.
class LoudnessHold {
public:
    static constexpr double HOLD_SECONDS = 1.0;
    static constexpr double FALL_DB_PER_SECOND = 12.0;

    double heldPeak() const { return heldPeak_; }
    double heldAt() const { return heldAt_; }
    // The hold at `t`: heldPeak − 12 × max(0, t − heldAt − 1).
    double decayed(double t) const;
    // A new true-peak reading at `now`: not measured, not finite or at or below −90 clears the
    // hold; one at or above the decayed hold restarts it; a lower one leaves it falling.
    void observe(bool available, float reading, double now);
    // The hold the bar draws at `t`: the larger of the decayed hold and the current reading while
    // measured; −96 (no mark) otherwise.
    double displayed(double t, bool available, float current) const;
    void reset();

private:
    double heldPeak_ = LOUDNESS_NOTHING_DB;
    double heldAt_ = -1.0e300;  // the distant past: decays far below any reading
};

// A bar's value gliding to each new reading in a straight line over a fixed time, starting from
// wherever the bar is drawn at that moment (a reading arriving mid-glide turns it, no jump). The
// first value, a value that is not finite, a glide from a value that is not finite and reduced
// motion all jump. Evaluated at the time it is read; times are seconds of one steady clock.
class LoudnessBarEase {
public:
    static constexpr double SHORT_TERM_SECONDS = 0.12;
    static constexpr double TRUE_PEAK_SECONDS = 0.10;

    explicit LoudnessBarEase(double seconds) : seconds_(seconds) {}
    // The bar now heads for `value`; repeating the current target changes nothing.
    void setTarget(double value, double now, bool reduceMotion);
    double target() const { return to_; }
    double valueAt(double t) const;
    // Whether the value still moves at `t` (a frame is needed).
    bool moving(double t) const;
    void jumpTo(double value);

private:
    double seconds_;
    double from_ = LOUDNESS_NOTHING_DB;
    double to_ = LOUDNESS_NOTHING_DB;
    double startedAt_ = -1.0e300;
    bool started_ = false;
};

}  // namespace velmar::ui::viz
