#pragma once
// The Tone plot: on a logarithmic axis from 20 Hz to 20 kHz, back to front, a tinted background,
// the live analyzer (kept in place but hidden while inactive), the dB and frequency grid with
// their labels, an optional legend of the analyzer mode, a faint ghost of the Dynamic EQ at its
// assigned depth, and the combined response of the enabled tonal bands with the Dynamic EQ's live
// cut or boost folded in (glowing while it cuts). Above it one BandHandle per bell and shelf and,
// while one is dragged, a dashed crosshair through it. The frame is computed from the inputs (the
// scene below) once per change, and for a live value only its curve, from the tonal response and
// the Dynamic EQ's shapes kept from the last change; the background, grid and labels are a kept
// picture drawn again only when the size, scheme, range or legend changes, the curve another drawn
// again only around the points that move (a live value moves a point when it takes it by half a
// pixel), and a change repaints only where the curve, a node or the crosshair moved. Edits go
// back to the host only through the actions. Main thread only.
#include <QFont>
#include <QLineF>
#include <QPointF>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/processing/eq_band.h"
#include "playback/monitoring/monitoring_controls.h"
#include "ui/kit/theme.h"
#include "ui/studio/tone/band_handle.h"
#include "ui/studio/tone/eq_display_response.h"

class QPainter;
class QRegion;

namespace velmar::playback {
class DisplayClockInterface;
}

namespace velmar::ui::viz {
class SpectrumAnalyzerView;
}

namespace velmar::ui::tone {

// What the host supplies on every update.
struct EQCurveInputs {
    std::vector<model::EQBandParam> bands;
    bool perBandScope = false;          // handed to each node as its showsScope
    std::vector<float> dynEqGRLive;     // live gain change per Dynamic EQ band, dB, positive = cut
    DynamicEQDisplay dynEq;             // its sampleRate is this view's `sampleRate`
    playback::EQAnalyzerMode analyzerMode = playback::EQAnalyzerMode::post;
    double sampleRate = 48000.0;        // for the filter model
    double intensity = 1.0;             // scales the drawn band gains
    bool analyzerActive = false;
    std::optional<int> analyzerStemIndex;  // none: the mix
    std::optional<std::string> selectedBandID;
    double plotHeight = 280.0;
    bool showsAnalyzerLegend = false;
    double chromeTop = 0.0;             // 0 or less: 18
};

// The inputs of a curve that draws a static EQ alone (a stem's, a stereo stem target's): the
// bands, post-EQ analysis at full intensity and a neutral Dynamic EQ (six bands at their defaults
// with no depth), all at `sampleRate`.
EQCurveInputs staticEQCurveInputs(std::vector<model::EQBandParam> bands, double sampleRate);

// What the view gives back; an empty action is not called.
struct EQCurveActions {
    std::function<void(const std::vector<model::EQBandParam>&)> setBands;  // the bands binding's write
    std::function<void(const std::string&)> onSelectBand;
    std::function<void()> onBeginEdit;  // before a node changes a band (the host checkpoints)
};

struct EQPlotLine {
    QLineF line;
    double width = 0.5;
    kit::AdaptiveColor color;
    bool dashed = false;
};

// A text drawn at an anchor point: `alignment` names the text's edge that lies on the anchor
// (left, right or centre horizontally; top, bottom or centre vertically).
struct EQPlotLabel {
    QString text;
    QPointF anchor;
    Qt::Alignment alignment;
    double sizePt = 8.5;
    QFont::Weight weight = QFont::Medium;
    bool tabularDigits = false;
    double tracking = 0.0;
    kit::AdaptiveColor color;
    double opacity = 1.0;
};

// One frame of the plot, computed from the inputs and the drawing size.
struct EQPlotScene {
    QSizeF size;
    EQPlotGeometry geometry;
    std::optional<EQPlotLabel> legend;
    std::vector<EQPlotLine> dbLines;    // in grid order, bottom to top
    std::vector<EQPlotLine> freqLines;
    std::vector<EQPlotLabel> dbLabels;
    std::vector<EQPlotLabel> freqLabels;
    std::vector<std::vector<QPointF>> ghost;  // the Dynamic EQ at its assigned depth
    std::vector<std::vector<QPointF>> main;   // with its live depth
    std::optional<double> glowOpacity;        // while the Dynamic EQ cuts live
};

class EQCurveView final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::array<double, 10> GRID_FREQS{20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
    static constexpr float ANALYZER_REFERENCE_DB = 36.0f;

    // `clock` none: the application's display clock (for the analyzer).
    explicit EQCurveView(QWidget* parent = nullptr, std::shared_ptr<playback::DisplayClockInterface> clock = nullptr);
    ~EQCurveView() override;

    // The engine whose spectrum the analyzer shows (the stem of `analyzerStemIndex`, or the mix).
    void bind(playback::MonitoringControls& player);
    void setInputs(EQCurveInputs inputs);
    // The live Dynamic EQ gain changes alone (they come at display rate): the curve is drawn
    // again, the nodes stay where they are (they stand on the bands' own settings).
    void setLiveGainChanges(std::vector<float> dynEqGRLive);
    const EQCurveInputs& inputs() const { return inputs_; }
    void setActions(EQCurveActions actions) { actions_ = std::move(actions); }

    const std::optional<EQDragState>& dragging() const { return dragging_; }
    viz::SpectrumAnalyzerView* analyzer() const { return analyzer_; }
    // The layer the curve, the crosshair and the nodes are drawn on (the nodes' parent).
    QWidget* canvas() const { return canvas_; }
    // The node of a band, none for a pass filter, an undrawable band or an unknown id.
    BandHandle* handle(std::string_view id) const;
    std::vector<BandHandle*> handles() const;

    // The frame at the view's size, and at any size.
    EQPlotScene scene() const { return makeScene(inputs_, QSizeF(size())); }
    static EQPlotScene makeScene(const EQCurveInputs& inputs, QSizeF size);
    // Draws a frame: background, legend, grid, labels, then (clipped to the plot) ghost and curve.
    static void drawContent(QPainter& painter, const EQPlotScene& scene, kit::ColorScheme scheme);
    // Its two parts: the background with legend, grid and labels; the ghost and curve.
    static void drawBackdrop(QPainter& painter, const EQPlotScene& scene, kit::ColorScheme scheme);
    static void drawCurve(QPainter& painter, const EQPlotScene& scene, kit::ColorScheme scheme);
    // How many times the kept background and curve pictures were drawn (the tests' count).
    int backdropDraws() const;
    int curveDraws() const;
    // The crosshair's two lines through the dragged band's point; none while nothing is dragged.
    std::optional<std::pair<QLineF, QLineF>> crosshair() const;

    // The dB grid of a range: -12, -6, 0, +6, +12 or -24, -12, 0, +12, +24.
    static std::vector<double> dbGridValues(double range);
    // " 0" for 0 dB, "+6" above, "-6" below.
    static QString dbLabel(double value);
    static QString frequencyLabel(double hz);
    // Opacity of the curve's glow: 0.05 per dB of the largest live cut, at most 0.2, only above 0.05 dB.
    static std::optional<double> glowOpacity(std::span<const float> live);
    // The boxes a live value repaints (one per strip of the plot where the curve moved, left to
    // right) with each joined to the one before where their joint box takes at most JOIN_SLACK
    // square points more than the boxes in it: each rectangle of a repaint is a copy of its own
    // from each picture under it and a request of its own to the window system, costing about
    // as much as a thousand pixels, and a curve's strips at heights of their own made a region
    // of some fifty rectangles.
    static constexpr int JOIN_SLACK = 1024;
    static std::vector<QRect> joinedStrips(std::span<const QRect> boxes);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class EQCurveCanvas;
    void layoutChildren();
    void refreshHandles();
    void writeBand(const std::string& id, const model::EQBandParam& band);
    void setDragging(std::optional<EQDragState> drag);
    const model::EQBandParam* findBand(std::string_view id) const;
    void paintCanvas(QPainter& painter, const QRegion& area) const;
    // The scene of the current inputs and size, computed once per change.
    const EQPlotScene& paintedScene() const;
    // Asks the canvas to repaint where the frame changed since the last request (at once, or with
    // the next display tick for the live values).
    void repaintChanges(bool withNextFrame);

    struct PaintCache;
    std::unique_ptr<PaintCache> cache_;
    uint64_t revision_ = 0;      // counts the changes of the inputs but the live values
    uint64_t liveRevision_ = 0;  // and of the live values
    EQCurveInputs inputs_;
    EQCurveActions actions_;
    std::optional<EQDragState> dragging_;
    playback::MonitoringControls* player_ = nullptr;
    viz::SpectrumAnalyzerView* analyzer_ = nullptr;
    QWidget* canvas_ = nullptr;
    std::vector<std::pair<std::string, BandHandle*>> handles_;
};

}  // namespace velmar::ui::tone
