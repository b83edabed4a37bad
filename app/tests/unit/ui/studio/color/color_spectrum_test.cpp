// The colour spectra: the single-band plot's geometry on a 600 × 150 canvas (positions worked out
// by hand from the log axis and the −80…+6 dB scale), its labels, the characters' focus ranges,
// when traces and the amber overlay are drawn; the multiband backdrop's thresholds and band
// spans; the colour feed's change test and its registration as the engine's one colour sink; and
// the traces set pixel by pixel against the painter's own round strokes and path fills of them.
#include <gtest/gtest.h>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "playback/monitoring/monitoring_controls.h"
#include "ui/studio/color/color_spectrum_feed.h"
#include "ui/studio/color/color_spectrum_rules.h"
#include "ui/studio/color/single_band_spectrum_raster.h"

namespace velmar::ui::studio::color {
namespace color_spectrum_test {

TEST(SingleBandSpectrumGeometry, PlotOnA600By150Canvas) {
    const SpectrumPlotGeometry plot = spectrumPlotGeometry(600.0, 150.0);
    EXPECT_EQ(plot.left, 28.0);
    EXPECT_EQ(plot.right, 598.0);
    EXPECT_EQ(plot.top, 7.0);
    EXPECT_EQ(plot.bottom, 145.0);
    EXPECT_NEAR(plot.x(20.0), 28.0, 1e-9);
    EXPECT_NEAR(plot.x(100.0), 160.8, 0.05);
    EXPECT_NEAR(plot.x(1000.0), 350.8, 0.05);
    EXPECT_NEAR(plot.x(10000.0), 540.8, 0.05);
    EXPECT_NEAR(plot.x(20000.0), 598.0, 1e-9);
    EXPECT_NEAR(plot.x(5.0), 28.0, 1e-9);  // below the axis: on the edge
    EXPECT_NEAR(plot.y(-12.0), 35.9, 0.05);
    EXPECT_NEAR(plot.y(-36.0), 74.4, 0.05);
    EXPECT_NEAR(plot.y(-60.0), 112.9, 0.05);
    EXPECT_NEAR(plot.traceY(0.0), 16.6, 0.05);
    EXPECT_EQ(plot.traceY(-90.0), 145.0);
    EXPECT_EQ(plot.traceY(10.0), 7.0);
    EXPECT_EQ(plot.traceY(std::numeric_limits<double>::quiet_NaN()), 145.0);
    EXPECT_EQ(plot.binX(0, 160), 28.0);
    EXPECT_EQ(plot.binX(159, 160), 598.0);
}

TEST(SingleBandSpectrumGeometry, ScaleLabels) {
    const char* labels[] = {"20", "100", "1k", "10k", "20k"};
    const double xs[] = {28.0, 160.8, 350.8, 540.8, 588.0};
    for (size_t i = 0; i < kSpectrumScaleLabels.size(); ++i) {
        EXPECT_EQ(spectrumAxisLabel(kSpectrumScaleLabels[i]), QString::fromUtf8(labels[i]));
        EXPECT_NEAR(spectrumScaleLabelX(kSpectrumScaleLabels[i], 600.0), xs[i], 0.05) << labels[i];
    }
    EXPECT_EQ(spectrumAxisLabel(999), QStringLiteral("999"));
    EXPECT_EQ(spectrumFrequencyLabel(120.0), QStringLiteral("120 Hz"));
    EXPECT_EQ(spectrumFrequencyLabel(9000.0), QStringLiteral("9.0 kHz"));
    EXPECT_EQ(spectrumFrequencyLabel(11000.0), QStringLiteral("11.0 kHz"));
    EXPECT_EQ(spectrumFrequencyLabel(999.0), QStringLiteral("999 Hz"));
    EXPECT_EQ(spectrumFrequencyLabel(1000.0), QStringLiteral("1.0 kHz"));
}

TEST(SingleBandSpectrumGeometry, CharacterFocus) {
    EXPECT_EQ(focusChipTitle(QStringLiteral("tape")), QStringLiteral("TAPE"));
    EXPECT_EQ(focusRangeText(QStringLiteral("tape")), QStringLiteral("120 Hz – 9.0 kHz"));
    EXPECT_EQ(focusRangeText(QStringLiteral("transformer")), QStringLiteral("40 Hz – 6.0 kHz"));
    EXPECT_EQ(focusRangeText(QStringLiteral("Tube")), QStringLiteral("80 Hz – 11.0 kHz"));
    EXPECT_EQ(focusRangeText(QStringLiteral("warm")), QStringLiteral("80 Hz – 8.5 kHz"));
    EXPECT_EQ(focusRangeText(QStringLiteral("hot")), QStringLiteral("60 Hz – 12.0 kHz"));
    EXPECT_EQ(focusRangeText(QStringLiteral("unknown")), QStringLiteral("120 Hz – 9.0 kHz"));
    EXPECT_EQ(spectrumAccessibleValue(QStringLiteral("tape")),
              QStringLiteral("Tape focus, 120 Hz to 9.0 kHz. Delay-aligned input and added density spectra."));
    const SpectrumPlotGeometry plot = spectrumPlotGeometry(600.0, 150.0);
    const FocusRange tape = colorFocusRange(QStringLiteral("tape"));
    EXPECT_NEAR(plot.x(tape.low), 175.85, 0.01);  // 28 + 570 × log10(6) / 3
    EXPECT_NEAR(plot.x(tape.high), 532.1, 0.05);
}

TEST(SingleBandSpectrumGeometry, WhatIsDrawn) {
    const std::vector<float> bins(160, -20.0f);
    const SpectrumPlotGeometry plot = spectrumPlotGeometry(600.0, 150.0);
    EXPECT_TRUE(spectrumDrawsTraces(true, bins, plot));
    EXPECT_FALSE(spectrumDrawsTraces(false, bins, plot));  // stopped
    EXPECT_FALSE(spectrumDrawsTraces(true, {-20.0f}, plot));
    EXPECT_TRUE(spectrumDrawsTraces(true, {-20.0f, -20.0f}, plot));
    EXPECT_FALSE(spectrumDrawsTraces(true, bins, spectrumPlotGeometry(30.0, 150.0)));
    EXPECT_TRUE(spectrumDrawsTraces(true, bins, spectrumPlotGeometry(31.0, 150.0)));
    EXPECT_FALSE(spectrumDrawsTraces(true, bins, spectrumPlotGeometry(600.0, 12.0)));
    EXPECT_TRUE(spectrumDrawsTraces(true, bins, spectrumPlotGeometry(600.0, 13.0)));

    std::vector<float> added(160, -80.0f);
    EXPECT_FALSE(spectrumDrawsAdded(true, bins, added));  // all at −80 dB
    added[42] = -79.9f;
    EXPECT_TRUE(spectrumDrawsAdded(true, bins, added));
    EXPECT_FALSE(spectrumDrawsAdded(false, bins, added));  // disabled: neutral trace only
    EXPECT_FALSE(spectrumDrawsAdded(true, bins, std::vector<float>(159, -10.0f)));
    EXPECT_FALSE(spectrumDrawsAdded(true, bins, {}));
}

TEST(SingleBandSpectrumGeometry, CanvasHeight) {
    EXPECT_EQ(singleBandSpectrumHeight(model::AnalyzerSpace::standard, 900.0, false), 150.0);
    EXPECT_EQ(singleBandSpectrumHeight(model::AnalyzerSpace::standard, 900.0, true), 230.0);
    EXPECT_DOUBLE_EQ(singleBandSpectrumHeight(model::AnalyzerSpace::compact, 900.0, false), 108.0);
    EXPECT_EQ(singleBandSpectrumHeight(model::AnalyzerSpace::compact, 100.0, false), 100.0);
}

TEST(MultibandBackdropGeometry, ThresholdsLevelsAndSpans) {
    EXPECT_FALSE(backdropGeometry(true, 160, 400.0, 52.0).draws);
    const BackdropGeometry g = backdropGeometry(true, 160, 400.0, 53.0);
    EXPECT_TRUE(g.draws);
    EXPECT_EQ(g.baseline - g.topLine, 1.0);
    EXPECT_FALSE(backdropGeometry(false, 160, 400.0, 200.0).draws);
    EXPECT_FALSE(backdropGeometry(true, 1, 400.0, 200.0).draws);
    EXPECT_FALSE(backdropGeometry(true, 160, 0.0, 200.0).draws);

    const BackdropGeometry tall = backdropGeometry(true, 160, 400.0, 200.0);
    EXPECT_EQ(tall.y(-96.0), 177.0);
    EXPECT_EQ(tall.y(-80.0), 177.0);
    EXPECT_EQ(tall.y(48.0), 29.0);
    EXPECT_EQ(tall.y(6.0), 29.0);
    EXPECT_EQ(tall.y(-37.0), 177.0 - 148.0 * 0.5);
    EXPECT_EQ(tall.x(0, 160, 400.0), 0.0);
    EXPECT_EQ(tall.x(159, 160, 400.0), 400.0);

    const std::array<BandSpan, 3> onlyMid = backdropBandSpans(0.0, 400.0, 400.0);
    EXPECT_TRUE(onlyMid[0].empty());
    EXPECT_FALSE(onlyMid[1].empty());
    EXPECT_TRUE(onlyMid[2].empty());
    const std::array<BandSpan, 3> crossed = backdropBandSpans(300.0, 100.0, 400.0);
    EXPECT_TRUE(crossed[1].empty());  // a negative span
    EXPECT_EQ(crossed[2].from, 100.0);
}

TEST(ColorSpectrumFeed, StoresFramesAndNotifiesOnlyOnChange) {
    ColorSpectrumFeed feed;
    int binsChanges = 0, addedChanges = 0;
    QObject::connect(&feed, &ColorSpectrumFeed::binsChanged, [&] { ++binsChanges; });
    QObject::connect(&feed, &ColorSpectrumFeed::addedBinsChanged, [&] { ++addedChanges; });
    feed.spectrumTraceDidUpdate({-50.0f}, {-10.0f, -20.0f}, 1.0);
    EXPECT_EQ(feed.bins(), (std::vector<float>{-10.0f, -20.0f}));
    EXPECT_EQ(feed.addedBins(), (std::vector<float>{-50.0f}));
    EXPECT_EQ(binsChanges, 1);
    EXPECT_EQ(addedChanges, 1);
    feed.spectrumTraceDidUpdate({-50.0f}, {-10.0f, -20.0f}, 2.0);  // identical frame
    EXPECT_EQ(binsChanges, 1);
    EXPECT_EQ(addedChanges, 1);
    feed.spectrumTraceDidUpdate({}, {-10.0f, -21.0f}, 3.0);
    EXPECT_EQ(binsChanges, 2);
    EXPECT_EQ(addedChanges, 2);
    EXPECT_TRUE(feed.addedBins().empty());
}

TEST(ColorSpectrumFeed, LastRegistrantKeepsTheSink) {
    playback::MonitoringControls monitoring{playback::MonitoringHost{}};
    monitoring.postEQSpectrum() = {-30.0f, -31.0f};
    monitoring.colorInputSpectrum() = {-40.0f, -41.0f};
    monitoring.colorAddedSpectrum() = {-60.0f, -61.0f};
    auto backdrop = std::make_shared<ColorSpectrumFeed>();
    auto single = std::make_shared<ColorSpectrumFeed>();
    // Seeded at once on registration.
    registerColorSpectrumFeed(monitoring, backdrop, ColorFeedSeed::postEQ);
    EXPECT_EQ(backdrop->bins(), (std::vector<float>{-30.0f, -31.0f}));
    EXPECT_TRUE(backdrop->addedBins().empty());
    registerColorSpectrumFeed(monitoring, single, ColorFeedSeed::colorStage);
    EXPECT_EQ(single->bins(), (std::vector<float>{-40.0f, -41.0f}));
    EXPECT_EQ(single->addedBins(), (std::vector<float>{-60.0f, -61.0f}));
    // The earlier view goes away: the later one keeps the frames.
    unregisterColorSpectrumFeed(monitoring, backdrop);
    monitoring.resetSpectrumAnalysis();
    EXPECT_EQ(single->bins(), std::vector<float>(160, -96.0f));
    EXPECT_EQ(backdrop->bins(), (std::vector<float>{-30.0f, -31.0f}));
    // The registrant going away clears the sink: no more frames reach it.
    unregisterColorSpectrumFeed(monitoring, single);
    monitoring.postEQSpectrum() = {-1.0f, -2.0f};
    monitoring.publishSpectrumTraceFrame();
    EXPECT_EQ(single->bins(), std::vector<float>(160, -96.0f));
    // Registered again, then gone without unregistering: the sink is held weakly.
    {
        auto gone = std::make_shared<ColorSpectrumFeed>();
        registerColorSpectrumFeed(monitoring, gone, ColorFeedSeed::postEQ);
    }
    monitoring.publishSpectrumTraceFrame();  // harmless
    // A view that goes away after another registered leaves the newer one alone.
    registerColorSpectrumFeed(monitoring, backdrop, ColorFeedSeed::postEQ);
    registerColorSpectrumFeed(monitoring, single, ColorFeedSeed::colorStage);
    unregisterColorSpectrumFeed(monitoring, backdrop);
    monitoring.postEQSpectrum() = {-5.0f, -6.0f};  // the single-band spectrum is off: the post-EQ trace
    monitoring.publishSpectrumTraceFrame();
    EXPECT_EQ(single->bins(), (std::vector<float>{-5.0f, -6.0f}));
}

// ---- The traces set pixel by pixel against the painter's antialiased paths ----

QColor reference_rgb(double r, double g, double b, double a = 1.0) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

QColor reference_alpha(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}

SpectrumTraceInks reference_inks(bool light) {
    const QColor trace = light ? reference_rgb(0.20, 0.18, 0.25) : reference_rgb(1, 1, 1);
    const QColor pink = light ? reference_rgb(0.77, 0.18, 0.51) : reference_rgb(1.00, 0.31, 0.69);
    const QColor violet = light ? reference_rgb(0.42, 0.23, 0.72) : reference_rgb(0.57, 0.37, 1.00);
    const QColor amber = light ? reference_rgb(0.62, 0.34, 0.08) : reference_rgb(1.00, 0.72, 0.35);
    SpectrumTraceInks t;
    t.inputFill = reference_alpha(trace, light ? 0.025 : 0.045);
    t.inputLine = reference_alpha(trace, light ? 0.48 : 0.32);
    t.addedTop = reference_alpha(amber, light ? 0.13 : 0.19);
    t.addedBottom = reference_alpha(amber, light ? 0.01 : 0.015);
    t.addedGlow = reference_alpha(amber, light ? 0.13 : 0.20);
    t.addedLine = reference_alpha(amber, 0.9);
    t.focusFill = {reference_alpha(pink, light ? 0.045 : 0.10), reference_alpha(pink, light ? 0.09 : 0.20),
                   reference_alpha(violet, light ? 0.10 : 0.22), reference_alpha(violet, light ? 0.045 : 0.10)};
    t.focusLine = {reference_alpha(pink, light ? 0.30 : 0.20), pink, violet, reference_alpha(violet, light ? 0.30 : 0.20)};
    return t;
}

QPainterPath reference_trace(const SpectrumPlotGeometry& plot, const std::vector<float>& bins) {
    QPainterPath path;
    const int n = int(bins.size());
    for (int i = 0; i < n; ++i) {
        const QPointF point(plot.binX(i, n), plot.traceY(double(bins[size_t(i)])));
        if (i == 0) path.moveTo(point);
        else path.lineTo(point);
    }
    return path;
}

QPainterPath reference_area(const SpectrumPlotGeometry& plot, QPainterPath trace) {
    trace.lineTo(plot.right, plot.bottom);
    trace.lineTo(plot.left, plot.bottom);
    trace.closeSubpath();
    return trace;
}

QPen reference_pen(const QBrush& brush, double width) { return QPen(brush, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// The look as round strokes and path fills through QPainter (the plot's canvas at the painter's origin).
void reference_traces(QPainter& p, QSizeF size, const SpectrumTraceScene& scene) {
    const SpectrumTraceInks& ink = scene.inks;
    const SpectrumPlotGeometry plot = spectrumPlotGeometry(size.width(), size.height());
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath input = reference_trace(plot, *scene.bins);
    p.fillPath(reference_area(plot, input), ink.inputFill);
    p.strokePath(input, reference_pen(ink.inputLine, 1.3));
    if (scene.added) {
        const QPainterPath added = reference_trace(plot, *scene.addedBins);
        QLinearGradient fill(0, plot.top, 0, plot.bottom);
        fill.setColorAt(0, ink.addedTop);
        fill.setColorAt(1, ink.addedBottom);
        p.fillPath(reference_area(plot, added), fill);
        p.strokePath(added, reference_pen(ink.addedGlow, 5.0));
        p.strokePath(added, reference_pen(ink.addedLine, 1.5));
    }
    if (!scene.highlight) return;
    const double xl = scene.bandLow, xh = scene.bandHigh;
    p.setClipRect(QRectF(xl, plot.top, std::max(xh - xl, 0.0), plot.height()));
    QLinearGradient fill(xl, plot.top, xh, plot.bottom);
    QLinearGradient stroke(xl, 0, xh, 0);
    const double at[] = {0.0, 0.33, 0.66, 1.0};
    for (size_t i = 0; i < 4; ++i) {
        fill.setColorAt(at[i], ink.focusFill[i]);
        stroke.setColorAt(at[i], ink.focusLine[i]);
    }
    p.fillPath(reference_area(plot, input), fill);
    p.strokePath(input, reference_pen(QBrush(stroke), 2.2));
}

QImage clear_layer(QSize size, double ratio) {
    QImage image(QSize(qRound(size.width() * ratio), qRound(size.height() * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    std::memset(image.bits(), 0, size_t(image.sizeInBytes()));
    return image;
}

std::vector<float> trace_bins(int shape, double offset) {
    std::vector<float> bins(160);
    for (int j = 0; j < 160; ++j) {
        double v = -18.0 - 0.22 * j + 5.0 * std::sin(j * 0.21 + offset);
        if (shape == 1) v = (j / 7) % 2 ? -10.0 - 0.1 * j : -70.0 + 0.05 * j;
        if (shape == 2) v = j % 23 < 4 ? std::numeric_limits<double>::quiet_NaN() : -78.0 - 8.0 * std::sin(j * 0.4 + offset);
        if (shape == 3) v = 12.0 - 0.5 * j;
        bins[size_t(j)] = float(v - (offset > 0 ? 34.0 : 0.0));
    }
    return bins;
}

struct TraceCase {
    const char* name;
    double ratio;
    bool light, added, highlight;
    int shape;  // 0 gentle, 1 steep steps, 2 at the floor with gaps, 3 over the top
    double bandLow, bandHigh;
};

SpectrumTraceScene trace_scene(const TraceCase& c, const std::vector<float>& bins, const std::vector<float>& added) {
    SpectrumTraceScene scene;
    scene.bins = &bins;
    scene.addedBins = &added;
    scene.added = c.added;
    scene.highlight = c.highlight;
    scene.bandLow = c.bandLow;
    scene.bandHigh = c.bandHigh;
    scene.inks = reference_inks(c.light);
    return scene;
}

struct TraceDifference {
    int drawn = 0, off = 0, worst = 0;  // off: by more than 8 levels in a channel
    double mean = 0.0, ink = 0.0;       // ink: the raster's alpha over the painter's
};

TraceDifference trace_difference(const QImage& expected, const QImage& actual) {
    TraceDifference out;
    double total = 0.0, inkExpected = 0.0, inkActual = 0.0;
    for (int y = 0; y < expected.height(); ++y) {
        const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        for (int x = 0; x < expected.width(); ++x) {
            const int d = std::max({std::abs(qRed(e[x]) - qRed(a[x])), std::abs(qGreen(e[x]) - qGreen(a[x])),
                                    std::abs(qBlue(e[x]) - qBlue(a[x])), std::abs(qAlpha(e[x]) - qAlpha(a[x]))});
            out.worst = std::max(out.worst, d);
            total += d;
            out.off += d > 8;
            inkExpected += qAlpha(e[x]);
            inkActual += qAlpha(a[x]);
            out.drawn += qAlpha(e[x]) > 0;
        }
    }
    out.mean = total / double(expected.width() * expected.height());
    out.ink = inkExpected > 0 ? inkActual / inkExpected : 0.0;
    return out;
}

const QSize trace_canvas(600, 150);
const QPoint trace_margin(3, 3);  // the frame reaches past the plot, as the view's does

QImage painter_traces(const TraceCase& c, const SpectrumTraceScene& scene) {
    QImage expected = clear_layer(trace_canvas + QSize(2 * trace_margin.x(), 2 * trace_margin.y()), c.ratio);
    QPainter p(&expected);
    p.translate(trace_margin);
    reference_traces(p, QSizeF(trace_canvas), scene);
    return expected;
}

QImage raster_traces(SpectrumTraceRaster& raster, const TraceCase& c, const SpectrumTraceScene& scene) {
    QImage actual = clear_layer(trace_canvas + QSize(2 * trace_margin.x(), 2 * trace_margin.y()), c.ratio);
    actual.fill(0xff00ff00);  // every pixel is set: none of this may show
    raster.compose(actual, QPointF(trace_margin), QSizeF(trace_canvas), scene);
    return actual;
}

// The same ink in the same places: the fills agree to a level or two; along the thin lines the
// painter's outline fill is uneven (a pixel of a level stretch of line one and a half wide gets
// anything from 0.6 to full cover), so a few pixels there differ more, and more of them where the
// trace is mostly steep lines (`steep`).
void expect_painters_look(const QImage& expected, const QImage& actual, bool steep = false) {
    const TraceDifference d = trace_difference(expected, actual);
    EXPECT_GT(d.drawn, 4000);
    EXPECT_NEAR(d.ink, 1.0, 0.01);
    EXPECT_LE(d.mean, steep ? 0.7 : 0.5);
    EXPECT_LE(d.off, d.drawn / (steep ? 20 : 60)) << "worst " << d.worst;
}

TEST(SingleBandSpectrumRaster, SetsThePixelsThePaintersRoundStrokesAndFillsWould) {
    // The tape band of a 600-wide canvas: 120 Hz to 9 kHz on the log axis from 28 to 598.
    const double low = 28.0 + 570.0 * std::log10(120.0 / 20.0) / 3.0, high = 28.0 + 570.0 * std::log10(9000.0 / 20.0) / 3.0;
    const TraceCase cases[] = {
        {"dark, input alone", 1.0, false, false, false, 0, 0, 0},
        {"dark, added density and focus", 1.0, false, true, true, 0, low, high},
        {"light, added density and focus", 1.0, true, true, true, 0, low, high},
        {"steep steps, focus", 1.0, false, true, true, 1, 100.5, 400.25},
        {"at the floor, undefined levels", 1.0, false, true, true, 2, low, high},
        {"over the top edge", 1.0, true, true, false, 3, 0, 0},
        {"two device pixels a point", 2.0, false, true, true, 0, low, high},
        {"a point and a half", 1.5, true, true, true, 1, low, high},
    };
    for (const TraceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> bins = trace_bins(c.shape, 0.0), added = trace_bins(c.shape == 3 ? 0 : c.shape, 1.0);
        const SpectrumTraceScene scene = trace_scene(c, bins, added);
        SpectrumTraceRaster raster;
        expect_painters_look(painter_traces(c, scene), raster_traces(raster, c, scene), c.shape == 1);
    }
}

// The frames' bits are pinned: the raster is worked on for speed, and a faster one must set every
// pixel of these frames (each look, shape, overlay, highlight and pixel ratio) exactly as before.
// The digest is FNV-1a over the frames' pixels in order, as this raster first set them.
TEST(SingleBandSpectrumRaster, FramesKeepTheirBits) {
    const TraceCase cases[] = {
        {"dark, input alone", 1.0, false, false, false, 0, 0, 0},
        {"dark, overlay and focus", 1.0, false, true, true, 0, 175.9, 532.1},
        {"light, overlay and focus", 1.0, true, true, true, 0, 175.9, 532.1},
        {"steep steps, focus", 1.0, false, true, true, 1, 100.5, 400.25},
        {"at the floor, undefined levels", 1.0, false, true, true, 2, 175.9, 532.1},
        {"over the top edge", 1.0, true, true, false, 3, 0, 0},
        {"two device pixels a point", 2.0, false, true, true, 1, 175.9, 532.1},
        {"a point and a half", 1.5, true, true, true, 1, 175.9, 532.1},
    };
    uint64_t digest = 14695981039346656037ull;
    SpectrumTraceRaster raster;  // one raster throughout, as a view keeps it
    for (const TraceCase& c : cases) {
        for (const double offset : {0.0, 0.37}) {
            const std::vector<float> bins = trace_bins(c.shape, offset), added = trace_bins(c.shape == 3 ? 0 : c.shape, 1.0 + offset);
            const QImage frame = raster_traces(raster, c, trace_scene(c, bins, added));
            for (int y = 0; y < frame.height(); ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
                for (int x = 0; x < frame.width(); ++x) digest = (digest ^ row[x]) * 1099511628211ull;
            }
        }
    }
    EXPECT_EQ(digest, 0xe52001bd053ad92cull);
}

TEST(SingleBandSpectrumRaster, KeptFillColoursFollowTheBandTheLookAndTheSize) {
    // One raster drawing frame after frame: each change of what the kept colours are made of (the
    // character's band, the scheme's inks, the pixel ratio) must show at once, as a new raster
    // and the painter draw it.
    const std::vector<float> bins = trace_bins(0, 0.0), added = trace_bins(0, 1.0);
    const TraceCase steps[] = {
        {"tape's band, dark", 1.0, false, true, true, 0, 120.0, 480.0},
        {"another band", 1.0, false, true, true, 0, 300.0, 560.0},
        {"the light look", 1.0, true, true, true, 0, 300.0, 560.0},
        {"no highlight", 1.0, true, true, false, 0, 0, 0},
        {"two pixels a point", 2.0, true, true, true, 0, 120.0, 480.0},
    };
    SpectrumTraceRaster kept;
    int builds = 0;
    for (const TraceCase& c : steps) {
        SCOPED_TRACE(c.name);
        const SpectrumTraceScene scene = trace_scene(c, bins, added);
        const QImage expected = painter_traces(c, scene);
        const QImage again = raster_traces(kept, c, scene);
        EXPECT_EQ(kept.fillBuilds(), ++builds);
        SpectrumTraceRaster fresh;
        EXPECT_EQ(again, raster_traces(fresh, c, scene));
        expect_painters_look(expected, again);
    }
    // A new spectrum alone keeps the colours.
    const std::vector<float> louder = trace_bins(0, 0.5);
    const SpectrumTraceScene scene = trace_scene(steps[4], louder, added);
    const QImage next = raster_traces(kept, steps[4], scene);
    EXPECT_EQ(kept.fillBuilds(), builds);
    expect_painters_look(painter_traces(steps[4], scene), next);
}

TEST(SingleBandSpectrumRaster, ABandOfRowsIsSetAsInTheWholeFrameAndTheRestLeftAlone) {
    // The view sets only the rows it paints: each band, through the traces' edges, their lines
    // and the rows under the fills, must be the whole frame's pixels there, and no other row may
    // change (a frame partly scrolled away shows the rest from before).
    const std::vector<float> bins = trace_bins(1, 0.0), added = trace_bins(0, 1.0);
    const TraceCase c{"steep, overlay and focus", 1.0, false, true, true, 1, 120.0, 480.0};
    const SpectrumTraceScene scene = trace_scene(c, bins, added);
    SpectrumTraceRaster raster;
    const QImage whole = raster_traces(raster, c, scene);
    for (const auto& [first, end] : {std::pair{0, 1}, std::pair{20, 61}, std::pair{61, 62}, std::pair{100, 156}}) {
        SCOPED_TRACE(first);
        QImage part = clear_layer(whole.size(), 1.0);
        part.fill(0xff00ff00);
        raster.compose(part, QPointF(trace_margin), QSizeF(trace_canvas), scene, first, end);
        for (int y = 0; y < part.height(); ++y) {
            const bool drawn = y >= first && y < end;
            for (int x = 0; x < part.width(); ++x) {
                const QRgb expected = drawn ? whole.pixel(x, y) : 0xff00ff00;
                if (part.pixel(x, y) != expected) {
                    ADD_FAILURE() << "pixel " << x << "," << y;
                    return;
                }
            }
        }
    }
}

TEST(SingleBandSpectrumRaster, BlocksOfColumnsWithRowsOfTheirOwnAreSetAsInTheWholeFrameAndTheRestLeftAlone) {
    // A frame repaints each block of columns from its own traces' top down: in every block the
    // pixels of its rows must be the whole frame's, through the edges, lines and fills, with
    // blocks cut inside the focus band and through a line; nothing outside the blocks may change.
    const std::vector<float> bins = trace_bins(1, 0.0), added = trace_bins(0, 1.0);
    const TraceCase c{"steep, overlay and focus", 1.0, false, true, true, 1, 120.0, 480.0};
    const SpectrumTraceScene scene = trace_scene(c, bins, added);
    SpectrumTraceRaster raster;
    const QImage whole = raster_traces(raster, c, scene);
    const std::vector<std::vector<SpectrumRows>> layouts = {
        {{0, 100, 0, 40}, {100, 350, 20, 156}, {350, 606, 61, 62}},
        {{0, 1, 0, 156}, {123, 124, 10, 156}, {605, 606, 0, 156}},
        {{200, 260, 0, 156}, {260, 300, 100, 101}},
    };
    for (size_t k = 0; k < layouts.size(); ++k) {
        SCOPED_TRACE(k);
        QImage part = clear_layer(whole.size(), 1.0);
        part.fill(0xff00ff00);
        raster.compose(part, QPointF(trace_margin), QSizeF(trace_canvas), scene, layouts[k]);
        for (int y = 0; y < part.height(); ++y) {
            for (int x = 0; x < part.width(); ++x) {
                bool drawn = false;
                for (const SpectrumRows& b : layouts[k])
                    drawn = drawn || (x >= b.firstColumn && x < b.endColumn && y >= b.firstRow && y < b.endRow);
                const QRgb expected = drawn ? whole.pixel(x, y) : 0xff00ff00;
                if (part.pixel(x, y) != expected) {
                    ADD_FAILURE() << "pixel " << x << "," << y;
                    return;
                }
            }
        }
    }
}

// A new frame repaints the plot from the highest row the old or the new traces touch: above that
// row a frame must leave every pixel clear, in the painter's own drawing of the traces and in the
// raster's, with any lines and at any ratio; and the row is no loose bound: the painter's ink
// starts within four pixels below it (the widest line's half width is taken whichever trace is
// highest).
TEST(SingleBandSpectrumRaster, NoTraceTouchesARowAboveTheTracesTop) {
    const TraceCase cases[] = {
        {"gentle, input alone", 1.0, false, false, false, 0, 0.0, 0.0},
        {"gentle, focus line", 1.0, true, false, true, 0, 120.0, 480.0},
        {"steep, overlay and focus", 1.0, false, true, true, 1, 120.0, 480.0},
        {"at the floor with gaps, overlay", 2.0, true, true, false, 2, 0.0, 0.0},
        {"over the top, overlay", 1.0, false, true, false, 3, 0.0, 0.0},
        {"over the top, focus line, ratio 2", 2.0, false, false, true, 3, 60.0, 560.0},
    };
    const SpectrumPlotGeometry plot = spectrumPlotGeometry(trace_canvas.width(), trace_canvas.height());
    for (const TraceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The overlay stands higher than the input in some cases and lower in others.
        const std::vector<float> bins = trace_bins(c.shape, 0.0), added = trace_bins(c.shape == 3 ? 0 : 1, 1.0);
        const SpectrumTraceScene scene = trace_scene(c, bins, added);
        const double top = spectrumTracesTop(plot, bins, added, c.added);
        // The first device row a frame may touch.
        const int firstRow = int(std::floor((top + trace_margin.y()) * c.ratio));
        SpectrumTraceRaster raster;
        const QImage painted = painter_traces(c, scene);
        const QImage set = raster_traces(raster, c, scene);
        const auto inked = [](const QImage& image, int y) {
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0) return true;
            return false;
        };
        for (int y = 0; y < std::min(firstRow, painted.height()); ++y) {
            EXPECT_FALSE(inked(painted, y)) << "painter, row " << y << " above " << firstRow;
            EXPECT_FALSE(inked(set, y)) << "raster, row " << y << " above " << firstRow;
        }
        bool near = false;
        for (int y = std::max(firstRow, 0); y <= firstRow + 4 * int(c.ratio) && y < painted.height(); ++y) near = near || inked(painted, y);
        EXPECT_TRUE(near) << "no ink within four pixels below row " << firstRow;
    }
}

// The same within blocks of columns: in each block no trace may touch a row above the block's own
// top, in the painter's drawing or the raster's, whatever lies in the blocks beside it (a steep
// step just outside, a wide glow, a trace ending in it).
TEST(SingleBandSpectrumRaster, NoTraceTouchesARowOfABlockAboveTheBlocksTop) {
    const TraceCase cases[] = {
        {"gentle, focus line", 1.0, true, false, true, 0, 120.0, 480.0},
        {"steep, overlay and focus", 1.0, false, true, true, 1, 120.0, 480.0},
        {"at the floor with gaps, overlay, ratio 2", 2.0, true, true, false, 2, 0.0, 0.0},
    };
    const SpectrumPlotGeometry plot = spectrumPlotGeometry(trace_canvas.width(), trace_canvas.height());
    // Canvas columns: the frame's left margin and the trace's start, steps of the steep trace
    // (seven bins a step, 3.6 points a bin), the plot's end and past it.
    const std::pair<double, double> blocks[] = {{-3.0, 20.0}, {20.0, 60.0}, {60.0, 85.0}, {85.0, 110.0},
                                                {300.0, 301.0}, {560.0, 598.0}, {598.0, 603.0}};
    for (const TraceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> bins = trace_bins(c.shape, 0.0), added = trace_bins(1, 1.0);
        const SpectrumTraceScene scene = trace_scene(c, bins, added);
        SpectrumTraceRaster raster;
        const QImage painted = painter_traces(c, scene);
        const QImage set = raster_traces(raster, c, scene);
        for (const auto& [from, to] : blocks) {
            SCOPED_TRACE(from);
            const double top = spectrumTracesTopWithin(plot, bins, added, c.added, from, to);
            EXPECT_GE(top, spectrumTracesTop(plot, bins, added, c.added) - 1e-9);
            const int firstRow = int(std::floor((top + trace_margin.y()) * c.ratio));
            const int firstColumn = std::max(int(std::floor((from + trace_margin.x()) * c.ratio)), 0);
            const int endColumn = std::min(int(std::ceil((to + trace_margin.x()) * c.ratio)), painted.width());
            for (int y = 0; y < std::min(firstRow, painted.height()); ++y)
                for (int x = firstColumn; x < endColumn; ++x) {
                    ASSERT_EQ(qAlpha(painted.pixel(x, y)), 0) << "painter, " << x << "," << y << " above " << firstRow;
                    ASSERT_EQ(qAlpha(set.pixel(x, y)), 0) << "raster, " << x << "," << y << " above " << firstRow;
                }
        }
    }
}

// Worked by hand on a 600 × 150 canvas (plot 28…598 by 7…145) with seven bins 95 points apart,
// at −12 dB (y 35.884) for the first three and on the floor (y 145) for the rest: columns near
// the floor's points alone reach down from the floor less the focus line's half width and a
// pixel; columns a segment from a high point crosses into, from that point's row.
TEST(SingleBandSpectrumGeometry, TracesTopWithinColumns) {
    const SpectrumPlotGeometry plot = spectrumPlotGeometry(600, 150);
    const std::vector<float> bins = {-12, -12, -12, -80, -80, -80, -80};
    const double high = 145.0 - 138.0 * 68.0 / 86.0 - 1.1 - 1.0, floor = 145.0 - 1.1 - 1.0;
    EXPECT_NEAR(spectrumTracesTopWithin(plot, bins, {}, false, 410.0, 500.0), floor, 1e-9);
    EXPECT_NEAR(spectrumTracesTopWithin(plot, bins, {}, false, 560.0, 600.0), floor, 1e-9);
    // Point 2 at x 218 begins the segment falling to point 3 at x 313.
    EXPECT_NEAR(spectrumTracesTopWithin(plot, bins, {}, false, 300.0, 320.0), high, 1e-9);
    EXPECT_NEAR(spectrumTracesTopWithin(plot, bins, {}, false, 0.0, 30.0), high, 1e-9);
    // The overlay, drawn, counts with its glow's half width (which also reaches point 2 from
    // column 410, (410 − 2.5 − 28) / 95 < 4): at −60 dB it stands above the floor.
    const std::vector<float> added(7, -60.0f);
    EXPECT_NEAR(spectrumTracesTopWithin(plot, bins, added, true, 420.0, 500.0), 145.0 - 138.0 * 20.0 / 86.0 - 2.5 - 1.0,
                1e-9);
    EXPECT_NEAR(spectrumTracesTopWithin(plot, bins, added, true, 410.0, 500.0), 145.0 - 138.0 * 68.0 / 86.0 - 2.5 - 1.0,
                1e-9);
    EXPECT_NEAR(spectrumTracesTopWithin(plot, bins, added, false, 420.0, 500.0), floor, 1e-9);
}

// A frame's repaint, blocks of columns each from its own top row down to the plot's bottom, is
// their union as Qt's own region arithmetic works it out, rectangle for rectangle: blocks at
// different heights, blocks at one height (one rectangle), apart from each other, one row high.
TEST(SingleBandSpectrumRegions, BlocksRegionIsTheirUnion) {
    const auto blocks = [](std::vector<std::pair<int, int>> spans, std::vector<int> tops) {
        std::vector<QRect> made;
        for (size_t k = 0; k < spans.size(); ++k)
            made.emplace_back(QPoint(spans[k].first, tops[k]), QPoint(spans[k].second, 80));
        return made;
    };
    const struct {
        const char* name;
        std::vector<QRect> blocks;
        int rects;  // the union's
    } cases[] = {
        {"staircase", blocks({{0, 96}, {97, 193}, {194, 291}, {292, 388}}, {40, 12, 60, 12}), 5},
        {"one height", blocks({{0, 96}, {97, 193}, {194, 291}}, {30, 30, 30}), 1},
        {"apart", blocks({{0, 96}, {120, 193}, {194, 291}}, {30, 50, 30}), 4},
        {"one row", blocks({{5, 40}, {41, 90}}, {80, 79}), 2},
        {"one block", blocks({{5, 40}}, {7}), 1},
        {"none", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QRegion united;
        for (const QRect& block : c.blocks) united += block;
        const QRegion region = spectrumBlocksRegion(c.blocks);
        EXPECT_EQ(region, united);
        EXPECT_EQ(region.rectCount(), c.rects);
        EXPECT_EQ(united.rectCount(), c.rects);
    }
}

// A paint covers a block only when every pixel of it lies in the paint's region: one row or one
// column short is not cover. The bounding rectangle of what a region paints of a block is that of
// the region's intersection with it.
TEST(SingleBandSpectrumRegions, CoverAndBoundsWithinARect) {
    const QRegion region = spectrumBlocksRegion({QRect(QPoint(0, 40), QPoint(96, 80)), QRect(QPoint(97, 12), QPoint(193, 80)),
                                                 QRect(QPoint(220, 30), QPoint(300, 80))});
    const struct {
        const char* name;
        QRect rect;
        bool covered;
    } cases[] = {
        {"inside one block", QRect(QPoint(10, 50), QPoint(90, 80)), true},
        {"across two blocks below both tops", QRect(QPoint(50, 40), QPoint(150, 80)), true},
        {"a row above a block's top", QRect(QPoint(50, 39), QPoint(150, 80)), false},
        {"a row below the bottom", QRect(QPoint(10, 50), QPoint(90, 81)), false},
        {"into the gap", QRect(QPoint(150, 40), QPoint(194, 80)), false},
        {"the gap alone", QRect(QPoint(195, 40), QPoint(219, 80)), false},
        {"one pixel", QRect(220, 30, 1, 1), true},
        {"empty", QRect(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(regionCovers(region, c.rect), c.covered);
        EXPECT_EQ(regionCovers(region, c.rect), (QRegion(c.rect) - region).isEmpty());
        EXPECT_EQ(regionBoundsWithin(region, c.rect), (region & c.rect).boundingRect());
    }
}

}  // namespace color_spectrum_test
}  // namespace velmar::ui::studio::color
