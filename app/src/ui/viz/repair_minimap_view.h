#pragma once
// The repair minimap: a thin overview of the whole track under the repair waveform, with the
// peak envelope, the repair region and the visible window. Dragging the window pans it, dragging
// its edges resizes it, a press elsewhere jumps it there. It works in fractions of the track and
// hands the window back through onWindow. Wheel events are left to the host (an event filter).
// Main thread only.
#include <QPainterPath>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "ui/viz/repair_minimap_rules.h"

namespace velmar::ui::viz {

class RepairMinimapView final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::vector<float> peaks;  // the whole track, 0…1 per bin
        double viewStart = 0.0;    // fractions of the track
        double viewEnd = 1.0;
        double minSpan = 0.01;
        std::optional<double> selectionStart;  // fractions of the track
        std::optional<double> selectionEnd;
        double height = 34.0;
    };
    explicit RepairMinimapView(std::function<void(double, double)> onWindow, QWidget* parent = nullptr);
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return inputs_; }
    // The envelope drawn (at most 260 values, recomputed when the peak count changes).
    const std::vector<float>& envelope() const { return envelope_; }
    RepairMinimapDrag::Mode mode() const { return drag_.mode(); }
    QSize sizeHint() const override;
    // The filled, mirrored envelope of `peaks` (0…1) across `rect`, about its middle; empty for
    // fewer than two peaks. The spectrogram's waveform outline uses the same shape.
    static QPainterPath waveShape(const std::vector<float>& peaks, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double fractionAt(double x) const;
    void write(const std::optional<RepairMinimapDrag::Window>& window);

    std::function<void(double, double)> onWindow_;
    Inputs inputs_;
    std::vector<float> envelope_;
    std::size_t envelopeCount_ = static_cast<std::size_t>(-1);
    RepairMinimapDrag drag_;
};

}  // namespace velmar::ui::viz
