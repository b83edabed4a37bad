#include "ui/kit/theme_state.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace velmar::ui::kit {

ThemeState& ThemeState::instance() {
    static ThemeState* state = new ThemeState;  // lives as long as the process, like the tokens
    return *state;
}

void ThemeState::setScheme(ColorScheme scheme) {
    if (scheme_ == scheme) return;
    scheme_ = scheme;
    applyPalette();
    emit changed();
}

void ThemeState::setIncreasedContrast(bool on) {
    if (increasedContrast_ == on) return;
    increasedContrast_ = on;
    emit changed();
}

void ThemeState::setReduceMotion(bool on) {
    if (reduceMotion_ == on) return;
    reduceMotion_ = on;
    emit changed();
}

void ThemeState::setAnimationsEnabled(bool on) {
    if (animationsEnabled_ == on) return;
    animationsEnabled_ = on;
    emit changed();
}

QPalette ThemeState::palette(ColorScheme scheme) {
    // Native widgets draw over opaque backgrounds: translucent tokens are composed over the
    // window colour here, once per scheme change.
    const QColor window = Theme::bg.resolve(scheme);
    const auto over = [&](const AdaptiveColor& token) {
        const QColor top = token.resolve(scheme);
        const double a = top.alphaF();
        return QColor::fromRgbF(float(top.redF() * a + window.redF() * (1 - a)),
                                float(top.greenF() * a + window.greenF() * (1 - a)),
                                float(top.blueF() * a + window.blueF() * (1 - a)));
    };
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, over(Theme::textPrimary));
    palette.setColor(QPalette::Base, Theme::insetWell.resolve(scheme));
    palette.setColor(QPalette::AlternateBase, Theme::cardStrong.resolve(scheme));
    palette.setColor(QPalette::Text, over(Theme::textPrimary));
    palette.setColor(QPalette::PlaceholderText, over(Theme::textDim));
    palette.setColor(QPalette::Button, Theme::cardFill.resolve(scheme));
    palette.setColor(QPalette::ButtonText, over(Theme::textPrimary));
    palette.setColor(QPalette::ToolTipBase, Theme::overlayFill.resolve(scheme));
    palette.setColor(QPalette::ToolTipText, over(Theme::textPrimary));
    palette.setColor(QPalette::Highlight, Theme::accent.toQColor());
    palette.setColor(QPalette::HighlightedText, Theme::selectedAccentInk.resolve(scheme));
    palette.setColor(QPalette::Link, Theme::accent.toQColor());
    palette.setColor(QPalette::Mid, over(Theme::stroke));
    palette.setColor(QPalette::Dark, over(Theme::trackFill));
    palette.setColor(QPalette::Light, over(Theme::glassTop));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        QColor dim = palette.color(QPalette::Active, role);
        dim.setAlphaF(0.38f);
        palette.setColor(QPalette::Disabled, role, dim);
    }
    return palette;
}

void ThemeState::applyPalette() const {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
    QApplication::setPalette(palette(scheme_));
}

void repaintOnThemeChange(QWidget* widget) {
    QObject::connect(&ThemeState::instance(), &ThemeState::changed, widget, [widget] { widget->update(); });
}

}  // namespace velmar::ui::kit
