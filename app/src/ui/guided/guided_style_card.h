#pragma once
// The Guided style choice drawn as three large cards, Warm, Natural and Open, each with a small
// generated artwork: seven flowing lines in the style's two colours whose shape differs per style
// (Natural an S-shaped sweep that spreads towards the middle, Warm one rolling wave of evenly
// spaced lines, Open a fan that widens to the right and arches upwards). The selected card is
// tinted, outlined in the accent colour, and its artwork moves to its emphasised shape. Views
// without model access; main thread only.
#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

#include "ui/kit/buttons.h"
#include "ui/kit/motion.h"

namespace velmar::ui::guided {

enum class GuidedStyle { natural, warm, open };

// The style's start and end colours.
std::array<QColor, 2> guidedStyleColors(GuidedStyle style);

// One of the artwork's seven lines: an open polyline of 73 points across the rectangle, offset
// from its vertical middle by a fraction of its height that depends on the style, the line
// (0 to 6, 3 the centre line) and the emphasis (0 at rest, 1 emphasised, any value between while
// animating).
struct GuidedCharacterRibbon {
    static constexpr int POINTS = 73;
    GuidedStyle style = GuidedStyle::natural;
    int line = 3;
    double emphasis = 0.0;

    // The offset of point i as a fraction of the height, below the middle when positive.
    double offset(int i) const;
    QPainterPath path(const QRectF& rect) const;
};

// How a line of the artwork is stroked: 1.8 wide and opaque for the centre line, 0.9 wide for the
// others at 0.58, 0.44 and 0.30 for one, two and three steps away from it.
struct GuidedRibbonStroke {
    double width = 0.0;
    double opacity = 0.0;
};
GuidedRibbonStroke guidedRibbonStroke(int line);

// The seven lines, inset by 4 points left and right, stroked with a gradient of the style's two
// colours from leading to trailing edge with round caps. Takes no pointer input.
class GuidedStyleArtwork final : public QWidget {
    Q_OBJECT
public:
    static constexpr double INSET_X = 4.0;
    GuidedStyleArtwork(GuidedStyle style, QWidget* parent = nullptr);
    void setEmphasis(double emphasis);
    double emphasis() const { return emphasis_; }
    GuidedStyle style() const { return style_; }
    // The rectangle the lines span.
    QRectF lineRect() const;
    // Draws the artwork of `style` at `emphasis` into `rect` (lines inset inside it).
    static void paint(QPainter& painter, const QRectF& rect, GuidedStyle style, double emphasis);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GuidedStyle style_;
    double emphasis_ = 0.0;
};

// One style card: the artwork (52 high; full opacity when selected, else 0.64), the title with a
// check symbol, the one-line detail; the style's tint, an accent outline when selected; hover
// border and brightness, press feedback. Its accessible name is "<title> style. <detail>".
class GuidedStyleCard final : public kit::KitButtonBase {
    Q_OBJECT
public:
    static constexpr double RADIUS = 17.0;
    GuidedStyleCard(GuidedStyle style, const QString& title, const QString& detail, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    bool accessibleSelected() const override { return selected_; }
    GuidedStyle style() const { return style_; }
    QString title() const { return title_; }
    QString detail() const { return detail_; }
    // The artwork's emphasis as drawn now, and the one it moves to: 1 when selected and reduce
    // motion is off, else 0.
    double emphasis() const { return emphasis_.value(); }
    double targetEmphasis() const;
    // Where the artwork is drawn (52 high, full opacity when selected, else 0.64).
    QRectF artworkRect() const;
    double artworkOpacity() const { return selected_ ? 1.0 : 0.64; }
    // The border as drawn now: width and colour.
    double borderWidth() const;
    QColor borderColor() const;

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;
    std::optional<double> rectRingRadius() const override { return RADIUS; }

private:
    void followAppearance();
    GuidedStyle style_;
    QString title_;
    QString detail_;
    bool selected_ = false;
    kit::Animator emphasis_;
};

}  // namespace velmar::ui::guided
