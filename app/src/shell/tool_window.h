#pragma once
// The shell's side of the tool windows: the catalogue (ui/tools/tool_window.h, named here too) and
// the placing of a window's remembered frame on the screens that are connected now. Pure
// functions over rectangles (device-independent pixels), so they can be checked without a display.
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

#include "ui/tools/tool_window.h"

namespace velmar::shell {

using ui::tools::ToolWindow;
using ui::tools::ToolWindowInfo;
using ui::tools::toolWindowFromIdentifier;
using ui::tools::toolWindowInfo;
using ui::tools::toolWindows;

// The frame `frame` fitted onto the screens' visible areas `screens`: onto the one it overlaps
// most (the first on a tie or with no overlap), at least `minimum` and at most that area in each
// direction, moved inside it. Unchanged without screens.
QRectF restoredFrame(const QRectF& frame, const QSizeF& minimum, const std::vector<QRectF>& screens);

// A connected screen: its name, whole area and the area windows may use.
struct ToolScreen {
    QString name;
    QRectF geometry;
    QRectF available;
};

// A remembered frame as text: four integers "x y width height" with a positive size, each within
// ±100000; none for anything else.
std::optional<QRectF> parseToolFrame(const QString& text);
QString toolFrameText(const QRectF& frame);

// Where a tool window opens. `stored` is the remembered frame relative to the screen named
// `storedScreen`: placed on that screen while it is connected, else taken as it stands. Without a
// valid remembered frame the default size is centred on the first screen. Either way the result is
// fitted by restoredFrame over the screens' available areas (`screens`, the primary first).
QRectF placedToolFrame(const QString& stored, const QString& storedScreen, const QSizeF& defaultSize,
                       const QSizeF& minimum, const std::vector<ToolScreen>& screens);

}  // namespace velmar::shell
