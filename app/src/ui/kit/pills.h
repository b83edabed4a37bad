#pragma once
// A segmented choice drawn as a sunken track whose pills share its width (PillSelector), and the
// small "i" button beside a panel title that opens an explanation (InfoDot).
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "ui/kit/buttons.h"
#include "ui/kit/text.h"

namespace velmar::ui::kit {

class Popover;

// One option of a pill selector; clicking it selects its value.
class PillButton final : public KitButtonBase {
    Q_OBJECT
public:
    static constexpr double MINIMUM_SCALE = 0.82;
    PillButton(const QString& label, QWidget* parent = nullptr);
    // The tint follows along `motion` (the selector's micro token; the softer one on a click).
    void setSelected(bool selected, const MotionToken& motion = Motion::micro);
    // How far the selected tint is drawn (0…1).
    double tint() const { return tint_.value(); }
    // Shows the current state at once (a selector that is just being built).
    void settleTint() { tint_.jumpTo(selected_ ? 1.0 : 0.0); }
    bool isSelected() const { return selected_; }
    QString label() const { return label_; }
    // The label as it fits the pill's width now: shrunk, at most to 82 %, then elided.
    FittedText fitted() const;
    double borderWidth() const;
    bool accessibleSelected() const override { return selected_; }
    QSize minimumSizeHint() const override;

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;
    std::optional<double> rectRingRadius() const override { return 8.0; }

private:
    QString label_;
    bool selected_ = false;
    Animator tint_;
};

class PillSelector final : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QVariant value;
        QString label;
    };
    using OptionTooltip = std::function<std::optional<QString>(const QVariant&)>;

    PillSelector(std::vector<Option> options, const QVariant& selection, double spacing,
                 OptionTooltip optionTooltip = {}, QWidget* parent = nullptr);

    // Enumerations (and other integral values) travel as their underlying integer.
    template <class E>
    static PillSelector* forEnum(const std::vector<std::pair<E, QString>>& options, E selection, double spacing,
                                 std::function<std::optional<QString>(E)> optionTooltip = {}, QWidget* parent = nullptr) {
        std::vector<Option> list;
        for (const auto& [value, label] : options) list.push_back({toVariant(value), label});
        OptionTooltip tooltip;
        if (optionTooltip) {
            tooltip = [optionTooltip](const QVariant& v) { return optionTooltip(static_cast<E>(v.toLongLong())); };
        }
        return new PillSelector(std::move(list), toVariant(selection), spacing, std::move(tooltip), parent);
    }
    template <class E>
    E selectionAs() const {
        return static_cast<E>(selection_.toLongLong());
    }
    template <class E>
    static QVariant toVariant(E value) {
        if constexpr (std::is_enum_v<E>) return QVariant::fromValue(static_cast<qlonglong>(static_cast<std::underlying_type_t<E>>(value)));
        else return QVariant::fromValue(static_cast<qlonglong>(value));
    }

    void setSelection(const QVariant& selection);
    QVariant selection() const { return selection_; }
    // The selected option's index, or −1 when the selection matches none.
    int selectedIndex() const;
    int count() const { return static_cast<int>(pills_.size()); }
    PillButton* pill(int index) const { return pills_.at(static_cast<size_t>(index)); }
    double trackBorderWidth() const;
    // The pills share the track's width equally, so the track asks for as many of the widest
    // pill's width as it has pills: at that width every label shows whole.
    QSize sizeHint() const override;
    static constexpr double TRACK_RADIUS = 11.0;
    static constexpr int TRACK_INSET = 3;

Q_SIGNALS:
    // A click on a pill (also on the selected one).
    void selectionChanged(const QVariant& selection);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void select(const QVariant& selection, const MotionToken& motion);
    std::vector<Option> options_;
    std::vector<PillButton*> pills_;
    QVariant selection_;
};

// The "i" beside a panel title: opens a popover with the title and one paragraph per line.
class InfoDot final : public KitButtonBase {
    Q_OBJECT
public:
    InfoDot(const QString& title, const QStringList& lines, QWidget* parent = nullptr);
    bool isShown() const { return shown_; }
    void setShown(bool shown);
    Popover* popover() const { return popover_; }
    QString accessibleValue() const override;
    static constexpr double SYMBOL = 11.0;
    // The click area: a circle 1.8 times the symbol's size.
    static constexpr double HIT_DIAMETER = SYMBOL * 1.8;
    bool hitButton(const QPoint& pos) const override;
    static constexpr double TEXT_WIDTH = 300.0;
    static constexpr int INSET = 13;

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    QString title_;
    QStringList lines_;
    bool shown_ = false;
    Popover* popover_ = nullptr;
};

}  // namespace velmar::ui::kit
