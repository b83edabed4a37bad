#pragma once
// The shared backgrounds of panels, cards and processor modules, as container widgets: the caller
// lays its content into them. They read the appearance (ThemeState) and the Studio look
// (`velmarStudioSurface` of EnvScope) when they paint, so a change of scheme, contrast or look
// changes them all alike. Shapes are rounded rectangles; borders lie wholly inside the shape.
#include <QImage>
#include <QWidget>

#include "ui/kit/theme.h"

class QPainter;

namespace velmar::ui::kit {

// Border width: 1 point, 1.75 points with increased contrast.
double surfaceBorderWidth(bool increasedContrast);

// A card: gradient fill, border, and a soft shadow 2 points down (radius 4 points in the light
// scheme, 6 in the dark one; 35 % as strong in the Studio look). The shadow needs room outside the
// card's shape: the widget keeps a margin for it (shadowMargins()) and its contents margins start
// inside the shape.
class CardSurface : public QWidget {
    Q_OBJECT
public:
    explicit CardSurface(double radius = 16.0, bool emphasized = false, QWidget* parent = nullptr);
    void setEmphasized(bool emphasized);
    bool emphasized() const { return emphasized_; }
    double radius() const { return radius_; }

    static constexpr double SHADOW_OFFSET_Y = 2.0;
    // Radius of the shadow's blur in a scheme.
    static double shadowRadius(ColorScheme scheme);
    // The room kept around the shape for the largest shadow (the dark scheme's).
    static QMargins shadowMargins();
    // The card's shape inside the widget.
    QRectF shapeRect() const;
    // The card's fill alone (its gradient over the shape), as the card paints it, in the card's
    // coordinates: a child that paints opaquely draws the part under it from this.
    void paintFill(QPainter& painter) const;
    // What the fill is drawn from: a child keeping a copy of it draws the copy again when this
    // differs.
    struct FillLook {
        QSize size;
        bool emphasized = false;
        bool studio = false;
        ColorScheme scheme = ColorScheme::dark;
        bool operator==(const FillLook&) const = default;
    };
    FillLook fillLook() const;
    // Whether the fill alone shows at every pixel of `area` (the card's coordinates): inside the
    // shape, clear of its rounded corners and its border, where the fill is opaque.
    bool fillCovers(const QRect& area) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage& shadowSprite(ColorScheme scheme, bool studio);
    double radius_;
    bool emphasized_;
    // The blurred shadow for the current size; rebuilt when size, scheme or look differ.
    QImage shadow_;
    QSize shadowSize_;
    int shadowScheme_ = -1;
    int shadowStudio_ = -1;
};

// A processor module or tile: a fill and a hairline border (no border in the Studio look at
// normal contrast), no shadow.
class ModuleSurface : public QWidget {
    Q_OBJECT
public:
    explicit ModuleSurface(double radius = 14.0, const AdaptiveColor& fill = Theme::moduleFill, QWidget* parent = nullptr);
    void setFill(const AdaptiveColor& fill);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double radius_;
    AdaptiveColor fill_;
};

// A panel of the per-stem editor: its own fixed fill per scheme and a 1-point border, no shadow.
class StemPanelSurface : public QWidget {
    Q_OBJECT
public:
    explicit StemPanelSurface(double radius = 14.0, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double radius_;
};

// Switches a whole layer between live and inert. Inert, it keeps drawing (it may be fading out)
// but is disabled, lets clicks through to what lies below it, takes no keyboard focus and is
// hidden from accessibility together with everything inside it.
void velmarActiveSurface(QWidget* layer, bool active);
bool isVelmarActiveSurface(const QWidget* layer);

// Keeps a view drawn, laid out and usable but out of reach of assistive technology together with
// everything inside it (while a copy elsewhere is the accessible one).
void setAccessibilityHidden(QWidget* view, bool hidden);
bool isAccessibilityHidden(const QWidget* view);

}  // namespace velmar::ui::kit
