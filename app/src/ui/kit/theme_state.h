#pragma once
// The appearance every view draws in: colour scheme, increased contrast, reduce motion, and
// whether animations run at all. One instance for the application; the shell's appearance
// preference feeds it, and tests force each value through the same setters (every view test
// starts from a forced state, never from the desktop's). Main thread only.
#include <QObject>

#include "ui/kit/theme.h"

class QPalette;

namespace velmar::ui::kit {

class ThemeState final : public QObject {
    Q_OBJECT
public:
    static ThemeState& instance();

    ColorScheme scheme() const { return scheme_; }
    bool increasedContrast() const { return increasedContrast_; }
    bool reduceMotion() const { return reduceMotion_; }
    // Off: every animation jumps to its end at once (tests, and desktops without animations).
    bool animationsEnabled() const { return animationsEnabled_; }

    // Each setter emits changed() only when the value changes. A scheme change also rebuilds the
    // application palette of native widgets from the tokens.
    void setScheme(ColorScheme scheme);
    void setIncreasedContrast(bool on);
    void setReduceMotion(bool on);
    void setAnimationsEnabled(bool on);

    // The palette of native widgets (line edits, menus, scroll bars) in a scheme.
    static QPalette palette(ColorScheme scheme);
    // Sets the application palette of the current scheme; the application calls it once after
    // creating its QApplication (later scheme changes apply it themselves).
    void applyPalette() const;

Q_SIGNALS:
    void changed();

private:
    ThemeState() = default;

    ColorScheme scheme_ = ColorScheme::dark;
    bool increasedContrast_ = false;
    bool reduceMotion_ = false;
    bool animationsEnabled_ = true;
};

// Repaints `widget` whenever the appearance changes (kit widgets resolve colours in paintEvent).
void repaintOnThemeChange(class QWidget* widget);

}  // namespace velmar::ui::kit
