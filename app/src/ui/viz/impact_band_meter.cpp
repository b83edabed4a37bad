#include "ui/viz/impact_band_meter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/kit/kit_accessibility.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::viz {

using kit::Theme;

namespace {

constexpr double IMPACT_HEADER_HEIGHT = 16.0;
constexpr double IMPACT_SPACING = 4.0;

double impact_limited(float db) { return std::isnan(db) ? 0.0 : std::clamp(double(db), -6.0, 6.0); }

// One decimal in the C locale, halves away from zero.
QString impact_one_decimal(double magnitude) {
    const long long tenths = static_cast<long long>(std::round(magnitude * 10.0));
    return QString::number(tenths / 10) + QLatin1Char('.') + QString::number(tenths % 10);
}

QFont impact_readout_font() { return kit::kitFont(12, QFont::Black); }

}  // namespace

ImpactBandMeter::ImpactBandMeter(float db, bool isPlaying, QWidget* parent)
    : QWidget(parent), db_(db), playing_(isPlaying) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    kit::tip(this, QStringLiteral("Live envelope gain in this band. The knobs are the setting; this is how much Impact is "
                                  "moving the current hit, up to ±6 dB."));
    updateAccessibility();
}

void ImpactBandMeter::setReading(float db, bool isPlaying) {
    if (db == db_ && isPlaying == playing_) return;
    db_ = db;
    playing_ = isPlaying;
    updateAccessibility();
    update();
}

QString ImpactBandMeter::readout(float db, bool isPlaying) {
    if (!isPlaying) return QStringLiteral("—");
    const double v = impact_limited(db);
    if (std::abs(v) <= 0.05) return QStringLiteral("0.0");
    if (v >= 0) return QLatin1Char('+') + impact_one_decimal(v);
    return QChar(0x2212) + impact_one_decimal(-v);
}

bool ImpactBandMeter::readoutAccent(float db, bool isPlaying) {
    return isPlaying && readout(db, isPlaying) != QStringLiteral("0.0");
}

QString ImpactBandMeter::accessibleValue(float db, bool isPlaying) {
    if (!isPlaying) return QStringLiteral("idle");
    return readout(db, isPlaying) + QStringLiteral(" decibels");
}

double ImpactBandMeter::halfLength(double width) { return std::max(width / 2.0 - 1.0, 1.0); }

std::optional<QRectF> ImpactBandMeter::barRect(double width, float db, bool isPlaying) {
    const double v = isPlaying ? impact_limited(db) : 0.0;
    if (!(std::abs(v) / RANGE_DB > 0.02)) return std::nullopt;
    const double centre = width / 2.0;
    const double length = std::max(halfLength(width) * std::abs(v) / RANGE_DB, 1.0);
    return v >= 0 ? QRectF(centre, 0, length, BAR_HEIGHT) : QRectF(centre - length, 0, length, BAR_HEIGHT);
}

void ImpactBandMeter::updateAccessibility() {
    kit::setKitAccessibleValue(this, accessibleValue(db_, playing_));
    setAccessibleName(QStringLiteral("Impact gain"));
}

QSize ImpactBandMeter::sizeHint() const { return {120, int(IMPACT_HEADER_HEIGHT + IMPACT_SPACING + BAR_HEIGHT)}; }
QSize ImpactBandMeter::minimumSizeHint() const { return {40, int(IMPACT_HEADER_HEIGHT + IMPACT_SPACING + BAR_HEIGHT)}; }

void ImpactBandMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    // Header: LIVE … readout dB, the readout right-aligned in a box as wide as "+0.0".
    const QColor dim = Theme::textDim.resolve();
    QFont live = kit::kitFont(8.5, QFont::Black);
    live.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    p.setFont(live);
    p.setPen(dim);
    const QRectF header(0, 0, w, IMPACT_HEADER_HEIGHT);
    kit::drawKeptText(p, header, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("LIVE"));
    const QFont unitFont = kit::kitFont(8, QFont::Black);
    const double unitWidth = QFontMetricsF(unitFont).horizontalAdvance(QStringLiteral("dB"));
    p.setFont(unitFont);
    kit::drawKeptText(p, QRectF(w - unitWidth, 0, unitWidth, IMPACT_HEADER_HEIGHT), Qt::AlignRight | Qt::AlignBottom,
                      QStringLiteral("dB"));
    const QFont readoutFont = impact_readout_font();
    const QString text = readout(db_, playing_);
    const double box = std::max(kit::tabularWidth(QStringLiteral("+0.0"), readoutFont), kit::tabularWidth(text, readoutFont));
    p.setPen(readoutAccent(db_, playing_) ? Theme::accent.toQColor() : dim);
    kit::drawTabularText(p, QRectF(w - unitWidth - 4 - box, 0, box, IMPACT_HEADER_HEIGHT), text, readoutFont,
                         Qt::AlignRight);

    // Bar.
    const QRectF bar(0, IMPACT_HEADER_HEIGHT + IMPACT_SPACING, w, BAR_HEIGHT);
    const double r = BAR_HEIGHT / 2;
    QPainterPath clip;
    clip.addRoundedRect(bar, r, r);
    p.setClipPath(clip);
    p.fillPath(clip, Theme::sink(0.28).resolve());
    p.fillRect(QRectF(w / 2, bar.top(), 1, BAR_HEIGHT), Theme::ink(0.22).resolve());
    if (const std::optional<QRectF> level = barRect(w, db_, playing_)) {
        const QRectF at = level->translated(0, bar.top());
        const double v = impact_limited(db_);
        const bool boost = v >= 0;
        QLinearGradient fill(boost ? at.left() : at.right(), 0, boost ? at.right() : at.left(), 0);
        fill.setColorAt(0, (boost ? Theme::accentMid : Theme::accentEnd).toQColor());
        fill.setColorAt(1, (boost ? Theme::accentStart : Theme::accentMid).toQColor());
        // The glow: a soft halo whose strength follows the level.
        const double glow = 0.4 * std::abs(v) / RANGE_DB;
        for (int ring = 3; ring >= 1; --ring) {
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::accent.withAlpha(glow / (ring + 1)).toQColor());
            const double grow = ring * 2.0;
            p.drawRoundedRect(at.adjusted(-grow, -grow, grow, grow), r + grow, r + grow);
        }
        p.setBrush(fill);
        p.drawRoundedRect(at, std::min(r, at.width() / 2), r);
    }
}

}  // namespace velmar::ui::viz
