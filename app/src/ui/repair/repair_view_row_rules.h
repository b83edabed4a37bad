#pragma once
// The words and switches of the repair view row over the waveform (the Wave / Spectrogram
// toggle, the region pill and the zoom capsule), as pure functions of the view window (fractions
// of the track), the track length and the region, so they are checked by numbers.
#include <QString>

#include <optional>

namespace velmar::ui::repair {

struct RepairViewRowRules {
    static const QString ZOOM_OUT_REASON;       // "Already showing the whole track."
    static const QString ZOOM_IN_REASON;        // "Cannot zoom in further."
    static const QString ZOOM_SELECTION_REASON; // "Choose a waveform selection or Whole Track first."
    static const QString NO_REGION;             // "No region selected"

    // "m:ss.ss"; a negative or not finite time reads as 0.
    static QString time(double seconds);
    // "low – high  ·  length s", low to high whichever end comes first; "No region selected"
    // without both ends.
    static QString regionLabel(std::optional<double> start, std::optional<double> end);
    // The zoom factor 1 / span: "%.1f×" below 10, "%.0f×" from 10.
    static QString zoomLabel(double viewStart, double viewEnd);
    // The window shows less than the whole track.
    static bool zoomed(double viewStart, double viewEnd);
    // Zooming in is possible while the span is wider than 1.05 × the smallest span; never for a
    // track of 1 ms or less.
    static bool zoomInEnabled(double viewStart, double viewEnd, double durationSec);
    static bool zoomToSelectionEnabled(std::optional<double> start, std::optional<double> end);
};

}  // namespace velmar::ui::repair
