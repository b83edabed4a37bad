#pragma once
// The heading of a card that switches between modes or sub-tabs (the Color, Character and
// Dynamics cards): the card's own leading part, its mode or tab selector in a sunken well, and
// optional trailing content. It lays them out in one row when they fit the width offered —
// leading, a spacer of at least 8, the well, a spacer of at least 8, trailing, 14 pt apart — and
// otherwise in two rows 12 pt apart: leading and trailing first, then the well at most
// `modeMaxWidth` wide, centred. The well insets its content 3 pt on a rounded rectangle
// (radius 8) filled with the sink shade at 0.28. Main thread only.
#include <QWidget>

#include <optional>

namespace velmar::ui::kit {

// Whether the one-row layout fits `offered` points: the parts at their natural widths, two
// spacers of 8 (one when there is no trailing part) and the 14 pt gaps between all of them.
bool sectionHeaderFitsOneRow(double leading, double well, std::optional<double> trailing, double offered);

class SectionModeHeader final : public QWidget {
    Q_OBJECT
public:
    static constexpr int ONE_ROW_SPACING = 14;
    static constexpr int MIN_SPACER = 8;
    static constexpr int ROW_SPACING = 12;
    static constexpr int WELL_INSET = 3;
    static constexpr double WELL_RADIUS = 8.0;

    // Takes over the three parts as children; `trailing` may be none.
    SectionModeHeader(double modeMaxWidth, QWidget* leading, QWidget* modes, QWidget* trailing = nullptr,
                      QWidget* parent = nullptr);

    bool twoRows() const { return twoRows_; }
    QWidget& well() const { return *well_; }
    QWidget& modes() const { return *modes_; }
    double modeMaxWidth() const { return modeMaxWidth_; }
    // The layout at `width`: whether it takes two rows (also what the widget uses at its width).
    bool twoRowsAt(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void place();
    int wellNaturalWidth() const;
    int wellHeight() const;
    double modeMaxWidth_;
    QWidget* leading_;
    QWidget* modes_;
    QWidget* trailing_;
    QWidget* well_;
    bool twoRows_ = false;
};

}  // namespace velmar::ui::kit
