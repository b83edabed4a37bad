// The Clarity and gain-reduction cards: state texts, the bar geometry, the reduction graph's
// frame and trace, the cards painted offscreen, and the gain-reduction card painting opaquely over
// a kit card's fill with the card's own pixels.
#include "ui/viz/activity_cards.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "ui/kit/env_scope.h"
#include "ui/kit/surfaces.h"
#include "view_test.h"

namespace velmar::ui::viz {
namespace activity_cards_test {

using kit::MeterState;
using playback::CompressionGRSample;

ClarityActivityInputs liveClarity() {
    ClarityActivityInputs in;
    in.playing = in.mastered = in.liveFeed = true;
    return in;
}

TEST(ClarityActivity, StateTextFirstMatchWins) {
    struct Case {
        bool enabled, character, playing, mastered, liveFeed;
        const char* text;
    };
    for (const Case c : {Case{false, true, true, true, true, "Bypassed"}, Case{true, false, true, true, true, "Bypassed"},
                         Case{true, true, false, true, true, "Play to measure"}, Case{true, true, true, false, true, "Original"},
                         Case{true, true, true, true, true, "Live"}, Case{true, true, true, true, false, "Rendered playback"}}) {
        ClarityActivityInputs in;
        in.enabled = c.enabled;
        in.characterEnabled = c.character;
        in.playing = c.playing;
        in.mastered = c.mastered;
        in.liveFeed = c.liveFeed;
        EXPECT_EQ(clarityStateText(in), QString::fromUtf8(c.text));
        EXPECT_EQ(clarityShowsLive(in), QString::fromUtf8(c.text) == QStringLiteral("Live"));
    }
}

TEST(ClarityActivity, NotLiveDrawsThirtyTwoFlatBars) {
    ClarityActivityInputs in = liveClarity();
    in.playing = false;
    in.curve = {2.0f, -2.0f};
    const auto bars = clarityBars(in, 320, 90);
    ASSERT_EQ(bars.size(), 32u);
    for (const ClarityBar& b : bars) {
        EXPECT_DOUBLE_EQ(b.rect.top(), 30.0);  // the zero line at a third of 90
        EXPECT_DOUBLE_EQ(b.rect.height(), 1.0);
        EXPECT_DOUBLE_EQ(b.rect.width(), 6.0);  // 320 / 32 - 4
        EXPECT_FALSE(b.outlined);
    }
}

TEST(ClarityActivity, LiveBarsSpanFromTheValueToTheZeroLine) {
    ClarityActivityInputs in = liveClarity();
    in.curve = {3.0f};
    auto bars = clarityBars(in, 200, 90);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].rect, QRectF(2, 0, 196, 30));  // one value: the width minus 4
    EXPECT_TRUE(bars[0].outlined);
    in.curve = {-6.0f, 0.005f};
    bars = clarityBars(in, 200, 90);
    EXPECT_EQ(bars[0].rect, QRectF(2, 30, 96, 60));
    EXPECT_FALSE(bars[1].outlined);  // |g| <= 0.01 dB
    in.curve.clear();
    EXPECT_TRUE(clarityBars(in, 200, 90).empty());
    // The frequency scale: 300 Hz at the left edge, 20 kHz at the right.
    EXPECT_DOUBLE_EQ(clarityX(300, 500), 0.0);
    EXPECT_NEAR(clarityX(20000, 500), 500.0, 1e-9);
}

TEST(CompressorReduction, TextsByReading) {
    EXPECT_EQ(reductionStatusText(MeterState::off(), true, 10), QStringLiteral("OFF"));
    EXPECT_EQ(reductionStatusText(MeterState::bypassed(), true, 10), QStringLiteral("BYPASSED"));
    EXPECT_EQ(reductionStatusText(MeterState::none(), true, 0), QStringLiteral("LIVE"));
    EXPECT_EQ(reductionStatusText(MeterState::none(), false, 2), QStringLiteral("HISTORY"));
    EXPECT_EQ(reductionStatusText(MeterState::none(), false, 1), QStringLiteral("READY"));
    EXPECT_EQ(reductionMessage(MeterState::off(), 10), QStringLiteral("Turn up either stage to view compression"));
    EXPECT_EQ(reductionMessage(MeterState::bypassed(), 10), QStringLiteral("Compression bypassed"));
    EXPECT_EQ(reductionMessage(MeterState::none(), 1), QStringLiteral("Play Mastered to view compression"));
    EXPECT_TRUE(reductionMessage(MeterState::none(), 2).isEmpty());
    EXPECT_EQ(reductionReadoutText(MeterState::off()), QStringLiteral("Off"));
    EXPECT_EQ(reductionAccessibleValue(MeterState::none(), 5), QStringLiteral("Paused 8-second history"));
    EXPECT_EQ(reductionAccessibleValue(MeterState::none(), 1), QStringLiteral("—"));
    EXPECT_EQ(reductionAccessibleValue(MeterState::value(QStringLiteral("−2.4")), 5),
              QStringLiteral("Live −2.4 decibels, recent 8-second history"));
    EXPECT_EQ(reductionRole(4.0), ReductionRole::warn);
    EXPECT_EQ(reductionRole(4.01), ReductionRole::danger);
    EXPECT_EQ(reductionRole(1.5), ReductionRole::accent);
    const std::vector<QString> expected{QStringLiteral("0"), QStringLiteral("\u22121.5"), QStringLiteral("\u22123.0"),
                                        QStringLiteral("\u22124.5"), QStringLiteral("\u22126.0")};
    EXPECT_EQ(reductionGridLabels(), expected);
}

TEST(CompressorReduction, GraphFrameAndTrace) {
    // A canvas at most 38 wide or 12 high draws nothing.
    EXPECT_FALSE(reductionGraph({38, 100}, MeterState::none(), {}, false, 0, 8).drawn);
    EXPECT_FALSE(reductionGraph({200, 12}, MeterState::none(), {}, false, 0, 8).drawn);
    EXPECT_TRUE(reductionGraph({39, 13}, MeterState::none(), {}, false, 0, 8).drawn);
    // Paused: the last sample sits at the right edge. Canvas 238 x 112: plot x 32...232, y 6...106.
    const std::vector<CompressionGRSample> samples{{1.0, 3.0f}, {2.0, 1.5f}, {6.0, 9.0f}, {10.0, -1.0f}};
    const ReductionGraph paused = reductionGraph({238, 112}, MeterState::none(), samples, false, 99.0, 8.0);
    EXPECT_EQ(paused.plot, QRectF(32, 6, 200, 100));
    // Window 2 ... 10: the first sample is older and skipped, the one at the start is at x = 32.
    const std::vector<QPointF> expected{{32, 31}, {132, 106}, {232, 6}};
    EXPECT_EQ(paused.trace, expected);
    // Playing: the right edge is now, so the trace moves left.
    const ReductionGraph playing = reductionGraph({238, 112}, MeterState::value(QStringLiteral("−1.0")), samples, true, 12.0, 8.0);
    ASSERT_EQ(playing.trace.size(), 2u);
    EXPECT_DOUBLE_EQ(playing.trace.back().x(), 182.0);
    // Off: frame and grid only.
    EXPECT_TRUE(reductionGraph({238, 112}, MeterState::off(), samples, false, 0, 8).trace.empty());
}

TEST(CompressorReduction, PausedCardReadsHistory) {
    CompressorReductionMeter meter(nullptr, [] { return 20.0; });
    meter.resize(520, 240);
    meter.setInputs({MeterState::none(), 0.0f, {{12.0, 1.0f}, {13.0, 2.0f}}, false, 8.0});
    EXPECT_EQ(meter.statusText(), QStringLiteral("HISTORY"));
    EXPECT_EQ(meter.accessibleName(), QStringLiteral("Combined compressor gain-reduction history"));
    EXPECT_EQ(meter.accessibleDescription(), QStringLiteral("Paused 8-second history"));
    QImage image(meter.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    meter.render(&image);
    EXPECT_EQ(meter.paints(), 1);
}

class CompressorReductionOverACard : public testing::ViewTest {};

// Counts the paint events a widget receives.
class PaintCount final : public QObject {
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST_F(CompressorReductionOverACard, InsideTheFillItPaintsOpaquelyWithTheCardsPixelsAndAtTheEdgeItDoesNot) {
    // The card's contents start 8 inside its shape (half its radius of 16): a meter there reaches
    // into the squares of the rounded corners, one 8 further in lies wholly on the fill.
    const auto make = [&](int margin) {
        auto card = std::make_unique<kit::CardSurface>(16.0);
        // The Studio look: the fill is a gradient, whose steps along a row count from its start.
        kit::EnvScope::set(card.get(), kit::EnvKey::velmarStudioSurface, true);
        auto* panel = new QWidget(card.get());
        auto* column = new QVBoxLayout(card.get());
        column->setContentsMargins(margin, margin, margin, margin);
        column->addWidget(panel);
        auto* inner = new QVBoxLayout(panel);
        inner->setContentsMargins(0, 0, 0, 0);
        auto* meter = new CompressorReductionMeter(panel, [] { return 20.0; });
        inner->addWidget(meter);
        meter->setInputs({MeterState::value(QStringLiteral("\u22122.0")), 2.0f, {{12.0, 1.0f}, {16.0, 3.0f}, {19.5, 2.0f}}, true, 8.0});
        show(*card, QSize(480, 280));
        return std::pair(std::move(card), meter);
    };
    for (const int margin : {0, 7}) {
        auto [card, meter] = make(margin);
        EXPECT_FALSE(meter->paintsOpaquely()) << margin;
    }
    for (const kit::ColorScheme scheme : {kit::ColorScheme::dark, kit::ColorScheme::light}) {
        forceScheme(scheme);
        auto [card, meter] = make(8);
        auto [plainCard, plain] = make(8);
        ASSERT_TRUE(meter->paintsOpaquely());
        // The same meter painted over the card by the card itself: under the meter the pixels are
        // the same. Around it the card paints itself with the meter cut out, its gradient's steps
        // along a row counted from where the cut row starts: at most a step apart.
        plain->setAttribute(Qt::WA_OpaquePaintEvent, false);
        const QImage opaque = card->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage painted = plainCard->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(opaque.size(), painted.size());
        const QRect under(meter->mapTo(card.get(), QPoint(0, 0)), meter->size());
        EXPECT_EQ(testing::pixelsApart(opaque, painted, QRegion(under), 1), 0) << int(scheme);
        // A new graph frame repaints the meter alone.
        PaintCount cardPaints(card.get());
        PaintCount meterPaints(meter);
        meter->update(meter->graphArea());
        QApplication::processEvents();
        EXPECT_EQ(meterPaints.paints, 1);
        EXPECT_EQ(cardPaints.paints, 0);
    }
}

}  // namespace activity_cards_test
}  // namespace velmar::ui::viz
