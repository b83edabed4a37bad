#pragma once
// The small controls panels are built from: the base every kit button shares (hover, press
// feedback, disabled look, a keyboard-only accent focus ring, a disabled reason as tip and
// accessible description), the button styles (QuietChipButtonStyle, VelmarActionButtonStyle,
// VelmarUtilityButtonStyle) given to an ordinary titled button (VelmarButton), the titled chip in
// four kinds (VelmarChip), the toggle chips (VelmarBypassChip, VelmarOptionChip, ListenChip), the
// square icon button (VelmarIconButton), and the backgrounds of head-up labels and scheme cards.
// None holds document state: callers set values and connect clicked().
#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <optional>
#include <variant>

#include "ui/kit/motion.h"
#include "ui/kit/theme.h"

namespace velmar::ui::kit {

enum class VelmarChipKind { primary, quiet, signal, positive };

// Border of chips and buttons: 1 point, 1.75 with increased contrast.
double chipBorderWidth(bool increasedContrast);

// A plain button: no feedback of its own (the listen chip and the info dot).
struct PlainButtonStyle {
    friend bool operator==(const PlainButtonStyle&, const PlainButtonStyle&) = default;
};
// A soft highlight (radius 9) on hover; dims to 0.88 and shrinks to 0.98 while pressed.
struct QuietChipButtonStyle {
    static constexpr double HOVER_RADIUS = 9.0;
    friend bool operator==(const QuietChipButtonStyle&, const QuietChipButtonStyle&) = default;
};
// The chip look on an ordinary button, with a light overlay on hover.
struct VelmarActionButtonStyle {
    VelmarChipKind kind = VelmarChipKind::quiet;
    bool compact = false;
    friend bool operator==(const VelmarActionButtonStyle&, const VelmarActionButtonStyle&) = default;
};
// A low-key toolbar button: 30 high, a track-coloured background on hover or press.
struct VelmarUtilityButtonStyle {
    friend bool operator==(const VelmarUtilityButtonStyle&, const VelmarUtilityButtonStyle&) = default;
};
using KitButtonStyle = std::variant<PlainButtonStyle, QuietChipButtonStyle, VelmarActionButtonStyle, VelmarUtilityButtonStyle>;

// What a style draws for a state: the opacity and scale of the whole button and the alpha of its
// hover fill (0: none).
struct ButtonFeedback {
    double opacity = 1.0;
    double scale = 1.0;
    double hoverFill = 0.0;
};
ButtonFeedback buttonFeedback(const KitButtonStyle& style, bool enabled, bool hovered, bool pressed, bool reduceMotion);

// The shared base. The content lies inside a margin of RING_ROOM on every side, where the focus
// ring (2 points wide, 2 points outside the content) is drawn.
class KitButtonBase : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int RING_ROOM = 4;
    static constexpr double DISABLED_OPACITY = 0.38;

    explicit KitButtonBase(QWidget* parent = nullptr);

    void setButtonStyle(const KitButtonStyle& style);
    const KitButtonStyle& buttonStyle() const { return style_; }

    // The reason given while disabled: the tip and the accessible description then (none when
    // absent or empty, and none while enabled).
    void setDisabledReason(const std::optional<QString>& reason);
    const std::optional<QString>& disabledReason() const { return disabledReason_; }

    // Focusable by keyboard (Tab) or not at all.
    void setKeyboardFocusable(bool focusable);

    // The accessible value ("On", "Listening", "Open"…), empty when the control has none.
    virtual QString accessibleValue() const { return {}; }
    // Selected trait (option chip on, listen chip on, selected pill).
    virtual bool accessibleSelected() const { return false; }

    // What the control draws now, for tests and the accessibility of state.
    bool hovered() const { return hovered_; }
    double drawnOpacity() const;
    double drawnScale() const;
    bool showsFocusRing() const { return hasFocus() && keyboardFocus_; }
    // The content's rectangle (inside the ring room).
    QRectF contentRect() const;
    // Room kept around the content for the ring (RING_ROOM; 0 for controls with an inner ring).
    void setRingRoom(int room);
    int ringRoom() const { return ringRoom_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The content's own size and drawing, in content coordinates (0, 0 at its top-left).
    virtual QSizeF contentSize() const = 0;
    virtual void paintContent(QPainter& painter, const QRectF& rect) = 0;
    // Rounded ring (VelmarRectFocusRing, drawn inside the content) instead of the capsule outside it.
    virtual std::optional<double> rectRingRadius() const { return std::nullopt; }
    void refreshLook();

    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyDisabledReason();
    KitButtonStyle style_ = QuietChipButtonStyle{};
    std::optional<QString> disabledReason_;
    bool reasonManaged_ = false;
    bool reasonTipShown_ = false;
    int ringRoom_ = RING_ROOM;  // the tip belongs to the disabled reason
    bool hovered_ = false;
    bool keyboardFocus_ = false;
    Animator press_;
    Animator hover_;
    Animator ring_;
};

// Draws the chip surface of a kind: fill, border inside the shape, shadow of the primary kind.
// The corner radius is 8 compact, 10 regular.
void paintChipSurface(QPainter& painter, const QRectF& rect, VelmarChipKind kind, bool compact);
const AdaptiveColor& chipInk(VelmarChipKind kind);

// An ordinary titled button in one of the kit's styles.
class VelmarButton : public KitButtonBase {
    Q_OBJECT
public:
    VelmarButton(const QString& title, const KitButtonStyle& style, QWidget* parent = nullptr);

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;
};

// A titled chip: optional symbol, title, chip surface of its kind.
class VelmarChip : public KitButtonBase {
    Q_OBJECT
public:
    VelmarChip(const QString& title, const std::optional<QString>& systemImage, VelmarChipKind kind, bool compact,
               bool enabled, const std::optional<QString>& disabledReason, bool allowsKeyboardFocus,
               QWidget* parent = nullptr);
    QString title() const { return title_; }
    // A chip whose words follow its state ("Measure master", "Measuring…"); also its accessible name.
    void setTitle(const QString& title);
    VelmarChipKind kind() const { return kind_; }
    const std::optional<QString>& systemImage() const { return systemImage_; }
    bool compact() const { return compact_; }
    double borderWidth() const;
    // Where the title starts inside the content (for layout checks).
    double titleOffset() const;

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    QString title_;
    std::optional<QString> systemImage_;
    VelmarChipKind kind_;
    bool compact_;
};

// Switches a processor between on and bypassed; the caller's click handler does the switching.
class VelmarBypassChip : public KitButtonBase {
    Q_OBJECT
public:
    VelmarBypassChip(bool isEnabled, const QString& accessibilityName, bool compact,
                     const std::optional<QString>& scope, QWidget* parent = nullptr);
    void setProcessorEnabled(bool on);
    bool processorEnabled() const { return on_; }
    // The scope named before the state ("Vocals · On"); none shows the state alone.
    void setScope(const std::optional<QString>& scope);
    const std::optional<QString>& scope() const { return scope_; }
    QString text() const;
    QString symbol() const;
    double borderWidth() const;
    QString accessibleValue() const override;

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    void updateAccessibility();
    bool on_;
    bool compact_;
    std::optional<QString> scope_;
};

// An on/off option with a title and a symbol.
class VelmarOptionChip : public KitButtonBase {
    Q_OBJECT
public:
    VelmarOptionChip(const QString& title, const QString& systemImage, bool isOn, bool enabled, QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return on_; }
    QString systemImage() const { return systemImage_; }
    double borderWidth() const;
    QString accessibleValue() const override;
    bool accessibleSelected() const override { return on_; }

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;
    std::optional<double> rectRingRadius() const override { return 20.0; }

private:
    QString title_;
    QString systemImage_;
    bool on_;
};

// Auditions only the changes a module makes.
class ListenChip : public KitButtonBase {
    Q_OBJECT
public:
    ListenChip(bool on, bool enabled, bool compact, bool shortTitle, const std::optional<QString>& disabledReason,
               QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return on_; }
    QString title() const;
    QString symbol() const;
    double borderWidth() const;
    QString accessibleValue() const override;
    bool accessibleSelected() const override { return on_; }

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    bool on_;
    bool compact_;
    bool short_;
};

// A 32 × 32 square with a symbol; its title is its accessible name and its tip.
class VelmarIconButton : public KitButtonBase {
    Q_OBJECT
public:
    VelmarIconButton(const QString& title, const QString& systemImage, QWidget* parent = nullptr);
    double borderWidth() const { return 1.0; }
    // The symbol's colour (none: the primary text colour).
    void setSymbolTint(std::optional<AdaptiveColor> tint);
    const std::optional<AdaptiveColor>& symbolTint() const { return tint_; }

protected:
    QSizeF contentSize() const override { return {32, 32}; }
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    QString systemImage_;
    std::optional<AdaptiveColor> tint_;
};

// Gives `control` the reason as its tip when present and not empty; otherwise removes its tip.
struct DisabledReasonTip {
    DisabledReasonTip() = delete;
    static void apply(QWidget* control, const std::optional<QString>& reason);
};

// Backgrounds of small head-up labels laid over other content: a near-white fill in the light
// scheme, black at 0.55 in the dark one; as a capsule or a rounded rectangle.
class HudFill : public QWidget {
    Q_OBJECT
public:
    static QColor color(ColorScheme scheme);

protected:
    HudFill(std::optional<double> radius, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<double> radius_;  // none: a capsule
};
class HudCapsuleFill final : public HudFill {
    Q_OBJECT
public:
    explicit HudCapsuleFill(QWidget* parent = nullptr) : HudFill(std::nullopt, parent) {}
};
class HudRectFill final : public HudFill {
    Q_OBJECT
public:
    explicit HudRectFill(double radius, QWidget* parent = nullptr) : HudFill(radius, parent) {}
};

// A card background that depends on the scheme and on emphasis, with a border and a deep shadow
// (radius 14, 10 down; the widget keeps room for it around the shape).
class SchemeCardChrome final : public QWidget {
    Q_OBJECT
public:
    SchemeCardChrome(double radius, bool emphasized, QWidget* parent = nullptr);
    static QColor fill(ColorScheme scheme, bool emphasized);
    static constexpr int SHADOW_ROOM = 14;
    QRectF shapeRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double radius_;
    bool emphasized_;
};

}  // namespace velmar::ui::kit
