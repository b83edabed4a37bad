#pragma once
// The single-band saturation spectrum: the signal entering the Color stage as a neutral trace,
// pink and violet inside the character's focus range, and what the stage adds as an amber
// overlay, on one dB scale over a logarithmic 20 Hz–20 kHz axis; a header with the character's
// chip, a frequency scale and a legend. The view owns one colour feed and registers it as the
// engine's colour sink while it shows on screen (not while hidden or scrolled away). Everything
// but the traces is a kept picture, drawn again only when the size, scheme, character, enabled
// state or playing state changes; a new frame repaints the plot alone, on the display clock's
// 30-a-second beats (the meters' pass), from the highest row its traces or the last ones reach
// down, its traces set pixel by pixel into a frame laid over the picture (on a pool thread while the
// GUI thread waits). Standing on a card whose
// fill shows all around it, the view paints opaquely: the picture holds the part of the card's fill
// under it, so the card does not paint under each frame. Main thread only.
#include <QWidget>

#include <memory>
#include <vector>

#include "model/processing/analyzer_space.h"

namespace velmar::playback {
class MonitoringControls;
class RealtimeEngine;
}  // namespace velmar::playback

class QPainter;

namespace velmar::ui::viz {
class OnScreenWatch;
}

namespace velmar::ui::kit {
class CardSurface;
}

namespace velmar::ui::studio::color {

class ColorSpectrumFeed;

class SingleBandSaturationSpectrumView final : public QWidget {
    Q_OBJECT
public:
    SingleBandSaturationSpectrumView(playback::RealtimeEngine& engine, QWidget* parent = nullptr);
    ~SingleBandSaturationSpectrumView() override;

    void setCharacter(const QString& character);
    void setEnabledState(bool enabled);
    void setSizing(model::AnalyzerSpace size, double viewport, bool focused);
    ColorSpectrumFeed& feed() const { return *feed_; }
    QString character() const { return character_; }
    bool enabledState() const { return enabled_; }
    double plotHeight() const;
    // The plot, drawn into `painter` on a canvas of `size` (also the picture of the tests).
    static void drawSpectrum(QPainter& painter, QSizeF size, const std::vector<float>& bins,
                             const std::vector<float>& addedBins, bool playing, bool enabled, bool light);
    // Its two parts: the level and frequency grid with the level labels; the traces.
    static void drawSpectrumGrid(QPainter& painter, QSizeF size, bool light);
    static void drawSpectrumTraces(QPainter& painter, QSizeF size, const std::vector<float>& bins,
                                   const std::vector<float>& addedBins, bool playing, bool enabled, bool light);
    // The plot's area in the view.
    QRect plotArea() const;
    // The part of it the traces of the feed's frame reach now, from their highest point (less a
    // line's half width and a pixel) down to the bottom, the fills' end; none while no trace is
    // drawn. A new frame repaints this and what the last frame's traces reached.
    QRect tracesArea() const;
    // The plot's area in blocks of columns side by side, left to right: a new frame repaints each
    // block from the highest row its traces reach there (or the last ones did) down.
    std::vector<QRect> traceBlocks() const;
    // The part of each block the traces of the feed's frame reach now, as tracesArea() does for
    // the whole (an empty rectangle where none is drawn).
    std::vector<QRect> tracesBlockAreas() const;
    // How many times the kept picture was drawn (the tests' count).
    int backdropDraws() const;
    // How many times the traces' fill colours were worked out again (the tests' count).
    int traceFillBuilds() const;
    // How many times the card's fill under the view was drawn into the picture (the tests' count).
    int groundDraws() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The card under the view while its fill alone shows under every pixel of the view.
    kit::CardSurface* ground() const;
    void followGround();
    const QImage& groundedBackdrop(const kit::CardSurface& card, const QImage& backdrop);
    void updateAccessible();
    void followScreen(bool onScreen);
    void paintBackdrop(QPainter& painter, bool light, bool playing) const;
    void requestTracesFrame();
    playback::RealtimeEngine& engine_;
    std::shared_ptr<ColorSpectrumFeed> feed_;
    QString character_ = QStringLiteral("tape");
    bool enabled_ = false;
    model::AnalyzerSpace size_ = model::AnalyzerSpace::standard;
    double viewport_ = 900.0;
    bool focused_ = false;
    viz::OnScreenWatch* screen_ = nullptr;
    bool registered_ = false;
    struct Backdrop;
    std::unique_ptr<Backdrop> backdrop_;
    // Per block of traceBlocks(), the highest row (view coordinates) any trace on screen may reach
    // there: above it the screen shows the kept picture alone.
    std::vector<int> shownTops_;
};

}  // namespace velmar::ui::studio::color
