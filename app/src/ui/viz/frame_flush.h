#pragma once

class QRegion;
class QWidget;

namespace velmar::ui::kit {
class FrameSource;
}

namespace velmar::ui::viz {

// Asks for a new frame of `area` of `view` in this turn of the event loop. Every view asked for in one turn
// (the views a display tick advances) is painted in one pass and its window put on screen once:
// each view is marked dirty, and the turn's first request queues the delivery of each window's
// update request, which paints every dirty widget of the window together, plain update()s of the
// same turn included. Painting each view on its own costs a
// pass and a window flush apiece; waiting for the window's own update timer lets frames merge
// and drop. Main thread only.
void requestFrameThisTurn(QWidget* view, const QRegion& area);

// The beat on which the views draw their frames (30 a second).
inline constexpr double FRAME_BEAT_SECONDS = 1.0 / 30.0;

// Repaints `area` of `view` with the views' frames while the display clock runs, at once
// (update()) when it does not. Asked within a display tick, it joins that tick's pass; asked
// between ticks, it waits for the first tick on which views ask for frames, or for a beat's worth
// of ticks (FRAME_BEAT_SECONDS) when none do: readings that arrive between ticks then join the
// frames' pass rather than start a pass and a screen flush of their own. Main thread only.
void updateWithNextFrame(QWidget* view, const QRegion& area);

// The application's display clock as the kit's frame source (kit::FramePace::setFrameSource): a
// frame asked for runs in the clock's next tick, after the views' frames and meters of that tick,
// so what it repaints joins the tick's pass. The clock runs while a frame is asked for (it starts
// for one when stopped). Never destroyed. Main thread only.
kit::FrameSource& displayClockFrames();

}  // namespace velmar::ui::viz
