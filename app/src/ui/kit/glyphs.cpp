#include "ui/kit/glyphs.h"

#include <QDebug>
#include <QDir>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QSet>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace velmar::ui::kit {

namespace {

const QString GLYPHS_ROOT = QStringLiteral(":/velmar/glyphs/");

// The crossed box of an unknown name: an outline and both diagonals, inset a little.
void glyphs_draw_placeholder(QPainter& painter, const QRectF& square, const QColor& color) {
    const double inset = square.width() * 0.1;
    const QRectF box = square.adjusted(inset, inset, -inset, -inset);
    QPen pen(color, std::max(1.0, square.width() / 12.0));
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    painter.drawLine(box.topLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomLeft());
}

void glyphs_note_unknown(const QString& name) {
#ifndef NDEBUG
    static QSet<QString> logged;
    if (logged.contains(name)) return;
    logged.insert(name);
    qWarning("velmar: no drawing for the symbol \"%s\"", qPrintable(name));
#else
    (void)name;
#endif
}

QSvgRenderer* glyphs_renderer(const QString& name) {
    static QHash<QString, QSvgRenderer*> renderers;  // one per symbol, for the life of the process
    const auto found = renderers.constFind(name);
    if (found != renderers.constEnd()) return found.value();
    auto* renderer = new QSvgRenderer(GLYPHS_ROOT + name + QStringLiteral(".svg"));
    if (!renderer->isValid()) {
        delete renderer;
        renderer = nullptr;
    }
    renderers.insert(name, renderer);
    return renderer;
}

}  // namespace

const QStringList& Glyphs::names() {
    static const QStringList all = [] {
        QStringList list;
        const QStringList files = QDir(GLYPHS_ROOT).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
        for (const QString& file : files) list.append(file.chopped(4));
        list.sort();  // by name, not by file name: has() searches it
        return list;
    }();
    return all;
}

bool Glyphs::has(const QString& name) { return std::binary_search(names().begin(), names().end(), name); }

QPixmap Glyphs::pixmap(const QString& name, int sizePx, const QColor& color, qreal devicePixelRatio) {
    const int device = std::max(1, static_cast<int>(std::lround(sizePx * devicePixelRatio)));
    const QString key = QStringLiteral("velmar.glyph:%1:%2:%3").arg(name).arg(device).arg(color.rgba(), 8, 16, QChar('0'));
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) return cached;

    QImage image(device, device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        if (QSvgRenderer* renderer = has(name) ? glyphs_renderer(name) : nullptr) {
            renderer->render(&painter, QRectF(0, 0, device, device));
            // The drawings are black: keep their coverage, take the colour.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(image.rect(), color);
        } else {
            glyphs_note_unknown(name);
            glyphs_draw_placeholder(painter, QRectF(0, 0, device, device), color);
        }
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void Glyphs::paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color) {
    const double side = std::min(rect.width(), rect.height());
    if (side <= 0.0) return;
    const QRectF square(rect.center().x() - side / 2.0, rect.center().y() - side / 2.0, side, side);
    const int sizePx = std::max(1, static_cast<int>(std::lround(side)));
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap drawn = pixmap(name, sizePx, color, ratio);
    painter.drawPixmap(square, drawn, QRectF(drawn.rect()));
}

}  // namespace velmar::ui::kit
