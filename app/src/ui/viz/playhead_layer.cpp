#include "ui/viz/playhead_layer.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/raster_bands.h"

namespace velmar::ui::viz {

namespace {

// Rows per band of the playhead's marks: few enough spans per fill that the raster engine draws
// them on the calling thread.
constexpr int PLAYHEAD_BAND_ROWS = 16;

constexpr kit::MotionToken PLAYHEAD_HALO_EASE{kit::MotionToken::Curve::easeOut, PlayheadLayer::HALO_EASE_SEC, 0, 0, 0};

// A soft glow of `color` around `rect`: rings of falling strength out to `radius`.
void playhead_glow(QPainter& painter, const QRectF& rect, double radius, QColor color, double strength) {
    painter.setPen(Qt::NoPen);
    const int rings = std::max(1, static_cast<int>(std::ceil(radius)));
    for (int ring = rings; ring >= 1; --ring) {
        const double spread = radius * ring / rings;
        QColor shade = color;
        shade.setAlphaF(static_cast<float>(color.alphaF() * strength * (1.0 - (ring - 1.0) / rings) / rings));
        painter.setBrush(shade);
        const QRectF grown = rect.adjusted(-spread, -spread * 0.25, spread, spread * 0.25);
        const double round = std::min(grown.width(), grown.height()) / 2.0;
        painter.drawRoundedRect(grown, round, round);
    }
}

}  // namespace

PlayheadLayer::PlayheadLayer(std::function<QPixmap()> playedPicture, QWidget* parent)
    : QWidget(parent), playedPicture_(std::move(playedPicture)), halo_([this](double value) { haloStep(value); }) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // Off screen the layer leaves the position and the peak; back, it moves to where they are.
    screen_ = OnScreenWatch::gate(this, [this] {
        refreshPosition();
        refreshActivity();
    });
    themeLink_ = connect(&kit::ThemeState::instance(), &kit::ThemeState::changed, this, [this] {
        refreshActivity();
        update();
    });
}

void PlayheadLayer::setReadings(PlayerReadings* readings) {
    if (readings_ == readings) return;
    for (auto* link : {&progressLink_, &durationLink_, &playingLink_, &peakLink_}) disconnect(*link);
    readings_ = readings;
    if (readings_) {
        progressLink_ = connect(readings_, &PlayerReadings::progressChanged, this, [this] {
            if (screen_->onScreen()) refreshPosition();
        });
        durationLink_ = connect(readings_, &PlayerReadings::durationChanged, this, [this] { refreshPosition(); });
        playingLink_ = connect(readings_, &PlayerReadings::isPlayingChanged, this, [this] { refreshActivity(); });
        peakLink_ = connect(readings_, &PlayerReadings::outputPeakDBChanged, this, [this] {
            if (screen_->onScreen()) refreshActivity();
        });
    }
    refreshPosition();
    refreshActivity();
}

void PlayheadLayer::setProgress(double progress) {
    progress_ = progress;
    if (!readings_) refreshPosition();
}

void PlayheadLayer::setPreviewSeconds(std::optional<double> seconds) {
    previewSeconds_ = seconds;
    refreshPosition();
}

void PlayheadLayer::setWindow(std::optional<WaveformWindow> window) {
    if (window_ == window) return;
    window_ = window;
    refreshPosition();
    update();
}

void PlayheadLayer::setUnderPicture(std::function<QImage()> underPicture) {
    underPicture_ = std::move(underPicture);
    setAttribute(Qt::WA_OpaquePaintEvent, static_cast<bool>(underPicture_));
    update();
}

void PlayheadLayer::setIlluminated(bool illuminated) {
    if (illuminated_ == illuminated) return;
    illuminated_ = illuminated;
    refreshPosition();
    refreshActivity();
    update();
}

namespace {

QRect playhead_strip(QSize size, std::optional<double> local, bool illuminated, double haloOpacity) {
    if (!local) return {};
    const double x = size.width() * *local;
    double half = illuminated ? std::max(PlayheadLayer::PLAIN_WIDTH / 2.0 + PlayheadLayer::LIT_SHADOW, 2.5)
                              : PlayheadLayer::PLAIN_WIDTH / 2.0 + PlayheadLayer::PLAIN_SHADOW;
    if (illuminated && haloOpacity > 0.0) half = std::max(half, PlayheadLayer::HALO_WIDTH / 2.0);
    half += 1.0;  // antialiasing
    const int left = static_cast<int>(std::floor(x - half));
    const int right = static_cast<int>(std::ceil(x + half));
    return QRect(left, 0, right - left, size.height());
}

}  // namespace

QRect PlayheadLayer::stripAt(std::optional<double> local, double haloOpacity) const {
    return playhead_strip(size(), local, illuminated_, haloOpacity);
}

QRect PlayheadLayer::moveDirtyRect(QSize size, std::optional<double> from, std::optional<double> to, bool illuminated,
                                   double haloOpacity) {
    // The played edge moves from the old to the new playhead: the bars between change style.
    const double oldEdge = from ? size.width() * *from : 0.0;
    const double newEdge = to ? size.width() * *to : 0.0;
    QRect dirty = playhead_strip(size, from, illuminated, haloOpacity).united(playhead_strip(size, to, illuminated, haloOpacity));
    if (oldEdge != newEdge) {
        const int left = static_cast<int>(std::floor(std::min(oldEdge, newEdge)));
        const int right = static_cast<int>(std::ceil(std::max(oldEdge, newEdge)));
        dirty = dirty.united(QRect(left, 0, std::max(right - left, 1), size.height()));
    }
    return dirty.intersected(QRect(QPoint(0, 0), size));
}

std::optional<PlayheadLayer::Place> PlayheadLayer::placeOf(std::optional<double> local) const {
    if (!local) return std::nullopt;
    // As paintEvent places the marks and clips the played picture.
    const double deviceX = width() * *local * devicePixelRatioF();
    double whole = std::floor(deviceX);
    int phase = static_cast<int>(std::lround((deviceX - whole) * MARK_PHASES));
    if (phase == MARK_PHASES) {
        whole += 1.0;
        phase = 0;
    }
    return Place{static_cast<int64_t>(whole), phase, static_cast<int64_t>(std::floor(deviceX)),
                 static_cast<int64_t>(std::ceil(deviceX)), static_cast<int64_t>(std::lround(deviceX))};
}

void PlayheadLayer::refreshPosition() {
    const double position = readings_ ? WaveformPositions::live(previewSeconds_, readings_->duration(), readings_->progress())
                                      : progress_;
    const std::optional<double> next = WaveformPositions::local(position, illuminated_, window_);
    // The position's tick: a halo strip waiting for it joins this pass.
    flushHalo();
    if (next == local_) return;
    local_ = next;
    // A long song moves the playhead less than a sixteenth of a pixel on most ticks: such a
    // move draws the same pixels, so nothing is repainted until the drawn place changes.
    if (placeOf(next) == placeOf(shown_)) return;
    const QRect dirty = moveDirtyRect(size(), shown_, next, illuminated_, drawnHalo_);
    shown_ = next;
    if (!dirty.isEmpty()) update(dirty);
}

void PlayheadLayer::flushHalo() {
    if (haloPending_.isEmpty()) return;
    update(haloPending_);
    haloPending_ = QRect();
}

void PlayheadLayer::refreshActivity() {
    const bool reduceMotion = kit::ThemeState::instance().reduceMotion();
    activity_ = readings_ ? WaveformPositions::activity(illuminated_, reduceMotion, readings_->isPlaying(),
                                                        readings_->outputPeakDB())
                          : 0.0;
    const double target = activity_ * HALO_OPACITY;
    // While playing, the peak restarts the easing on every tick: on timers of its own each step
    // would wake the main thread between the display's frames. Paused, the clock may be idle.
    halo_.setOnDisplayFrames(readings_ && readings_->isPlaying());
    if (reduceMotion) halo_.jumpTo(target);
    else if (target != halo_.target()) halo_.animateTo(target, PLAYHEAD_HALO_EASE);
    // The peak's reading comes with the tick too (and a stop: nothing waits past it).
    flushHalo();
}

void PlayheadLayer::haloStep(double value) {
    const double before = drawnHalo_;
    // The raster engine draws with the opacity in 256ths (rounded): a step that keeps its 256th
    // draws the same halo, so the marks' pictures stay and nothing is repainted.
    const double drawn = std::round(value * 256.0) / 256.0;
    if (drawn == before) return;
    drawnHalo_ = drawn;
    if (!local_ || !illuminated_) return;
    haloPending_ |= stripAt(local_, std::max(before, drawn)).united(stripAt(shown_, std::max(before, drawn))).intersected(rect());
    shown_ = local_;
    // While playing, the halo eases on the display's frames between the position's ticks: its
    // strip waits for the next tick (a frame at most) and joins that pass instead of asking for a
    // pass and a flush of its own. Paused, no tick comes: it is repainted now.
    if (!(readings_ && readings_->isPlaying())) flushHalo();
}

void PlayheadLayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    shown_ = local_;
    update();
}

void PlayheadLayer::paintEvent(QPaintEvent* event) {
    if (!local_ && !underPicture_) return;
    QPainter painter(this);
    painter.setClipRegion(event->region());
    // Opaque, the layer lays down what the widgets under it would have painted there.
    QImage under;
    if (underPicture_) {
        under = underPicture_();
        kit::drawInRowBands(painter, event->region(), under);
    }
    if (!local_) return;
    const double w = width();
    const double h = height();
    const double x = w * *local_;
    if (x > 0.0) {
        painter.save();
        painter.setClipRect(QRectF(0, 0, x, h), Qt::IntersectClip);
        // In bands of rows, as the marks: the strip is as tall as the waveform. Over a picture of
        // what lies under, the played bars come already laid on it: a copy, not a blend.
        if (const QImage* played = playedOverUnder(under)) kit::drawInRowBands(painter, event->region(), *played);
        else kit::drawInRowBands(painter, event->region(), playedPicture_());
        painter.restore();
    }
    // The marks at the nearest sixteenth of a device pixel, from their picture. Copied in bands
    // of rows: the column is tall, and a copy of it whole would be spread over the raster
    // engine's thread pool, with its wake-ups on this thread.
    const double ratio = devicePixelRatioF();
    const double deviceX = x * ratio;
    double whole = std::floor(deviceX);
    int phase = static_cast<int>(std::lround((deviceX - whole) * MARK_PHASES));
    if (phase == MARK_PHASES) {
        whole += 1.0;
        phase = 0;
    }
    if (illuminated_ && drawnHalo_ > 0.0) {
        int half = 0;
        const QImage& halo = marksPicture(phase, h, ratio, true, half);
        painter.save();
        painter.setOpacity(drawnHalo_);
        kit::drawInRowBands(painter, QPointF((whole - half) / ratio, 0.0), halo);
        painter.restore();
    }
    int half = 0;
    const QImage& marks = marksPicture(phase, h, ratio, false, half);
    kit::drawInRowBands(painter, QPointF((whole - half) / ratio, 0.0), marks);
}

const QImage* PlayheadLayer::playedOverUnder(const QImage& under) {
    if (under.isNull()) return nullptr;
    const QPixmap played = playedPicture_();
    if (played.size() != under.size() || played.devicePixelRatio() != under.devicePixelRatio()) return nullptr;
    if (playedOver_.isNull() || playedOverKeys_ != std::pair(under.cacheKey(), played.cacheKey())) {
        // The played bars blended over the picture as they are blended over it on screen: the
        // same pixels under, the same bars over them.
        playedOver_ = under.copy();
        if (playedOver_.isNull()) return nullptr;
        playedOver_.setDevicePixelRatio(under.devicePixelRatio());
        QPainter painter(&playedOver_);
        painter.drawPixmap(0, 0, played);
        playedOverKeys_ = {under.cacheKey(), played.cacheKey()};
    }
    return &playedOver_;
}

const QImage& PlayheadLayer::marksPicture(int phase, double h, double ratio, bool halo, int& half) {
    // Out to the halo's edge, or the glow's with a pixel to spare for its antialiased rim.
    const double reach = halo ? HALO_WIDTH / 2.0 + 2.0 : std::max(LIT_SHADOW, PLAIN_SHADOW) + PLAIN_WIDTH / 2.0 + 2.0;
    half = static_cast<int>(std::ceil(reach * ratio)) + 1;
    const MarksLook look{static_cast<int>(std::ceil(h * ratio)), illuminated_, kit::Theme::accent.toQColor().rgba(),
                         kit::Theme::accentEnd.toQColor().rgba(), kit::Theme::ink(0.9).resolve().rgba(), ratio};
    if (!(look == marksLook_)) {
        marksLook_ = look;
        for (QImage& picture : marks_) picture = QImage();
        for (QImage& picture : halos_) picture = QImage();
    }
    QImage& picture = (halo ? halos_ : marks_)[static_cast<size_t>(phase)];
    if (picture.isNull()) {
        ++markRenders_;
        picture = QImage(2 * half + 1, std::max(look.heightPixels, 1), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        // In short bands of rows (clipped): drawn whole, each of the tall fills would hand the
        // raster engine enough spans that it spreads them over its thread pool and waits. The
        // pixels are the same.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        const double x = (half + double(phase) / MARK_PHASES) / ratio;
        const int rows = ratio == 1.0 ? PLAYHEAD_BAND_ROWS : picture.height();
        for (int top = 0; top < picture.height(); top += rows) {
            painter.save();
            painter.setClipRect(QRectF(0, top / ratio, picture.width() / ratio, rows / ratio));
            if (halo) paintHalo(painter, x, h, 1.0);
            else paintMarks(painter, x, h, illuminated_, 0.0);
            painter.restore();
        }
    }
    return picture;
}

void PlayheadLayer::paintHalo(QPainter& painter, double x, double h, double opacity) {
    using kit::Theme;
    QRadialGradient halo(QPointF(x, h / 2.0), HALO_WIDTH / 2.0);
    QColor end = Theme::accentEnd.toQColor();
    end.setAlphaF(0.3f);
    halo.setColorAt(0.0, Theme::accent.toQColor());
    halo.setColorAt(0.5, end);
    halo.setColorAt(1.0, Qt::transparent);
    painter.save();
    painter.setOpacity(opacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(QRectF(x - HALO_WIDTH / 2.0, 0, HALO_WIDTH, h));
    painter.restore();
}

void PlayheadLayer::paintMarks(QPainter& painter, double x, double h, bool illuminated, double haloOpacity) {
    using kit::Theme;
    const QColor accent = Theme::accent.toQColor();
    if (illuminated) {
        if (haloOpacity > 0.0) paintHalo(painter, x, h, haloOpacity);
        const QRectF line(x - PLAIN_WIDTH / 2.0, 4.0, PLAIN_WIDTH, std::max(h - 8.0, 0.0));
        QColor shadow = accent;
        shadow.setAlphaF(0.55f);
        playhead_glow(painter, line, LIT_SHADOW, shadow, 1.0);
        painter.setBrush(Theme::ink(0.9).resolve());
        painter.drawRoundedRect(line, PLAIN_WIDTH / 2.0, PLAIN_WIDTH / 2.0);
        painter.setBrush(accent);
        painter.drawRoundedRect(QRectF(x - 2.5, 2.5, 5.0, 3.0), 1.5, 1.5);
    } else {
        const QRectF line(x - PLAIN_WIDTH / 2.0, 0, PLAIN_WIDTH, h);
        playhead_glow(painter, line, PLAIN_SHADOW, accent, 0.8);
        painter.setBrush(Theme::ink(0.85).resolve());
        painter.drawRect(line);
    }
}

}  // namespace velmar::ui::viz
