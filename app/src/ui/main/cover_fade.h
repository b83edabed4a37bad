#pragma once
// Fades a region without an opacity effect: a cover laid over it paints the window background
// at the opposite strength (opacity 0 hides the region fully) and takes every click while it
// blocks. GL views under it keep drawing straight to the screen, which an opacity effect on their
// parent would break. The opacity eases out to a target over a duration the caller gives, one step
// per display frame on the application's scheduler; with animations off it jumps. Main thread only.
#include <QWidget>

#include <cstdint>
#include <functional>

namespace velmar::ui::main {

class CoverFade final : public QWidget {
    Q_OBJECT
public:
    // `onOpacity` receives every step; `background` paints the window background into the cover's
    // rectangle (given in the cover's coordinates).
    CoverFade(std::function<void(double)> onOpacity, std::function<void(QPainter&, const QRect&)> background,
              QWidget* parent = nullptr);
    ~CoverFade() override;

    // Eases the region's opacity from where it is to `target` over `seconds` (0: at once).
    void fadeTo(double target, double seconds);
    // Sets it now, stopping a running fade.
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }
    double target() const { return to_; }
    bool fading() const { return pending_ != 0; }
    // While blocking the cover takes the clicks meant for the region under it.
    void setBlocking(bool blocking);
    bool blocking() const { return blocking_; }

    static constexpr double FRAME_SEC = 1.0 / 60.0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void step();
    void stop();
    void apply(double opacity);
    void follow();

    std::function<void(double)> onOpacity_;
    std::function<void(QPainter&, const QRect&)> background_;
    double opacity_ = 1.0;
    double from_ = 1.0;
    double to_ = 1.0;
    double seconds_ = 0.0;
    double elapsed_ = 0.0;
    uint64_t pending_ = 0;
    bool blocking_ = false;
};

}  // namespace velmar::ui::main
