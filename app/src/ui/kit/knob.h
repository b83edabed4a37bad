#pragma once
// The rotary control through which nearly every numeric setting is edited. The knob shows a
// position (0…1) that its owner gives it, with the owner's text for the value, and reports every
// edit: dragging (160 points of travel for the whole range, 1600 with Shift), arrow keys (±0.02,
// ±0.002 with Shift), a double-click reset, a context menu, accessibility adjustments and a small
// typed-entry popover. Setting the value from outside never reports an edit, so a binding to the
// model cannot loop. Every edit is announced by editStarted() exactly once before its first
// change (once per drag, key step, reset, Smart restore or committed entry): owners record their
// undo step there. A drag shows and reports its position at most once a display frame (every
// move still counts towards it); a release, a lost focus or the knob hidden reports the last
// one at once. Main thread only.
#include <QColor>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <vector>

#include "ui/kit/frame_pace.h"
#include "ui/kit/knob_value_scale.h"
#include "ui/kit/motion.h"
#include "ui/kit/theme.h"

class QLineEdit;
class QMenu;

namespace velmar::ui::kit {

class Popover;
class StudioGuidance;
class TextLabel;
class VelmarChip;
class KnobValueButton;

class Knob final : public QWidget {
    Q_OBJECT
public:
    static constexpr double SWEEP = 270.0;
    static constexpr double START_ANGLE = 135.0;
    static constexpr double DRAG_RANGE = 160.0;
    static constexpr double FINE_DRAG_RANGE = 1600.0;
    static constexpr double KEY_STEP = 0.02;
    static constexpr double FINE_KEY_STEP = 0.002;
    static constexpr double EFFECTIVE_OFFSET = 0.012;
    static constexpr double ENTRY_WIDTH = 232.0;

    Knob(const QString& title, double value, const QString& display, double size, QWidget* parent = nullptr);
    ~Knob() override;

    // The owner's side. None of these report an edit.
    void setValue(double value);
    double value() const { return value_; }
    void setDisplay(const QString& display);
    QString display() const { return display_; }
    void setDialSlotHeight(std::optional<double> height);
    void setResetValue(std::optional<double> reset);
    std::optional<double> resetValue() const { return resetValue_; }
    // The position (and its text) actually in effect, when it can differ from the stored one.
    void setEffective(std::optional<double> value, std::optional<QString> display);
    void setTint(std::optional<QColor> tint);
    // Enables typed entry and the Smart caption.
    void setEntry(std::optional<KnobValueScale> entry);
    // The Smart-recommended position marked on the dial (panels set it per knob).
    void setSmartMarker(std::optional<double> marker);
    std::optional<double> smartMarker() const { return smartMarker_; }

    QString title() const { return title_; }
    double size() const { return size_; }
    // The shown position and text (the effective ones when present).
    double shownValue() const;
    QString shownText() const;
    // The stored and effective positions differ by more than 0.012 (limited to 0…1 first).
    bool hasEffectiveOffset() const;
    bool dragging() const { return dragStart_.has_value(); }
    bool hovering() const { return hovering_; }
    bool keyboardFocused() const { return keyboardFocused_; }
    // "Smart: 2.5 dB · Current: … . Right-click or open the value to restore Smart.", present only
    // with both a Smart marker and an entry scale.
    std::optional<QString> smartCaption() const;
    // The accessibility hint: what the gestures do, with the entry and reset sentences only when
    // the knob has them.
    QString accessibilityHint() const;
    // The widest value text the readout keeps room for.
    QString widthReserve() const;

    // Geometry of a dial of edge `size`: where the pointer dot sits for a position (from the
    // dial's centre, y down), and how much of the sweep (0.001…1) the value arc covers.
    static QPointF pointerOffset(double size, double position);
    static double arcFraction(double position);
    // The centre of the dial in the knob's coordinates.
    QPointF dialCenter() const;
    QRectF dialRect() const;
    QRect valueButtonGeometry() const;

    // Actions shared by the keyboard, the context menu, the popover and accessibility.
    void stepBy(double delta);          // limited to 0…1, only while enabled
    void beginValueEntry();             // only while enabled and with an entry scale
    void restoreSmart();                // only while enabled and with a marker
    void resetToDefault(bool limited);  // limited: clamped to 0…1 (accessibility); the menu writes it as is
    // Commits the entry text; false (and an error shown) when it is rejected.
    bool commitEntry(const QString& text);

    // The typed-entry popover (present while or after it was shown).
    bool enteringValue() const { return enteringValue_; }
    Popover* entryPopover() const { return popover_; }
    QLineEdit* entryField() const { return entryField_; }
    std::optional<QString> entryError() const { return entryError_; }
    // The context menu as it would open now (owned by the caller).
    QMenu* buildContextMenu(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // Before the first change of each edit.
    void editStarted();
    // The position the user set.
    void valueEdited(double value);
    void enteringValueChanged(bool entering);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class KnobValueButton;
    void edit(double value);  // editStarted, then the new value
    void setDragging(std::optional<double> start);
    void showDragStep();  // the drag's position repainted and reported
    void setHovering(bool hovering);
    void textChanged();
    void resendGuidance();
    void clearGuidance();
    StudioGuidance* guidance();
    void layoutChildren();
    void updateAccessibility();
    void closeEntry();
    void buildEntryPopover();
    void refreshEntryPopover();
    bool inDial(const QPointF& point) const;
    QColor tintColor() const;
    double dialSlot() const;

    QString title_;
    double value_;
    QString display_;
    double size_;
    std::optional<double> dialSlotHeight_;
    std::optional<double> resetValue_;
    std::optional<double> effectiveValue_;
    std::optional<QString> effectiveDisplay_;
    std::optional<QColor> tint_;
    std::optional<KnobValueScale> entry_;
    std::optional<double> smartMarker_;

    std::optional<double> dragStart_;
    QPointF lastTranslation_;
    double shownDragValue_ = 0.0;  // the drag's position last repainted and reported
    FramePace dragPace_{[this] { showDragStep(); }};
    std::optional<QPointF> pressPoint_;
    bool suppressDrag_ = false;  // the press belonged to a double-click
    bool hovering_ = false;
    bool keyboardFocused_ = false;
    bool focusByKeyboard_ = false;  // how focus last came: by keyboard, or by a click
    QUuid guidanceID_ = QUuid::createUuid();
    QPointer<StudioGuidance> guidanceUsed_;  // where this knob last wrote, to clear it when it goes
    Animator dragLook_;  // 0 idle … 1 dragging: the thicker arc, stronger glow and larger dot

    bool enteringValue_ = false;
    std::optional<QString> entryError_;
    KnobValueButton* valueButton_ = nullptr;
    Popover* popover_ = nullptr;
    QWidget* entryContent_ = nullptr;
    QLineEdit* entryField_ = nullptr;
    TextLabel* entryUnit_ = nullptr;
    TextLabel* entryRange_ = nullptr;
    TextLabel* entryCaption_ = nullptr;
    VelmarChip* entryRestore_ = nullptr;
    TextLabel* entryEffectiveNote_ = nullptr;
    VelmarChip* entryReset_ = nullptr;
};

}  // namespace velmar::ui::kit
