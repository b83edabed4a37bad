#include "ui/kit/surfaces.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/kit/env_scope.h"
#include "ui/kit/raster_bands.h"
#include "ui/kit/theme_state.h"

namespace velmar::ui::kit {

namespace {

const char* const SURFACES_INACTIVE = "velmarInactiveSurface";
const char* const SURFACES_ACCESSIBILITY_HIDDEN = "velmarAccessibilityHidden";

// A rounded rectangle stroked inside its edge: the pen's centre line runs half a width in.
void surfaces_stroke_inside(QPainter& painter, const QRectF& shape, double radius, const QColor& color, double width) {
    if (color.alpha() == 0) return;
    const double half = width / 2.0;
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(shape.adjusted(half, half, -half, -half), std::max(0.0, radius - half),
                            std::max(0.0, radius - half));
}

// Three box blurs whose radii add up to `radius`: close to a Gaussian, and the blur reaches exactly
// `radius` pixels, no further. Works on the alpha channel of a premultiplied image of one colour.
void surfaces_blur_alpha(std::vector<float>& alpha, int width, int height, int radius) {
    const int parts[3] = {radius / 3 + (radius % 3 > 0 ? 1 : 0), radius / 3 + (radius % 3 > 1 ? 1 : 0), radius / 3};
    std::vector<float> line;
    for (const int r : parts) {
        if (r <= 0) continue;
        const float scale = 1.0f / static_cast<float>(2 * r + 1);
        for (int pass = 0; pass < 2; ++pass) {
            const bool rows = pass == 0;
            const int count = rows ? height : width;
            const int length = rows ? width : height;
            line.assign(static_cast<size_t>(length), 0.0f);
            for (int i = 0; i < count; ++i) {
                const auto at = [&](int j) -> float& {
                    return rows ? alpha[static_cast<size_t>(i * width + j)] : alpha[static_cast<size_t>(j * width + i)];
                };
                float sum = 0.0f;
                for (int j = -r; j <= r; ++j) sum += (j >= 0 && j < length) ? at(j) : 0.0f;
                for (int j = 0; j < length; ++j) {
                    line[static_cast<size_t>(j)] = sum * scale;
                    const int out = j - r;
                    const int in = j + r + 1;
                    if (out >= 0) sum -= at(out);
                    if (in < length) sum += at(in);
                }
                for (int j = 0; j < length; ++j) at(j) = line[static_cast<size_t>(j)];
            }
        }
    }
}

// Accessibility of an inert layer: invisible, with no children.
class SurfacesInertAccessible final : public QAccessibleWidget {
public:
    explicit SurfacesInertAccessible(QWidget* widget) : QAccessibleWidget(widget) {}
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (inert()) {
            state.invisible = true;
            state.focusable = false;
        }
        return state;
    }
    int childCount() const override { return inert() ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override { return inert() ? nullptr : QAccessibleWidget::child(index); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return inert() ? -1 : QAccessibleWidget::indexOfChild(child);
    }

private:
    bool inert() const {
        return widget()->property(SURFACES_INACTIVE).toBool() ||
               widget()->property(SURFACES_ACCESSIBILITY_HIDDEN).toBool();
    }
};

QAccessibleInterface* surfaces_accessible_factory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) return nullptr;
    if (!widget->property(SURFACES_INACTIVE).isValid() && !widget->property(SURFACES_ACCESSIBILITY_HIDDEN).isValid())
        return nullptr;
    return new SurfacesInertAccessible(widget);
}

}  // namespace

double surfaceBorderWidth(bool increasedContrast) { return increasedContrast ? 1.75 : 1.0; }

// ---------------------------------------------------------------------------------------------
// Card

CardSurface::CardSurface(double radius, bool emphasized, QWidget* parent)
    : QWidget(parent), radius_(radius), emphasized_(emphasized) {
    const QMargins shadow = shadowMargins();
    const int inner = static_cast<int>(std::ceil(radius_ / 2.0));
    setContentsMargins(shadow.left() + inner, shadow.top() + inner, shadow.right() + inner, shadow.bottom() + inner);
    repaintOnThemeChange(this);
    EnvScope::watch(this, EnvKey::velmarStudioSurface, [this] { update(); });
}

void CardSurface::setEmphasized(bool emphasized) {
    emphasized_ = emphasized;
    update();
}

double CardSurface::shadowRadius(ColorScheme scheme) { return scheme == ColorScheme::light ? 4.0 : 6.0; }

QMargins CardSurface::shadowMargins() {
    const int blur = static_cast<int>(std::max(shadowRadius(ColorScheme::light), shadowRadius(ColorScheme::dark)));
    const int offset = static_cast<int>(SHADOW_OFFSET_Y);
    return {blur, std::max(0, blur - offset), blur, blur + offset};
}

QRectF CardSurface::shapeRect() const { return QRectF(rect()).marginsRemoved(QMarginsF(shadowMargins())); }

namespace {

// What a card's blurred shadow is drawn from, all of it: cards alike share one sprite.
struct ShadowKey {
    int width = 0;
    int height = 0;
    double radius = 0.0;
    int scheme = 0;
    bool studio = false;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 0.0f;
    bool operator==(const ShadowKey&) const = default;
};

struct ShadowEntry {
    ShadowKey key;
    QImage sprite;
};

// The last sprites drawn, newest last. A window holds many cards of one size, and every window
// built (a test, a gallery sheet) would blur the same shadows again; the sprite is fixed by its
// key, so a shared copy draws the same pixels. Kept short (in sprites and in pixels, 32 MB at
// most), so resizing cannot grow it.
constexpr std::size_t SHADOW_CACHE_SIZE = 32;
constexpr qsizetype SHADOW_CACHE_PIXELS = 8 * 1024 * 1024;
std::vector<ShadowEntry>& shadow_cache() {
    static std::vector<ShadowEntry> cache;
    return cache;
}

}  // namespace

const QImage& CardSurface::shadowSprite(ColorScheme scheme, bool studio) {
    if (shadowSize_ == size() && shadowScheme_ == static_cast<int>(scheme) && shadowStudio_ == int(studio)) return shadow_;
    shadowSize_ = size();
    shadowScheme_ = static_cast<int>(scheme);
    shadowStudio_ = int(studio);
    const int w = width();
    const int h = height();
    shadow_ = QImage();
    if (w <= 0 || h <= 0) return shadow_;
    const QColor color = Theme::shadowSoft.resolve(scheme);
    const ShadowKey key{w,           h,          radius_,         static_cast<int>(scheme), studio,
                        color.redF(), color.greenF(), color.blueF(), color.alphaF()};
    std::vector<ShadowEntry>& cache = shadow_cache();
    for (auto entry = cache.begin(); entry != cache.end(); ++entry) {
        if (entry->key == key) {
            shadow_ = entry->sprite;
            std::rotate(entry, entry + 1, cache.end());
            return shadow_;
        }
    }
    // The shape's coverage, moved down by the offset, blurred, then given the shadow colour.
    QImage mask(w, h, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(shapeRect().translated(0, SHADOW_OFFSET_Y), radius_, radius_);
    }
    std::vector<float> alpha(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < w; ++x) alpha[static_cast<size_t>(y * w + x)] = static_cast<float>(qAlpha(line[x])) / 255.0f;
    }
    surfaces_blur_alpha(alpha, w, h, static_cast<int>(shadowRadius(scheme)));
    const double strength = key.alpha * (studio ? 0.35 : 1.0);
    const double red = key.red;
    const double green = key.green;
    const double blue = key.blue;
    QImage sprite(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(sprite.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double a = alpha[static_cast<size_t>(y * w + x)] * strength;
            line[x] = qRgba(static_cast<int>(std::lround(red * a * 255.0)),
                            static_cast<int>(std::lround(green * a * 255.0)),
                            static_cast<int>(std::lround(blue * a * 255.0)),
                            static_cast<int>(std::lround(a * 255.0)));
        }
    }
    cache.push_back({key, sprite});
    qsizetype pixels = 0;
    for (const ShadowEntry& entry : cache) pixels += qsizetype(entry.key.width) * entry.key.height;
    while (cache.size() > 1 && (cache.size() > SHADOW_CACHE_SIZE || pixels > SHADOW_CACHE_PIXELS)) {
        pixels -= qsizetype(cache.front().key.width) * cache.front().key.height;
        cache.erase(cache.begin());
    }
    shadow_ = sprite;
    return shadow_;
}

void CardSurface::paintEvent(QPaintEvent* event) {
    const ThemeState& state = ThemeState::instance();
    const ColorScheme scheme = state.scheme();
    const bool studio = EnvScope::studioSurface(this);
    QPainter painter(this);
    // A tall card repainted behind a level rail would otherwise copy its whole shadow at once.
    drawInRowBands(painter, event->region(), shadowSprite(scheme, studio));
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = shapeRect();
    paintFill(painter);
    QColor border = emphasized_ ? Theme::accent.withAlpha(0.32).toQColor() : Theme::stroke.resolve(scheme);
    surfaces_stroke_inside(painter, shape, radius_, border, surfaceBorderWidth(state.increasedContrast()));
}

CardSurface::FillLook CardSurface::fillLook() const {
    return {size(), emphasized_, EnvScope::studioSurface(this), ThemeState::instance().scheme()};
}

void CardSurface::paintFill(QPainter& painter) const {
    const FillLook look = fillLook();
    const QRectF shape = shapeRect();
    const QColor first = (emphasized_ ? Theme::cardEmphasizedTop : Theme::cardFill).resolve(look.scheme);
    const QColor second = look.studio ? Theme::moduleFill.resolve(look.scheme) : first;
    QLinearGradient gradient(shape.topLeft(), shape.bottomRight());
    gradient.setColorAt(0.0, first);
    gradient.setColorAt(1.0, second);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(shape, radius_, radius_);
    painter.restore();
}

bool CardSurface::fillCovers(const QRect& area) const {
    if (area.isEmpty()) return true;
    // Whole pixels only: the shape's edge pixels are partly covered, and the border (at its widest
    // with increased contrast) lies inside the edge.
    const double border = surfaceBorderWidth(true);
    const QRectF shape = shapeRect();
    const QRect inner(QPoint(int(std::ceil(shape.left() + border)), int(std::ceil(shape.top() + border))),
                      QPoint(int(std::floor(shape.right() - border)) - 1, int(std::floor(shape.bottom() - border)) - 1));
    if (!inner.contains(area)) return false;
    // Nor within a corner's square, where the rounding (and the border along it) cuts in.
    const int corner = int(std::ceil(radius_));
    const QRect outer = shape.toAlignedRect();
    const QRect corners[] = {QRect(outer.topLeft(), QSize(corner, corner)),
                             QRect(QPoint(outer.right() - corner + 1, outer.top()), QSize(corner, corner)),
                             QRect(QPoint(outer.left(), outer.bottom() - corner + 1), QSize(corner, corner)),
                             QRect(QPoint(outer.right() - corner + 1, outer.bottom() - corner + 1), QSize(corner, corner))};
    for (const QRect& c : corners)
        if (c.intersects(area)) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Module

ModuleSurface::ModuleSurface(double radius, const AdaptiveColor& fill, QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(fill) {
    const int inner = static_cast<int>(std::ceil(radius_ / 2.0));
    setContentsMargins(inner, inner, inner, inner);
    repaintOnThemeChange(this);
    EnvScope::watch(this, EnvKey::velmarStudioSurface, [this] { update(); });
}

void ModuleSurface::setFill(const AdaptiveColor& fill) {
    fill_ = fill;
    update();
}

void ModuleSurface::paintEvent(QPaintEvent*) {
    const ThemeState& state = ThemeState::instance();
    const ColorScheme scheme = state.scheme();
    const bool contrast = state.increasedContrast();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_.resolve(scheme));
    painter.drawRoundedRect(shape, radius_, radius_);
    const bool visibleBorder = !EnvScope::studioSurface(this) || contrast;
    if (visibleBorder) surfaces_stroke_inside(painter, shape, radius_, Theme::hairline.resolve(scheme), surfaceBorderWidth(contrast));
}

// ---------------------------------------------------------------------------------------------
// Stem panel

StemPanelSurface::StemPanelSurface(double radius, QWidget* parent) : QWidget(parent), radius_(radius) {
    const int inner = static_cast<int>(std::ceil(radius_ / 2.0));
    setContentsMargins(inner, inner, inner, inner);
    repaintOnThemeChange(this);
}

void StemPanelSurface::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = ThemeState::instance().scheme();
    const bool light = scheme == ColorScheme::light;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush((light ? Rgba{1, 0.998, 1, 1} : Rgba{0.078, 0.074, 0.108, 1}).toQColor());
    painter.drawRoundedRect(shape, radius_, radius_);
    const QColor border = light ? Theme::stroke.resolve(scheme) : Rgba{1, 1, 1, 0.07}.toQColor();
    surfaces_stroke_inside(painter, shape, radius_, border, 1.0);
}

// ---------------------------------------------------------------------------------------------
// Active surface

namespace {

// Marks `layer` with `property`; the first mark drops an interface made before it, which did not
// consult the factory, so the next query makes the inert-aware one.
void surfaces_mark(QWidget* layer, const char* property, bool value) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(surfaces_accessible_factory);
        return true;
    }();
    (void)factoryInstalled;
    const bool known = layer->property(SURFACES_INACTIVE).isValid() ||
                       layer->property(SURFACES_ACCESSIBILITY_HIDDEN).isValid();
    layer->setProperty(property, value);
    if (!known) {
        if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(layer))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
    }
}

}  // namespace

void velmarActiveSurface(QWidget* layer, bool active) {
    surfaces_mark(layer, SURFACES_INACTIVE, !active);
    layer->setEnabled(active);
    layer->setAttribute(Qt::WA_TransparentForMouseEvents, !active);
    layer->update();
}

bool isVelmarActiveSurface(const QWidget* layer) { return !layer->property(SURFACES_INACTIVE).toBool(); }

void setAccessibilityHidden(QWidget* view, bool hidden) {
    if (isAccessibilityHidden(view) == hidden) return;
    surfaces_mark(view, SURFACES_ACCESSIBILITY_HIDDEN, hidden);
}

bool isAccessibilityHidden(const QWidget* view) { return view->property(SURFACES_ACCESSIBILITY_HIDDEN).toBool(); }

}  // namespace velmar::ui::kit
