#include "ui/repair/artifact_issue_toggle.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

#include "ui/kit/glyphs.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/repair/repair_panel_rules.h"

namespace velmar::ui::repair {

using kit::kitFont;
using kit::Theme;

namespace {

constexpr double TOGGLE_PAD_X = 10.0;
constexpr double TOGGLE_SPACING = 9.0;
constexpr double TOGGLE_SYMBOL = 13.0;

QFont toggle_severity_font() {
    QFont font = kitFont(8, QFont::Black);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.35);
    return font;
}

}  // namespace

ArtifactIssueToggle::ArtifactIssueToggle(const Look& look, QWidget* parent) : KitButtonBase(parent) {
    setButtonStyle(kit::PlainButtonStyle{});
    setKeyboardFocusable(true);
    setRingRoom(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    kit::repaintOnThemeChange(this);
    setLook(look);
}

void ArtifactIssueToggle::setLook(const Look& look) {
    if (look == look_ && !accessibleName().isEmpty()) return;
    const bool resize = look.label != look_.label || look.share != look_.share || look.severity != look_.severity;
    look_ = look;
    setAccessibleName(look_.label);
    setAccessibleDescription(look_.share + QStringLiteral(", ") + look_.severity);
    if (resize) updateGeometry();
    update();
}

QString ArtifactIssueToggle::accessibleValue() const { return look_.on ? QStringLiteral("On") : QStringLiteral("Off"); }

QSizeF ArtifactIssueToggle::contentSize() const {
    const double words = std::max(QFontMetricsF(kitFont(10, QFont::Black)).horizontalAdvance(look_.label),
                                  QFontMetricsF(kitFont(8, QFont::DemiBold)).horizontalAdvance(look_.share));
    const double severity = QFontMetricsF(toggle_severity_font()).horizontalAdvance(look_.severity);
    return {TOGGLE_PAD_X * 2 + DOT + words + severity + TOGGLE_SYMBOL + TOGGLE_SPACING * 4, HEIGHT};
}

QPointF ArtifactIssueToggle::dotCentre() const {
    const QRectF content = contentRect();
    return {content.left() + TOGGLE_PAD_X + DOT / 2.0, content.center().y()};
}

const QImage& ArtifactIssueToggle::dotGlow(double diameter, double radius, const QColor& color) {
    using Key = std::tuple<double, double, QRgb>;
    static std::map<Key, QImage> cache;  // one per family colour and scheme: a dozen at most
    const Key key{diameter, radius, color.rgba()};
    if (auto found = cache.find(key); found != cache.end()) return found->second;
    const double sigma = std::max(radius / 2.0, 1e-6);
    const int pad = int(std::ceil(radius * 1.5)) + 1;
    const int side = int(std::ceil(diameter)) + 2 * pad;
    const double centre = side / 2.0;
    // The disc as a grid of sample points, each weighed by the Gaussian at its distance.
    constexpr int SAMPLES = 12;
    std::vector<QPointF> disc;
    const double step = diameter / SAMPLES;
    for (int i = 0; i < SAMPLES; ++i)
        for (int j = 0; j < SAMPLES; ++j) {
            const QPointF p(-diameter / 2 + (i + 0.5) * step, -diameter / 2 + (j + 0.5) * step);
            if (std::hypot(p.x(), p.y()) <= diameter / 2) disc.push_back(p);
        }
    const double cell = step * step / (2.0 * std::numbers::pi * sigma * sigma);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double u = x + 0.5 - centre;
            const double v = y + 0.5 - centre;
            double coverage = 0;
            for (const QPointF& p : disc) {
                const double dx = u - p.x();
                const double dy = v - p.y();
                coverage += cell * std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
            }
            const double alpha = std::clamp(coverage, 0.0, 1.0) * color.alphaF();
            const auto channel = [&](double c) { return int(std::lround(c * alpha * 255.0)); };
            image.setPixel(x, y, qRgba(channel(color.redF()), channel(color.greenF()), channel(color.blueF()),
                                       int(std::lround(alpha * 255.0))));
        }
    return cache.emplace(key, std::move(image)).first->second;
}

void ArtifactIssueToggle::paintContent(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = look_.color.resolve();
    const bool on = look_.on;
    QPainterPath shape;
    shape.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(shape, on ? repairFaded(look_.color, 0.09).resolve() : Theme::sink(0.18).resolve());
    painter.setPen(QPen(on ? repairFaded(look_.color, 0.35).resolve() : Theme::stroke.resolve(), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);

    double x = rect.left() + TOGGLE_PAD_X;
    const double midY = rect.center().y();
    if (on) {
        QColor glow = color;
        glow.setAlphaF(0.7f * color.alphaF());
        const QImage& halo = dotGlow(DOT, GLOW_RADIUS, glow);
        painter.drawImage(QPointF(x + DOT / 2 - halo.width() / 2.0, midY - halo.height() / 2.0), halo);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(x, midY - DOT / 2, DOT, DOT));
    x += DOT + TOGGLE_SPACING;

    const QFont labelFont = kitFont(10, QFont::Black);
    const QFont shareFont = kitFont(8, QFont::DemiBold);
    const QFontMetricsF labelMetrics(labelFont);
    const QFontMetricsF shareMetrics(shareFont);
    const QFont severityFont = toggle_severity_font();
    const double severityWidth = QFontMetricsF(severityFont).horizontalAdvance(look_.severity);
    const double right = rect.right() - TOGGLE_PAD_X;
    const double symbolLeft = right - TOGGLE_SYMBOL;
    const double severityLeft = symbolLeft - TOGGLE_SPACING - severityWidth;
    const double wordsWidth = std::max(severityLeft - TOGGLE_SPACING - x, 0.0);
    const double blockHeight = labelMetrics.height() + 1.0 + shareMetrics.height();
    const double top = midY - blockHeight / 2;
    painter.setFont(labelFont);
    painter.setPen(Theme::textPrimary.resolve());
    painter.drawText(QRectF(x, top, wordsWidth, labelMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     labelMetrics.elidedText(look_.label, Qt::ElideRight, wordsWidth));
    painter.setFont(shareFont);
    painter.setPen(Theme::textDim.resolve());
    painter.drawText(QRectF(x, top + labelMetrics.height() + 1.0, wordsWidth, shareMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, shareMetrics.elidedText(look_.share, Qt::ElideRight, wordsWidth));

    painter.setFont(severityFont);
    painter.setPen(on ? color : Theme::textDim.resolve());
    painter.drawText(QRectF(severityLeft, rect.top(), severityWidth + 2, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     look_.severity);
    kit::Glyphs::paint(painter, QRectF(symbolLeft, midY - TOGGLE_SYMBOL / 2, TOGGLE_SYMBOL, TOGGLE_SYMBOL),
                       on ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                       on ? Theme::positive.resolve() : Theme::textDim.resolve());
}

}  // namespace velmar::ui::repair
