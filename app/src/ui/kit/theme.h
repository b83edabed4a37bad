#pragma once
// The design tokens every view takes its colours, type, motion and width classes from. Tokens are
// constant data: an adaptive colour holds its dark and its light value and is resolved against a
// colour scheme each time something is painted, so a scheme change recolours every view without
// rebuilding a token, and nothing keeps a resolved colour across a change.
#include <QColor>
#include <QFont>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace velmar::ui::kit {

enum class ColorScheme { dark, light };

// An sRGB colour, each component 0…1.
struct Rgba {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 1.0;
    QColor toQColor() const { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }
    constexpr Rgba withAlpha(double alpha) const { return Rgba{r, g, b, alpha}; }
    friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
};

// One value for the dark scheme and one for the light scheme, chosen at paint time.
struct AdaptiveColor {
    Rgba dark;
    Rgba light;
    constexpr const Rgba& rgba(ColorScheme scheme) const { return scheme == ColorScheme::light ? light : dark; }
    QColor resolve(ColorScheme scheme) const { return rgba(scheme).toQColor(); }
    // Against the application's current scheme (ThemeState).
    QColor resolve() const;
    friend constexpr bool operator==(const AdaptiveColor&, const AdaptiveColor&) = default;
};

// A text style: size in points (one point is one device-independent pixel) and weight.
struct TypeStyle {
    double sizePt;
    QFont::Weight weight;
    bool monospacedDigits = false;
};

struct Theme {
    Theme() = delete;
    using TypeStyle = kit::TypeStyle;

    // Adaptive tokens: dark value, light value.
    static constexpr AdaptiveColor bg{{0.036, 0.034, 0.054, 1}, {0.94, 0.939, 0.956, 1}};
    static constexpr AdaptiveColor bgTop{{0.065, 0.05, 0.105, 1}, {0.965, 0.955, 0.985, 1}};
    static constexpr AdaptiveColor cardFill{{0.075, 0.075, 0.095, 1}, {0.988, 0.984, 0.996, 1}};
    static constexpr AdaptiveColor cardBottom{{0.07, 0.066, 0.1, 1}, {0.945, 0.938, 0.962, 1}};
    static constexpr AdaptiveColor cardEmphasizedTop{{0.122, 0.112, 0.168, 1}, {1, 0.998, 1, 1}};
    static constexpr AdaptiveColor cardStrong{{0.1, 0.094, 0.138, 1}, {0.96, 0.952, 0.978, 1}};
    static constexpr AdaptiveColor knobFill{{0.118, 0.11, 0.16, 1}, {0.64, 0.62, 0.688, 1}};
    static constexpr AdaptiveColor moduleFill{{0.07, 0.066, 0.1, 1}, {1, 0.998, 1, 1}};
    static constexpr AdaptiveColor insetWell{{0.048, 0.045, 0.072, 1}, {0.972, 0.968, 0.986, 1}};
    static constexpr AdaptiveColor overlayFill{{0.075, 0.075, 0.095, 1}, {0.992, 0.988, 1, 1}};
    static constexpr AdaptiveColor stroke{{1, 1, 1, 0.08}, {0.1, 0.08, 0.16, 0.16}};
    static constexpr AdaptiveColor hairline{{1, 1, 1, 0.055}, {0.1, 0.08, 0.16, 0.1}};
    static constexpr AdaptiveColor glassTop{{1, 1, 1, 0.1}, {1, 1, 1, 0.16}};
    static constexpr AdaptiveColor chipFill{{1, 1, 1, 0.07}, {1, 1, 1, 1}};
    static constexpr AdaptiveColor idleChipStroke{{1, 1, 1, 0.12}, {0.13, 0.11, 0.17, 0.2}};
    static constexpr AdaptiveColor trackFill{{0, 0, 0, 0.28}, {0.1, 0.08, 0.16, 0.24}};
    static constexpr AdaptiveColor meterTrack{{1, 1, 1, 0.12}, {0.13, 0.11, 0.17, 0.22}};
    static constexpr AdaptiveColor shadowSoft{{0, 0, 0, 0.18}, {0.12, 0.08, 0.2, 0.07}};
    static constexpr AdaptiveColor shadowDeep{{0, 0, 0, 0.28}, {0.12, 0.08, 0.2, 0.16}};
    static constexpr AdaptiveColor textPrimary{{1, 1, 1, 1}, {0.13, 0.11, 0.17, 1}};
    static constexpr AdaptiveColor textSecondary{{1, 1, 1, 0.76}, {0.13, 0.11, 0.17, 0.8}};
    static constexpr AdaptiveColor textDim{{1, 1, 1, 0.66}, {0.13, 0.11, 0.17, 0.7}};
    static constexpr AdaptiveColor selectedAccentInk{{0.025, 0.018, 0.035, 1}, {0.07, 0.055, 0.09, 1}};
    static constexpr AdaptiveColor selectedAccentStroke{{1, 1, 1, 0.14}, {0.12, 0.08, 0.16, 0.24}};
    static constexpr AdaptiveColor selectedAccentShadow{{0.83, 0.3, 0.78, 0.28}, {0.12, 0.08, 0.2, 0.12}};
    static constexpr AdaptiveColor plotInk{{1, 1, 1, 0.74}, {0.13, 0.11, 0.17, 0.88}};
    static constexpr AdaptiveColor plotInkDim{{1, 1, 1, 0.62}, {0.13, 0.11, 0.17, 0.74}};
    static constexpr AdaptiveColor positive{{0.3, 0.86, 0.62, 1}, {0.08, 0.52, 0.36, 1}};
    static constexpr const AdaptiveColor& card = cardFill;
    static constexpr const AdaptiveColor& meterSafe = positive;

    // Fixed colours, the same in both schemes.
    static constexpr Rgba accentStart{1, 0.29, 0.52, 1};
    static constexpr Rgba accentMid{0.85, 0.27, 0.74, 1};
    static constexpr Rgba accentEnd{0.55, 0.33, 1, 1};
    static constexpr Rgba accent{0.83, 0.3, 0.78, 1};
    static constexpr Rgba meterWarn{0.98, 0.78, 0.2, 1};
    static constexpr Rgba meterDanger{1, 0.27, 0.48, 1};

    struct Semantic {
        static constexpr AdaptiveColor warningInk{{0.98, 0.78, 0.2, 1}, {0.49, 0.31, 0.025, 1}};
        static constexpr AdaptiveColor dangerInk{{1, 0.27, 0.48, 1}, {0.7, 0.1, 0.25, 1}};
        static constexpr AdaptiveColor monitoring{{0.9, 0.46, 0.85, 1}, {0.53, 0.15, 0.55, 1}};
    };

    // The ink colour of the light scheme that sink() and ink() darken with.
    static constexpr Rgba lightInk{0.13, 0.11, 0.17, 1};

    // White at x in the dark scheme; white at 10·x limited to 0.32…0.88 in the light one.
    static constexpr AdaptiveColor lift(double x) {
        return {{1, 1, 1, x}, {1, 1, 1, std::clamp(10.0 * x, 0.32, 0.88)}};
    }
    // Black at x in the dark scheme; the light ink at 0.2·x limited to 0.028…0.06 in the light one.
    static constexpr AdaptiveColor sink(double x) {
        return {{0, 0, 0, x}, lightInk.withAlpha(std::clamp(0.2 * x, 0.028, 0.06))};
    }
    // White at x in the dark scheme; the light ink at 1.35·x, at most 1, in the light one.
    static constexpr AdaptiveColor ink(double x) { return {{1, 1, 1, x}, lightInk.withAlpha(std::min(1.35 * x, 1.0))}; }

    // The knob face's three gradient stops, top to bottom.
    static std::array<QColor, 3> knobFace(ColorScheme scheme);

    struct Typography {
        static constexpr TypeStyle dialogTitle{21, QFont::DemiBold};
        static constexpr TypeStyle action{12, QFont::DemiBold};
        static constexpr TypeStyle control{11, QFont::DemiBold};
        static constexpr TypeStyle supporting{12, QFont::Normal};
        static constexpr TypeStyle value{13, QFont::DemiBold, true};
    };

    struct Layout {
        enum class WidthTier { compact, standard, wide };
        static std::string_view name(WidthTier tier);
        // "compact", "standard" or "wide"; any other text gives no tier.
        static std::optional<WidthTier> tierFromName(std::string_view name);
        static constexpr double compactBelow = 1200.0;
        static constexpr double wideFrom = 1480.0;
    };
};

}  // namespace velmar::ui::kit
