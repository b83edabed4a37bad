#pragma once
// The kit's small indeterminate progress indicator: a painted arc that turns once a second on
// uiScheduler() while it is shown. It keeps turning under reduce motion (it moves in place and
// stands for ongoing work); only with animations off altogether does it rest. Main thread only.
#include <QWidget>

#include <cstdint>

namespace velmar::ui::kit {

class Spinner : public QWidget {
    Q_OBJECT
public:
    // `diameter`: the square the arc is drawn in (16, the small control size, by default).
    explicit Spinner(double diameter = 16.0, QWidget* parent = nullptr);
    ~Spinner() override;

    static constexpr double TURN_SEC = 1.0;
    static constexpr double FRAME_SEC = 1.0 / 60.0;
    // The arc's length and where it starts now, in degrees (0 at the top, clockwise).
    static constexpr double ARC_DEGREES = 270.0;
    double angleDegrees() const { return angle_; }
    bool turning() const { return pending_ != 0; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow();
    void step();
    double diameter_;
    double angle_ = 0.0;
    uint64_t pending_ = 0;
};

}  // namespace velmar::ui::kit
