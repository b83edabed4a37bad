// The colour spectra: the single-band plot's geometry on a 600 × 150 canvas (positions worked out
// by hand from the log axis and the −80…+6 dB scale), its labels, the characters' focus ranges,
// when traces and the amber overlay are drawn; the multiband backdrop's thresholds and band
// spans; and the colour feed's change test and its registration as the engine's one colour sink.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "playback/monitoring/monitoring_controls.h"
#include "ui/studio/color/color_spectrum_feed.h"
#include "ui/studio/color/color_spectrum_rules.h"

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

}  // namespace color_spectrum_test
}  // namespace velmar::ui::studio::color
