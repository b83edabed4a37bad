#pragma once
// The fade block of the waveform card's accessory panel, titled "FADES & TRIM": one editor for
// the fade-in ("IN") and one for the fade-out ("OUT"), each a duration slider on a square-root
// scale over 0…30 s (half the travel covers 0 to 7.5 s; a move writes whole tenths of a second)
// and a Fast/Smooth/Slow curve menu. Trims have no control here: they, and the fades too, are
// also edited with the handles over the waveform. Every slider drag and every menu choice takes
// one model checkpoint first. While fades cannot be edited (the host says why) the whole block is
// disabled and its reason is its tip. Main thread only.
#include <QString>
#include <QWidget>

#include <optional>

#include "settings/control_model.h"
#include "ui/kit/buttons.h"

class QMenu;

namespace velmar::ui::kit {
class InfoDot;
class MiniSlider;
class TextLabel;
}  // namespace velmar::ui::kit

namespace velmar::ui::main {

// The curve presets and how a stored curve is named.
struct FadeShapes {
    FadeShapes() = delete;
    static constexpr double FAST = -0.7;
    static constexpr double SMOOTH = 0.0;
    static constexpr double SLOW = 0.7;
    // "Fast" below −0.25, "Slow" above 0.25, "Smooth" between (both ends included).
    static QString name(double shape);
};

// The duration slider's scale and the texts of a length.
struct FadeLengthScale {
    FadeLengthScale() = delete;
    static constexpr double MAX_SECONDS = 30.0;
    // √(seconds ÷ 30): a stored length above 30 s lies past the end (the slider pegs it there).
    static double position(double seconds);
    // The length a slider position writes: p² × 30 on whole tenths (half away from zero).
    static double seconds(double position);
    // "OFF" below 0.05 s, else one decimal and " s".
    static QString text(double seconds);
    static bool off(double seconds) { return !(seconds >= 0.05); }
};

// The curve menu's button: the current curve's name and a chevron on a 76 × 26 capsule.
class FadeShapeMenu final : public kit::KitButtonBase {
    Q_OBJECT
public:
    FadeShapeMenu(const QString& name, QWidget* parent = nullptr);
    static constexpr double WIDTH = 76.0;
    static constexpr double HEIGHT = 26.0;

    void setShape(double shape);
    double shape() const { return shape_; }
    QString shapeName() const { return FadeShapes::name(shape_); }
    QString accessibleValue() const override { return shapeName(); }
    // The menu as it opens now (owned by the caller): "Fast", "Smooth", "Slow".
    QMenu* buildMenu(QWidget* parent = nullptr);

Q_SIGNALS:
    // A preset was chosen (also the one already shown).
    void shapeChosen(double value);

protected:
    QSizeF contentSize() const override { return {WIDTH, HEIGHT}; }
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    double shape_ = 0.0;
};

// One fade: its title row (symbol and title, the length, the curve menu) over the slider.
class FadeEditor final : public QWidget {
    Q_OBJECT
public:
    // `title` "IN" edits the fade-in; any other the fade-out.
    FadeEditor(settings::ControlModel& model, const QString& title, QWidget* parent = nullptr);

    settings::FadeEnd end() const { return end_; }
    // "Fade in" / "Fade out" and the tip's "Fade-in" / "Fade-out".
    QString name() const;
    QString tipName() const;
    kit::MiniSlider* slider() const { return slider_; }
    FadeShapeMenu* shapeMenu() const { return shape_; }
    kit::TextLabel* valueLabel() const { return value_; }
    // The tips of the editor and its controls: their own, or a reason that replaces them all
    // while the fades cannot be edited (the innermost tip is the one a pointer shows).
    void applyTips(const std::optional<QString>& unavailableReason);

private:
    void refresh();
    double seconds() const;
    double storedShape() const;

    settings::ControlModel& model_;
    settings::FadeEnd end_;
    kit::TextLabel* value_ = nullptr;
    FadeShapeMenu* shape_ = nullptr;
    kit::MiniSlider* slider_ = nullptr;
};

class FadeControls final : public QWidget {
    Q_OBJECT
public:
    explicit FadeControls(settings::ControlModel& model, QWidget* parent = nullptr);

    static const QString TITLE;
    static const QStringList INFO_LINES;

    FadeEditor* fadeIn() const { return in_; }
    FadeEditor* fadeOut() const { return out_; }
    kit::InfoDot* info() const { return info_; }
    // None: fades can be edited. A reason: the block is disabled and the reason is its tip.
    void setUnavailableReason(const std::optional<QString>& reason);
    const std::optional<QString>& unavailableReason() const { return reason_; }

private:
    FadeEditor* in_ = nullptr;
    FadeEditor* out_ = nullptr;
    kit::InfoDot* info_ = nullptr;
    std::optional<QString> reason_;
};

}  // namespace velmar::ui::main
