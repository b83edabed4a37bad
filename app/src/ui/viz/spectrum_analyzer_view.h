#pragma once
// The live spectrum analyzer: one or two filled traces (before the tonal EQ, after it, or both),
// eased between analyzer frames. The engine pushes frames to the view's renderer, which it holds
// only weakly (the mix sink, a stem's entry or the meters window's sink); the display clock paces
// the redraws, which stop 0.12 s after the last change so an idle analyzer costs nothing; while the
// view shows nowhere on screen it leaves the clock and keeps only the latest frame unread. Drawn
// with GL (an opaque child surface) when a context can be made, else with QPainter over an opaque
// plot background; both draw the same trace. Main thread only.
#include <QWidget>

#include <memory>
#include <optional>

#include "playback/monitoring/display_clock.h"
#include "playback/monitoring/monitoring_controls.h"
#include "ui/viz/spectrum_trace.h"

namespace velmar::ui::viz {

class OnScreenWatch;
class SpectrumAnalyzerRenderer;
class SpectrumGlSurface;
struct SpectrumPainterFrame;

class SpectrumAnalyzerView final : public QWidget {
public:
    // Plot insets in points: left, top, right, bottom.
    static constexpr double MARGIN_LEFT = 36, MARGIN_TOP = 18, MARGIN_RIGHT = 18, MARGIN_BOTTOM = 30;

    // `clock` none: the application's display clock.
    explicit SpectrumAnalyzerView(QWidget* parent = nullptr,
                                  std::shared_ptr<playback::DisplayClockInterface> clock = nullptr);
    ~SpectrumAnalyzerView() override;

    // Which of the engine's frames this view receives: the meters window's, a stem's, or the mix's.
    // Rebinding to the same place changes nothing; a move drops the old stem entry.
    void bind(playback::MonitoringControls& engine, std::optional<int> stem, bool meterWindow);
    // Mode, reference level (dB at the plot's top) and whether the view is live; repaints on a
    // visible change.
    void setPresentation(playback::EQAnalyzerMode mode, float referenceDB, bool active);

    const SpectrumTrace& trace() const;
    std::shared_ptr<playback::SpectrumTraceSink> sink() const;
    // Registered while active and on screen.
    bool clockRegistered() const;
    std::optional<int> boundStem() const;
    // Frames painted so far (a redraw-rate figure for benches and tests).
    int framesDrawn() const { return framesDrawn_; }
    // Whether the clock may draw this view now: shown, in a window, at least 8 × 8.
    bool drawable() const;
    // The normalised point (x, y) in widget coordinates at this size.
    QPointF plotPoint(const SpectrumPoint& p) const;

    // Whether this view draws through its GL surface (decided when it is made).
    bool drawsWithGl() const;
    // Schedules one frame on whichever path draws.
    void requestFrame();
    // The GL surface, when GL draws (for comparisons of both paths).
    QWidget* glSurface() const;

    QSize sizeHint() const override { return {520, 220}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The plot and its antialiased edge, where the traces draw.
    QRect plotArea() const;
    void makePainterFrame(SpectrumPainterFrame& frame) const;

    friend class SpectrumAnalyzerRenderer;
    friend class SpectrumGlSurface;
    SpectrumGlSurface* gl_ = nullptr;
    std::shared_ptr<SpectrumAnalyzerRenderer> renderer_;
    OnScreenWatch* screen_ = nullptr;
    int framesDrawn_ = 0;
};

}  // namespace velmar::ui::viz
