#pragma once
// The transparent layer over a song's waveform that shows and edits its trims and fades: two trim
// handles cut audio off the start and the end, two fade handles set the fade lengths and two
// curve handles bend the fade curves. It maps the song's timeline (seconds) linearly onto its
// width and owns no audio settings: its owner sets the six values (silently) and hears every
// edit; editStarted() comes once at the start of each handle drag, before the first change.
// The host decides whether the overlay is shown and takes the pointer. Main thread only.
#include <QPointF>
#include <QWidget>

#include <array>
#include <optional>

namespace velmar::ui::kit {

struct FadeEnvelope {
    double fadeIn = 0.0;        // seconds
    double fadeOut = 0.0;       // seconds
    double fadeInShape = 0.0;   // curve, used in −1…1
    double fadeOutShape = 0.0;  // curve, used in −1…1
    double trimStart = 0.0;     // seconds removed before this time
    double trimEnd = 0.0;       // seconds removed at the end, counted back from the end
    friend bool operator==(const FadeEnvelope&, const FadeEnvelope&) = default;
};

// The overlay's arithmetic for one size and envelope (all x in points from the left edge).
struct FadeEnvelopeGeometry {
    static constexpr int CURVE_POINTS = 49;
    static constexpr double LONGEST_FADE_SEC = 30.0;
    static constexpr double MINIMUM_KEPT_SEC = 0.1;

    FadeEnvelopeGeometry(const FadeEnvelope& envelope, double duration, double width, double height);

    double width;
    double height;
    double duration;      // at least 0.01
    double keptLength;    // at least 0.1
    double longestFade;   // the kept length, at most 30
    double trimStartX;
    double trimEndX;
    double keptWidth;     // at least 1
    double fadeInWidth;   // at most the kept width
    double fadeOutWidth;  // at most the kept width
    double fadeInEndX;
    double fadeOutStartX;
    double fadeInExponent;   // 4^clamp(shape), 0.25…4
    double fadeOutExponent;  // 4^−clamp(shape)

    double fadeInGain(double t) const;
    double fadeOutGain(double t) const;
    // The 49 points of a fade's curve, left to right.
    std::array<QPointF, CURVE_POINTS> fadeInCurve() const;
    std::array<QPointF, CURVE_POINTS> fadeOutCurve() const;
};

class FadeEnvelopeOverlay final : public QWidget {
    Q_OBJECT
public:
    enum class Handle { fadeIn, fadeOut, fadeInCurve, fadeOutCurve, trimStart, trimEnd };
    static constexpr double DRAG_THRESHOLD = 10.0;
    static constexpr double SHAPE_DRAG_GAIN = 2.4;

    explicit FadeEnvelopeOverlay(QWidget* parent = nullptr);

    // The owner's side; neither reports an edit.
    void setEnvelope(const FadeEnvelope& envelope);
    const FadeEnvelope& envelope() const { return envelope_; }
    void setDuration(double durationSec);
    double duration() const { return duration_; }

    FadeEnvelopeGeometry envelopeGeometry() const;
    // A handle's widget (its tip is its own); a curve handle is hidden while its fade is 12 points
    // wide or narrower.
    QWidget* handle(Handle which) const { return handles_[static_cast<size_t>(which)]; }
    // Where a handle's centre belongs now, in the overlay's coordinates.
    QPointF handleCentre(Handle which) const;
    static QString tipText(Handle which);

Q_SIGNALS:
    void editStarted();
    // The new value of the handle's setting (fadeIn, fadeOut, the shapes, trimStart or trimEnd).
    void valueEdited(velmar::ui::kit::FadeEnvelopeOverlay::Handle handle, double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Drag {
        Handle handle;
        QPointF press;                 // in the overlay's coordinates
        std::optional<double> start;   // the value when the drag began; empty until it moves 10 points
        FadeEnvelopeGeometry geometry; // taken when the pointer went down
    };
    void placeHandles();
    void dragTo(Drag& drag, const QPointF& point);
    double valueOf(Handle which) const;
    void setValueOf(Handle which, double value);

    FadeEnvelope envelope_;
    double duration_ = 0.0;
    std::array<QWidget*, 6> handles_{};
    std::optional<Drag> drag_;
};

}  // namespace velmar::ui::kit
