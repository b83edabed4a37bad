#include "ui/kit/theme.h"

#include "ui/kit/theme_state.h"

namespace velmar::ui::kit {

QColor AdaptiveColor::resolve() const { return resolve(ThemeState::instance().scheme()); }

std::array<QColor, 3> Theme::knobFace(ColorScheme scheme) {
    if (scheme == ColorScheme::light) {
        return {Rgba{1, 0.998, 1, 1}.toQColor(), Rgba{0.966, 0.964, 0.979, 1}.toQColor(),
                Rgba{0.926, 0.922, 0.948, 1}.toQColor()};
    }
    return {Rgba{0.16, 0.16, 0.2, 1}.toQColor(), knobFill.resolve(scheme), cardFill.resolve(scheme)};
}

std::string_view Theme::Layout::name(WidthTier tier) {
    switch (tier) {
    case WidthTier::compact: return "compact";
    case WidthTier::standard: return "standard";
    case WidthTier::wide: return "wide";
    }
    return "standard";
}

std::optional<Theme::Layout::WidthTier> Theme::Layout::tierFromName(std::string_view name) {
    for (const WidthTier tier : {WidthTier::compact, WidthTier::standard, WidthTier::wide}) {
        if (Layout::name(tier) == name) return tier;
    }
    return std::nullopt;
}

}  // namespace velmar::ui::kit
