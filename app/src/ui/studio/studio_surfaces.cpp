#include "ui/studio/studio_surfaces.h"

#include <QChildEvent>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>

#include "ui/kit/glyphs.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/main/listening_consoles.h"

namespace velmar::ui::studio {

using kit::Theme;
using main::ProcessingTab;

namespace {

QFont labelNameFont() { return kit::kitFont(11, QFont::DemiBold); }
QFont labelValueFont() { return kit::kitFont(9, QFont::Medium); }

// A continuous rounded rectangle inset by half the pen, so the border lies wholly inside.
QPainterPath insideShape(const QRectF& rect, double radius, double pen) {
    QPainterPath path;
    const double half = pen / 2.0;
    path.addRoundedRect(rect.adjusted(half, half, -half, -half), std::max(0.0, radius - half),
                        std::max(0.0, radius - half));
    return path;
}

// The accent wash from the top-leading corner to clear at the bottom-trailing one.
void paintWash(QPainter& painter, const QPainterPath& shape, const QRectF& rect, double alpha) {
    QLinearGradient wash(rect.topLeft(), rect.bottomRight());
    wash.setColorAt(0, Theme::accentEnd.withAlpha(alpha).toQColor());
    wash.setColorAt(1, Theme::accentEnd.withAlpha(0).toQColor());
    painter.fillPath(shape, wash);
}

class InstrumentBorder final : public QWidget {
public:
    InstrumentBorder(double radius, QWidget* parent) : QWidget(parent), radius_(radius) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        kit::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool contrast = kit::ThemeState::instance().increasedContrast();
        const double pen = studioSurfaceBorderWidth(contrast);
        painter.setPen(QPen((contrast ? Theme::stroke : Theme::hairline).resolve(), pen));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(insideShape(rect(), radius_, pen));
    }

private:
    double radius_;
};

}  // namespace

QString studioTabSymbol(ProcessingTab tab) {
    switch (tab) {
    case ProcessingTab::stems: return QStringLiteral("square.stack.3d.up");
    case ProcessingTab::direction: return QStringLiteral("sparkles");
    case ProcessingTab::tone: return QStringLiteral("slider.horizontal.3");
    case ProcessingTab::stereo: return QStringLiteral("speaker.wave.3");
    case ProcessingTab::character: return QStringLiteral("wand.and.rays");
    case ProcessingTab::color: return QStringLiteral("dial.high");
    case ProcessingTab::dynamics: return QStringLiteral("waveform.path.ecg");
    case ProcessingTab::loudness: return QStringLiteral("gauge.with.dots.needle.bottom.50percent");
    }
    return {};
}

QString studioTabName(ProcessingTab tab) {
    const std::string_view word = model::EnumWords<ProcessingTab>::words[size_t(tab)];
    return QString::fromUtf8(word.data(), qsizetype(word.size()));
}

double studioSurfaceBorderWidth(bool increasedContrast) { return increasedContrast ? 2.0 : 1.0; }

// ---- The tab label ----

StudioProcessorLabel::StudioProcessorLabel(ProcessingTab tab, QString tooltip, QWidget* parent)
    : QWidget(parent), tab_(tab), tooltip_(std::move(tooltip)) {
    setObjectName(QStringLiteral("studioProcessorLabel-") + studioTabName(tab));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    kit::repaintOnThemeChange(this);
}

void StudioProcessorLabel::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

void StudioProcessorLabel::setSummary(const StudioModuleSummary& summary) {
    if (summary_ == summary) return;
    summary_ = summary;
    updateGeometry();
    update();
}

QString StudioProcessorLabel::tipText() const {
    return tooltip_ + QStringLiteral(" ") + (summary_.detail.isEmpty() ? summary_.value : summary_.detail);
}

double StudioProcessorLabel::textWidth() const {
    return std::max(0.0, double(width()) - 2 * PADDING - SYMBOL_WIDTH - SPACING);
}

QString StudioProcessorLabel::shownValue() const {
    return kit::fitText(summary_.value, labelValueFont(), textWidth(), MINIMUM_SCALE).text;
}

double StudioProcessorLabel::shownValueScale() const {
    const kit::FittedText fitted = kit::fitText(summary_.value, labelValueFont(), textWidth(), MINIMUM_SCALE);
    return double(fitted.font.pixelSize()) / double(labelValueFont().pixelSize());
}

QSize StudioProcessorLabel::sizeHint() const {
    // Asked again by the layout with every refresh of the Studio (each step of a drag).
    const QFontMetricsF name(labelNameFont());
    const QFontMetricsF value(labelValueFont());
    const double text = std::max(kit::keptAdvance(labelNameFont(), studioTabName(tab_)),
                                 kit::keptAdvance(labelValueFont(), summary_.value));
    const double height = 2 * PADDING + name.height() + LINE_SPACING + value.height();
    return QSize(int(std::ceil(2 * PADDING + SYMBOL_WIDTH + SPACING + text)), int(std::ceil(height)));
}

QSize StudioProcessorLabel::minimumSizeHint() const { return QSize(int(2 * PADDING + SYMBOL_WIDTH), sizeHint().height()); }

void StudioProcessorLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = (selected_ ? Theme::textPrimary : Theme::textSecondary).resolve();
    const QFontMetricsF nameMetrics(labelNameFont());
    const double top = PADDING;
    // The symbol sits on the name's line.
    kit::Glyphs::paint(painter, QRectF(PADDING, top + (nameMetrics.height() - 12) / 2, SYMBOL_WIDTH, 12),
                       studioTabSymbol(tab_), ink);
    const double x = PADDING + SYMBOL_WIDTH + SPACING;
    const double w = textWidth();
    const kit::FittedText name = kit::fitText(studioTabName(tab_), labelNameFont(), w, MINIMUM_SCALE);
    painter.setFont(name.font);
    painter.setPen(ink);
    painter.drawText(QRectF(x, top, w, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, name.text);
    const kit::FittedText value = kit::fitText(summary_.value, labelValueFont(), w, MINIMUM_SCALE);
    painter.setFont(value.font);
    painter.setPen(Theme::textSecondary.resolve());
    const QFontMetricsF valueMetrics(labelValueFont());
    painter.drawText(QRectF(x, top + nameMetrics.height() + LINE_SPACING, w, valueMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, value.text);
}

// ---- The console surface ----

StudioConsoleSurface::StudioConsoleSurface(bool focused, QWidget* parent) : QWidget(parent), focused_(focused) {
    setObjectName(QStringLiteral("studioConsoleSurface"));
    kit::repaintOnThemeChange(this);
}

void StudioConsoleSurface::setFocused(bool focused) {
    if (focused_ == focused) return;
    focused_ = focused;
    update();
}

void StudioConsoleSurface::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    main::paintStudioConsoleSurface(painter, QRectF(rect()), focused_, event->region());
}

// ---- The instrument surface ----

InstrumentSurface::InstrumentSurface(double radius, QWidget* parent) : QWidget(parent), radius_(radius) {
    setObjectName(QStringLiteral("instrumentSurface"));
    border_ = new InstrumentBorder(radius, this);
    kit::repaintOnThemeChange(this);
}

void InstrumentSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    QPainterPath shape;
    shape.addRoundedRect(area, radius_, radius_);
    painter.fillPath(shape, Theme::insetWell.resolve());
    paintWash(painter, shape, area, 0.045);
}

void InstrumentSurface::placeBorder() {
    border_->setGeometry(rect());
    border_->raise();
}

void InstrumentSurface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Content and background are clipped to the rounded shape.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius_, radius_);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
    placeBorder();
}

bool InstrumentSurface::event(QEvent* event) {
    // The border stays over every display laid into the well.
    if (event->type() == QEvent::ChildAdded && border_ != nullptr) placeBorder();
    return QWidget::event(event);
}

}  // namespace velmar::ui::studio
