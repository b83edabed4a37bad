#include "ui/viz/bar_glow.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace velmar::ui::viz {

namespace {

double bar_glow_normal_cdf(double z) { return 0.5 * (1.0 + std::erf(z / std::sqrt(2.0))); }

}  // namespace

int BarGlow::margin(double radius) { return int(std::ceil(std::max(radius, 0.0) * 1.5)) + 1; }

const QImage& BarGlow::strip(double barWidth, double radius, const QColor& color) {
    // A handful of keys in a run (two widths, two colours a scheme): the cache stays tiny.
    using Key = std::tuple<double, double, QRgb>;
    static std::map<Key, QImage> cache;
    const Key key{barWidth, radius, color.rgba()};
    if (auto found = cache.find(key); found != cache.end()) return found->second;
    const int pad = margin(radius);
    const int columns = int(std::ceil(barWidth)) + 2 * pad;
    QImage image(columns, 1, QImage::Format_ARGB32_Premultiplied);
    const double sigma = std::max(radius / 2.0, 1e-6);
    const double left = (columns - barWidth) / 2.0;
    for (int x = 0; x < columns; ++x) {
        // The bar's coverage blurred, sampled at the column's centre.
        const double u = x + 0.5;
        const double coverage = bar_glow_normal_cdf((u - left) / sigma) - bar_glow_normal_cdf((u - left - barWidth) / sigma);
        const double alpha = std::clamp(coverage, 0.0, 1.0) * color.alphaF();
        const auto channel = [&](double c) { return int(std::lround(c * alpha * 255.0)); };
        image.setPixel(x, 0, qRgba(channel(color.redF()), channel(color.greenF()), channel(color.blueF()),
                                   int(std::lround(alpha * 255.0))));
    }
    return cache.emplace(key, std::move(image)).first->second;
}

void BarGlow::paint(QPainter& painter, double centreX, double barWidth, double height, double radius,
                    const QColor& color) {
    if (color.alpha() == 0 || height <= 0) return;
    const QImage& image = strip(barWidth, radius, color);
    const QRectF target(centreX - image.width() / 2.0, 0.0, image.width(), height);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

}  // namespace velmar::ui::viz
