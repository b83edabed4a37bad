#pragma once
// Small pieces of look the Direction views share: the level colours and a few labels.
#include <QString>

#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/studio/direction/direction_texts.h"

namespace velmar::ui::studio::direction {

inline kit::AdaptiveColor both(const kit::Rgba& color) { return {color, color}; }

inline kit::AdaptiveColor levelColor(ConfidenceLevel level) {
    switch (level) {
    case ConfidenceLevel::high: return kit::Theme::positive;
    case ConfidenceLevel::moderate: return both(kit::Theme::accent);
    case ConfidenceLevel::exploratory: break;
    }
    return both(kit::Theme::meterWarn);
}

// A one-line label in the kit's system font.
inline kit::TextLabel* label(const QString& text, double sizePt, QFont::Weight weight, const kit::AdaptiveColor& color,
                             QWidget* parent) {
    return new kit::TextLabel(text, kit::kitFont(sizePt, weight), color, parent);
}

// The small capitals caption of a block ("RECOMMENDED SETTINGS").
inline kit::TextLabel* sectionLabel(const QString& text, QWidget* parent) {
    auto* caption = new kit::TextLabel(text, kit::kitFont(kit::Theme::Typography::control), kit::Theme::textDim, parent);
    caption->setTracking(0.55);
    return caption;
}

}  // namespace velmar::ui::studio::direction
