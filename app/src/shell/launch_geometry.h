#pragma once
// The main window's size at launch and the growth of a remembered frame that is smaller than
// that size: pure functions over screen rectangles (device-independent pixels), so that they
// can be checked without a display.
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace velmar::shell {

// The visible area assumed when there is no screen at all.
inline constexpr double FALLBACK_SCREEN_WIDTH = 1440.0;
inline constexpr double FALLBACK_SCREEN_HEIGHT = 900.0;
// The main window never gets smaller than this content size.
inline constexpr double MAIN_WINDOW_MIN_WIDTH = 1080.0;
inline constexpr double MAIN_WINDOW_MIN_HEIGHT = 740.0;

// The launch content size on a screen whose visible area is `visible` (none: no screen):
// the smaller of 94 % of its width and 1280 by the smaller of 92 % of its height and 880.
QSizeF launchContentSize(const std::optional<QRectF>& visible);

// The frame a remembered window frame `frame` should take: none when it is at least as wide and
// as tall as the launch size of `mainScreen`; otherwise the larger of the frame's and the launch
// size in each direction, at most the visible area of the window's own screen (else the main
// screen, else the fallback area), centred on that area.
std::optional<QRectF> expandedRestoredFrame(const QRectF& frame, const std::optional<QRectF>& windowScreen,
                                            const std::optional<QRectF>& mainScreen);

}  // namespace velmar::shell
