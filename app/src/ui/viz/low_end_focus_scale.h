#pragma once
// A small read-only bipolar scale under a knob whose setting runs from −1 to +1 around a neutral
// 0: a track, a bar from the centre toward the value (at least a 2 pt sliver), a centre tick, a
// dot on the value, and a caption row naming the two directions around "NEUTRAL". Its geometry
// is a pure function of the width and the value. Accessible as one element: "Setting range from
// <low> to <high>", valued in whole percent of the unlimited setting ("140 percent", "minus 13
// percent").
#include <QRectF>
#include <QString>
#include <QWidget>

namespace velmar::ui::viz {

struct LowEndFocusScaleGeometry {
    QRectF track;   // the full-width capsule, 7 pt high
    QRectF fill;    // the bar from the centre
    QRectF tick;    // 1 × 12 at the centre
    QRectF marker;  // the 8 pt dot centred on the value
};

class LowEndFocusScale final : public QWidget {
    Q_OBJECT
public:
    static constexpr double TRACK_AREA_HEIGHT = 12.0;

    LowEndFocusScale(double value, const QString& lowLabel, const QString& highLabel, QWidget* parent = nullptr);

    void setValue(double value);
    double value() const { return value_; }

    // The parts of the 12 pt track area of width `width` (left edge 0, top 0) for `value`
    // limited to −1…+1.
    static LowEndFocusScaleGeometry geometry(double width, double value);
    // "0 percent", "140 percent", "minus 13 percent": value × 100, halves away from zero.
    static QString spokenValue(double value);
    QString accessibleLabel() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateAccessibility();
    double value_;
    QString lowLabel_;
    QString highLabel_;
};

}  // namespace velmar::ui::viz
