#pragma once
// Hover tooltips: the kit's own bubbles, never the platform's. One coordinator (TooltipCenter)
// decides which tip shows and when: a pointer merely passing over a control shows nothing, the
// next tip comes sooner while the user browses from control to control, any click, drag or wheel
// hides it at once, and the main window can suspend it during blocking work. Controls become tip
// targets through tip()/tipIfPresent() (a TipModifier watching the control's hover and focus);
// each top-level window draws the tip of its own controls in a TooltipLayer laid over its content.
// Inside the Studio workspace (a scope carrying a StudioGuidance) hover text goes to the guidance
// line instead of a bubble. A tip's text is also the control's accessible description.
// All timing runs on uiScheduler(). Main thread only.
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QStaticText>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <utility>

#include "ui/kit/motion.h"

namespace velmar::ui::kit {

// The guidance line of the Studio workspace: the hovered control's text, else the keyboard-focused
// control's, else nothing. The Studio workspace owns one and sets it on its root with
// setStudioGuidance(); tip targets inside send their text to it instead of showing a bubble.
class StudioGuidance final : public QObject {
    Q_OBJECT
public:
    using Entry = std::pair<QUuid, QString>;
    explicit StudioGuidance(QObject* parent = nullptr) : QObject(parent) {}

    const std::optional<QString>& text() const { return text_; }
    const std::optional<Entry>& hover() const { return hover_; }
    const std::optional<Entry>& focus() const { return focus_; }

    // Stores (id, text) in the focus slot or the hover slot, replacing what was there.
    void show(const QString& text, const QUuid& id, bool focused);
    // Empties the slot only when it holds `id`; another control's entry stays.
    void clear(const QUuid& id, bool focused);
    // Empties both slots and the text (a new section shows: no stale hint of the previous one).
    void reset();

    // The guidance of `widget`'s scope: the nearest one set on it or an ancestor, else none.
    static StudioGuidance* of(const QWidget* widget);

Q_SIGNALS:
    void textChanged();

private:
    void recompute();
    std::optional<QString> text_;
    std::optional<Entry> hover_;
    std::optional<Entry> focus_;
};

// Makes `guidance` the guidance of `scope` and everything inside it (nullptr removes it).
void setStudioGuidance(QWidget* scope, StudioGuidance* guidance);

class TooltipCenter final : public QObject {
    Q_OBJECT
public:
    struct Active {
        QUuid id;
        QString text;
        QRectF anchor;  // the control in its window's coordinates
        QPointer<QWidget> window;
        friend bool operator==(const Active& a, const Active& b) {
            return a.id == b.id && a.text == b.text && a.anchor == b.anchor && a.window == b.window;
        }
    };

    static constexpr double REVEAL_SEC = 0.9;
    static constexpr double BROWSING_REVEAL_SEC = 0.45;
    // How long after a tip appeared or went away the next one still comes at the browsing delay.
    static constexpr double BROWSING_WINDOW_SEC = 1.6;
    static constexpr double SHOW_FADE_SEC = 0.12;
    static constexpr double HOVER_END_FADE_SEC = 0.09;
    static constexpr double DISMISS_FADE_SEC = 0.08;

    // The one center, created on first use; it installs the application's event watcher.
    static TooltipCenter& shared();

    // The pointer entered a control. `window` nullptr means the active window.
    void hoverBegan(const QUuid& id, const QString& text, const QRectF& anchor, QWidget* window);
    // The pointer left a control, or its tips were switched off.
    void hoverEnded(const QUuid& id);
    // Hides the tip on screen, if any.
    void dismissActive();
    // Forgets the pending tip and hides the one on screen (clicks, drags, wheel, and the main
    // window on a change of tab, workspace or Focus mode).
    void dismissAll();
    // While suspended, hovers start nothing; suspending cancels and hides, resuming shows nothing.
    void setSuspended(bool suspended);
    bool isSuspended() const { return suspended_; }

    const std::optional<Active>& active() const { return active_; }
    std::optional<QUuid> pendingId() const { return pending_; }
    // How long the last hide fades out (0.09 s when its hover ended, 0.08 s when dismissed).
    double lastHideFadeSec() const { return lastHideFadeSec_; }

    // For tests: back to idle with no recent tip, nothing pending and nothing suspended.
    void resetForTesting();

Q_SIGNALS:
    // Only when the tip on screen really changes.
    void activeChanged();

private:
    TooltipCenter();
    void setActive(std::optional<Active> value);
    void markShownOrHidden();
    void cancelReveal();
    void reveal(QUuid id, QString text);

    std::optional<Active> active_;
    bool suspended_ = false;
    std::optional<QUuid> pending_;
    QRectF pendingAnchor_;
    QPointer<QWidget> pendingWindow_;
    uint64_t revealTask_ = 0;
    bool recent_ = false;          // a tip appeared or went away less than 1.6 s ago
    uint64_t recentExpiry_ = 0;
    double lastHideFadeSec_ = DISMISS_FADE_SEC;
    bool dismissQueued_ = false;
    friend class TooltipEventWatcher;
};

// Turns a control into a tip target (an event filter on the control, owned by it). Reports hover
// to the center, or to the scope's StudioGuidance; keyboard focus only ever feeds the guidance line.
class TipModifier final : public QObject {
    Q_OBJECT
public:
    TipModifier(QWidget* control, const QString& text);
    ~TipModifier() override;

    QString text() const { return text_; }
    void setText(const QString& text);
    QUuid id() const { return id_; }
    QWidget* control() const { return control_; }

    // The modifier of `control`, if it has one.
    static TipModifier* of(const QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pointerInside(bool inside);
    void tooltipsSwitched();
    QWidget* control_;
    QString text_;
    QUuid id_;
    QPointer<StudioGuidance> guidanceUsed_;  // where this control last wrote, to clear it later
};

// Gives `control` the tip `text` (replacing an earlier text of its own) and returns its modifier.
TipModifier* tip(QWidget* control, const QString& text);
// With a text that is present and not empty, as tip(); otherwise removes any tip of `control`
// (and the accessible description it gave) and returns nullptr.
TipModifier* tipIfPresent(QWidget* control, const std::optional<QString>& text);

// The bubble's look: the text centred in a 300-point column, 14 points of margin left and right,
// 10 top and bottom, on a rounded card with a border and a deep shadow.
struct TipBubble {
    TipBubble() = delete;
    static constexpr double TEXT_WIDTH = 300.0;
    static constexpr double MARGIN_X = 14.0;
    static constexpr double MARGIN_Y = 10.0;
    static constexpr double RADIUS = 8.0;
    static constexpr double SHADOW_RADIUS = 11.0;
    static constexpr double SHADOW_OFFSET_Y = 4.0;
    static QFont font();
    // The whole bubble (margins included) for a text.
    static QSizeF size(const QString& text);
    static void paint(class QPainter& painter, const QRectF& rect, const QString& text);
    // The two layers of paint: the shadow, card and border, then the text.
    static void paintCard(class QPainter& painter, const QRectF& rect);
    static void paintText(class QPainter& painter, const QRectF& rect, const QString& text);
    // The same, with the text laid out beforehand (plain, TEXT_WIDTH wide, centred, word-wrapped).
    static void paintText(class QPainter& painter, const QRectF& rect, const QStaticText& text);
};

// Where a bubble goes next to its control, kept inside its window.
struct TooltipBubble {
    TooltipBubble() = delete;
    static constexpr double GAP = 10.0;
    static constexpr double MARGIN = 8.0;
    // The bubble's centre for a bubble of `bubble` size, the control `anchor` and the layer size.
    static QPointF resolvedPosition(const QSizeF& bubble, const QRectF& anchor, const QSizeF& container);
    static QRectF resolvedRect(const QSizeF& bubble, const QRectF& anchor, const QSizeF& container);
};

// Laid over a top-level window's content, raised, transparent for the mouse: draws the tip on
// screen when it belongs to this window (or to "the active window" and this is it).
// Makes `root` the root of a tooltip layer of its own: the tips of the controls inside it draw in
// its coordinates and over it (a sheet drawn inside a window), not in its window's layer.
void setTooltipRoot(QWidget* root);
// The nearest tooltip root at or above `widget`, else its top-level window.
QWidget* tooltipRootOf(const QWidget* widget);

class TooltipLayer final : public QWidget {
    Q_OBJECT
public:
    // The layer of `window`'s tooltip root (its top-level window unless a root was set below it),
    // created on first use.
    static TooltipLayer* ensure(QWidget* window);
    static TooltipLayer* of(const QWidget* window);

    // What the layer draws now (for tests): the bubble's rectangle and text, if it draws one.
    std::optional<QRectF> bubbleRect() const;
    QString bubbleText() const { return shownText_; }
    double bubbleOpacity() const { return opacity_.value(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit TooltipLayer(QWidget* window);
    bool drawsHere(const TooltipCenter::Active& active) const;
    void follow();
    QString shownText_;
    QRectF shownAnchor_;
    QUuid shownId_;
    bool showing_ = false;
    Animator opacity_;
    // The fully shown bubble's card, drawn once: views animating under it repaint the layer every
    // frame. The text is drawn over it each time, as the screen's text rendering wants, from a
    // layout kept with its text; so is the bubble's measured size.
    QPixmap bubblePicture_;
    QRectF pictureRect_;
    mutable std::optional<QString> sizedText_;
    mutable QSizeF sizedBubble_;
    QStaticText preparedText_;
    int pictureScheme_ = -1;
};

}  // namespace velmar::ui::kit
