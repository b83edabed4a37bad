#include "shell/launch_geometry.h"

#include <algorithm>

namespace velmar::shell {

namespace {

QRectF launchGeometryVisibleOrFallback(const std::optional<QRectF>& visible) {
    return visible ? *visible : QRectF(0.0, 0.0, FALLBACK_SCREEN_WIDTH, FALLBACK_SCREEN_HEIGHT);
}

}  // namespace

QSizeF launchContentSize(const std::optional<QRectF>& visible) {
    const QRectF area = launchGeometryVisibleOrFallback(visible);
    return {std::min(0.94 * area.width(), 1280.0), std::min(0.92 * area.height(), 880.0)};
}

std::optional<QRectF> expandedRestoredFrame(const QRectF& frame, const std::optional<QRectF>& windowScreen,
                                            const std::optional<QRectF>& mainScreen) {
    const QSizeF target = launchContentSize(mainScreen);
    if (frame.width() >= target.width() && frame.height() >= target.height()) return std::nullopt;
    const QRectF screen = launchGeometryVisibleOrFallback(windowScreen ? windowScreen : mainScreen);
    const double width = std::min(screen.width(), std::max(frame.width(), target.width()));
    const double height = std::min(screen.height(), std::max(frame.height(), target.height()));
    const QPointF mid = screen.center();
    return QRectF(mid.x() - width / 2.0, mid.y() - height / 2.0, width, height);
}

}  // namespace velmar::shell
