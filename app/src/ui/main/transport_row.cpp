#include "ui/main/transport_row.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/kit/glyphs.h"
#include "ui/kit/kit_accessibility.h"
#include "ui/kit/meter_chrome.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/tooltips.h"
#include "ui/viz/player_readings.h"

namespace velmar::ui::main {

using kit::Theme;

TransportConditions TransportConditions::of(const TransportModel& model) {
    return {model.hasInput(), model.isSummingStems(), model.isAnalyzing(), model.isInitialProcessing(),
            model.repairPreviewActive()};
}

std::optional<QString> transportDisabledReason(const TransportConditions& c) {
    if (!c.hasInput) return QStringLiteral("Load an audio file to play.");
    // Stems are summed as part of an analysis of a stem session: the stem text says what waits.
    if (c.isSummingStems) return QStringLiteral("Transport waits while stem audio is updating.");
    if (c.isAnalyzing || c.isInitialProcessing) return QStringLiteral("Transport waits while Smart Analysis is running.");
    if (c.repairPreviewActive) return QStringLiteral("Transport is paused while previewing a repair.");
    return std::nullopt;
}

QString timeString(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0) return QStringLiteral("0:00");
    // Limited while still a double: converting a value past the integer's range is undefined.
    constexpr double LARGEST = 2147483647.0;
    const long long t = static_cast<long long>(std::min(seconds, LARGEST));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", t / 60, t % 60);
    return QString::fromLatin1(text);
}

// ---------------------------------------------------------------------------------------------

PlayPauseButton::PlayPauseButton(QWidget* parent) : KitButtonBase(parent) {
    setButtonStyle(kit::PlainButtonStyle{});
    setAccessibleName(QStringLiteral("Play"));
}

void PlayPauseButton::setCompact(bool compact) {
    if (compact_ == compact) return;
    compact_ = compact;
    updateGeometry();
    update();
}

void PlayPauseButton::setPlaying(bool playing) {
    if (playing_ == playing && !accessibleName().isEmpty()) return;
    playing_ = playing;
    setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    update();
}

QString PlayPauseButton::symbol() const { return playing_ ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"); }

QSizeF PlayPauseButton::contentSize() const { return {diameter(), diameter()}; }

void PlayPauseButton::paintContent(QPainter& painter, const QRectF& rect) {
    const double d = diameter();
    const QRectF circle(rect.center().x() - d / 2, rect.center().y() - d / 2, d, d);
    // A soft accent shadow 2 below, fading out over about 6 points.
    painter.setPen(Qt::NoPen);
    for (int i = 3; i >= 1; --i) {
        QColor shadow = Theme::accent.toQColor();
        shadow.setAlphaF(0.25 / 3.0);
        painter.setBrush(shadow);
        const double grow = i * 1.4;
        painter.drawEllipse(circle.translated(0, 2).adjusted(-grow, -grow, grow, grow));
    }
    QLinearGradient fill(circle.topLeft(), circle.topRight());
    fill.setColorAt(0.0, Theme::accentStart.toQColor());
    fill.setColorAt(0.5, Theme::accentMid.toQColor());
    fill.setColorAt(1.0, Theme::accentEnd.toQColor());
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    const double size = compact_ ? 13.0 : 16.0;
    // The play triangle sits 1 to the right so that it looks centred.
    const QPointF centre = circle.center() + QPointF(playing_ ? 0.0 : 1.0, 0.0);
    kit::Glyphs::paint(painter, QRectF(centre.x() - size / 2, centre.y() - size / 2, size, size), symbol(),
                       QColor(Qt::white));
}

StopButton::StopButton(QWidget* parent) : KitButtonBase(parent) {
    setButtonStyle(kit::PlainButtonStyle{});
    setAccessibleName(QStringLiteral("Stop"));
}

void StopButton::paintContent(QPainter& painter, const QRectF& rect) {
    const QRectF circle = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Theme::stroke.resolve(), 1.0));
    painter.setBrush(Theme::chipFill.resolve());
    painter.drawEllipse(circle);
    const double size = 12.0;
    kit::Glyphs::paint(painter,
                       QRectF(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size),
                       QStringLiteral("stop.fill"), Theme::textSecondary.resolve());
}

// ---------------------------------------------------------------------------------------------

const QString TransportRow::PLAY_TIP = QStringLiteral("Play / pause");
const QString TransportRow::PAUSE_TIP = QStringLiteral("Pause");
const QString TransportRow::STOP_TIP = QStringLiteral("Stop and return to the start");
const QString TransportRow::SEEK_TIP = QStringLiteral("Click or drag to jump to a position in the track");

namespace {

kit::TextLabel* transport_row_time(const kit::AdaptiveColor& color, Qt::Alignment alignment) {
    auto* label = new kit::TextLabel(QStringLiteral("0:00"), kit::kitFont(11, QFont::Medium), color);
    label->setTabularDigits(true);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setFixedWidth(54);
    return label;
}

}  // namespace

TransportRow::TransportRow(TransportModel& model, viz::PlayerReadings& readings, bool integratedTimeline,
                           QWidget* parent)
    : QWidget(parent), model_(model), readings_(readings), integrated_(integratedTimeline) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);

    play_ = new PlayPauseButton(this);
    stop_ = new StopButton(this);
    row->addWidget(play_, 0, Qt::AlignVCenter);
    row->addWidget(stop_, 0, Qt::AlignVCenter);

    timeDisplay_ = new QWidget(this);
    auto* times = new QHBoxLayout(timeDisplay_);
    times->setContentsMargins(0, 0, 0, 0);
    if (integrated_) {
        times->setSpacing(5);
        position_ = transport_row_time(Theme::textSecondary, Qt::AlignRight);
        auto* slash = new kit::TextLabel(QStringLiteral("/"), kit::kitFont(11, QFont::Medium), Theme::textDim);
        length_ = transport_row_time(Theme::textSecondary, Qt::AlignLeft);
        times->addWidget(position_);
        times->addWidget(slash);
        times->addWidget(length_);
        times->addStretch(1);
        kit::setKitAccessibleValue(timeDisplay_, QStringLiteral("0:00 / 0:00"));
        timeDisplay_->setAccessibleName(QStringLiteral("Playback position and length"));
    } else {
        times->setSpacing(14);
        position_ = transport_row_time(Theme::textSecondary, Qt::AlignRight);
        position_->setAccessibleName(QStringLiteral("Position"));
        seek_ = new kit::ProgressBar(0.0, [this](double fraction) { model_.seek(fraction); });
        seek_->setFixedHeight(8);
        seek_->setAccessibleName(QStringLiteral("Playback position"));
        kit::tip(seek_, SEEK_TIP);
        length_ = transport_row_time(Theme::textDim, Qt::AlignLeft);
        length_->setAccessibleName(QStringLiteral("Total length"));
        times->addWidget(position_);
        times->addWidget(seek_, 1);
        times->addWidget(length_);
    }
    row->addWidget(timeDisplay_, 1);

    connect(play_, &QAbstractButton::clicked, this, &TransportRow::togglePlayback);
    connect(stop_, &QAbstractButton::clicked, this, [this] {
        if (!transportDisabled(TransportConditions::of(model_))) model_.stop();
    });
    // The space bar belongs to the menu's Play/Pause, which owns it for the whole window (two
    // claims of one key in a window make Qt run neither).

    connect(&model_, &TransportModel::stateChanged, this, &TransportRow::refresh);
    connect(&readings_, &viz::PlayerReadings::isPlayingChanged, this, &TransportRow::refresh);
    connect(&readings_, &viz::PlayerReadings::progressChanged, this, &TransportRow::refreshTimes);
    refresh();
}

void TransportRow::setCompact(bool compact) { play_->setCompact(compact); }

void TransportRow::setPassagesButton(QWidget* button) {
    if (button == passages_) return;
    delete passages_;
    passages_ = button;
    if (passages_ != nullptr) {
        auto* row = static_cast<QHBoxLayout*>(layout());
        row->insertWidget(2, passages_, 0, Qt::AlignVCenter);
    }
}

std::optional<QString> TransportRow::disabledReason() const {
    return transportDisabledReason(TransportConditions::of(model_));
}

QString TransportRow::playPauseTip() const {
    if (const auto reason = disabledReason()) return *reason;
    return readings_.isPlaying() ? PAUSE_TIP : PLAY_TIP;
}

QString TransportRow::stopTip() const { return disabledReason().value_or(STOP_TIP); }

void TransportRow::togglePlayback() {
    if (disabledReason()) return;
    // The state at the moment of the press decides, not what the button last showed.
    if (readings_.isPlaying()) model_.pause();
    else model_.play();
}

void TransportRow::refresh() {
    const std::optional<QString> reason = disabledReason();
    const bool enabled = !reason;
    play_->setEnabled(enabled);
    stop_->setEnabled(enabled);
    play_->setPlaying(readings_.isPlaying());
    // The tip is also the accessible description: the reason is the hint of a disabled control.
    kit::tip(play_, playPauseTip());
    kit::tip(stop_, stopTip());
    refreshTimes();
}

void TransportRow::refreshTimes() {
    const double duration = model_.transportDuration();
    const double progress = readings_.progress();
    // The position moves on every display tick while playing, its text once a second: the texts
    // are formatted and set again only when a whole second changes. The bar takes every position
    // (and with it its own percentage as accessible value, which the time then replaces).
    const auto whole = [](double seconds) {
        return std::isfinite(seconds) && seconds >= 0.0 ? static_cast<long long>(std::min(seconds, 2147483647.0)) : -1LL;
    };
    const std::pair<long long, long long> shown{whole(progress * duration), whole(duration)};
    if (shownTimes_ == shown) {
        if (seek_ != nullptr) {
            seek_->setProgress(progress);
            kit::setKitAccessibleValue(seek_, position_->text());
        }
        return;
    }
    shownTimes_ = shown;
    const QString position = timeString(progress * duration);
    position_->setText(position);
    length_->setText(timeString(duration));
    if (seek_ != nullptr) {
        seek_->setProgress(progress);
        kit::setKitAccessibleValue(seek_, position);
    } else {
        kit::setKitAccessibleValue(timeDisplay_, position + QStringLiteral(" / ") + timeString(duration));
    }
}

}  // namespace velmar::ui::main
