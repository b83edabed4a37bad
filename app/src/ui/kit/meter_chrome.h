#pragma once
// The shared progress bar and the pieces of meter chrome: what a readout shows (MeterState, a view
// type unrelated to the monitoring meters' own state), the fraction a level maps to, the position
// of scale labels, and the thin capsule ProgressBar that becomes a scrubber when given a seek action.
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include <QColor>
#include <QFont>

namespace velmar::ui::kit {

// What a meter's numeric readout shows.
class MeterState {
public:
    enum class Kind { value, none, off, bypassed, zero };
    static MeterState value(QString text) { return MeterState(Kind::value, std::move(text)); }
    static MeterState none() { return MeterState(Kind::none, {}); }
    static MeterState off() { return MeterState(Kind::off, {}); }
    static MeterState bypassed() { return MeterState(Kind::bypassed, {}); }
    static MeterState zero() { return MeterState(Kind::zero, {}); }
    Kind kind() const { return kind_; }
    // The text every readout shows for this state.
    QString text() const;
    friend bool operator==(const MeterState& a, const MeterState& b) {
        return a.kind_ == b.kind_ && (a.kind_ != Kind::value || a.text_ == b.text_);
    }

private:
    MeterState(Kind kind, QString text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    QString text_;
};

// A level's place between `minVal` and `maxVal`: at or below 0 gives 0, at or above 1 gives 1, and
// a result that is not a number (an empty range at the level itself) gives 1.
double meterFraction(double level, double minVal, double maxVal);

// The centre of a scale label's 24-wide box on a scale `width` wide: kept 12 inside either end.
double meterScaleLabelCentre(double fraction, double width);

// A progress fraction as drawn: clamped to 0…1, anything not finite draws as 0.
double progressDrawnFraction(double progress);
// The whole percentage of a progress, truncated toward zero after clamping ("42%" for 0.425; a
// progress that is not finite reads "0%").
QString progressPercentLabel(double progress);

// A thin capsule bar showing a fraction. With a seek action it shows a round handle at the fill's
// end (8 across, 11 while hovered) and a press or drag reports the fraction under the pointer.
class ProgressBar : public QWidget {
    Q_OBJECT
public:
    using SeekAction = std::function<void(double)>;
    explicit ProgressBar(double progress = 0.0, SeekAction onSeek = {}, QWidget* parent = nullptr);

    void setProgress(double progress);
    double progress() const { return progress_; }
    void setOnSeek(SeekAction onSeek);
    bool hasSeek() const { return static_cast<bool>(onSeek_); }
    bool hovering() const { return hovering_; }
    // The handle's rectangle in the bar's coordinates; empty without a seek action.
    QRectF handleRect() const;
    // The fill's width for the current progress.
    double fillWidth() const;

    QSize sizeHint() const override { return {120, 4}; }
    QSize minimumSizeHint() const override { return {0, 4}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void seekTo(double x);
    void updateAccessibleValue();
    double progress_;
    SeekAction onSeek_;
    bool hovering_ = false;
    bool dragging_ = false;
};

// A reading in heavy monospaced digits whose width is held by a hidden placeholder, so the digits
// do not shift as they change; a reading wider than the placeholder widens it.
class MeterReadout : public QWidget {
    Q_OBJECT
public:
    MeterReadout(MeterState state, QString placeholder, double size, QColor color, QWidget* parent = nullptr);
    void setState(MeterState state);
    const MeterState& state() const { return state_; }
    // The reading's colour (a card that colours its reading by level).
    void setColor(const QColor& color);
    const QColor& color() const { return color_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont readoutFont() const;
    MeterState state_;
    QString placeholder_;
    double size_;
    QColor color_;
};

// The small tick labels under a meter: 12 high, each label in a 24-wide box kept inside the ends.
// Hidden from accessibility.
class MeterScale : public QWidget {
    Q_OBJECT
public:
    struct Label {
        QString text;
        double fraction;
    };
    explicit MeterScale(std::vector<Label> labels, QWidget* parent = nullptr);
    // Each label's box in the scale's coordinates, in the order given.
    std::vector<QRectF> labelBoxes() const;
    QSize sizeHint() const override { return {120, 12}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Label> labels_;
};

// A horizontal level bar: graduated track, a safe-warn-danger gradient fill with a glowing dot at
// its moving end, and an optional peak-hold capsule standing 2 out above and below the bar.
class LiveMeterBar : public QWidget {
    Q_OBJECT
public:
    using Readout = std::function<QString(float)>;
    LiveMeterBar(float value, std::optional<float> hold, float minVal, float maxVal, float warnAt, float dangerAt,
                 QString label, Readout readout, QWidget* parent = nullptr);
    void setLevels(float value, std::optional<float> hold);

    // Geometry in the bar's coordinates (the widget keeps 2 above and below for the hold marker).
    QRectF barRect() const;
    double fillWidth() const;
    bool showsDot() const;
    std::optional<double> holdLeft() const;
    // The warn stop's location in the fill's gradient.
    double warnStop() const;
    QSize sizeHint() const override { return {160, 10 + 4}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction(float level) const;
    void updateAccessibleValue();
    float value_;
    std::optional<float> hold_;
    float minVal_, maxVal_, warnAt_, dangerAt_;
    Readout readout_;
};

}  // namespace velmar::ui::kit
