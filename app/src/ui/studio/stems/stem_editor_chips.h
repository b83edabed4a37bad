#pragma once
// The small capsules the stem editor draws itself: the tab buttons (symbol, label, activity dot),
// the Reset chip, the EQ analyzer chip, the saturation header chips and its status badge. One
// painted button with a look the owner sets; a badge is the same capsule that takes no clicks.
#include <QAbstractButton>
#include <QFont>
#include <QString>

#include <optional>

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
};

class StemEditorChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit StemEditorChip(QWidget* parent = nullptr);
    void setLook(const StemChipLook& look);
    const StemChipLook& look() const { return look_; }
    // Draws as a badge: no pointer cursor, no focus, clicks pass through.
    void setBadge(bool badge);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StemChipLook look_;
};

}  // namespace velmar::ui::studio::stems
