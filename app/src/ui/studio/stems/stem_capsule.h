#pragma once
// The small plain buttons and badges of the Resonance and Repair tabs: a capsule (or circle) with
// an optional symbol or spinner and a text, drawn in the tab's own colours rather than the system
// button chrome. The owner sets the look; the button only paints it. Main thread only.
#include <QAbstractButton>

#include "ui/kit/theme.h"

namespace velmar::ui::kit {
class Spinner;
}

namespace velmar::ui::studio::stems {

class StemCapsule final : public QAbstractButton {
    Q_OBJECT
public:
    explicit StemCapsule(QWidget* parent = nullptr);

    struct Look {
        QString symbol;  // none: no symbol
        QString text;
        double symbolSize = 9.0;
        double fontSize = 11.0;
        QFont::Weight weight = QFont::DemiBold;
        double tracking = 0.0;
        kit::AdaptiveColor ink = kit::Theme::textPrimary;
        kit::AdaptiveColor fill = kit::Theme::lift(0.05);
        kit::AdaptiveColor border = kit::Theme::stroke;
        // A left-to-right gradient fill instead of `fill` (Apply).
        bool accentGradient = false;
        double padX = 9.0;
        double padY = 4.0;
        double minWidth = 0.0;
        bool round = false;  // a circle of `roundSize` around the symbol
        double roundSize = 25.0;
        bool spinner = false;  // a small spinner in place of the symbol
        double opacity = 1.0;  // drawn at this opacity (the owner lowers it while disabled)
        bool monoDigits = false;
        friend bool operator==(const Look&, const Look&) = default;
    };
    void setLook(const Look& look);
    const Look& look() const { return look_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont font() const;
    double textWidth() const;
    Look look_;
    kit::Spinner* spinner_ = nullptr;
};

}  // namespace velmar::ui::studio::stems
