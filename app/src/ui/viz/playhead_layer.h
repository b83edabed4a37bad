#pragma once
// The moving part of a waveform: the played bars (the played picture shown from the leading edge
// up to the playhead) and the playhead line, plain or illuminated. It alone listens to the
// position, so a position update repaints only the narrow strip between the old and the new
// playhead (the playhead's width and shadow, plus the halo while it glows), never the bar field.
// With readings it follows them (a previewed time in seconds takes their place while the length
// is known); without, a fixed progress given by the host. Transparent for the pointer. Given a
// picture of what lies under it (the bar field over its host's ground), it paints opaquely: a
// move then repaints the layer's strip alone, never the card and the bars beneath. Main thread
// only.
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "ui/kit/motion.h"
#include "ui/viz/on_screen_watch.h"
#include "ui/viz/player_readings.h"
#include "ui/viz/waveform_layout.h"

namespace velmar::ui::viz {

class PlayheadLayer final : public QWidget {
    Q_OBJECT
public:
    // `playedPicture` draws the played style of the bar field at the layer's size.
    PlayheadLayer(std::function<QPixmap()> playedPicture, QWidget* parent = nullptr);

    static constexpr double PLAIN_WIDTH = 1.5;
    static constexpr double PLAIN_SHADOW = 4.0;
    static constexpr double LIT_SHADOW = 5.0;
    static constexpr double HALO_WIDTH = 128.0;
    static constexpr double HALO_OPACITY = 0.2;
    static constexpr double HALO_EASE_SEC = 0.18;

    void setReadings(PlayerReadings* readings);
    PlayerReadings* readings() const { return readings_; }
    void setProgress(double progress);
    void setPreviewSeconds(std::optional<double> seconds);
    void setWindow(std::optional<WaveformWindow> window);
    void setIlluminated(bool illuminated);
    // What lies under the layer at its size (none: the layer is transparent and the widgets under
    // it paint their part of each strip). The picture must cover the whole layer.
    void setUnderPicture(std::function<QImage()> underPicture);
    bool paintsOpaquely() const { return static_cast<bool>(underPicture_); }

    // What is drawn now: the playhead's position as a fraction of the drawing (none: no playhead
    // and no played bars), the glow's target and the halo's current opacity.
    std::optional<double> localPosition() const { return local_; }
    double activity() const { return activity_; }
    double haloOpacity() const { return halo_.value(); }
    // The strip a position of the layer covers when drawn (played edge, line, shadow, halo).
    QRect stripAt(std::optional<double> local, double haloOpacity) const;
    // What a move of the playhead from `from` to `to` (fractions of the layer; none: no playhead)
    // repaints in a layer `size` big: the strip it leaves, the strip it enters and the played
    // edge's way between them, inside the layer.
    static QRect moveDirtyRect(QSize size, std::optional<double> from, std::optional<double> to, bool illuminated,
                               double haloOpacity);
    // The playhead's marks at `x` in a layer `h` high: the line and its glow, with the halo at
    // `haloOpacity` when illuminated. `painter` antialiases; the layer draws them in bands of rows
    // into pictures it keeps.
    static void paintMarks(QPainter& painter, double x, double h, bool illuminated, double haloOpacity);
    // The illuminated halo alone at `x`, at `opacity`.
    static void paintHalo(QPainter& painter, double x, double h, double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshPosition();
    void refreshActivity();
    void haloStep(double value);
    void flushHalo();
    // The marks as a picture whose line stands `phase` sixteenths of a device pixel right of a
    // whole pixel, `half` device pixels from its left edge: the line and its glow, or with `halo`
    // the illuminated halo alone at full strength (laid under the line at the halo's opacity).
    const QImage& marksPicture(int phase, double h, double ratio, bool halo, int& half);
    // The played picture laid over `under` (what lies under the layer), kept while neither
    // changes; none when the two do not match in size.
    const QImage* playedOverUnder(const QImage& under);

    std::function<QPixmap()> playedPicture_;
    std::function<QImage()> underPicture_;
    QPointer<PlayerReadings> readings_;
    OnScreenWatch* screen_ = nullptr;
    QMetaObject::Connection progressLink_, durationLink_, playingLink_, peakLink_, themeLink_;
    double progress_ = 0.0;
    std::optional<double> previewSeconds_;
    std::optional<WaveformWindow> window_;
    bool illuminated_ = false;
    std::optional<double> local_;
    // The position last asked to be repainted: the screen shows the marks there.
    std::optional<double> shown_;
    // Where a position's marks and played edge land in device pixels: two positions with the
    // same place draw the same pixels.
    struct Place {
        int64_t whole = 0;
        int phase = 0;
        int64_t floor = 0, ceil = 0, nearest = 0;
        bool operator==(const Place&) const = default;
    };
    std::optional<Place> placeOf(std::optional<double> local) const;
    double activity_ = 0.0;
    double drawnHalo_ = 0.0;
    // A halo step's strip while playing: repainted with the position's next tick, in its pass.
    QRect haloPending_;
    kit::Animator halo_;
    // The marks drawn once per sixteenth of a pixel of the playhead's place and per look, then
    // copied: the glow's rings are many antialiased fills, every frame the same. The halo has
    // pictures of its own at full strength, so its easing (it follows the output's peak on every
    // tick while playing) only changes the opacity they are copied at, never draws them again.
    static constexpr int MARK_PHASES = 16;
    struct MarksLook {
        int heightPixels = -1;
        bool illuminated = false;
        QRgb accent = 0;
        QRgb accentEnd = 0;
        QRgb ink = 0;
        double ratio = 0.0;
        bool operator==(const MarksLook&) const = default;
    };
    QImage playedOver_;
    std::pair<qint64, qint64> playedOverKeys_;
    MarksLook marksLook_;
    std::array<QImage, MARK_PHASES> marks_;
    std::array<QImage, MARK_PHASES> halos_;
    int markRenders_ = 0;

public:
    // How many mark and halo pictures were drawn so far (each kept one counts once).
    int markRenders() const { return markRenders_; }
};

}  // namespace velmar::ui::viz
