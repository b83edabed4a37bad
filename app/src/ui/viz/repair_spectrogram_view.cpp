#include "ui/viz/repair_spectrogram_view.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstring>

#include "ui/kit/spinner.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/viz/bar_glow.h"
#include "ui/viz/repair_minimap_view.h"
#include "ui/viz/repair_spectrogram_rules.h"

namespace velmar::ui::viz {

const QString RepairSpectrogramView::ANALYSING_TEXT = QStringLiteral("Analysing…");
const QString RepairSpectrogramView::PLACEHOLDER_TEXT = QStringLiteral("Spectrogram of the visible window");

namespace {
constexpr double CORNER = 12.0;
}

RepairSpectrogramView::RepairSpectrogramView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("repairSpectrogramCanvas"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    spinner_ = new kit::Spinner(16.0, this);
    spinner_->hide();
    kit::repaintOnThemeChange(this);
    // Scrolled away or hidden, the playhead's ticks repaint nothing; back, it draws where it is.
    screen_ = OnScreenWatch::gate(this, [this] { update(); });
}

QImage RepairSpectrogramView::imageOf(const model::RepairSpectrogram& spectrogram) {
    const auto& im = spectrogram.image;
    if (im.width <= 0 || im.height <= 0 || im.rgba.size() != std::size_t(im.width) * std::size_t(im.height) * 4)
        return {};
    QImage image(im.width, im.height, QImage::Format_RGBA8888);
    for (int y = 0; y < im.height; ++y)
        std::memcpy(image.scanLine(y), im.rgba.data() + std::size_t(y) * std::size_t(im.width) * 4,
                    std::size_t(im.width) * 4);
    return image;
}

void RepairSpectrogramView::setSpectrogram(const std::optional<model::RepairSpectrogram>& spectrogram) {
    if (spectrogram == spectrogram_) return;
    spectrogram_ = spectrogram;
    image_ = spectrogram_ ? imageOf(*spectrogram_) : QImage();
    follow();
}

void RepairSpectrogramView::setLoading(bool loading) {
    if (loading == loading_) return;
    loading_ = loading;
    follow();
}

void RepairSpectrogramView::setOutline(std::optional<double> start, std::optional<double> end) {
    outlineStart_ = start;
    outlineEnd_ = end;
    update();
}

void RepairSpectrogramView::setWave(std::vector<float> peaks) {
    if (peaks == wave_) return;
    wave_ = std::move(peaks);
    update();
}

void RepairSpectrogramView::setPlayhead(std::optional<double> seconds) {
    playhead_ = seconds;
    update();
}

void RepairSpectrogramView::setPlayer(PlayerReadings* player) {
    if (player_ == player) return;
    if (player_) disconnect(player_, nullptr, this, nullptr);
    player_ = player;
    if (player_) {
        connect(player_, &PlayerReadings::progressChanged, this, [this] {
            if (!playhead_ && screen_->onScreen()) update();
        });
        connect(player_, &PlayerReadings::durationChanged, this, [this] { update(); });
    }
    update();
}

std::optional<double> RepairSpectrogramView::shownPlayhead() const {
    std::optional<double> seconds = playhead_;
    if (!seconds && player_) seconds = std::max(player_->duration(), 0.0001) * player_->progress();
    if (!seconds) return std::nullopt;
    const double start = spectrogram_ ? spectrogram_->regionStart : windowStart_;
    const double end = spectrogram_ ? spectrogram_->regionEnd : windowEnd_;
    if (*seconds < start || *seconds > end) return std::nullopt;
    return seconds;
}

void RepairSpectrogramView::setWindow(double startSeconds, double endSeconds) {
    windowStart_ = startSeconds;
    windowEnd_ = endSeconds;
    update();
}

QString RepairSpectrogramView::placeholderText() const {
    if (!image_.isNull()) return {};
    return loading_ ? ANALYSING_TEXT : PLACEHOLDER_TEXT;
}

void RepairSpectrogramView::follow() {
    spinner_->setVisible(loading_ && !image_.isNull());
    update();
}

void RepairSpectrogramView::resizeEvent(QResizeEvent*) {
    const QSize s = spinner_->sizeHint();
    spinner_->setGeometry(width() - 8 - s.width(), 8, s.width(), s.height());
}

double RepairSpectrogramView::xOf(double seconds) const {
    const double start = spectrogram_ ? spectrogram_->regionStart : windowStart_;
    const double end = spectrogram_ ? spectrogram_->regionEnd : windowEnd_;
    return width() * (seconds - start) / std::max(end - start, 0.001);
}

void RepairSpectrogramView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const kit::ColorScheme scheme = kit::ThemeState::instance().scheme();
    const bool light = scheme == kit::ColorScheme::light;
    const QRectF card = rect();
    QPainterPath clip;
    clip.addRoundedRect(card, CORNER, CORNER);
    painter.fillPath(clip, QColor::fromRgbF(0.025f, 0.02f, 0.045f, light ? 0.96f : 0.82f));
    // The waveform over the picture, 6 points in from the top and the bottom.
    const auto paintWave = [&] {
        if (wave_.size() < 2) return;
        const QPainterPath shape = RepairMinimapView::waveShape(wave_, QRectF(0, 6, width(), std::max(height() - 12, 0)));
        painter.fillPath(shape, light ? QColor::fromRgbF(0.1f, 0.035f, 0.15f, 0.3f) : QColor::fromRgbF(1, 1, 1, 0.14f));
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, light ? 0.42f : 0.55f), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    };
    if (!image_.isNull()) {
        painter.save();
        painter.setClipPath(clip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);  // stretched, bilinear
        painter.drawImage(card, image_);
        QFont font = painter.font();
        font.setPointSizeF(8);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        for (const RepairSpectrogramTick& tick : RepairSpectrogramTicks::standard()) {
            const auto y = RepairSpectrogramTicks::lineY(tick.hz, spectrogram_->fMin, spectrogram_->fMax, height());
            if (!y) continue;
            painter.fillRect(QRectF(0, *y, width(), 1), QColor::fromRgbF(1, 1, 1, 0.18f));
            painter.setPen(QColor::fromRgbF(1, 1, 1, 0.72f));
            painter.drawText(QRectF(4, RepairSpectrogramTicks::labelY(*y), 60, 10), Qt::AlignLeft | Qt::AlignTop,
                             tick.label);
        }
        paintWave();
        if (outlineStart_ && outlineEnd_) {
            const double x0 = xOf(std::min(*outlineStart_, *outlineEnd_));
            const double x1 = xOf(std::max(*outlineStart_, *outlineEnd_));
            QColor accent = kit::Theme::accent.toQColor();
            painter.setPen(QPen(accent, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(x0, 0.75, std::max(x1 - x0, 1.0), height() - 1.5));
        }
        if (const std::optional<double> playhead = shownPlayhead()) {
            QColor glow = kit::Theme::accent.toQColor();
            glow.setAlphaF(0.8f * glow.alphaF());
            BarGlow::paint(painter, xOf(*playhead), 2.0, height(), 4.0, glow);
            painter.fillRect(QRectF(xOf(*playhead) - 1.0, 0, 2.0, height()), Qt::white);
        }
        painter.restore();
    } else {
        QFont font = painter.font();
        font.setPointSizeF(10);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(kit::Theme::textDim.resolve(scheme));
        painter.drawText(card, Qt::AlignCenter, placeholderText());
        painter.save();
        painter.setClipPath(clip);
        paintWave();
        painter.restore();
    }
    painter.setPen(QPen(light ? QColor::fromRgbF(0.18f, 0.12f, 0.24f, 0.42f) : kit::Theme::stroke.resolve(scheme), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), CORNER - 0.5, CORNER - 0.5);
}

}  // namespace velmar::ui::viz
