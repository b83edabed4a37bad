#pragma once
// The live spectrum analyzer's picture as numbers: each trace (levels in dB per band, lowest band
// first) becomes normalised points (x 0…1 across the plot, y 0 at the reference level to 1 at 96 dB
// below it) in three slots, so a frame can ease from the previous shape to the newest; silent ends
// collapse onto the baseline at the nearest audible band. SpectrumTrace adds the pacing: identical
// frames skipped, the frame interval measured and clamped, staleness, and which display ticks draw.
// Pure: times are given in seconds of the visuals' one steady clock.
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "playback/monitoring/monitoring_controls.h"

namespace velmar::ui::viz {

struct SpectrumPoint {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const SpectrumPoint&, const SpectrumPoint&) = default;
};

// One trace's points, triple-slotted.
class SpectrumTraceSlots {
public:
    static constexpr int SLOTS = 3;
    static constexpr float RANGE_DB = 96.0f;
    static constexpr float AUDIBLE_SPAN_DB = 95.0f;

    // Writes `values` at reference level `referenceDB` into the next slot (every slot on the first
    // frame or a new band count, so that frame eases from itself). 0 or 1 bands empty the trace.
    void write(const std::vector<float>& values, float referenceDB);
    // Vertices per line: bands + 1; 0 when empty.
    int count() const { return count_; }
    int currentSlot() const { return current_; }
    int previousSlot() const { return previous_; }
    // A slot's line (count points) and fill strip (2 × count points); empty when there is none.
    const std::vector<SpectrumPoint>& line(int slot) const { return line_[size_t(slot)]; }
    const std::vector<SpectrumPoint>& fill(int slot) const { return fill_[size_t(slot)]; }
    // The line eased from the previous slot to the current one by `eased` (0…1).
    std::vector<SpectrumPoint> blendedLine(float eased) const;
    std::vector<SpectrumPoint> blendedFill(float eased) const;
    // The same into a caller's buffer, which keeps its capacity from frame to frame.
    void blendedLineInto(float eased, std::vector<SpectrumPoint>& out) const;
    void blendedFillInto(float eased, std::vector<SpectrumPoint>& out) const;

private:
    void fillSlot(int slot, const std::vector<float>& values, float referenceDB);
    std::array<std::vector<SpectrumPoint>, SLOTS> line_;
    std::array<std::vector<SpectrumPoint>, SLOTS> fill_;
    int current_ = 0;
    int previous_ = 0;
    int count_ = 0;
};

class SpectrumTrace {
public:
    static constexpr float FIRST_REFERENCE_DB = 36.0f;
    static constexpr double MIN_FRAME_INTERVAL = 1.0 / 120.0;
    static constexpr double MAX_FRAME_INTERVAL = 1.0 / 24.0;
    static constexpr double STALE_AFTER_SECONDS = 0.12;
    static constexpr double MIN_TICK_SPACING_SECONDS = 0.015;
    static constexpr int MIN_DRAWN_SIZE = 8;

    // A new analyzer frame at media time `at`. False when it equals the last one (with the
    // reference level already known): nothing changes.
    bool update(const std::vector<float>& pre, const std::vector<float>& post, double at);
    // Mode, reference level and activity; true when anything visible changed. A new reference
    // level rescales both traces from the last values and restarts the ease at `now`.
    bool updatePresentation(playback::EQAnalyzerMode mode, float referenceDB, bool active, double now);
    // Registration with the clock starts the ease afresh.
    void restartAt(double now) { updatedAt_ = now; }

    // Frames draw only while active and within STALE_AFTER_SECONDS of the last change.
    bool stale(double now) const { return !(active_ && now - updatedAt_ < STALE_AFTER_SECONDS); }
    // Whether a display tick at `t` draws (a view of at least 8 × 8 that is shown, data not stale,
    // and at least 15 ms after the last drawn tick, or earlier than it); a drawn tick is remembered.
    bool acceptTick(double t, double now, bool viewDrawable);
    static bool drawableSize(double width, double height) { return width >= MIN_DRAWN_SIZE && height >= MIN_DRAWN_SIZE; }
    // Progress from the previous frame to the current one at `now`, 0…1, and its smoothstep.
    double interpolation(double now) const;
    static float ease(float i) { return i * i * (3.0f - 2.0f * i); }

    const SpectrumTraceSlots& pre() const { return pre_; }
    const SpectrumTraceSlots& post() const { return post_; }
    playback::EQAnalyzerMode mode() const { return mode_; }
    bool active() const { return active_; }
    double updatedAt() const { return updatedAt_; }
    double frameInterval() const { return frameInterval_; }
    float referenceDB() const { return lastReferenceDB_; }
    double lastScheduledFrame() const { return lastScheduledFrame_; }

private:
    SpectrumTraceSlots pre_, post_;
    std::vector<float> lastPre_, lastPost_;
    float lastReferenceDB_ = std::nanf("");
    playback::EQAnalyzerMode mode_ = playback::EQAnalyzerMode::post;
    bool active_ = false;
    double updatedAt_ = 0.0;
    double frameInterval_ = 1.0 / 60.0;
    double lastScheduledFrame_ = 0.0;
};

}  // namespace velmar::ui::viz
