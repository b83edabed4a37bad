#pragma once
// The small painted controls of the repair panel: one button whose whole look is a value
// (`RepairButtonLook`: symbol, title, fonts, ink, fill, outline, corner, height, a spinner in
// place of the symbol, a status dot at its top-trailing corner, a trailing mark), and the
// builders of the looks the panel repeats: the region pill, the scope button, the status chip
// and the header action. Colours are resolved at paint time.
#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>

#include "ui/kit/buttons.h"
#include "ui/kit/theme.h"

namespace velmar::ui::kit {
class Spinner;
}

namespace velmar::ui::repair {

struct RepairButtonLook {
    enum class Fill { none, solid, horizontalGradient, verticalGradient };
    enum class Mark { none, dot, speaker };
    QString symbol;
    double symbolSize = 10.0;
    QString title;
    double titleSize = 10.0;
    QFont::Weight titleWeight = QFont::Black;
    kit::AdaptiveColor ink = kit::Theme::textPrimary;
    Fill fill = Fill::none;
    kit::AdaptiveColor fillFrom{};
    kit::AdaptiveColor fillTo{};
    std::optional<kit::AdaptiveColor> border;
    double radius = -1.0;  // below 0: a capsule
    double height = 26.0;
    double padX = 10.0;
    double spacing = 5.0;
    bool spinner = false;      // a small spinner stands before the title in place of the symbol
    bool stretch = false;      // takes the width it is given, content centred
    bool leading = false;      // content at the leading edge, the mark at the trailing one
    Mark mark = Mark::none;
    std::optional<kit::AdaptiveColor> statusDot;  // 5 × 5 at the top-trailing corner
    bool shadow = false;
    bool selected = false;     // the accessible selected trait
};

class RepairButton : public kit::KitButtonBase {
    Q_OBJECT
public:
    explicit RepairButton(const RepairButtonLook& look, QWidget* parent = nullptr);
    void setLook(const RepairButtonLook& look);
    const RepairButtonLook& look() const { return look_; }
    QString title() const { return look_.title; }
    bool accessibleSelected() const override { return look_.selected; }
    kit::Spinner* spinner() const { return spinner_; }

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeSpinner();
    RepairButtonLook look_;
    kit::Spinner* spinner_ = nullptr;
};

// The small capsule of secondary actions ("Clear", the Uncompress and Diagnose pills).
RepairButtonLook repairRegionPillLook(const QString& title, const QString& icon);
// "Selection" and "Whole Track".
RepairButtonLook repairScopeButtonLook(const QString& title, const QString& icon, bool active);
// A header action ("Undo", "Revert All").
RepairButtonLook repairHeaderActionLook(const QString& title, const QString& icon, const kit::AdaptiveColor& tint,
                                        bool emphasis);

// The region pill as a button of its own (the callers add tooltips and disabled states).
class RepairRegionPill final : public RepairButton {
    Q_OBJECT
public:
    RepairRegionPill(const QString& title, const QString& icon, QWidget* parent = nullptr);
};

// A status capsule ("PREVIEW", "REPAIRED"): the text in the colour on the colour at 0.12.
class RepairStatusChip final : public QWidget {
    Q_OBJECT
public:
    RepairStatusChip(const QString& text, const kit::AdaptiveColor& color, QWidget* parent = nullptr);
    QString text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    kit::AdaptiveColor color_;
};

// A rounded or capsule background painted behind a group (the tab picker's track, the monitor).
class RepairTrack final : public QWidget {
    Q_OBJECT
public:
    RepairTrack(const kit::AdaptiveColor& fill, const kit::AdaptiveColor& border, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    kit::AdaptiveColor fill_;
    kit::AdaptiveColor border_;
};

}  // namespace velmar::ui::repair
