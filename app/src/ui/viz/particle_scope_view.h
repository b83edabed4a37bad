#pragma once
// One band's particle goniometer: every recent sample of the band is a soft point in the
// mid/side plane (mid up, side sideways, left channel upper left), newer points brighter, clipped
// ones red, a quiet band zoomed in, and a short swell-and-fade when playback pauses. The view
// paints its own guides (rings, axes, "M", "L", "R").
//
// The feed hub hands frames to the view's renderer, which it holds weakly; the display clock
// paces redraws while the scope plays or blooms and never otherwise. While the view shows nowhere
// on screen (hidden, or scrolled or covered away) it takes no frames and leaves the clock. The view is opaque: it paints
// its tile's ground under the guides. This is the QPainter path:
// three passes (halo, glow, core) of pre-rendered sprites added together, at most 30 frames a
// second; in the dark look a frame is composed whole in a picture of its own when it is asked for
// (on a pool thread, the frames of every scope due on the beat together, while the main thread
// waits) and repaints only the area where the last frame's points were and the new ones go.
// Main thread only.
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "playback/monitoring/display_clock.h"
#include "playback/monitoring/stereo_scope_feed.h"
#include "ui/viz/particle_scope_model.h"

namespace velmar::ui::viz {

class OnScreenWatch;
class ParticleScopeRenderer;
class ParticleScopeGlSurface;

struct ParticleScopeSettings {
    QColor color = QColor::fromRgbF(0.35f, 0.9f, 0.7f);
    int particleBudget = ParticleScopeModel::DEFAULT_BUDGET;
    double pointSize = 1.0;
    int framesPerSecond = 60;
    bool paper = false;  // light appearance: ink on paper
    bool operator==(const ParticleScopeSettings&) const = default;
};

// A sprite with the part of each row that holds any colour: the clear rows and the clear groups
// of four pixels at either end of a row are skipped when it is added (adding a clear pixel
// changes nothing, at any opacity).
struct ParticleScopeSprite {
    struct Row {
        int first = 0, end = 0;  // the columns first … end − 1, whole groups of four from column 0
    };
    QImage image;
    std::vector<Row> rows;
    int firstRow = 0, endRow = 0;  // the rows with any colour
    // The image's pixels, row length and width, read once: a frame adds over a thousand sprites,
    // and QImage's accessors are calls into the library.
    const uchar* bits = nullptr;
    qsizetype bytesPerLine = 0;
    int width = 0;
    explicit ParticleScopeSprite(QImage sprite = {});
};
// Adds `sprite` (premultiplied) onto `target` (premultiplied, 32-bit) at `at` with `opacity`, to
// the bit as QPainter's Plus mode draws an unscaled image at device pixel ratio 1: at the rounded
// position, clipped to the target, each channel added with saturation and, below full opacity,
// mixed back toward the target by the opacity; only the sprite's coloured parts are visited. The
// painter's per-image cost is most of a frame with over a thousand points; this is a plain loop.
void particleScopeAddSprite(QImage& target, const ParticleScopeSprite& sprite, QPointF at, double opacity);

// One sprite of a frame, where it goes and at what opacity.
struct ParticleScopeSplat {
    const ParticleScopeSprite* sprite = nullptr;
    QPointF at;
    double opacity = 1.0;
};
// Adds every splat onto `target` to the bit as particleScopeAddSprite() one after another, in the
// list's order (a faded splat mixes with what lies under it).
void particleScopeAddSprites(QImage& target, std::span<const ParticleScopeSplat> splats);

class ParticleScopeView final : public QWidget {
public:
    // The QPainter path never draws more often than this.
    static constexpr int PAINTER_MAX_FPS = 30;

    // `clock` none: the application's display clock.
    explicit ParticleScopeView(QWidget* parent = nullptr, std::shared_ptr<playback::DisplayClockInterface> clock = nullptr);
    ~ParticleScopeView() override;

    // Receives band `band`'s frames from `hub` from now on.
    void bind(playback::StereoScopeFeedHub& hub, playback::StereoImageBand band);
    void setSettings(const ParticleScopeSettings& settings);
    void setPresentation(bool active, bool playing);

    const ParticleScopeModel& model() const;
    std::shared_ptr<playback::StereoScopeFrameSink> sink() const;
    bool clockRegistered() const;
    int framesDrawn() const { return framesDrawn_; }
    // Shown, in a window, at least 8 × 8.
    bool drawable() const;
    // Whether some of the view shows on screen as last worked out (from a show until the next
    // turn, taken to be so); frames arrive and the clock paces it only then.
    bool onScreen() const { return onScreen_; }
    // The ground of the tile the scope sits in (the scope paints it itself, so it stays opaque and
    // its 30 frames a second never repaint the tile behind it).
    static QColor tileColor(bool paper);
    // Draws the guides of a plot of `size` (rings, axes and labels) in the given appearance.
    static void drawGuides(QPainter& painter, QSizeF size, bool paper);

    // Whether this view draws through its GL surface (decided when it is made); the GL path keeps
    // the settings' frame rate, the painter path at most PAINTER_MAX_FPS.
    bool drawsWithGl() const;
    QWidget* glSurface() const;
    void requestFrame();

    QSize sizeHint() const override { return {200, 200}; }
    QSize minimumSizeHint() const override { return {60, 60}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class ParticleScopeRenderer;
    void followScreen(bool onScreen);
    OnScreenWatch* screen_ = nullptr;
    bool onScreen_ = false;
    friend class ParticleScopeGlSurface;
    // The tile's ground with the guides at this size, look and device pixel ratio, drawn again only
    // when they change.
    const QPixmap& guidesPicture(double ratio);
    ParticleScopeGlSurface* gl_ = nullptr;
    void buildSprites(double devicePixelRatio);
    // Whether a frame with points swollen by `swell` at device pixel ratio `ratio` is composed
    // here (else drawn by the painter).
    bool composes(double swell, double ratio) const;
    // The sprites' extent of the frame drawn now when it is composed (its sprites and guides then
    // made); none when the painter draws it.
    std::optional<double> composedExtent();
    // Makes `frame_` hold the composed frame of the model's particles whole (nothing when it
    // already does): the guides again where the points it held were and the new ones go, then
    // the points' sprites. Touches no widget: it may run on a pool thread while this one waits.
    void composeFrame(double extent, QSize size);
    // The same on a pool thread (here when none is free), with the frames of the other scopes
    // that are due now; this thread waits for it.
    void composeAway(double extent);
    // One point of a frame where the frame puts it: its sprite's top left (logical) and which
    // sprite, with its edge fade.
    struct PlacedPoint {
        double x = 0.0, y = 0.0;
        double edge = 1.0;
        quint8 level = 0, energy = 0, clipped = 0;
    };
    // What the kept placement was worked out for.
    struct PlacementKey {
        int count = 0;
        std::uint64_t generation = 0;
        double zoom = 0.0, half = 0.0, extent = 0.0;
        QSize size;
        bool operator==(const PlacementKey&) const = default;
    };
    // The points of the model's frame placed for sprites `extent` wide in a view of `size`: worked
    // out once a frame (the frame's request finds its area with them, its paint draws them).
    const std::vector<PlacedPoint>& placedPoints(double extent, QSize size);
    PlacementKey placementKey(double extent, QSize size) const;
    // Whether `frame_` holds the composed frame of the model's particles now.
    bool composedNow(double extent) const;
    std::vector<PlacedPoint> placed_;
    // The frame's places before they become points (kept for their storage).
    std::vector<ScopeParticlePlace> places_;
    // Where their unscaled sprites go (a pixel to spare on each side), within the view.
    QRect placedBounds_;
    // What the composed frame was made of: the placement, the guides and the sprites.
    struct ComposedKey {
        PlacementKey placement;
        qint64 guides = 0;
        int sprites = 0;
        bool operator==(const ComposedKey&) const = default;
    };
    ComposedKey composedKey_;
    bool frameComposed_ = false;
    // A request composed the frame its paint is to show.
    bool framePrepared_ = false;
    // Where the sprites of the frame `frame_` holds lie (the guides alone elsewhere).
    QRect frameBounds_;
    std::vector<ParticleScopeSplat> splats_;
    int spritesMade_ = 0;
    PlacementKey placedKey_;
    bool placedValid_ = false;
    // Where the last frame drew its points (the whole view for a frame the painter drew).
    QRect drawnBounds_;
    std::shared_ptr<ParticleScopeRenderer> renderer_;
    ParticleScopeSettings settings_;
    // Sprites by freshness level x energy level x clipped.
    static constexpr int LEVELS = 8;
    static constexpr int ENERGIES = 4;
    std::array<std::array<std::array<QImage, 2>, ENERGIES>, LEVELS> sprites_;
    // The same at one pixel a point, each row widened with clear pixels to a multiple of four.
    std::array<std::array<std::array<ParticleScopeSprite, 2>, ENERGIES>, LEVELS> composedSprites_;
    double spriteRatio_ = 0.0;
    // The guides drawn once per size and appearance; every frame blits them. The dark look's
    // frames are composed in `frame_` from `guidesImage_` (the same picture) and then copied.
    QPixmap guides_;
    QImage guidesImage_;
    QImage frame_;
    bool guidesPaper_ = false;
    int spritePixels_ = 0;
    int framesDrawn_ = 0;
};

}  // namespace velmar::ui::viz
