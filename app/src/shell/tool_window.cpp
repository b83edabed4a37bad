#include "shell/tool_window.h"

#include <QStringList>

#include <algorithm>

namespace velmar::shell {

QRectF restoredFrame(const QRectF& frame, const QSizeF& minimum, const std::vector<QRectF>& screens) {
    if (screens.empty()) return frame;
    const auto overlap = [&frame](const QRectF& screen) {
        const QRectF common = frame.intersected(screen);
        return common.isEmpty() ? 0.0 : common.width() * common.height();
    };
    QRectF target = screens.front();
    double best = overlap(target);
    for (size_t i = 1; i < screens.size(); ++i) {
        const double area = overlap(screens[i]);
        if (area > best) {
            best = area;
            target = screens[i];
        }
    }
    const double width = std::min(std::max(frame.width(), minimum.width()), target.width());
    const double height = std::min(std::max(frame.height(), minimum.height()), target.height());
    const double x = std::min(target.right() - width, std::max(frame.x(), target.left()));
    const double y = std::min(target.bottom() - height, std::max(frame.y(), target.top()));
    return {x, y, width, height};
}

std::optional<QRectF> parseToolFrame(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4) return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok || values[i] < -100000 || values[i] > 100000) return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0) return std::nullopt;
    return QRectF(values[0], values[1], values[2], values[3]);
}

QString toolFrameText(const QRectF& frame) {
    const QRect r = frame.toRect();
    return QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QRectF placedToolFrame(const QString& stored, const QString& storedScreen, const QSizeF& defaultSize,
                       const QSizeF& minimum, const std::vector<ToolScreen>& screens) {
    std::vector<QRectF> areas;
    for (const ToolScreen& screen : screens) areas.push_back(screen.available);
    QRectF frame;
    if (const auto remembered = parseToolFrame(stored)) {
        frame = *remembered;
        for (const ToolScreen& screen : screens) {
            if (!storedScreen.isEmpty() && screen.name == storedScreen) {
                frame.translate(screen.geometry.topLeft());
                break;
            }
        }
    } else {
        frame = QRectF(QPointF(0, 0), defaultSize);
        if (!areas.empty()) frame.moveCenter(areas.front().center());
    }
    return restoredFrame(frame, minimum, areas);
}

}  // namespace velmar::shell
