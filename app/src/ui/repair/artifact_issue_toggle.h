#pragma once
// One family toggle of the recommended polish card: the family's dot (glowing in its colour
// while selected), its name over the share of sampled moments it touched, the severity word and
// a check mark, on a rounded row tinted in the family's colour while selected. Main thread only.
#include <QImage>
#include <QString>

#include "ui/kit/buttons.h"
#include "ui/kit/theme.h"

namespace velmar::ui::repair {

class ArtifactIssueToggle final : public kit::KitButtonBase {
    Q_OBJECT
public:
    struct Look {
        QString label;         // the family's name
        QString share;         // "42% of sampled moments"
        QString severity;      // "LOW", "MED", "HIGH"
        kit::AdaptiveColor color;  // the family's colour
        bool on = false;
        friend bool operator==(const Look&, const Look&) = default;
    };
    static constexpr double HEIGHT = 42.0;
    static constexpr double DOT = 7.0;
    static constexpr double GLOW_RADIUS = 4.0;

    explicit ArtifactIssueToggle(const Look& look, QWidget* parent = nullptr);
    void setLook(const Look& look);
    const Look& look() const { return look_; }
    bool accessibleSelected() const override { return look_.on; }
    QString accessibleValue() const override;
    // Where the dot's centre is drawn, in the toggle's coordinates.
    QPointF dotCentre() const;
    // The glow under a dot `diameter` wide: the disc blurred by a Gaussian of sigma radius / 2,
    // in `color`, worked out once per colour and kept.
    static const QImage& dotGlow(double diameter, double radius, const QColor& color);

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;
    std::optional<double> rectRingRadius() const override { return 10.0; }

private:
    Look look_;
};

}  // namespace velmar::ui::repair
