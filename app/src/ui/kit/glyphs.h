#pragma once
// The symbols of the interface: our own drawings, one SVG per symbol name, compiled in as Qt
// resources and drawn in one colour. An unknown name draws a crossed box, never empty space, so a
// misspelt name shows on screen (and is logged once in debug builds).
#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace velmar::ui::kit {

struct Glyphs {
    Glyphs() = delete;
    // Every symbol name that has a drawing, sorted.
    static const QStringList& names();
    static bool has(const QString& name);
    // The symbol at `sizePx` (its square) in `color`, for the given device pixel ratio. Cached by
    // name, size, colour and ratio: the colour comes resolved from the current scheme, so a
    // scheme change never reuses a pixmap of the other scheme.
    static QPixmap pixmap(const QString& name, int sizePx, const QColor& color, qreal devicePixelRatio = 1.0);
    // Draws the symbol centred in the largest square that fits `rect`.
    static void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color);
};

}  // namespace velmar::ui::kit
