#pragma once
// The input layer of a waveform shown as the playback timeline: click or drag to seek (through
// the view's throttle), hover to see the time under the pointer (a line and a 68 × 20 label kept
// inside the surface), Left and Right to move five seconds while it has keyboard focus (an accent
// ring shows then), and, for assistive technology, a slider named "Playback timeline" whose value
// is the playback time and whose increase and decrease actions move five seconds. Main thread only.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/viz/player_readings.h"
#include "ui/viz/waveform_layout.h"

namespace velmar::ui::viz {

class WaveformTimelineSeekSurface final : public QWidget {
    Q_OBJECT
public:
    WaveformTimelineSeekSurface(PlayerReadings* player, WaveformWindow window, std::function<void(double)> onSeek,
                                QWidget* parent = nullptr);

    static constexpr double LABEL_WIDTH = 68.0;
    static constexpr double LABEL_HEIGHT = 20.0;
    static constexpr double RING_RADIUS = 5.0;
    static const QString HELP;

    void setPlayer(PlayerReadings* player);
    PlayerReadings* player() const { return player_; }
    void setWindow(WaveformWindow window);
    WaveformWindow window() const { return window_; }
    void setOnSeek(std::function<void(double)> onSeek) { onSeek_ = std::move(onSeek); }

    std::optional<double> hoverX() const { return hoverX_; }
    // The hover readout as drawn now: its text and its label's rectangle; none while hidden.
    std::optional<QString> hoverText() const;
    std::optional<QRectF> hoverLabelRect() const;
    bool showsFocusRing() const { return hasFocus(); }

    // The operations the keys and the accessible slider share: ±5 s of the whole track from the
    // engine's position, straight to the seek callback (no throttle).
    void step(double deltaSec);
    // Sends `target` as it is (the accessible slider's direct setting).
    void seekTo(double target);
    // The accessible slider's value text: the playback time.
    QString accessibleTime() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void seekAt(double x);
    void setHover(std::optional<double> x);
    // Repaints `changed`, with updates on only while there is a readout or a ring to draw.
    void refreshDrawing(const QRect& changed);
    QRect hoverArea(std::optional<double> x) const;
    void announceTime();

    QPointer<PlayerReadings> player_;
    QMetaObject::Connection progressLink_, durationLink_;
    WaveformWindow window_;
    std::function<void(double)> onSeek_;
    WaveformSeekScratch scratch_;
    std::optional<double> hoverX_;
    bool dragging_ = false;
    bool leftOut_ = false;
    QString announced_;
};

// The accessible slider standing for the surface (installed once, for every surface).
void installWaveformTimelineAccessibility();

}  // namespace velmar::ui::viz
