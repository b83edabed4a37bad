#pragma once
// The small capsules the stem editor draws itself: the tab buttons (symbol, label, activity dot),
// the Reset chip, the EQ analyzer chip, the saturation header chips and its status badge. One
// painted button with a look the owner sets; a badge is the same capsule that takes no clicks. A
// change of look can pass along a motion: the fills, the border and the inks move from the old
// look to the new one while the texts, the symbol and the size change at once.
#include <QAbstractButton>
#include <QFont>
#include <QString>

#include <optional>

#include "ui/kit/motion.h"
#include "ui/kit/theme.h"

namespace velmar::ui::studio::stems {

struct StemChipLook {
    QString symbol;                // none when empty
    double symbolSize = 9.0;
    QString label;
    QFont font;
    kit::AdaptiveColor ink = kit::Theme::textPrimary;
    QString trailing;              // a second word in its own colour ("On", "Off")
    QFont trailingFont;
    kit::AdaptiveColor trailingInk = kit::Theme::textPrimary;
    bool gradient = false;         // the accent gradient in place of `fill`
    std::optional<kit::AdaptiveColor> fill;
    kit::AdaptiveColor border = kit::Theme::stroke;
    double padX = 11.0;
    double padY = 6.0;
    double spacing = 5.0;
    bool dot = false;              // a filled 5 × 5 circle after the label
    kit::AdaptiveColor dotInk = kit::Theme::textPrimary;
    double tracking = 0.0;
    friend bool operator==(const StemChipLook&, const StemChipLook&) = default;
};

class StemEditorChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit StemEditorChip(QWidget* parent = nullptr);
    // A new look at once; the same look again leaves a running change to finish.
    void setLook(const StemChipLook& look);
    // A new look reached along `motion` (the kit's Animator: reduce motion and animations off
    // honoured); the same look again changes nothing.
    void setLook(const StemChipLook& look, const kit::MotionToken& motion);
    // How far the last change of look has come: 0 when it begins, 1 once settled.
    double blend() const { return blend_.value(); }
    const StemChipLook& look() const { return look_; }
    // Draws as a badge: no pointer cursor, no focus, clicks pass through.
    void setBadge(bool badge);
    // What assistive technology reads as the chip's value ("On", "Off"); a checked chip reads as
    // selected.
    void setAccessibleValue(const QString& value) { accessibleValue_ = value; }
    QString accessibleValue() const { return accessibleValue_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StemChipLook look_;
    StemChipLook from_;  // the look a running change leaves
    QString accessibleValue_;
    kit::Animator blend_;
};

}  // namespace velmar::ui::studio::stems
