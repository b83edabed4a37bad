#pragma once
// The capsule switch with a status dot that the Studio's sections share (the cleanup module's
// on/off switches such as "DC OFFSET", the limiter's "TRUE PEAK LOCK"): lit in its colour while
// on, dim while off. The caller owns the state: it sets `on` and acts on clicked(); tips are the
// caller's too. Accessible by its name (the title unless given), value "On" or "Off", selected
// while on. Main thread only.
#include <QString>

#include <optional>

#include "ui/kit/buttons.h"
#include "ui/kit/theme.h"

namespace velmar::ui::main {

class CleanupToggleChip final : public kit::KitButtonBase {
    Q_OBJECT
public:
    CleanupToggleChip(const QString& title, bool on, const kit::AdaptiveColor& color,
                      const std::optional<QString>& accessibilityName, QWidget* parent = nullptr);

    QString title() const { return title_; }
    bool isOn() const { return on_; }
    void setOn(bool on);
    const kit::AdaptiveColor& color() const { return color_; }
    QString accessibleValue() const override;
    bool accessibleSelected() const override { return on_; }

    static constexpr double DOT = 7.0;
    static constexpr double SPACING = 7.0;
    static constexpr double PAD_X = 10.0;
    static constexpr double PAD_Y = 6.0;

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    QFont titleFont() const;
    QString title_;
    bool on_;
    kit::AdaptiveColor color_;
};

// A chip titled `title`, lit in `color` while `on`; `action` runs on every press.
CleanupToggleChip* cleanupToggleChip(const QString& title, bool on, const kit::AdaptiveColor& color,
                                     const std::optional<QString>& accessibilityName, std::function<void()> action,
                                     QWidget* parent = nullptr);

}  // namespace velmar::ui::main
