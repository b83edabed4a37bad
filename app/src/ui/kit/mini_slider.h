#pragma once
// A small horizontal slider over 0…1: a thin track, the accent fill up to the value and a round
// thumb. Dragging or clicking sets the value under the pointer; the arrow keys step it by 0.01,
// Page Up and Page Down by 0.1, Home and End go to the ends. Each drag and each key step emits
// editStarted() once, before its first change (a host checkpoints its undo there), then
// valueEdited() for every change; a drag ends with editFinished(). setValue() never emits, so
// a binding can write the model's value back without a loop. Accessible as one element labelled
// with its accessible name, its value the percentage (or the caller's text).
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/kit/theme.h"

namespace velmar::ui::kit {

class MiniSlider : public QWidget {
    Q_OBJECT
public:
    explicit MiniSlider(double value = 0.0, QWidget* parent = nullptr);

    static constexpr double KEY_STEP = 0.01;
    static constexpr double PAGE_STEP = 0.1;
    static constexpr double THUMB = 12.0;
    static constexpr double TRACK_HEIGHT = 4.0;

    // Clamped to 0…1; a value that is not a number becomes 0. Emits nothing.
    void setValue(double value);
    double value() const { return value_; }
    // Forms the accessible value (the percentage when none is given).
    void setValueText(std::function<QString(double)> text);
    // A plain fill of one colour instead of the accent gradient (none: the gradient).
    void setTint(std::optional<Rgba> tint);
    const std::optional<Rgba>& tint() const { return tint_; }
    // The thumb's centre for the current value: the track runs between the thumb's half-widths.
    double thumbCentre() const;
    bool dragging() const { return dragging_; }
    bool showsFocusRing() const;

    QSize sizeHint() const override { return {120, 18}; }
    QSize minimumSizeHint() const override { return {int(THUMB) * 2, 18}; }

Q_SIGNALS:
    void editStarted();
    void valueEdited(double value);
    void editFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    double valueAt(double x) const;
    // Within a gesture: announces its start before the first change, then the change.
    void edit(double value);
    void updateAccessibleValue();
    double value_;
    std::function<QString(double)> valueText_;
    bool dragging_ = false;
    bool gestureStarted_ = false;
    bool keyboardFocus_ = false;
    std::optional<Rgba> tint_;
};

}  // namespace velmar::ui::kit
