#include "ui/viz/loudness_meter.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <utility>

#include "playback/monitoring/media_time.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/raster_bands.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/viz/on_screen_watch.h"

namespace velmar::ui::viz {

namespace {

using kit::Theme;

// The platform's plain red, for true peaks over 0 dBTP.
constexpr kit::Rgba loudness_meter_system_red{1.0, 0.231, 0.188, 1.0};
const std::vector<double> loudness_meter_short_ticks{-48, -24, -12, 0};
const std::vector<double> loudness_meter_peak_ticks{-48, -24, 0, 6};

QColor loudness_meter_with_opacity(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

kit::ColorScheme loudness_meter_scheme() { return kit::ThemeState::instance().scheme(); }

// The format of what `painter` draws on when a picture kept over the ground stands for painting
// in place pixel for pixel: an opaque or premultiplied picture, the widget moved by whole pixels
// at one pixel a point; none otherwise.
QImage::Format loudness_meter_kept_format(QPainter& painter, const QWidget& widget) {
    if (!painter.paintEngine() || widget.devicePixelRatioF() != 1.0) return QImage::Format_Invalid;
    const QPaintDevice* device = painter.paintEngine()->paintDevice();
    if (!device || device->devType() != QInternal::Image) return QImage::Format_Invalid;
    const QImage::Format format = static_cast<const QImage*>(device)->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) return QImage::Format_Invalid;
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxTranslate || transform.dx() != std::floor(transform.dx()) ||
        transform.dy() != std::floor(transform.dy()))
        return QImage::Format_Invalid;
    return format;
}

// The rule between the expanded layout's two groups: a 1 pt line in the stroke colour.
class LoudnessMeterDivider final : public QWidget {
public:
    LoudnessMeterDivider() { kit::repaintOnThemeChange(this); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::stroke.resolve(loudness_meter_scheme()));
    }
};

// A readout as assistive technology sees it: its title, and its number with the unit as the
// description, read from the readout when asked.
class LoudnessReadoutAccessible final : public QAccessibleWidget {
public:
    explicit LoudnessReadoutAccessible(LoudnessReadout* readout) : QAccessibleWidget(readout) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description) return static_cast<const LoudnessReadout*>(widget())->spokenValue();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* loudness_readout_accessible(const QString&, QObject* object) {
    if (auto* readout = dynamic_cast<LoudnessReadout*>(object)) return new LoudnessReadoutAccessible(readout);
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// LoudnessMeterTrack

LoudnessMeterTrack::LoudnessMeterTrack(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(loudnessTrackHeight(false)));
    kit::repaintOnThemeChange(this);
}

void LoudnessMeterTrack::setFields(LoudnessTrackFields fields) {
    if (fields == fields_) return;
    const bool heightChanged = fields.ticks.empty() != fields_.ticks.empty();
    // A new value or hold moves only the bar and its marks; the scale below them stays.
    const bool barOnly = fields.ticks == fields_.ticks && fields.upper == fields_.upper && fields.marker == fields_.marker &&
                         fields.peak == fields_.peak;
    const QRect moved = barOnly && !heightChanged ? valueChange(fields_, fields, width()) : QRect();
    fields_ = std::move(fields);
    if (heightChanged) setFixedHeight(int(loudnessTrackHeight(!fields_.ticks.empty())));
    if (barOnly && !heightChanged) {
        if (!moved.isEmpty()) update(moved);
    } else {
        update();
    }
}

QRect LoudnessMeterTrack::valueChange(const LoudnessTrackFields& from, const LoudnessTrackFields& to, int width) {
    const auto bar = [width](const LoudnessTrackFields& f) {
        return loudnessTrackGeometry(LoudnessTrackFields{f.value, f.held, f.upper, f.marker, {}, f.peak}, width);
    };
    const LoudnessTrackGeometry before = bar(from);
    const LoudnessTrackGeometry after = bar(to);
    QRect dirty;
    // The fill's gradient runs from the left edge to the fill's end: a new length recolours the
    // whole filled span, the longer of the two.
    if (before.fill != after.fill) {
        const int right = int(std::ceil(std::max(before.fill, after.fill))) + 1;
        dirty |= QRect(0, BAR_TOP_ROW, right, BAR_ROWS_CHANGED);
    }
    if (before.holdX != after.holdX || before.holdWarns != after.holdWarns) {
        // The 2-point mark, an antialiased pixel to spare either side.
        for (const std::optional<double>& x : {before.holdX, after.holdX}) {
            if (!x) continue;
            const int left = int(std::floor(*x - 2.0));
            dirty |= QRect(left, BAR_TOP_ROW, int(std::ceil(*x + 2.0)) - left, BAR_ROWS_CHANGED);
        }
    }
    return dirty.intersected(QRect(0, 0, width, BAR_ROWS));
}

void LoudnessMeterTrack::setGround(std::function<void(QPainter&, const QRegion&)> ground,
                                   std::function<LoudnessGroundKey()> key) {
    ground_ = std::move(ground);
    groundKey_ = ground_ ? std::move(key) : std::function<LoudnessGroundKey()>();
    emptyTrack_ = QImage();
    setAttribute(Qt::WA_OpaquePaintEvent, static_cast<bool>(ground_));
    update();
}

QSize LoudnessMeterTrack::sizeHint() const { return {220, int(loudnessTrackHeight(!fields_.ticks.empty()))}; }
QSize LoudnessMeterTrack::minimumSizeHint() const { return {40, int(loudnessTrackHeight(!fields_.ticks.empty()))}; }

void LoudnessMeterTrack::refreshTrackPaths() {
    const double w = width();
    if (trackPathWidth_ != w) {
        trackPath_ = QPainterPath();
        trackPath_.addRoundedRect(QRectF(0, LoudnessTrackGeometry::TRACK_TOP, w, LoudnessTrackGeometry::TRACK_HEIGHT), 4, 4);
        trackPathWidth_ = w;
    }
}

const QImage* LoudnessMeterTrack::emptyTrack(QPainter& painter, const QColor& tint) {
    if (!groundKey_ || loudness_meter_kept_format(painter, *this) == QImage::Format_Invalid) return nullptr;
    const EmptyTrackKey key{groundKey_(), width(), tint.rgba()};
    if (key == emptyTrackKey_ && !emptyTrack_.isNull()) return &emptyTrack_;
    emptyTrackKey_ = key;
    // Opaque, the rows are laid down as a plain copy of pixels; the tint blends into them as it
    // does into either format.
    emptyTrack_ = QImage(width(), BAR_ROWS, QImage::Format_RGB32);
    if (emptyTrack_.isNull()) return nullptr;
    QPainter layer(&emptyTrack_);
    ground_(layer, QRegion(emptyTrack_.rect()));
    layer.setRenderHint(QPainter::Antialiasing);
    layer.setPen(Qt::NoPen);
    layer.fillPath(trackPath_, tint);
    return &emptyTrack_;
}

void LoudnessMeterTrack::paintEvent(QPaintEvent* event) {
    ++paints_;
    const kit::ColorScheme scheme = loudness_meter_scheme();
    const double w = width();
    const LoudnessTrackGeometry g = geometry();
    refreshTrackPaths();
    const QPainterPath& track = trackPath_;
    const QColor tint = Theme::meterTrack.resolve(scheme);
    QPainter painter(this);
    // Opaque, the bar lays down what its host would have painted there first. The bar's rows
    // come from the kept empty track where there is one: the ground and the track's tint are
    // the same on every frame.
    bool tinted = false;
    if (ground_) {
        const QRegion region = event->region();
        const QRect barRows(0, 0, width(), BAR_ROWS);
        const QImage* empty = region.intersects(barRows) ? emptyTrack(painter, tint) : nullptr;
        if (empty) {
            const QRegion below = region.subtracted(barRows);
            if (!below.isEmpty()) ground_(painter, below);
            kit::drawInRowBands(painter, region.intersected(barRows), *empty);
            tinted = true;
        } else {
            ground_(painter, region);
        }
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    const QRectF trackRect(0, LoudnessTrackGeometry::TRACK_TOP, w, LoudnessTrackGeometry::TRACK_HEIGHT);
    if (!tinted) painter.fillPath(track, tint);

    if (g.fill > 0) {
        painter.save();
        // The track's shape up to the fill: the rounded path's clip narrowed by a rectangle (clips
        // are not antialiased, so this is the clip of the two shapes' intersection, without
        // computing that intersection every frame).
        painter.setClipPath(track);
        painter.setClipRect(QRectF(0, trackRect.top(), g.fill, trackRect.height()), Qt::IntersectClip);
        const QColor base = fields_.peak ? Theme::positive.resolve(scheme) : Theme::accent.toQColor();
        QLinearGradient gradient(QPointF(0, 7), QPointF(std::max(g.fill, 1.0), 7));
        gradient.setColorAt(0, loudness_meter_with_opacity(base, 0.55));
        gradient.setColorAt(1, base);
        painter.fillPath(track, gradient);
        if (fields_.peak) {
            painter.fillRect(QRectF(g.amberFrom, trackRect.top(), w - g.amberFrom, trackRect.height()),
                             Theme::meterWarn.toQColor());
            painter.fillRect(QRectF(g.redFrom, trackRect.top(), w - g.redFrom, trackRect.height()),
                             loudness_meter_system_red.toQColor());
        }
        painter.restore();
    }

    const QColor secondary = Theme::textSecondary.resolve(scheme);
    // The marker's triangle lies in the rows above the track, where a new value or hold repaints
    // nothing.
    if (event->rect().top() < BAR_TOP_ROW) {
        if (triangleX_ != g.markerX) {
            triangle_ = QPainterPath();
            triangle_.moveTo(g.markerX - 3, 0);
            triangle_.lineTo(g.markerX + 3, 0);
            triangle_.lineTo(g.markerX, 3);
            triangle_.closeSubpath();
            triangleX_ = g.markerX;
        }
        painter.fillPath(triangle_, loudness_meter_with_opacity(secondary, 0.75));
    }
    painter.fillRect(QRectF(g.markerX - 0.5, 4, 1, 8), loudness_meter_with_opacity(secondary, 0.6));

    if (g.holdX) {
        const QColor hold = g.holdWarns ? Theme::meterWarn.toQColor()
                                        : loudness_meter_with_opacity(Theme::textPrimary.resolve(scheme), 0.75);
        painter.fillRect(QRectF(*g.holdX - 1, 3, 2, 10), hold);
    }

    // The scale (ticks from y 15, labels below) lies under the bar's rows: a repaint of the bar
    // alone leaves it as it is.
    if (event->rect().bottom() < BAR_ROWS) return;
    const QColor dim = Theme::textDim.resolve(scheme);
    QFont font = kit::kitFont(8, QFont::Normal);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    for (const LoudnessTrackGeometry::Tick& tick : g.ticks) {
        painter.fillRect(QRectF(tick.x, 15, 1, 3), loudness_meter_with_opacity(dim, 0.32));
        const double textWidth = kit::tabularWidth(tick.label, font);
        double left = tick.labelX - textWidth / 2;
        if (tick.anchor == Qt::AlignLeft) left = tick.labelX;
        if (tick.anchor == Qt::AlignRight) left = tick.labelX - textWidth;
        painter.setPen(dim);
        kit::drawTabularText(painter, QRectF(left, 24 - metrics.height() / 2, textWidth, metrics.height()), tick.label,
                             font, Qt::AlignLeft);
        painter.setPen(Qt::NoPen);
    }
}

// ---------------------------------------------------------------------------------------------
// LoudnessReadout

namespace {
QFont loudness_readout_number_font(bool large, bool secondary) {
    return kit::kitFont(large ? 24 : (secondary ? 13 : 16), QFont::DemiBold);
}
double loudness_readout_number_frame(bool large, bool secondary) { return large ? 90 : (secondary ? 42 : 54); }
}  // namespace

LoudnessReadout::LoudnessReadout(QString title, QString unit, bool secondary, bool large, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), unit_(std::move(unit)), secondary_(secondary), large_(large) {
    text_ = QStringLiteral("\u2014");
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    static const bool accessible = [] {
        QAccessible::installFactory(loudness_readout_accessible);
        return true;
    }();
    (void)accessible;
    setAccessibleName(title_);
    titleFont_ = kit::kitFont(10, QFont::Medium);
    numberFont_ = loudness_readout_number_font(large_, secondary_);
    unitFont_ = kit::kitFont(9, QFont::Medium);
    const QFontMetricsF titleMetrics(titleFont_), numberMetrics(numberFont_), unitMetrics(unitFont_);
    titleAdvance_ = titleMetrics.horizontalAdvance(title_);
    titleHeight_ = titleMetrics.height();
    titleAscent_ = titleMetrics.ascent();
    numberAscent_ = numberMetrics.ascent();
    numberDescent_ = numberMetrics.descent();
    numberHeight_ = numberMetrics.height();
    unitAdvance_ = unitMetrics.horizontalAdvance(unit_);
    textWidth_ = kit::tabularWidth(text_, numberFont_);
    kit::repaintOnThemeChange(this);
}

void LoudnessReadout::setValue(const QString& text, bool warns) {
    if (text == text_ && warns == warns_) return;
    // The title and unit stay: only the number's frame changes, unless the look changes or a
    // number spills out of its frame (it is drawn right-aligned in it).
    const double frame = loudness_readout_number_frame(large_, secondary_);
    const double width = kit::tabularWidth(text, numberFont_);
    const bool fits = width <= frame && textWidth_ <= frame;
    const bool numberOnly = warns == warns_ && fits;
    text_ = text;
    textWidth_ = width;
    warns_ = warns;
    // A new number arrives on every tick: the description is read from the readout when asked,
    // and a change is announced only while assistive technology listens.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
    if (numberOnly) update(numberArea());
    else update();
}

void LoudnessReadout::setGround(std::function<void(QPainter&, const QRegion&)> ground,
                                std::function<LoudnessGroundKey()> key) {
    ground_ = std::move(ground);
    groundKey_ = ground_ ? std::move(key) : std::function<LoudnessGroundKey()>();
    keptNumbers_.clear();
    setAttribute(Qt::WA_OpaquePaintEvent, static_cast<bool>(ground_));
    update();
}

const QImage* LoudnessReadout::keptNumber(QPainter& painter, const QRectF& at, const QColor& ink) {
    constexpr size_t KEPT_NUMBERS = 24;
    if (!groundKey_) return nullptr;
    const QImage::Format format = loudness_meter_kept_format(painter, *this);
    if (format == QImage::Format_Invalid) return nullptr;
    const QRect frame = numberArea();
    NumberKey key{groundKey_(), text_, ink.rgba(), frame, format};
    const auto found = std::find_if(keptNumbers_.begin(), keptNumbers_.end(),
                                    [&key](const std::pair<NumberKey, QImage>& kept) { return kept.first == key; });
    if (found != keptNumbers_.end()) {
        std::rotate(found, found + 1, keptNumbers_.end());
        return &keptNumbers_.back().second;
    }
    // Drawn as in place: the ground, then the number in the same font, ink and hints, in the
    // format of the picture it is copied to.
    QImage number(frame.size(), format);
    if (number.isNull()) return nullptr;
    {
        QPainter layer(&number);
        layer.translate(-frame.topLeft());
        ground_(layer, QRegion(frame));
        layer.setRenderHint(QPainter::Antialiasing);
        layer.setPen(ink);
        kit::drawTabularText(layer, at, text_, numberFont_, Qt::AlignLeft);
    }
    if (keptNumbers_.size() >= KEPT_NUMBERS) keptNumbers_.erase(keptNumbers_.begin());
    keptNumbers_.emplace_back(std::move(key), std::move(number));
    return &keptNumbers_.back().second;
}

QString LoudnessReadout::spokenValue() const {
    return text_ + QLatin1Char(' ') + unit_ + (warns_ ? QStringLiteral(", over the ceiling") : QString());
}

QRect LoudnessReadout::numberArea() const {
    const double frame = loudness_readout_number_frame(large_, secondary_);
    // A pixel clear of the title's descenders above.
    if (large_) return QRectF(0, titleHeight_ + 1, frame, height() - titleHeight_ - 1).toAlignedRect();
    return QRectF(titleAdvance_ + 5, 0, frame, height()).toAlignedRect();
}

QSize LoudnessReadout::sizeHint() const {
    const QFontMetricsF title(kit::kitFont(10, QFont::Medium));
    const QFontMetricsF unit(kit::kitFont(9, QFont::Medium));
    const double numberFrame = loudness_readout_number_frame(large_, secondary_);
    const double row = numberFrame + 5 + unit.horizontalAdvance(unit_) + 5 + 12;
    if (large_) return {int(std::ceil(std::max(row, title.horizontalAdvance(title_)))), int(std::ceil(title.height() + 5 + 29))};
    return {int(std::ceil(title.horizontalAdvance(title_) + 5 + row)), 24};
}

void LoudnessReadout::paintEvent(QPaintEvent* event) {
    const kit::ColorScheme scheme = loudness_meter_scheme();
    // A new reading repaints the number's frame alone: its title and unit lie outside it (5
    // apart), so they are not drawn again.
    const bool numberOnly = numberArea().contains(event->rect());
    const double frame = loudness_readout_number_frame(large_, secondary_);
    QColor numberColor;
    if (warns_) numberColor = Theme::Semantic::warningInk.resolve(scheme);
    else if (large_ && secondary_) numberColor = Theme::textSecondary.resolve(scheme);
    else numberColor = Theme::textPrimary.resolve(scheme);
    const double numberWidth = textWidth_;
    const double baselineInline = (height() + numberAscent_ - numberDescent_) / 2;
    const double numberTop = (large_ ? titleHeight_ + 5 + numberAscent_ : baselineInline) - numberAscent_;
    const QRectF numberRect((large_ ? 0.0 : titleAdvance_ + 5) + frame - numberWidth, numberTop, numberWidth, numberHeight_);

    QPainter painter(this);
    // A number shown a moment ago comes back as its kept frame, ground and all.
    if (numberOnly && ground_) {
        if (const QImage* number = keptNumber(painter, numberRect, numberColor)) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(numberArea().topLeft(), *number);
            return;
        }
    }
    if (ground_) ground_(painter, event->region());
    painter.setRenderHint(QPainter::Antialiasing);

    double x = 0;
    double baseline = 0;
    painter.setFont(titleFont_);
    painter.setPen(Theme::textSecondary.resolve(scheme));
    if (large_) {
        if (!numberOnly) painter.drawText(QPointF(0, titleAscent_), title_);
        baseline = titleHeight_ + 5 + numberAscent_;
    } else {
        baseline = (height() + numberAscent_ - numberDescent_) / 2;
        if (!numberOnly) painter.drawText(QPointF(0, baseline), title_);
        x = titleAdvance_ + 5;
    }
    painter.setPen(numberColor);
    kit::drawTabularText(painter, numberRect, text_, numberFont_, Qt::AlignLeft);
    x += frame + 5;
    if (numberOnly) return;
    painter.setFont(unitFont_);
    painter.setPen(Theme::textDim.resolve(scheme));
    painter.drawText(QPointF(x, baseline), unit_);
    x += unitAdvance_ + 5;
    if (warns_) {
        const QColor ink = large_ ? numberColor : Theme::Semantic::warningInk.resolve(scheme);
        kit::Glyphs::paint(painter, QRectF(x + 1, baseline - 10, 10, 10), QStringLiteral("exclamationmark.triangle.fill"),
                           ink);
    }
}

// ---------------------------------------------------------------------------------------------
// LoudnessResetButton

LoudnessResetButton::LoudnessResetButton(QWidget* parent) : KitButtonBase(parent) {
    setAccessibleName(QStringLiteral("Reset playback loudness measurements"));
    setToolTip(QStringLiteral("Start a fresh playback measurement without interrupting audio."));
    setRingRoom(0);
}

void LoudnessResetButton::paintContent(QPainter& painter, const QRectF& rect) {
    const QRectF glyph(rect.center().x() - 5.5, rect.center().y() - 5.5, 11, 11);
    kit::Glyphs::paint(painter, glyph, QStringLiteral("arrow.counterclockwise"),
                       Theme::textSecondary.resolve(loudness_meter_scheme()));
}

// ---------------------------------------------------------------------------------------------
// WaveformLoudnessMeter

WaveformLoudnessMeter::WaveformLoudnessMeter(QWidget* parent, std::function<double()> clock)
    : QWidget(parent), clock_(std::move(clock)) {
    setAccessibleName(QStringLiteral("Original playback loudness"));
    setToolTip(helpText());
    auto* outer = new QVBoxLayout(this);
    outer->setSizeConstraint(QLayout::SetNoConstraint);
    outer->setContentsMargins(0, 4, 0, 0);
    outer->setSpacing(0);
    lastSource_ = sourceName();
    rebuild();
    // Out of sight (a console not shown, the window minimised) the meter keeps only its peak hold
    // observing, so that the hold is right when it shows again; its bars, readouts and frames wait.
    screen_ = new OnScreenWatch(this);
    connect(screen_, &OnScreenWatch::changed, this, [this](bool on) {
        if (on) catchUp();
        else frames_.stop();
    });
}

bool WaveformLoudnessMeter::shown() const { return screen_ && screen_->onScreen(); }

void WaveformLoudnessMeter::catchUp() {
    // Back in sight, the bars stand at the readings of this moment rather than gliding from those
    // they showed when they left.
    shortTermEase_.jumpTo(shownLoudnessValue(available(), readings_ ? readings_->shortTermLUFS() : LOUDNESS_NOTHING_DB));
    truePeakEase_.jumpTo(shownLoudnessValue(available(), readings_ ? readings_->truePeakDB() : LOUDNESS_NOTHING_DB));
    refreshReadouts();
    refreshShortTermTrack();
    truePeakFrame();
}

QString WaveformLoudnessMeter::helpText() {
    return QStringLiteral(
        "Playback measurements before Gain Match, headphone correction and monitor volume. Short term covers 3 "
        "seconds; integrated covers playback since reset, up to 10 minutes. Target and ceiling markers follow the "
        "selected delivery target. The peak-hold marker holds for one second then falls away. Bar smoothing is "
        "visual only; numbers show the measured values. Amber indicates peaks above the ceiling, red above 0 dBTP. "
        "Switching sources, pausing or stopping resets measurement. Use Verify or export for the final whole-track "
        "result. Reference and separate preview players are not measured here.");
}

double WaveformLoudnessMeter::now() const { return clock_ ? clock_() : playback::mediaTimeSeconds(); }

void WaveformLoudnessMeter::setReadings(LoudnessReadings* readings) {
    if (readings_ == readings) return;
    if (readings_) disconnect(readings_, nullptr, this, nullptr);
    readings_ = readings;
    hold_.reset();
    if (readings_) {
        // A new reading reformats its own readout alone: the others and the status line follow
        // their own signals (and all of them the meter's coming back into sight).
        connect(readings_, &LoudnessReadings::shortTermLUFSChanged, this, [this] {
            if (!shown()) return;
            refreshReadout(Reading::shortTerm);
            refreshShortTermTrack();
        });
        connect(readings_, &LoudnessReadings::integratedLUFSChanged, this, [this] {
            if (shown()) refreshReadout(Reading::integrated);
        });
        connect(readings_, &LoudnessReadings::truePeakDBChanged, this, &WaveformLoudnessMeter::onTruePeakChanged);
        connect(readings_, &LoudnessReadings::sourceChanged, this, &WaveformLoudnessMeter::onSourceChanged);
        connect(readings_, &LoudnessReadings::playbackLoudnessAvailableChanged, this,
                &WaveformLoudnessMeter::onAvailabilityChanged);
    }
    lastSource_ = sourceName();
    setAccessibleName(lastSource_ + QStringLiteral(" playback loudness"));
    // New readings are where the bars start, not something they glide to.
    shortTermEase_.jumpTo(shownLoudnessValue(available(), readings_ ? readings_->shortTermLUFS() : LOUDNESS_NOTHING_DB));
    truePeakEase_.jumpTo(shownLoudnessValue(available(), readings_ ? readings_->truePeakDB() : LOUDNESS_NOTHING_DB));
    rebuild();
}

void WaveformLoudnessMeter::setTarget(double lufs) {
    if (lufs == target_) return;
    target_ = lufs;
    rebuild();
}

void WaveformLoudnessMeter::setCeiling(double dbtp) {
    if (dbtp == ceiling_) return;
    ceiling_ = dbtp;
    rebuild();
}

void WaveformLoudnessMeter::setGround(Ground ground, GroundKey key) {
    ground_ = std::move(ground);
    groundKey_ = std::move(key);
    groundParts();
}

void WaveformLoudnessMeter::groundParts() {
    // Each bar and readout paints the host's ground under its own place, keyed as the host names it.
    const auto groundPart = [this](auto* part) {
        if (!part) return;
        if (!ground_) {
            part->setGround({});
            return;
        }
        std::function<LoudnessGroundKey()> key;
        if (groundKey_) key = [this, part] { return groundKey_(part); };
        part->setGround([this, part](QPainter& painter, const QRegion& region) { ground_(painter, part, region); },
                        std::move(key));
    };
    for (LoudnessMeterTrack* track : {shortTermTrack_, truePeakTrack_}) groundPart(track);
    for (LoudnessReadout* readout : {shortTerm_, integrated_, truePeak_}) groundPart(readout);
}

void WaveformLoudnessMeter::setPlacement(bool compact, bool console, bool details) {
    compact_ = compact;
    console_ = console;
    details_ = details;
    layout()->setContentsMargins(0, console_ ? 0 : 4, 0, 0);
    rebuild();
}

WaveformLoudnessMeter::Layout WaveformLoudnessMeter::chooseLayout(bool compact, bool console, bool details) {
    if (console && !details) return Layout::essential;
    return compact ? Layout::compact : Layout::expanded;
}

bool WaveformLoudnessMeter::available() const { return readings_ && readings_->playbackLoudnessAvailable(); }

QString WaveformLoudnessMeter::sourceName() const {
    if (readings_ && readings_->playingReference()) return QStringLiteral("Reference");
    if (readings_ && readings_->playingMastered()) return QStringLiteral("Mastered");
    return QStringLiteral("Original");
}

QString WaveformLoudnessMeter::statusLine() const {
    if (available()) return sourceName();
    if (readings_ && readings_->playingReference()) return QStringLiteral("Reference \u00b7 Unavailable");
    return sourceName() + QStringLiteral(" \u00b7 Play to measure");
}

QString WaveformLoudnessMeter::formatted(float value) const { return formatLoudnessReading(available(), value); }

QStringList WaveformLoudnessMeter::captionTexts() const {
    QStringList texts;
    for (const kit::TextLabel* label : captions_) texts << label->text();
    return texts;
}

QWidget* WaveformLoudnessMeter::caption(const QString& label, double value, const QString& unit) {
    auto* row = new QWidget;
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(4);
    box->addWidget(new kit::GlyphView(QStringLiteral("arrowtriangle.down.fill"), 6, Theme::textDim), 0, Qt::AlignVCenter);
    QFont font = kit::kitFont(9, QFont::Medium);
    auto* text = new kit::TextLabel(label + QLatin1Char(' ') + loudnessOneDecimal(value) + QLatin1Char(' ') + unit, font,
                                    Theme::textDim);
    text->setTabularDigits(true);
    text->setMinimumWidth(text->sizeHint().width());  // a caption is never shrunk or elided
    box->addWidget(text, 0, Qt::AlignVCenter);
    captions_.push_back(text);
    return row;
}

void WaveformLoudnessMeter::rebuild() {
    layout_ = chooseLayout(compact_, console_, details_);
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    captions_.clear();
    shortTerm_ = integrated_ = truePeak_ = nullptr;
    reset_ = nullptr;
    status_ = nullptr;
    expandedBox_ = nullptr;
    expandedDivider_ = nullptr;
    body_ = new QWidget(this);
    layout()->addWidget(body_);

    const bool large = layout_ == Layout::expanded;
    shortTermTrack_ = new LoudnessMeterTrack;
    truePeakTrack_ = new LoudnessMeterTrack;
    const QString shortTitle = layout_ == Layout::compact ? QStringLiteral("Live \u00b7 Short term")
                                                          : QStringLiteral("Short term");
    shortTerm_ = new LoudnessReadout(shortTitle, QStringLiteral("LUFS"), false, large);
    truePeak_ = new LoudnessReadout(QStringLiteral("True peak"), QStringLiteral("dBTP"), false, large);
    if (layout_ != Layout::essential) {
        integrated_ = new LoudnessReadout(QStringLiteral("Integrated"), QStringLiteral("LUFS"), true, large);
        reset_ = new LoudnessResetButton;
        connect(reset_, &QAbstractButton::clicked, this, [this] {
            if (readings_) readings_->resetPlaybackLoudness();
            hold_.reset();
            truePeakFrame();
        });
    }

    if (layout_ == Layout::essential) {
        auto* row = new QHBoxLayout(body_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(24);
        const auto part = [&](LoudnessReadout* readout, LoudnessMeterTrack* track, const QString& help) {
            auto* w = new QWidget;
            auto* box = new QHBoxLayout(w);
            box->setContentsMargins(0, 0, 0, 0);
            box->setSpacing(12);
            box->addWidget(readout, 0, Qt::AlignVCenter);
            box->addWidget(track, 1, Qt::AlignVCenter);
            w->setToolTip(help);
            w->setFixedHeight(24);
            row->addWidget(w, 1);
        };
        part(shortTerm_, shortTermTrack_,
             QStringLiteral("Live short-term loudness. Target ") + loudnessOneDecimal(target_) +
                 QStringLiteral(" LUFS. Open Listening details for integrated loudness and reset."));
        part(truePeak_, truePeakTrack_,
             QStringLiteral("Live true peak before monitor correction. Ceiling ") + loudnessOneDecimal(ceiling_) +
                 QStringLiteral(" dBTP."));
    } else if (layout_ == Layout::compact) {
        auto* row = new QHBoxLayout(body_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(console_ ? 24 : 28);
        const auto column = [&](std::vector<QWidget*> header, LoudnessMeterTrack* track) {
            auto* w = new QWidget;
            auto* box = new QVBoxLayout(w);
            box->setContentsMargins(0, 0, 0, 0);
            box->setSpacing(3);
            auto* head = new QHBoxLayout;
            head->setSpacing(12);
            for (size_t i = 0; i < header.size(); ++i) {
                if (i == 1) head->addStretch(1);
                head->addWidget(header[i], 0, Qt::AlignVCenter);
            }
            auto* headWidget = new QWidget;
            headWidget->setLayout(head);
            head->setContentsMargins(0, 0, 0, 0);
            headWidget->setFixedHeight(24);
            box->addWidget(headWidget);
            box->addWidget(track);
            row->addWidget(w, 1, Qt::AlignTop);
        };
        column({shortTerm_, caption(QStringLiteral("Target"), target_, QStringLiteral("LUFS")), integrated_},
               shortTermTrack_);
        column({truePeak_, caption(QStringLiteral("Ceiling"), ceiling_, QStringLiteral("dBTP")), reset_}, truePeakTrack_);
    } else {
        expandedBox_ = new QBoxLayout(QBoxLayout::LeftToRight, body_);
        // The arrangement follows the offered width, so the row's minimum must not force it.
        expandedBox_->setSizeConstraint(QLayout::SetNoConstraint);
        expandedBox_->setContentsMargins(0, 0, 0, 0);
        expandedBox_->setSpacing(20);
        QFont statusFont = kit::kitFont(10, QFont::Medium);
        // Loudness group.
        auto* loudness = new QWidget;
        loudness->setObjectName(QStringLiteral("loudnessGroup"));
        auto* lbox = new QVBoxLayout(loudness);
        lbox->setContentsMargins(0, 0, 0, 0);
        lbox->setSpacing(10);
        auto* lhead = new QHBoxLayout;
        lhead->setSpacing(20);
        lhead->addWidget(shortTerm_);
        lhead->addWidget(integrated_);
        lhead->addStretch(1);
        auto* lside = new QVBoxLayout;
        lside->setSpacing(6);
        status_ = new kit::TextLabel(statusLine(), statusFont, Theme::textSecondary);
        status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lside->addWidget(status_, 0, Qt::AlignRight);
        lside->addWidget(caption(QStringLiteral("Target"), target_, QStringLiteral("LUFS")), 0, Qt::AlignRight);
        lhead->addLayout(lside);
        lbox->addLayout(lhead);
        lbox->addWidget(shortTermTrack_);
        // Peak group.
        auto* peak = new QWidget;
        peak->setObjectName(QStringLiteral("peakGroup"));
        auto* pbox = new QVBoxLayout(peak);
        pbox->setContentsMargins(0, 0, 0, 0);
        pbox->setSpacing(10);
        auto* phead = new QHBoxLayout;
        phead->setSpacing(16);
        phead->addWidget(truePeak_);
        phead->addStretch(1);
        auto* pside = new QVBoxLayout;
        pside->setSpacing(6);
        auto* holdText = new kit::TextLabel(QStringLiteral("1 s peak hold"), statusFont, Theme::textSecondary);
        captions_.push_back(holdText);
        pside->addWidget(holdText, 0, Qt::AlignRight);
        pside->addWidget(caption(QStringLiteral("Ceiling"), ceiling_, QStringLiteral("dBTP")), 0, Qt::AlignRight);
        phead->addLayout(pside);
        phead->addWidget(reset_, 0, Qt::AlignVCenter);
        pbox->addLayout(phead);
        pbox->addWidget(truePeakTrack_);

        expandedDivider_ = new LoudnessMeterDivider;
        expandedBox_->addWidget(loudness, 1);
        expandedBox_->addWidget(expandedDivider_);
        expandedBox_->addWidget(peak, 1);
        refreshExpandedArrangement();
    }

    groundParts();
    body_->show();
    refreshReadouts();
    refreshShortTermTrack();
    truePeakFrame();
    refreshFrames();
}

void WaveformLoudnessMeter::refreshExpandedArrangement() {
    if (!expandedBox_) return;
    expandedRow_ = width() >= EXPANDED_ROW_MIN_WIDTH || !isVisible();
    expandedBox_->setDirection(expandedRow_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    expandedBox_->setSpacing(expandedRow_ ? 20 : 16);
    if (QWidget* group = body_->findChild<QWidget*>(QStringLiteral("loudnessGroup"))) group->setMinimumWidth(expandedRow_ ? 430 : 0);
    if (QWidget* group = body_->findChild<QWidget*>(QStringLiteral("peakGroup"))) group->setMinimumWidth(expandedRow_ ? 290 : 0);
    if (expandedRow_) expandedDivider_->setFixedSize(1, 80);
    else {
        expandedDivider_->setMinimumSize(0, 1);
        expandedDivider_->setMaximumSize(QWIDGETSIZE_MAX, 1);
    }
    expandedDivider_->update();
}

void WaveformLoudnessMeter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (expandedBox_ && (width() >= EXPANDED_ROW_MIN_WIDTH) != expandedRow_) refreshExpandedArrangement();
}

void WaveformLoudnessMeter::refreshReadouts() {
    refreshReadout(Reading::shortTerm);
    refreshReadout(Reading::integrated);
    refreshReadout(Reading::truePeak);
    if (status_) status_->setText(statusLine());
}

void WaveformLoudnessMeter::refreshReadout(Reading reading) {
    const bool on = available();
    switch (reading) {
    case Reading::shortTerm:
        if (shortTerm_)
            shortTerm_->setValue(formatLoudnessReading(on, readings_ ? readings_->shortTermLUFS() : LOUDNESS_NOTHING_DB), false);
        break;
    case Reading::integrated:
        if (integrated_)
            integrated_->setValue(formatLoudnessReading(on, readings_ ? readings_->integratedLUFS() : LOUDNESS_NOTHING_DB), false);
        break;
    case Reading::truePeak:
        if (truePeak_) {
            const float peak = readings_ ? readings_->truePeakDB() : LOUDNESS_NOTHING_DB;
            truePeak_->setValue(formatLoudnessReading(on, peak), truePeakOverCeiling(on, peak, ceiling_));
        }
        break;
    }
}

void WaveformLoudnessMeter::refreshShortTermTrack() {
    const double t = now();
    shortTermEase_.setTarget(shownLoudnessValue(available(), readings_ ? readings_->shortTermLUFS() : LOUDNESS_NOTHING_DB),
                             t, kit::ThemeState::instance().reduceMotion());
    LoudnessTrackFields fields;
    fields.value = shortTermEase_.valueAt(t);
    fields.upper = 0;
    fields.marker = target_;
    if (!console_) fields.ticks = loudness_meter_short_ticks;
    shortTermTrack_->setFields(std::move(fields));
    refreshFrames();
}

void WaveformLoudnessMeter::truePeakFrame() {
    const bool on = available();
    const float current = readings_ ? readings_->truePeakDB() : LOUDNESS_NOTHING_DB;
    const double t = now();
    truePeakEase_.setTarget(shownLoudnessValue(on, current), t, kit::ThemeState::instance().reduceMotion());
    LoudnessTrackFields fields;
    fields.value = truePeakEase_.valueAt(t);
    fields.held = hold_.displayed(t, on, current);
    fields.upper = 6;
    fields.marker = ceiling_;
    if (!console_) fields.ticks = loudness_meter_peak_ticks;
    fields.peak = true;
    truePeakTrack_->setFields(std::move(fields));
    if (shortTermEase_.moving(t) || shortTermTrack_->fields().value != shortTermEase_.target()) {
        LoudnessTrackFields shortFields = shortTermTrack_->fields();
        shortFields.value = shortTermEase_.valueAt(t);
        shortTermTrack_->setFields(std::move(shortFields));
    }
    // Frames outlive the measurement only until both bars have settled.
    refreshFrames();
}

bool WaveformLoudnessMeter::barsMoving(double t) const { return shortTermEase_.moving(t) || truePeakEase_.moving(t); }

void WaveformLoudnessMeter::onTruePeakChanged() {
    const float reading = readings_ ? readings_->truePeakDB() : LOUDNESS_NOTHING_DB;
    hold_.observe(available(), reading, now());
    if (!shown()) return;
    // The glide starts with the reading, not with the next frame.
    truePeakEase_.setTarget(shownLoudnessValue(available(), reading), now(), kit::ThemeState::instance().reduceMotion());
    refreshReadout(Reading::truePeak);
    // The bar itself follows on the next frame (at most 30 a second); with frames paused it
    // would otherwise show a stale value.
    if (!frames_.active()) truePeakFrame();
}

void WaveformLoudnessMeter::onSourceChanged() {
    const QString name = sourceName();
    setAccessibleName(name + QStringLiteral(" playback loudness"));
    const bool changed = name != lastSource_;
    if (changed) {
        lastSource_ = name;
        hold_.reset();
    }
    if (!shown()) return;
    if (changed) truePeakFrame();
    refreshReadouts();
}

void WaveformLoudnessMeter::onAvailabilityChanged() {
    if (!available()) hold_.reset();
    if (!shown()) return;
    refreshReadouts();
    refreshShortTermTrack();
    truePeakFrame();
    refreshFrames();
}

void WaveformLoudnessMeter::refreshFrames() {
    if (shown() && (available() || barsMoving(now()))) {
        frames_.start();
    } else {
        frames_.stop();
    }
}

}  // namespace velmar::ui::viz
