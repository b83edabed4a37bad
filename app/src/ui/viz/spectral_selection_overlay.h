#pragma once
// The spectral selection overlay: laid over the repair spectrogram, it draws the Spectral Repair
// patch (the repair region across time, the tool's band across frequency) and lets the user drag
// a new one. One drag is one undo step: the checkpoint comes at its first movement. Values and
// callbacks only; the host reads and writes the document. Main thread only.
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/viz/repair_spectrogram_rules.h"

namespace velmar::ui::viz {

class SpectralSelectionOverlay final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::optional<double> fMin;  // of the spectrogram; none: 20 Hz…20 kHz
        std::optional<double> fMax;
        double viewStart = 0.0;  // seconds
        double viewEnd = 0.0;
        std::optional<double> selectionStart;  // seconds
        std::optional<double> selectionEnd;
        double spectralLow = 0.0;  // Hz
        double spectralHigh = 0.0;
        double spectralAmount = 0.0;
        friend bool operator==(const Inputs&, const Inputs&) = default;
    };
    struct Written {
        double start = 0.0;
        double end = 0.0;
        double lowHz = 0.0;
        double highHz = 0.0;
        double amount = 0.0;
    };
    struct Actions {
        std::function<void()> checkpoint;
        std::function<void(const Written&)> write;
    };

    explicit SpectralSelectionOverlay(Actions actions, QWidget* parent = nullptr);
    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return inputs_; }
    SpectralSelectionAxes axes() const;
    bool dragging() const { return anchor_.has_value(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Actions actions_;
    Inputs inputs_;
    std::optional<QPointF> press_;   // where the button went down
    std::optional<QPointF> anchor_;  // set once the drag passes 2 points
};

}  // namespace velmar::ui::viz
