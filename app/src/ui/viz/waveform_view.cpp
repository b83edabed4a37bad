#include "ui/viz/waveform_view.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/kit/glyphs.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/viz/playhead_layer.h"
#include "ui/viz/timeline_seek_surface.h"

namespace velmar::ui::viz {

using kit::Theme;
using model::OutputChannelMute;

// ---- Channel badges ---------------------------------------------------------------------------

WaveformChannelBadge::WaveformChannelBadge(const QString& label, OutputChannelMute side, QWidget* parent)
    : kit::KitButtonBase(parent), label_(label), side_(side) {
    setButtonStyle(kit::PlainButtonStyle{});
    setRingRoom(0);
    refreshTexts();
}

QString WaveformChannelBadge::helpText(const QString& label, bool muted) {
    const QString side = label == QStringLiteral("L") ? QStringLiteral("left") : QStringLiteral("right");
    return muted ? QStringLiteral("Unmute ") + side + QStringLiteral(" channel (listening only)")
                 : QStringLiteral("Mute ") + side + QStringLiteral(" channel for listening. Does not affect processing or export.");
}

QString WaveformChannelBadge::accessibleLabel(const QString& label, bool muted) {
    return muted ? label + QStringLiteral(" channel muted, tap to unmute") : QStringLiteral("Mute ") + label + QStringLiteral(" channel");
}

QString WaveformChannelBadge::tipText(const QString& label, bool muted) {
    return muted ? QStringLiteral("Unmute ") + label + QStringLiteral(". Listening only; does not change export.")
                 : QStringLiteral("Mute ") + label +
                       QStringLiteral(" for listening. Exclusive (not both). Never applied to processing or export.");
}

void WaveformChannelBadge::setMuted(bool muted) {
    if (muted_ == muted) return;
    muted_ = muted;
    refreshTexts();
    update();
}

void WaveformChannelBadge::refreshTexts() {
    setAccessibleName(accessibleLabel(label_, muted_));
    kit::tip(this, tipText(label_, muted_));
}

void WaveformChannelBadge::paintContent(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = muted_ ? Theme::meterDanger.toQColor() : Theme::chipFill.resolve();
    if (muted_) fill.setAlphaF(0.72f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, RADIUS, RADIUS);
    QColor border = muted_ ? Theme::meterDanger.toQColor() : Theme::ink(0.14).resolve();
    if (muted_) border.setAlphaF(0.9f);
    painter.setPen(QPen(border, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), RADIUS - 0.5, RADIUS - 0.5);
    QColor ink = muted_ ? QColor::fromRgbF(1, 1, 1, 0.95f) : Theme::textPrimary.resolve();
    // The label over the speaker symbol, 3 apart, centred as a group.
    QFont font = kit::kitFont(11, QFont::Black);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    const QFontMetricsF metrics(font);
    const double symbol = 9.0;
    const double group = metrics.height() + 3.0 + symbol;
    const double top = rect.top() + (rect.height() - group) / 2.0;
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(rect.left(), top, rect.width(), metrics.height()), Qt::AlignCenter, label_);
    kit::Glyphs::paint(painter, QRectF(rect.center().x() - symbol / 2.0, top + metrics.height() + 3.0, symbol, symbol),
                       muted_ ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.1.fill"), ink);
}

// ---- Bar field ---------------------------------------------------------------------------------

// The base style, the lane divider and the muted lane's shade; the playhead layer and the
// timeline surface lie over it at its full size. Takes the plain drag while no surface does.
class WaveformBarField final : public QWidget {
public:
    explicit WaveformBarField(WaveformView* view) : QWidget(view), view_(view) {
        setAttribute(Qt::WA_NoSystemBackground);
        kit::repaintOnThemeChange(this);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        for (QObject* child : children())
            if (auto* widget = qobject_cast<QWidget*>(child)) widget->setGeometry(rect());
    }
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setClipRegion(event->region());
        view_->paintField(painter);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        dragging_ = true;
        view_->dragAt(event->position().x());
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (dragging_ && (event->buttons() & Qt::LeftButton)) view_->dragAt(event->position().x());
    }
    void mouseReleaseEvent(QMouseEvent*) override { dragging_ = false; }

private:
    WaveformView* view_;
    bool dragging_ = false;
};

// ---- View --------------------------------------------------------------------------------------

WaveformView::WaveformView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(static_cast<int>(SPACING));
    auto* field = new WaveformBarField(this);
    field_ = field;
    row->addWidget(field_, 1);
    playhead_ = new PlayheadLayer([this] { return playedPicture(); }, field_);

    badges_ = new QWidget(this);
    badges_->setFixedWidth(static_cast<int>(BADGE_COLUMN));
    auto* column = new QVBoxLayout(badges_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    left_ = new WaveformChannelBadge(QStringLiteral("L"), OutputChannelMute::left, badges_);
    right_ = new WaveformChannelBadge(QStringLiteral("R"), OutputChannelMute::right, badges_);
    for (WaveformChannelBadge* badge : {left_, right_}) {
        badge->setEnabled(false);  // until the host gives the toggle
        column->addWidget(badge, 1, Qt::AlignCenter);
        connect(badge, &QAbstractButton::clicked, this, [this, badge] {
            if (onToggleChannelMute_) onToggleChannelMute_(badge->side());
        });
    }
    row->addWidget(badges_);
    connect(&kit::ThemeState::instance(), &kit::ThemeState::changed, this, [this] { field_->update(); });
    refreshLayers();
}

WaveformView::~WaveformView() = default;

void WaveformView::setSamples(WaveformSamples samples) {
    if (samples == samples_) return;
    samples_ = std::move(samples);
    invalidatePictures();
    refreshLayers();
}

void WaveformView::setStereoLayout(bool stereo) {
    if (stereoLayout_ == stereo) return;
    stereoLayout_ = stereo;
    invalidatePictures();
    refreshLayers();
}

void WaveformView::setProgress(double progress) {
    progress_ = progress;
    playhead_->setProgress(progress);
}

void WaveformView::setOnSeek(std::function<void(double)> onSeek) {
    onSeek_ = std::move(onSeek);
    if (surface_) surface_->setOnSeek(onSeek_);
}

void WaveformView::setPlayer(PlayerReadings* player) {
    if (player_ == player) return;
    player_ = player;
    playhead_->setReadings(player);
    if (!player) playhead_->setProgress(progress_);
    refreshLayers();
}

void WaveformView::setPreviewSeconds(std::optional<double> seconds) {
    previewSeconds_ = seconds;
    playhead_->setPreviewSeconds(seconds);
}

void WaveformView::setWindow(std::optional<WaveformWindow> window) {
    if (window_ == window) return;
    window_ = window;
    playhead_->setWindow(window);
    if (surface_) surface_->setWindow(window.value_or(WaveformWindow{}));
    invalidatePictures();
}

void WaveformView::setSeekEnabled(bool enabled) {
    if (seekEnabled_ == enabled) return;
    seekEnabled_ = enabled;
    refreshLayers();
}

void WaveformView::setUnplayedOpacity(double opacity) {
    if (unplayedOpacity_ == opacity) return;
    unplayedOpacity_ = opacity;
    invalidatePictures();
}

void WaveformView::setIlluminated(bool illuminated) {
    if (illuminated_ == illuminated) return;
    illuminated_ = illuminated;
    playhead_->setIlluminated(illuminated);
    invalidatePictures();
}

void WaveformView::setTimeline(bool timeline) {
    if (timeline_ == timeline) return;
    timeline_ = timeline;
    refreshLayers();
}

void WaveformView::setChannelMute(OutputChannelMute mute) {
    if (channelMute_ == mute) return;
    channelMute_ = mute;
    left_->setMuted(mute == OutputChannelMute::left);
    right_->setMuted(mute == OutputChannelMute::right);
    invalidatePictures();
}

void WaveformView::setOnToggleChannelMute(std::function<void(OutputChannelMute)> toggle) {
    onToggleChannelMute_ = std::move(toggle);
    const bool enabled = static_cast<bool>(onToggleChannelMute_);
    left_->setEnabled(enabled);
    right_->setEnabled(enabled);
}

void WaveformView::setGround(std::function<QImage()> ground) {
    ground_ = std::move(ground);
    underKey_.reset();
    under_ = QImage();
    playhead_->setUnderPicture(ground_ ? std::function<QImage()>([this] { return underPicture(); }) : std::function<QImage()>());
}

void WaveformView::paintField(QPainter& painter) {
    painter.drawPixmap(0, 0, basePicture());
    if (!showsStereoLanes()) return;
    const double w = field_->width();
    const double h = field_->height();
    painter.fillRect(QRectF(0, h / 2.0 - 0.5, w, 1.0), Theme::ink(0.1).resolve());
    if (channelMute_ == OutputChannelMute::none) return;
    const double top = channelMute_ == OutputChannelMute::left ? 0.0 : h / 2.0;
    painter.fillRect(QRectF(0, top, w, h / 2.0), QColor::fromRgbF(0, 0, 0, 0.38f));
}

QImage WaveformView::underPicture() {
    if (!ground_) return {};
    const QImage ground = ground_();
    const UnderKey key{currentKey(), ground.cacheKey(), channelMute_, Theme::ink(0.1).resolve().rgba()};
    if (underKey_ == key) return under_;
    // The field drawn over the ground as the screen lays it over the host: the same pixels.
    under_ = ground.convertToFormat(QImage::Format_RGB32);
    if (!under_.isNull()) {
        QPainter painter(&under_);
        paintField(painter);
    }
    underKey_ = key;
    return under_;
}

bool WaveformView::showsStereoLanes() const { return WaveformBarLayout::stereoLanes(samples_, stereoLayout_); }

WaveformTimelineSeekSurface* WaveformView::timelineSurface() const {
    return surface_ && !surface_->isHidden() ? surface_ : nullptr;
}

WaveformChannelBadge* WaveformView::badge(OutputChannelMute side) const {
    if (side == OutputChannelMute::left) return left_;
    if (side == OutputChannelMute::right) return right_;
    return nullptr;
}

void WaveformView::refreshLayers() {
    badges_->setVisible(showsStereoLanes());
    const bool surface = timeline_ && seekEnabled_ && player_;
    if (surface && !surface_) {
        surface_ = new WaveformTimelineSeekSurface(player_, window_.value_or(WaveformWindow{}), onSeek_, field_);
        surface_->setGeometry(field_->rect());
    }
    if (surface_) {
        surface_->setPlayer(player_);
        surface_->setVisible(surface);
    }
}

void WaveformView::dragAt(double x) {
    if (!seekEnabled_) return;
    const double target = WaveformPositions::dragTarget(x, field_->width(), window_);
    if (seekScratch_.offer(target) && onSeek_) onSeek_(target);
}

std::vector<WaveformLaneBars> WaveformView::laneBars() const {
    std::vector<WaveformLaneBars> out;
    const double w = field_->width();
    for (const WaveformLane& lane : WaveformBarLayout::lanes(samples_, stereoLayout_, w, field_->height()))
        out.push_back(WaveformBarLayout::lane(*lane.values, w, lane.top, lane.height, lane.detail, window_));
    return out;
}

void WaveformView::invalidatePictures() {
    ++revision_;
    field_->update();
    playhead_->update();
}

WaveformView::PictureKey WaveformView::currentKey() const {
    return {field_->size(), field_->devicePixelRatioF(), static_cast<int>(kit::ThemeState::instance().scheme()), revision_};
}

QPixmap WaveformView::basePicture() { return picture(base_, false); }
QPixmap WaveformView::playedPicture() { return picture(played_, true); }

QPixmap WaveformView::picture(CachedPicture& cache, bool played) {
    const PictureKey key = currentKey();
    if (cache.key != key) {
        cache.picture = render(played);
        cache.key = key;
        ++renders_;
    }
    return cache.picture;
}

QPixmap WaveformView::render(bool played) const {
    const QSize size = field_->size();
    const qreal ratio = field_->devicePixelRatioF();
    QPixmap picture(QSize(std::max(1, qRound(size.width() * ratio)), std::max(1, qRound(size.height() * ratio))));
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();
    const bool stereo = showsStereoLanes();
    for (const WaveformLane& lane : WaveformBarLayout::lanes(samples_, stereoLayout_, w, h)) {
        const WaveformLaneBars bars = WaveformBarLayout::lane(*lane.values, w, lane.top, lane.height, lane.detail, window_);
        QPainterPath path;
        for (const QRectF& bar : bars.bars) path.addRoundedRect(bar, bars.radius, bars.radius);
        const bool topLane = lane.top < h / 2.0;
        const bool mutedLane = stereo && ((channelMute_ == OutputChannelMute::left && topLane) ||
                                          (channelMute_ == OutputChannelMute::right && !topLane));
        if (played) {
            // The colour depends on where a bar stands across the whole view.
            QLinearGradient across(0, 0, w, 0);
            across.setColorAt(0.0, Theme::accentStart.toQColor());
            across.setColorAt(0.5, Theme::accentMid.toQColor());
            across.setColorAt(1.0, Theme::accentEnd.toQColor());
            painter.fillPath(path, across);
            if (mutedLane) painter.fillPath(path, QColor::fromRgbF(0, 0, 0, 0.65f));
        } else {
            const QColor ink = Theme::ink(unplayedOpacity_ * (mutedLane ? 0.35 : 1.0)).resolve();
            if (illuminated_) {
                QColor soft = ink;
                soft.setAlphaF(ink.alphaF() * 0.5f);
                QLinearGradient down(0, lane.top, 0, lane.top + lane.height);
                down.setColorAt(0.0, soft);
                down.setColorAt(0.5, ink);
                down.setColorAt(1.0, soft);
                painter.fillPath(path, down);
            } else {
                painter.fillPath(path, ink);
            }
        }
    }
    return picture;
}

}  // namespace velmar::ui::viz
