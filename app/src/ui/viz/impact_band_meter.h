#pragma once
// The live meter of one Impact band: "LIVE", the signed envelope gain ("+2.5", "−3.4" with the
// minus sign U+2212, "0.0" within ±0.05 dB, "—" while stopped) and "dB" over a bar that grows
// right (boost) or left (cut) from the centre of a −6…+6 dB track. It keeps nothing of its own:
// the engine holds and releases the value it is given. Readout and bar are pure functions of the
// value. Accessible as "Impact gain", valued "+1.2 decibels" while playing and "idle" when not.
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

namespace velmar::ui::viz {

class ImpactBandMeter final : public QWidget {
    Q_OBJECT
public:
    static constexpr double BAR_HEIGHT = 10.0;
    static constexpr double RANGE_DB = 6.0;

    ImpactBandMeter(float db, bool isPlaying, QWidget* parent = nullptr);

    void setReading(float db, bool isPlaying);
    float db() const { return db_; }
    bool isPlaying() const { return playing_; }

    static QString readout(float db, bool isPlaying);
    // The readout is drawn in the accent colour (not dim): playing and not "0.0".
    static bool readoutAccent(float db, bool isPlaying);
    static QString accessibleValue(float db, bool isPlaying);
    // The level bar in a bar `width` wide (left edge 0, top 0), none within ±0.12 dB or while stopped.
    static std::optional<QRectF> barRect(double width, float db, bool isPlaying);
    // Half the track: max(width / 2 − 1, 1).
    static double halfLength(double width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateAccessibility();
    float db_;
    bool playing_;
};

}  // namespace velmar::ui::viz
