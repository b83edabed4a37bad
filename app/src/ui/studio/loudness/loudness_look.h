#pragma once
// Small pieces of look the Loudness views share: colours at an opacity and labels in the kit's
// system font.
#include <QString>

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

}  // namespace velmar::ui::studio::loudness
