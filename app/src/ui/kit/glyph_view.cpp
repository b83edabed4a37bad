#include "ui/kit/glyph_view.h"

#include <QPainter>

#include <cmath>

#include "ui/kit/glyphs.h"
#include "ui/kit/theme_state.h"

namespace velmar::ui::kit {

GlyphView::GlyphView(QString name, double size, AdaptiveColor color, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), size_(size), color_(color) {
    const int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
    repaintOnThemeChange(this);
}

void GlyphView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Glyphs::paint(painter, QRectF(0, 0, size_, size_), name_, color_.resolve());
}

}  // namespace velmar::ui::kit
