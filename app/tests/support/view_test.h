#pragma once
// The environment of every view test: an offscreen QApplication under the Fusion style at pixel
// ratio 1, a manual scheduler in place of Qt timers (tests advance it instead of sleeping),
// preferences in a temporary INI folder, and per test a forced appearance (dark, normal contrast,
// no reduce motion, animations off unless the test turns them on). Views are checked by numbers:
// pixel probes, region statistics, accessible names; grabs are saved under the build folder for
// a look when a test fails.
#include <QColor>
#include <QImage>
#include <QObject>
#include <QRegion>
#include <QRect>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QStringList>

#include "scheduling/manual_scheduler.h"
#include "ui/kit/theme.h"

class QWidget;

namespace velmar::ui::testing {

// The mean, spread and extremes of each channel over a region, in 0…255 (unpremultiplied).
struct RegionStats {
    double mean[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    double stddev[4] = {0, 0, 0, 0};
    int min[4] = {255, 255, 255, 255};
    int max[4] = {0, 0, 0, 0};
    int pixels = 0;
    double meanAlpha() const { return mean[3]; }
};

// Registered once per test program (view_test_main.cpp does it).
class ViewTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    scheduling::ManualScheduler& scheduler();
    void forceScheme(kit::ColorScheme scheme);
    void forceIncreasedContrast(bool on);
    void forceReduceMotion(bool on);
    void forceAnimations(bool on);

    // Shows `widget` at `size` and lets it lay out and paint.
    static void show(QWidget& widget, QSize size);
    // The widget as drawn, children included, at pixel ratio 1 over a transparent background, so a
    // shadow or a border shows as its own alpha. Saved as <test suite>.<test>.<name>.png.
    QImage grab(QWidget& widget, const QString& name = QStringLiteral("grab"));
    // The widget over an opaque window background (what the user sees).
    QImage grabOpaque(QWidget& widget, const QString& name = QStringLiteral("grab"));

private:
    void restoreAppearance();
};

// The colour at a pixel, unpremultiplied.
QColor probe(const QImage& image, int x, int y);
RegionStats regionStats(const QImage& image, const QRect& region);
// True when each channel of `actual` is within `tolerance` (0…255) of `expected`.
bool near(const QColor& actual, const QColor& expected, int tolerance);
// `top` (with its alpha) over an opaque `bottom`.
QColor over(const QColor& top, const QColor& bottom);
// The pixels of two pictures of one size that differ at all inside `exact`, or elsewhere by more
// than `step` in a channel: where a partial repaint may place a gradient's step a pixel aside, it
// is held to within that step of a full one.
int pixelsApart(const QImage& a, const QImage& b, const QRegion& exact, int step);
// Records the bounding rectangle of every paint event `widget` receives while the probe lives.
class PaintProbe final : public QObject {
public:
    explicit PaintProbe(QWidget* widget);
    std::vector<QRect> rects;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// True when what the shown `window` holds on screen now is what a full repaint of it draws: the
// partial repaints before left nothing stale.
bool screenMatchesFullRepaint(QWidget& window);

// The texts inside the shown `root` that do not fit where they are laid out, one line each
// ("<widget>: <text>"): a one-line kit label shrunk to its limit and still elided, a wrapping one
// whose lines need more height than it has, or one cut to its line limit; a pill whose label is
// elided; a kit button narrower than its title and padding need. A label whose object name is in
// `mayElide` is left out (texts that are meant to be cut where space runs out, such as file names).
std::vector<std::string> textsThatDoNotFit(const QWidget& root, const QStringList& mayElide = {});

}  // namespace velmar::ui::testing
