#include "ui/studio/tone/band_handle.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHideEvent>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "ui/kit/glyphs.h"
#include "ui/kit/motion.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/studio/tone/eq_display_response.h"
#include "ui/studio/tone/eq_node_palette.h"
#include "ui/viz/cached_layer.h"

namespace velmar::ui::tone {

namespace {

using kit::Theme;

const QString DOT = QStringLiteral(" \u00B7 ");

// Fixed decimals without the locale.
QString fixed(double value, int decimals) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc()) return {};
    return QString::fromLatin1(buffer, static_cast<int>(end - buffer));
}

// "%.0f" from 10 up, "%.2f" below.
QString qText(double q) { return fixed(q, q >= 10.0 ? 0 : 2); }

struct FrequencyLimits {
    double lowest, highest;
};
// Indexed by EQBandType: highpass, lowShelf, bell, highShelf, lowpass.
constexpr std::array<FrequencyLimits, 5> LIMITS{{{20, 600}, {30, 1000}, {60, 16000}, {2000, 18000}, {1000, 22000}}};

QString scopeName(const std::optional<model::EQScopeMode>& scope) {
    if (scope == model::EQScopeMode::mid) return QStringLiteral("Mid");
    if (scope == model::EQScopeMode::side) return QStringLiteral("Side");
    return QStringLiteral("Stereo");
}

QColor withOpacity(QColor c, double opacity) {
    c.setAlphaF(static_cast<float>(std::clamp(c.alphaF() * opacity, 0.0, 1.0)));
    return c;
}

// A soft round glow or shadow: the colour at its centre fading out over `radius` beyond the disc.
void paintSoftDisc(QPainter& p, QPointF centre, double discRadius, double radius, const QColor& color) {
    if (radius <= 0.0) return;
    const double outer = discRadius + radius;
    QRadialGradient gradient(centre, outer);
    gradient.setColorAt(0.0, color);
    gradient.setColorAt(discRadius / outer, withOpacity(color, 0.6));
    gradient.setColorAt(1.0, withOpacity(color, 0.0));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(centre, outer, outer);
}

}  // namespace

// What the node's picture is drawn from: its look, and where its centre falls within a pixel (in
// eighths), so the kept picture is set down on whole pixels.
struct BandHandle::NodeLook {
    QString caption;
    QString id;
    int grown = 0;  // activeAmount in thousandths
    bool selected = false;
    bool showsScope = false;
    std::optional<model::EQScopeMode> scope;
    bool enabled = true;
    kit::ColorScheme scheme = kit::ColorScheme::dark;
    qreal ratio = 1.0;
    int fracX = 0, fracY = 0;
    bool operator==(const NodeLook&) const = default;
};

// The node's look from its band, inputs, drag and growth, its centre and its box, kept until one
// of those moves on (see nodeArea).
struct BandHandle::Kept {
    NodeLook look;
    double x = 0.0, y = 0.0;
    QRectF area;
};

struct BandHandle::NodePicture {
    std::optional<Kept> kept;
    viz::CachedLayer<NodeLook> layer;
    // The caption's width at the font of `grown`.
    QString measuredCaption;
    int measuredGrown = -1;
    double captionWidth = 0.0, captionHeight = 0.0;
};

BandHandle::BandHandle(Binding band, DragBinding dragging, QWidget* parent)
    : QWidget(parent), picture_(std::make_unique<NodePicture>()), band_(std::move(band)), dragging_(std::move(dragging)) {
    setAttribute(Qt::WA_NoSystemBackground);
    // The widget draws nothing (the overlay paints the node under it), yet every repaint of the
    // plot through its box, as a live value moves the curve by the node, sent it a paint event of
    // its own: some hundred a second over the plot while it plays.
    setUpdatesEnabled(false);
    setMouseTracking(false);
    setCursor(Qt::OpenHandCursor);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // The overlay paints the node, so each step repaints it.
    grow_ = std::make_unique<kit::Animator>([this](double) {
        if (!parentWidget()) return;
        // The node's picture grows within its box, which grows with it: the larger of the two.
        const QRectF before = shownArea_;
        picture_->kept.reset();
        shownArea_ = nodeArea();
        parentWidget()->update(before.united(shownArea_).toAlignedRect());
    });
}

BandHandle::~BandHandle() {
    if (resetAlert_) resetAlert_->deleteLater();
}

double BandHandle::lowestFrequency(model::EQBandType type) { return LIMITS[static_cast<std::size_t>(type)].lowest; }
double BandHandle::highestFrequency(model::EQBandType type) { return LIMITS[static_cast<std::size_t>(type)].highest; }

void BandHandle::setInputs(Inputs inputs) {
    inputs_ = std::move(inputs);
    picture_->kept.reset();
    place();
}

// The kept box goes before the write, so that what the write's own callbacks ask of the node (the
// plot hands it its inputs again and asks where it is) is read from the band as it then stands,
// and after it, so that nothing made meanwhile outlives the write.
void BandHandle::setBand(const model::EQBandParam& band) {
    picture_->kept.reset();
    band_.set(band);
    picture_->kept.reset();
}

// As setBand.
void BandHandle::setDrag(std::optional<EQDragState> drag) {
    if (!dragging_.set) return;
    picture_->kept.reset();
    dragging_.set(std::move(drag));
    picture_->kept.reset();
}

bool BandHandle::active() const {
    if (!dragging_.get) return false;
    const std::optional<EQDragState> drag = dragging_.get();
    return drag && drag->id == band().id;
}

double BandHandle::bx() const {
    return EQPlotGeometry::of(inputs_.size, inputs_.chromeTop, inputs_.plotRange).x(band().freq);
}

double BandHandle::by() const {
    return EQPlotGeometry::of(inputs_.size, inputs_.chromeTop, inputs_.plotRange).y(band().gain);
}

double BandHandle::activeAmount() const { return grow_->value(); }

double BandHandle::nodeOpacity() const { return band().enabled ? 1.0 : BYPASSED_OPACITY; }

void BandHandle::place() {
    const double grown = active() ? 1.0 : 0.0;
    if (grow_->target() != grown) grow_->animateTo(grown, kit::Motion::micro);
    // The hit area: the node and a few points around it.
    const double side = nodeSize() + 8.0;
    const QRectF area(bx() - side / 2.0, by() - side / 2.0, side, side);
    setGeometry(area.toAlignedRect());
    const QString name = QString::fromStdString(band().label());
    if (accessibleName() != name) setAccessibleName(name);
    const QString tooltip = bandTooltip();
    const kit::TipModifier* tip = kit::TipModifier::of(this);
    if (!tip || tip->text() != tooltip) kit::tip(this, tooltip);
}

QString BandHandle::fmtFreq(double hz) {
    if (hz >= 1000.0) return fixed(hz / 1000.0, 1) + QStringLiteral(" kHz");
    return fixed(hz, 0) + QStringLiteral(" Hz");
}

QString BandHandle::bandTooltip() const {
    const model::EQBandParam b = band();
    QString gain = fixed(b.gain, 1);
    if (!gain.startsWith(QLatin1Char('-'))) gain.prepend(QLatin1Char('+'));
    QString text = QString::fromStdString(b.label()) + QStringLiteral(": ") + fmtFreq(b.freq) + DOT + gain + QStringLiteral(" dB");
    if (b.supportsQ()) text += DOT + QStringLiteral("Q ") + qText(b.effectiveQ());
    if (inputs_.showsScope) text += DOT + scopeName(b.scope);
    text += QStringLiteral("\nDrag left/right to change frequency, up/down to change gain.");
    if (b.supportsQ()) {
        text += QStringLiteral("\nCtrl-drag up/down to change width. The node stays put while the curve narrows or widens "
                               "around it.");
    }
    text += QStringLiteral("\nDouble-click to reset. Right-click for band options.");
    return text;
}

QString BandHandle::caption() const { return captionOf(band()); }

QString BandHandle::captionOf(const model::EQBandParam& b) const {
    QString text = QString::fromStdString(b.label());
    if (dragging_.get) {
        const std::optional<EQDragState> drag = dragging_.get();
        if (drag && drag->id == b.id && drag->adjustingWidth) text += DOT + QStringLiteral("Q ") + qText(b.effectiveQ());
    }
    return text;
}

void BandHandle::resetBand() {
    model::EQBandParam b = band();
    bool factory = false;
    for (const model::EQBandParam& d : model::defaultEQBands()) {
        if (d.id != b.id) continue;
        b.freq = d.freq;
        b.gain = d.gain;
        b.enabled = d.enabled;
        factory = true;
        break;
    }
    if (!factory) b.gain = 0.0;
    b.q.reset();
    setBand(b);
}

void BandHandle::beginEdit() const {
    if (inputs_.onBeginEdit) inputs_.onBeginEdit();
}

void BandHandle::dragTo(QPointF translation) {
    const std::optional<EQDragState> drag = dragging_.get();
    if (!drag || drag->id != band().id) return;
    model::EQBandParam b = band();
    if (drag->adjustingWidth) {
        b.q = std::clamp(drag->startQ * std::pow(2.0, -translation.y() / 100.0), model::EQ_MIN_Q, model::EQ_MAX_Q);
        setBand(b);
        return;
    }
    // The range in use now: a gain that crosses 12 dB switches it, and the same travel is then worth
    // twice as much, which keeps the node under the pointer.
    const EQPlotGeometry g = EQPlotGeometry::of(inputs_.size, inputs_.chromeTop, inputs_.plotRange);
    b.gain = std::clamp(drag->startGain - inputs_.plotRange * 2.0 * translation.y() / g.plot.height(), -24.0, 24.0);
    const double x = std::clamp(g.x(drag->startFreq) + translation.x(), g.plot.left(), g.plot.right());
    b.freq = std::clamp(g.frequencyAt(x), lowestFrequency(b.type), highestFrequency(b.type));
    setBand(b);
}

void BandHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const std::optional<EQDragState> drag = dragging_.get ? dragging_.get() : std::nullopt;
    if (drag && drag->id != band().id) {
        event->ignore();
        return;
    }
    pressed_ = true;
    pressAt_ = event->globalPosition();
    if (!drag) {
        const model::EQBandParam b = band();
        if (inputs_.onSelect) inputs_.onSelect(b.id);
        beginEdit();
        // The mode is fixed here: a modifier pressed later does not switch it.
        const bool width = b.supportsQ() && (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier));
        setDrag(EQDragState{b.id, b.gain, b.freq, b.effectiveQ(), width});
    }
    setCursor(Qt::ClosedHandCursor);
    // A quiet frame before the press (the usual case) writes its step at once.
    dragTranslation_ = QPointF(0, 0);
    dragPace_.request();
    event->accept();
}

void BandHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) {
        event->ignore();
        return;
    }
    dragTranslation_ = event->globalPosition() - pressAt_;
    dragPace_.request();
    event->accept();
}

void BandHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressed_ = false;
    setCursor(Qt::OpenHandCursor);
    dragPace_.flush();  // the drag's last step is stored before the drag ends
    if (active()) setDrag(std::nullopt);
    event->accept();
}

void BandHandle::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    dragPace_.flush();  // a held step of the press before is written before the reset
    beginEdit();
    resetBand();
    event->accept();
}

QMenu* BandHandle::buildContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    const QColor ink = Theme::textPrimary.resolve(kit::ThemeState::instance().scheme());
    const auto icon = [&](const char* name) { return QIcon(kit::Glyphs::pixmap(QString::fromLatin1(name), 16, ink)); };
    menu->addAction(icon("arrow.counterclockwise"), QStringLiteral("Reset Band"), this, [this] { openResetConfirmation(); });
    const model::EQBandParam b = band();
    if (inputs_.showsScope) {
        menu->addSeparator();
        const model::EQScopeMode current = b.scope.value_or(model::EQScopeMode::stereo);
        for (const model::EQScopeMode scope : {model::EQScopeMode::stereo, model::EQScopeMode::mid, model::EQScopeMode::side}) {
            QAction* item = menu->addAction(QStringLiteral("Scope: ") + scopeName(scope), this, [this, scope] {
                beginEdit();
                model::EQBandParam edited = band();
                edited.scope = scope;
                setBand(edited);
            });
            if (scope == current) item->setIcon(icon("checkmark"));
        }
    }
    if (b.enabled) {
        menu->addAction(icon("power.circle"), QStringLiteral("Bypass Band"), this, [this] {
            beginEdit();
            model::EQBandParam edited = band();
            edited.enabled = !edited.enabled;
            setBand(edited);
        });
    } else {
        menu->addAction(icon("checkmark.circle"), QStringLiteral("Turn On Band"), this, [this] {
            beginEdit();
            model::EQBandParam edited = band();
            edited.enabled = !edited.enabled;
            setBand(edited);
        });
    }
    return menu;
}

void BandHandle::contextMenuEvent(QContextMenuEvent* event) {
    dragPace_.flush();
    QMenu* menu = buildContextMenu(this);
    menu->exec(event->globalPos());
    menu->deleteLater();
    event->accept();
}

void BandHandle::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hidden node (its tab left, its band gone) leaves no step of its drag waiting.
    dragPace_.flush();
}

void BandHandle::openResetConfirmation() {
    if (resetAlert_) return;
    const QString label = QString::fromStdString(band().label());
    auto* alert = new QMessageBox(window());
    alert->setObjectName(QStringLiteral("resetBandAlert"));
    alert->setIcon(QMessageBox::Warning);
    alert->setText(QStringLiteral("Reset ") + label + QStringLiteral(" Band?"));
    alert->setInformativeText(QStringLiteral("This restores the ") + label +
                              QStringLiteral(" band's frequency, gain, width, and enabled state. Other EQ bands are not changed."));
    QPushButton* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* reset = alert->addButton(QStringLiteral("Reset Band"), QMessageBox::DestructiveRole);
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    alert->setWindowModality(Qt::WindowModal);
    resetAlert_ = alert;
    connect(alert, &QMessageBox::finished, this, [this, alert, reset] {
        if (resetAlert_ != alert) return;
        resetAlert_ = nullptr;
        alert->deleteLater();
        if (alert->clickedButton() == reset) {
            beginEdit();
            resetBand();
        }
    });
    alert->open();
}

const BandHandle::Kept& BandHandle::kept() const {
    std::optional<Kept>& kept = picture_->kept;
    if (kept) return *kept;
    Kept& k = kept.emplace();
    const model::EQBandParam b = band();
    NodeLook& look = k.look;
    look.caption = captionOf(b);
    look.id = QString::fromStdString(b.id);
    look.grown = static_cast<int>(std::lround(std::clamp(activeAmount(), 0.0, 1.0) * 1000.0));
    look.selected = inputs_.isSelected;
    look.showsScope = inputs_.showsScope;
    look.scope = b.scope;
    look.enabled = b.enabled;
    const EQPlotGeometry g = EQPlotGeometry::of(inputs_.size, inputs_.chromeTop, inputs_.plotRange);
    k.x = g.x(b.freq);
    k.y = g.y(b.gain);
    look.fracX = std::isfinite(k.x) ? static_cast<int>(std::lround((k.x - std::floor(k.x)) * 8.0)) : 0;
    look.fracY = std::isfinite(k.y) ? static_cast<int>(std::lround((k.y - std::floor(k.y)) * 8.0)) : 0;
    if (std::isfinite(k.x) && std::isfinite(k.y))
        k.area = QRectF(nodeBox(look).translated(static_cast<int>(std::floor(k.x)), static_cast<int>(std::floor(k.y))));
    return k;
}

BandHandle::NodeLook BandHandle::look() const {
    NodeLook look = kept().look;
    look.scheme = kit::ThemeState::instance().scheme();
    const QWidget* host = parentWidget();
    look.ratio = host ? host->devicePixelRatioF() : 1.0;
    return look;
}

// The picture's box about the centre's whole pixel: the halo, glows and shadow, the caption above
// and the scope badge below.
QRect BandHandle::nodeBox(const NodeLook& look) const {
    NodePicture& picture = *picture_;
    if (picture.measuredCaption != look.caption || picture.measuredGrown != look.grown) {
        const double a = look.grown / 1000.0;
        QFont font = kit::kitFont(6.2 + (7.0 - 6.2) * a, QFont::ExtraBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
        const QFontMetricsF metrics(font);
        picture.captionWidth = metrics.horizontalAdvance(look.caption);
        picture.captionHeight = metrics.height();
        picture.measuredCaption = look.caption;
        picture.measuredGrown = look.grown;
    }
    const int half = static_cast<int>(std::ceil(std::max(28.0, picture.captionWidth / 2.0 + 7.0)));
    const int up = static_cast<int>(std::ceil(std::max(28.0, 17.0 + picture.captionHeight + 3.0)));
    const int down = look.showsScope ? 42 : 30;
    return QRect(-half, -up, 2 * half + 1, up + down + 1);
}

QRectF BandHandle::nodeArea() const {
    // The plot asks on every repaint for every node, a live value's among them: reading the band
    // and building its caption each time cost more than the node's paint.
    return kept().area;
}

int BandHandle::nodePictureDraws() const { return picture_->layer.draws(); }

void BandHandle::paintNode(QPainter& p) const {
    const double x = kept().x, y = kept().y;
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    const NodeLook key = look();
    const QRect box = nodeBox(key);
    const QImage& image = picture_->layer.image(key, box.size(), key.ratio, [&](QPainter& q) {
        q.translate(-box.left() + key.fracX / 8.0, -box.top() + key.fracY / 8.0);
        paintNodeAt(q, QPointF(0, 0));
    });
    p.drawImage(QPointF(std::floor(x) + box.left(), std::floor(y) + box.top()), image);
}

void BandHandle::paintNodeAt(QPainter& p, QPointF centre) const {
    const model::EQBandParam b = band();
    // Every size, width and opacity of the look runs from its idle to its active value.
    const double a = std::clamp(activeAmount(), 0.0, 1.0);
    const auto mix = [a](double idle, double busy) { return idle + (busy - idle) * a; };
    const bool light = kit::ThemeState::instance().scheme() == kit::ColorScheme::light;
    const QColor c = eqNodePalette(b.id).color.toQColor();
    const double s = mix(NODE_SIZE, ACTIVE_NODE_SIZE);

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(nodeOpacity());

    // Halo.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withOpacity(c, mix(0.14, 0.28)), mix(0.8, 1.2)));
    p.drawEllipse(centre, (s + 18.0) / 2.0, (s + 18.0) / 2.0);
    // Selection ring, just inside a circle of s + 11.
    if (inputs_.isSelected) {
        p.setPen(QPen(withOpacity(c, 0.55), 1.2));
        const double r = (s + 11.0) / 2.0 - 0.6;
        p.drawEllipse(centre, r, r);
    }
    // Shadow and glow under the disc.
    paintSoftDisc(p, centre + QPointF(0, 4), s / 2.0, mix(5.0, 8.0), QColor::fromRgbF(0, 0, 0, light ? 0.18f : 0.55f));
    paintSoftDisc(p, centre, s / 2.0, mix(5.0, 11.0), withOpacity(c, mix(0.24, 0.56)));
    // Disc.
    QLinearGradient face(centre - QPointF(s / 2.0, s / 2.0), centre + QPointF(s / 2.0, s / 2.0));
    if (light) {
        face.setColorAt(0.0, Qt::white);
        face.setColorAt(0.5, QColor::fromRgbF(0.94f, 0.93f, 0.97f));
        face.setColorAt(1.0, QColor::fromRgbF(0.8f, 0.78f, 0.86f));
    } else {
        face.setColorAt(0.0, QColor::fromRgbF(1, 1, 1, static_cast<float>(mix(0.16, 0.22))));
        face.setColorAt(0.5, QColor::fromRgbF(0.055f, 0.052f, 0.078f));
        face.setColorAt(1.0, QColor::fromRgbF(0, 0, 0, 0.72f));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    p.drawEllipse(centre, s / 2.0, s / 2.0);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(light ? QColor::fromRgbF(0, 0, 0, 0.1f) : QColor::fromRgbF(1, 1, 1, static_cast<float>(mix(0.38, 0.72))), 0.8));
    p.drawEllipse(centre, s / 2.0 - 0.4, s / 2.0 - 0.4);
    p.setPen(QPen(withOpacity(c, mix(0.48, 0.9)), mix(1.2, 1.8)));
    p.drawEllipse(centre, s / 2.0 - 1.4, s / 2.0 - 1.4);
    // Centre dot with its glow.
    const double dot = mix(5.2, 6.5);
    paintSoftDisc(p, centre, dot / 2.0, mix(3.0, 6.0), withOpacity(c, mix(0.45, 0.85)));
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(c, mix(0.72, 0.95)));
    p.drawEllipse(centre, dot / 2.0, dot / 2.0);

    // Caption above, with a soft outline.
    QFont font = kit::kitFont(mix(6.2, 7.0), QFont::ExtraBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    p.setFont(font);
    const QString text = caption();
    const QFontMetricsF metrics(font);
    const QRectF box(centre.x() - metrics.horizontalAdvance(text) / 2.0 - 4.0,
                     centre.y() - (mix(14.0, 17.0)) - metrics.height(), metrics.horizontalAdvance(text) + 8.0,
                     metrics.height());
    const QColor outline = light ? QColor::fromRgbF(1, 1, 1, 0.95f * 0.5f) : QColor::fromRgbF(0, 0, 0, 0.8f * 0.5f);
    p.setPen(outline);
    for (const QPointF& d : {QPointF(-0.7, 0), QPointF(0.7, 0), QPointF(0, -0.7), QPointF(0, 0.7)}) {
        p.drawText(box.translated(d), Qt::AlignHCenter | Qt::AlignBottom, text);
    }
    p.setPen(light ? Theme::ink(mix(0.72, 0.88)).resolve(kit::ColorScheme::light) : QColor::fromRgbF(1, 1, 1, static_cast<float>(mix(0.72, 0.92))));
    p.drawText(box, Qt::AlignHCenter | Qt::AlignBottom, text);

    // Scope badge below.
    if (inputs_.showsScope) {
        QString badge = QStringLiteral("ST");
        QColor badgeColor = Theme::positive.resolve(light ? kit::ColorScheme::light : kit::ColorScheme::dark);
        if (b.scope == model::EQScopeMode::mid) {
            badge = QStringLiteral("M");
            badgeColor = QColor::fromRgbF(0.35f, 0.7f, 1.0f);
        } else if (b.scope == model::EQScopeMode::side) {
            badge = QStringLiteral("S");
            badgeColor = Theme::accent.toQColor();
        }
        const QFont badgeFont = kit::kitFont(6.5, QFont::Black);
        const QFontMetricsF bm(badgeFont);
        const double w = bm.horizontalAdvance(badge) + 8.0, h = bm.height() + 4.0;
        const QRectF capsule(centre.x() - w / 2.0, centre.y() + (mix(17.0, 19.0)), w, h);
        p.setPen(QPen(withOpacity(badgeColor, 0.55), 0.8));
        p.setBrush(light ? Theme::chipFill.resolve(kit::ColorScheme::light) : QColor::fromRgbF(0, 0, 0, 0.72f));
        p.drawRoundedRect(capsule, h / 2.0, h / 2.0);
        p.setFont(badgeFont);
        p.setPen(badgeColor);
        p.drawText(capsule, Qt::AlignCenter, badge);
    }
    p.restore();
}

}  // namespace velmar::ui::tone
