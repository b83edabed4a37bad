#pragma once
// The repair workspace's view window: zoom, pan and zoom-to-selection as pure functions of the
// window (fractions of the song's length), the song's duration in seconds and the selection, and
// the scaling of a zoomed window's peaks by the whole song's peak.
#include <optional>

#include "playback/loading/waveform_peaks.h"

namespace velmar::document {

struct RepairViewWindow {
    double start = 0.0;  // fraction of the song
    double end = 1.0;    // fraction of the song
    bool operator==(const RepairViewWindow&) const = default;
};

// Whether the window shows less than the whole song (start above 0.0001 or end below 0.9999).
bool repairWindowIsZoomed(const RepairViewWindow& window);

// The narrowest window: 5 (no zoom possible) for a song of at most 1 ms, else 5 ms of the song
// but at least 0.00001.
double repairMinimumSpan(double durationSec);

// Zooms by `factor` (2 halves the span) around `pivot` (0 left edge ... 1 right edge of the
// window, clamped). A window without a usable span, or a factor that is not a positive finite
// number, gives the whole song; a span of 0.9999 or more too.
RepairViewWindow zoomedRepairWindow(const RepairViewWindow& window, double factor, double pivot, double durationSec);

// The pivot that keeps the middle of the selection in place: its position inside the window;
// 0.5 without both ends, without a duration or without a usable span.
double repairSelectionPivot(const RepairViewWindow& window, std::optional<double> selectionStart,
                            std::optional<double> selectionEnd, double durationSec);

// What zoom-to-selection does.
struct RepairSelectionZoom {
    enum class Kind { nothing, reset, window } kind = Kind::nothing;
    RepairViewWindow window;  // for `window`
};
// The selection (ends in seconds, either order) with a quarter of its length as margin on each
// side (at least the minimum span), limited to the song; `reset` when that is narrower than the
// minimum span, `nothing` without both ends or a duration.
RepairSelectionZoom repairWindowAroundSelection(std::optional<double> selectionStart, std::optional<double> selectionEnd,
                                                double durationSec);

// Moves the window by `fraction` of its span, keeping it inside the song.
RepairViewWindow pannedRepairWindow(const RepairViewWindow& window, double fraction);

// The song's peak from its whole-file peaks: the larger of both lists' largest values and 0.000001.
float repairPeakOf(const playback::WaveformPeaks& wholeSong);
// Every value divided by the larger of `peak` and 0.000001, limited to 1.
playback::WaveformPeaks scaledRepairZoomPeaks(const playback::WaveformPeaks& window, float peak);

}  // namespace velmar::document
