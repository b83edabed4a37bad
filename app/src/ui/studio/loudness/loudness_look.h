#pragma once
// Small pieces of look the Loudness views share: colours at an opacity, labels in the kit's
// system font, and a rounded panel that resolves its fill and border at paint time.
#include <QWidget>

#include <optional>

#include "ui/kit/text.h"
#include "ui/kit/theme.h"

namespace velmar::ui::studio::loudness {

inline kit::AdaptiveColor both(const kit::Rgba& color) { return {color, color}; }
// The colour with its alpha multiplied by `opacity` in both schemes.
inline kit::AdaptiveColor faded(const kit::AdaptiveColor& color, double opacity) {
    return {color.dark.withAlpha(color.dark.a * opacity), color.light.withAlpha(color.light.a * opacity)};
}

inline kit::TextLabel* label(const QString& text, double sizePt, QFont::Weight weight, const kit::AdaptiveColor& color,
                             QWidget* parent) {
    return new kit::TextLabel(text, kit::kitFont(sizePt, weight), color, parent);
}

// The section-label style: control type, tracking 0.55, dim.
inline kit::TextLabel* sectionLabel(const QString& text, QWidget* parent) {
    auto* caption = new kit::TextLabel(text, kit::kitFont(kit::Theme::Typography::control), kit::Theme::textDim, parent);
    caption->setTracking(0.55);
    return caption;
}

// A rounded rectangle (or capsule with radius < 0) filled with one colour, or a diagonal
// gradient from `fill` at the top-leading corner to `fillEnd` at the bottom-trailing one (with an
// optional middle stop), bordered 1 point inside its edge.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    RoundedPanel(double radius, const kit::AdaptiveColor& fill, const kit::AdaptiveColor& border, QWidget* parent = nullptr);
    void setFill(const kit::AdaptiveColor& fill, std::optional<kit::AdaptiveColor> middle = std::nullopt,
                 std::optional<kit::AdaptiveColor> end = std::nullopt);
    void setBorder(const kit::AdaptiveColor& border);
    const kit::AdaptiveColor& fill() const { return fill_; }
    const kit::AdaptiveColor& border() const { return border_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double radius_;
    kit::AdaptiveColor fill_;
    std::optional<kit::AdaptiveColor> middle_;
    std::optional<kit::AdaptiveColor> end_;
    kit::AdaptiveColor border_;
};

}  // namespace velmar::ui::studio::loudness
