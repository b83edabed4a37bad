// The waveform canvas, the waveform card and the listening consoles against a fake model: which
// layer shows what for the canvas' inputs (placeholder texts, compact and repair states, the
// exclusive zoom bounds, the passage editor, the reference), the Ctrl+wheel rule in notches and
// pixels, clicks that open the panel or seek (also through the fade layer), the card's strip,
// fade block, detached-repair notice and source-change handler, the two switches, the Studio
// console's details and input warning, its playhead and meter painting opaquely over a kept picture
// of its surface, the repair console's render status and the transport line that stacks when narrow.
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "playback/monitoring/display_clock.h"
#include "settings/control_model.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "ui/main/fade_controls.h"
#include "ui/main/listening_consoles.h"
#include "ui/main/listening_note_markers.h"
#include "ui/main/source_comparison_row.h"
#include "ui/main/transport_row.h"
#include "ui/main/waveform_canvas.h"
#include "ui/main/waveform_card.h"
#include "ui/main/window_header.h"
#include "ui/viz/repair_minimap_view.h"
#include "ui/viz/repair_region_overlay.h"
#include "ui/viz/repair_spectrogram_view.h"
#include "ui/viz/spectral_selection_overlay.h"
#include "ui/viz/loudness_meter.h"
#include "ui/viz/playhead_layer.h"
#include "ui/viz/player_readings.h"
#include "ui/viz/waveform_view.h"
#include "painted_pixels.h"
#include "view_test.h"

namespace velmar::ui::main {
namespace waveform_card_test {

using Base = WaveformCanvasLayers::Base;
using model::PlaybackSource;
using testing::PaintProbe;

playback::WaveformPeaks peaks(std::vector<float> left, std::vector<float> right) {
    return playback::WaveformPeaks{std::move(left), std::move(right)};
}

WaveformCanvasInputs loaded(bool compact) {
    WaveformCanvasInputs in;
    in.hasInput = true;
    in.displayWave = peaks({0.2f, 1.0f, 0.5f, 0.1f}, {0.1f, 0.8f, 0.4f, 0.3f});
    in.compact = compact;
    in.storedCompact = compact;
    in.duration = 100.0;
    in.playbackSource = PlaybackSource::mastered;
    return in;
}

// ---- Which layer shows what ------------------------------------------------------------------

TEST(WaveformCanvasLayers, TheBaseAndThePlaceholderText) {
    struct Case {
        const char* name;
        bool hasInput;
        playback::WaveformPeaks wave;
        bool repair, mastered, spectrogram;
        Base base;
        QString text;
    };
    const auto one = peaks({0.5f, 1.0f}, {});
    const auto other = peaks({}, {0.5f, 1.0f});
    const auto both = peaks({0.5f}, {1.0f});
    const std::vector<Case> cases = {
        {"nothing loaded", false, {}, false, true, false, Base::placeholder, WaveformCanvasLayers::DROP_TEXT},
        {"peaks pending", true, {}, false, true, false, Base::placeholder, QStringLiteral("Reading waveform\u2026")},
        {"left channel only", true, one, false, true, false, Base::waveform, QString()},
        {"right channel only", true, other, false, true, false, Base::waveform, QString()},
        {"repair spectrogram", true, both, true, true, true, Base::spectrogram, QString()},
        {"spectrogram asked on Original", true, both, true, false, true, Base::waveform, QString()},
        {"spectrogram without repair", true, both, false, true, true, Base::waveform, QString()},
    };
    for (const Case& c : cases) {
        WaveformCanvasInputs in;
        in.hasInput = c.hasInput;
        in.displayWave = c.wave;
        in.repairMode = c.repair;
        in.auditioningMastered = c.mastered;
        in.repairShowSpectrogram = c.spectrogram;
        const auto layers = WaveformCanvasLayers::of(in);
        EXPECT_EQ(layers.base, c.base) << c.name;
        EXPECT_EQ(layers.placeholderText, c.text) << c.name;
    }
    EXPECT_EQ(WaveformCanvasLayers::DROP_TEXT, QStringLiteral("Drop an audio file or click to browse"));
}

TEST(WaveformCanvasLayers, CompactIsOneLit48HighLaneWithoutHandlesOrBadges) {
    WaveformCanvasInputs in = loaded(true);
    auto l = WaveformCanvasLayers::of(in);
    EXPECT_EQ(l.height, 48.0);
    EXPECT_EQ(l.unplayedOpacity, 0.42);
    EXPECT_TRUE(l.illuminated);
    EXPECT_FALSE(l.stereoLayout);
    EXPECT_FALSE(l.samples.left.has_value());
    EXPECT_FALSE(l.samples.right.has_value());
    EXPECT_EQ(l.samples.samples, (std::vector<float>{0.2f, 1.0f, 0.5f, 0.3f}));  // the larger of each pair
    EXPECT_EQ(l.fadeOpacity, 0.0);
    EXPECT_FALSE(l.fadeInput);  // fades are editable, but hidden handles never take the pointer
    EXPECT_FALSE(l.channelBadges);
    EXPECT_FALSE(l.timeline);  // not the Studio workspace
    in.studioWorkspaceVisible = true;
    EXPECT_TRUE(WaveformCanvasLayers::of(in).timeline);
    in.detachedRepair = true;
    EXPECT_FALSE(WaveformCanvasLayers::of(in).timeline);

    const auto full = WaveformCanvasLayers::of(loaded(false));
    EXPECT_EQ(full.height, 200.0);
    EXPECT_EQ(full.unplayedOpacity, 0.24);
    EXPECT_FALSE(full.illuminated);
    EXPECT_TRUE(full.stereoLayout);
    EXPECT_TRUE(full.channelBadges);
    EXPECT_EQ(full.fadeOpacity, 1.0);
    EXPECT_TRUE(full.fadeInput);
    EXPECT_EQ(full.overlayInset, 40.0);
}

// The overlays cover the waveform as it is drawn: 40 points short of the right edge while the L/R
// badge column (34 points and a 6-point gap) stands beside two lanes, the whole width otherwise.
TEST(WaveformCanvasLayers, TheOverlayInsetFollowsThePictureAsDrawn) {
    struct Case {
        const char* name;
        bool compact, storedCompact, repair, spectrogram, oneChannel;
        double inset;
    };
    const Case cases[] = {
        {"expanded", false, false, false, false, false, 40.0},
        {"compact", true, true, false, false, false, 0.0},
        // The repair tool shown inline: the stored choice is compact, the waveform is not.
        {"repair inline", false, true, true, false, false, 40.0},
        {"compact in effect, expanded stored", true, false, false, false, false, 0.0},
        // One channel's peaks still get their two lanes (the other filled from the mono list).
        {"one channel, expanded", false, false, false, false, true, 40.0},
        {"spectrogram, expanded", false, true, true, true, false, 40.0},
        {"spectrogram, compact", true, true, true, true, false, 0.0},
    };
    for (const Case& c : cases) {
        WaveformCanvasInputs in = loaded(c.compact);
        in.storedCompact = c.storedCompact;
        in.repairMode = c.repair;
        in.repairShowSpectrogram = c.spectrogram;
        if (c.oneChannel) in.displayWave = peaks({0.2f, 1.0f, 0.5f, 0.1f}, {});
        EXPECT_EQ(WaveformCanvasLayers::of(in).overlayInset, c.inset) << c.name;
    }
}

TEST(WaveformCanvasLayers, RepairOnMasteredAndOnAnotherSource) {
    struct Case {
        const char* name;
        bool mastered;
        PlaybackSource source;
        double fade, region, toolbar;
        bool fadeInput, regionInput, toolbarInput, scroll, passages, seek;
        bool reason;
    };
    const std::vector<Case> cases = {
        {"repair on Mastered", true, PlaybackSource::mastered, 0.32, 1.0, 1.0, false, true, true, true, false, false,
         false},
        {"repair while Original", false, PlaybackSource::original, 0.0, 0.0, 0.45, false, false, false, false, true,
         true, true},
        {"repair while Reference", false, PlaybackSource::reference, 0.0, 0.0, 0.45, false, false, false, false, false,
         true, true},
    };
    for (const Case& c : cases) {
        WaveformCanvasInputs in = loaded(false);
        in.repairMode = true;
        in.auditioningMastered = c.mastered;
        in.playbackSource = c.source;
        in.repairShowSpectrogram = true;
        const auto l = WaveformCanvasLayers::of(in);
        EXPECT_EQ(l.fadeOpacity, c.fade) << c.name;
        EXPECT_EQ(l.fadeInput, c.fadeInput) << c.name;
        EXPECT_EQ(l.repairRegionOpacity, c.region) << c.name;
        EXPECT_EQ(l.repairRegionInput, c.regionInput) << c.name;
        EXPECT_EQ(l.toolbarOpacity, c.toolbar) << c.name;
        EXPECT_EQ(l.toolbarInput, c.toolbarInput) << c.name;
        EXPECT_EQ(l.scrollZoom, c.scroll) << c.name;
        EXPECT_EQ(l.passagesShown, c.passages) << c.name;
        EXPECT_EQ(l.seekEnabled, c.seek) << c.name;
        EXPECT_EQ(l.toolbarDisabledReason.has_value(), c.reason) << c.name;
    }
    WaveformCanvasInputs in = loaded(false);
    in.repairMode = true;
    in.auditioningMastered = false;
    EXPECT_EQ(WaveformCanvasLayers::of(in).toolbarDisabledReason,
              QStringLiteral("Switch to Mastered to use Repair on the working source."));
    // The spectral selection takes the pointer from the region editor on the spectrogram only.
    in.auditioningMastered = true;
    in.repairShowSpectrogram = true;
    in.spectralSelection = true;
    EXPECT_FALSE(WaveformCanvasLayers::of(in).repairRegionInput);
    in.repairShowSpectrogram = false;
    EXPECT_TRUE(WaveformCanvasLayers::of(in).repairRegionInput);
}

TEST(WaveformCanvasLayers, TheZoomBoundsAreExclusive) {
    struct Case {
        double start, end;
        bool zoomed;
    };
    const std::vector<Case> cases = {
        {0.0, 1.0, false},       {0.0001, 0.9999, false}, {0.00011, 1.0, true},
        {0.0, 0.99989, true},    {0.2, 0.4, true},
    };
    for (const Case& c : cases) {
        WaveformCanvasInputs in = loaded(false);
        in.repairMode = true;
        in.repairViewStart = c.start;
        in.repairViewEnd = c.end;
        in.repairZoomWave = peaks({0.3f, 0.9f}, {0.6f, 0.2f});
        const auto l = WaveformCanvasLayers::of(in);
        EXPECT_EQ(l.zoomed, c.zoomed) << c.start << "..." << c.end;
        EXPECT_EQ(l.window.has_value(), c.zoomed) << c.start << "..." << c.end;
        EXPECT_EQ(l.samples.detail.has_value(), c.zoomed) << c.start << "..." << c.end;
        if (c.zoomed) {
            EXPECT_EQ(*l.window, (viz::WaveformWindow{c.start, c.end}));
            EXPECT_EQ(*l.samples.detail, (std::vector<float>{0.6f, 0.9f}));
            EXPECT_EQ(*l.samples.detailLeft, (std::vector<float>{0.3f, 0.9f}));
        }
    }
    // A zoomed window on another source passes neither window nor detail.
    WaveformCanvasInputs in = loaded(false);
    in.repairMode = true;
    in.auditioningMastered = false;
    in.repairViewStart = 0.2;
    in.repairViewEnd = 0.4;
    in.repairZoomWave = peaks({0.3f}, {0.6f});
    EXPECT_FALSE(WaveformCanvasLayers::of(in).window.has_value());
}

TEST(WaveformCanvasLayers, ThePassageEditorAndTheReference) {
    WaveformCanvasInputs in = loaded(false);
    in.auditionEditorActive = true;
    auto l = WaveformCanvasLayers::of(in);
    EXPECT_EQ(l.fadeOpacity, 0.32);
    EXPECT_FALSE(l.fadeInput);
    EXPECT_FALSE(l.seekEnabled);
    EXPECT_FALSE(l.notesTakeInput);
    EXPECT_TRUE(l.passageEditorShown);
    in.auditionEditorActive = false;
    in.playbackSource = PlaybackSource::reference;
    l = WaveformCanvasLayers::of(in);
    EXPECT_FALSE(l.passagesShown);
    EXPECT_TRUE(l.seekEnabled);
}

TEST(WaveformCanvasLayers, TheWheelInNotchesAndPixels) {
    using Kind = WaveformScrollZoom::Action::Kind;
    struct Case {
        const char* name;
        double dx, dy;
        bool precise, ctrl;
        double x;
        Kind kind;
        double value, pivot;
    };
    // exp(0.12), exp(-0.24), exp(0.04) worked out by hand.
    const std::vector<Case> cases = {
        {"Ctrl, one notch up", 0, 1, false, true, 150, Kind::zoom, 1.1274968515793757, 0.25},
        {"Ctrl, two notches down", 0, -2, false, true, 600, Kind::zoom, 0.7866278610665535, 1.0},
        {"Ctrl, touchpad", 0, 10, true, true, 900, Kind::zoom, 1.0408107741923882, 1.0},
        {"sideways notch", 1, 0, false, false, 0, Kind::pan, -0.06, 0},
        {"sideways touchpad", -50, 5, true, false, 0, Kind::pan, 0.08, 0},
        {"plain vertical wheel", 0, 1, false, false, 0, Kind::none, 0, 0},
        {"Ctrl, no vertical turn", 0.005, 0.005, false, true, 0, Kind::none, 0, 0},
        {"diagonal, not mostly sideways", 1.4, 1.0, false, false, 0, Kind::none, 0, 0},
    };
    for (const Case& c : cases) {
        const auto a = WaveformScrollZoom::of(c.dx, c.dy, c.precise, c.ctrl, c.x, 600);
        EXPECT_EQ(a.kind, c.kind) << c.name;
        EXPECT_NEAR(a.value, c.value, 1e-12) << c.name;
        if (c.kind == Kind::zoom) {
            EXPECT_EQ(a.pivot, c.pivot) << c.name;
        }
    }
}

// ---- The canvas --------------------------------------------------------------------------------

class FakeReadings final : public viz::PlayerReadings {
public:
    double progress() const override { return progress_; }
    double duration() const override { return 100.0; }
    bool isPlaying() const override { return playing_; }
    float outputPeakDB() const override { return -96.0f; }
    void play(double progress) {
        playing_ = true;
        progress_ = progress;
        Q_EMIT isPlayingChanged();
        Q_EMIT progressChanged();
    }

private:
    double progress_ = 0.0;
    bool playing_ = false;
};

class WaveformCanvasTest : public testing::ViewTest {
protected:
    WaveformCanvasActions actions() {
        WaveformCanvasActions a;
        a.openAudio = [this] { ++opened; };
        a.seek = [this](double f) { seeks.push_back(f); };
        a.zoomRepair = [this](double factor, double pivot) { zooms.emplace_back(factor, pivot); };
        a.panRepair = [this](double f) { pans.push_back(f); };
        a.repairZoomActive = [this] { return zoomActive; };
        a.seekRepair = [this](double seconds) { repairSeeks.push_back(seconds); };
        a.setRepairSelection = [this](double start, double end) { selections.emplace_back(start, end); };
        return a;
    }
    FakeReadings readings;
    int opened = 0;
    std::vector<double> seeks;
    std::vector<std::pair<double, double>> zooms;
    std::vector<double> pans;
    std::vector<double> repairSeeks;
    std::vector<std::pair<double, double>> selections;
    bool zoomActive = true;
};

TEST_F(WaveformCanvasTest, NothingLoadedShowsThePlaceholderAndAClickOpensThePanel) {
    WaveformCanvas canvas(&readings, actions());
    WaveformCanvasInputs in;
    in.compact = false;
    canvas.setInputs(in);
    show(canvas, QSize(600, 200));
    EXPECT_EQ(canvas.height(), 200);
    ASSERT_TRUE(canvas.placeholder()->isVisible());
    EXPECT_FALSE(canvas.waveformView()->isVisible());
    EXPECT_EQ(canvas.placeholder()->accessibleName(), QStringLiteral("Drop an audio file or click to browse"));
    QTest::mouseClick(canvas.placeholder(), Qt::LeftButton, {}, QPoint(40, 150));
    EXPECT_EQ(opened, 1);
    // Peaks still being read: the other line, and a click still opens the panel.
    in.hasInput = true;
    canvas.setInputs(in);
    EXPECT_EQ(canvas.placeholder()->accessibleName(), QStringLiteral("Reading waveform\u2026"));
    QTest::mouseClick(canvas.placeholder(), Qt::LeftButton, {}, QPoint(300, 20));
    EXPECT_EQ(opened, 2);
    // The fade handles lie over it in the expanded layout; their layer's own area still opens it.
    ASSERT_TRUE(canvas.fadeOverlay()->isVisible());
    QTest::mouseClick(canvas.fadeOverlay(), Qt::LeftButton, {}, QPoint(300, 100));
    EXPECT_EQ(opened, 3);
    EXPECT_TRUE(seeks.empty());
}

TEST_F(WaveformCanvasTest, PeaksOfOneChannelAreDrawnAndAClickSeeks) {
    WaveformCanvas canvas(&readings, actions());
    WaveformCanvasInputs in = loaded(true);
    in.displayWave = peaks(std::vector<float>(300, 0.5f), {});
    canvas.setInputs(in);
    show(canvas, QSize(600, 48));
    EXPECT_EQ(canvas.height(), 48);
    ASSERT_TRUE(canvas.waveformView()->isVisible());
    EXPECT_FALSE(canvas.placeholder()->isVisible());
    const auto lanes = canvas.waveformView()->laneBars();
    ASSERT_EQ(lanes.size(), 1u);
    EXPECT_EQ(lanes[0].count, 200);  // 600 points at a 3-point pitch
    // A click a quarter of the way in seeks to a quarter of the song.
    QTest::mouseClick(canvas.waveformView()->barField(), Qt::LeftButton, {}, QPoint(150, 24));
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_DOUBLE_EQ(seeks[0], 0.25);
}

TEST_F(WaveformCanvasTest, TheFadeLayerFollowsTheStateAndLetsClicksThroughToTheWaveform) {
    WaveformCanvas canvas(&readings, actions());
    WaveformCanvasInputs in = loaded(false);
    in.displayWave = peaks(std::vector<float>(300, 0.5f), std::vector<float>(300, 0.4f));
    canvas.setInputs(in);
    show(canvas, QSize(600, 200));
    auto* fades = canvas.fadeOverlay();
    EXPECT_TRUE(fades->isVisible());
    EXPECT_EQ(canvas.fadeOpacity(), 1.0);
    EXPECT_FALSE(fades->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(fades->width(), 560);  // the badge column's 40 points stay free
    // A click on the fade layer away from its handles reaches the waveform: the bar field is 560
    // wide beside the badges, so x = 140 is a quarter.
    QTest::mouseClick(fades, Qt::LeftButton, {}, QPoint(140, 100));
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_DOUBLE_EQ(seeks[0], 0.25);

    // Repair on the Mastered source: drawn at 0.32 and inert.
    in.repairMode = true;
    canvas.setInputs(in);
    EXPECT_TRUE(fades->isVisible());
    EXPECT_EQ(canvas.fadeOpacity(), 0.32);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(fades->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(effect->isEnabled());
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.32);
    EXPECT_TRUE(fades->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(fades->handle(kit::FadeEnvelopeOverlay::Handle::trimStart)->testAttribute(
        Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(canvas.repairRegionLayer()->isVisible());
    EXPECT_FALSE(canvas.passageLayer()->isVisible());

    // Compact: hidden and inert.
    in.repairMode = false;
    in.compact = true;
    canvas.setInputs(in);
    EXPECT_FALSE(fades->isVisible());
    EXPECT_EQ(canvas.fadeOpacity(), 0.0);
    EXPECT_TRUE(fades->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(WaveformCanvasTest, ThePassageLayerHoldsItsViewAndTakesThePointerOnlyForTheEditor) {
    WaveformCanvas canvas(&readings, actions());
    WaveformCanvasInputs in = loaded(false);
    in.auditionEditorActive = true;
    canvas.setInputs(in);
    show(canvas, QSize(600, 200));
    WaveformPassageLayer* layer = canvas.passageLayer();
    EXPECT_TRUE(layer->isVisible());
    EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents)) << "an empty layer never takes it";
    auto* content = new QWidget;
    canvas.setPassageLayerContent(content);
    EXPECT_EQ(content->parentWidget(), layer);
    EXPECT_EQ(layer->geometry(), QRect(0, 0, 560, 200));  // with the overlay inset
    EXPECT_EQ(content->geometry(), QRect(0, 0, 560, 200));
    EXPECT_FALSE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(canvas.childAt(QPoint(140, 100)), content) << "the editor takes the drag";
    // Editor closed: the band lets every click through to the waveform.
    in.auditionEditorActive = false;
    canvas.setInputs(in);
    EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QWidget* under = canvas.childAt(QPoint(140, 100));
    EXPECT_NE(under, content);
    EXPECT_NE(under, layer);
    // The reference heard or repair on: no passages at all.
    in.playbackSource = PlaybackSource::reference;
    canvas.setInputs(in);
    EXPECT_FALSE(layer->isVisible());
    in.playbackSource = PlaybackSource::mastered;
    in.repairMode = true;
    canvas.setInputs(in);
    EXPECT_FALSE(layer->isVisible());
    // A new view replaces the old one.
    QPointer<QWidget> old = content;
    canvas.setPassageLayerContent(new QWidget);
    EXPECT_TRUE(old.isNull());
}

// A view that says it shows nothing hides the layer: passages shown or not, the layer shows only
// while its view draws, and a view that never says so keeps it as the canvas asks.
TEST_F(WaveformCanvasTest, ThePassageLayerHidesWhileItsViewShowsNothing) {
    WaveformCanvas canvas(&readings, actions());
    WaveformCanvasInputs in = loaded(false);
    canvas.setInputs(in);
    show(canvas, QSize(600, 200));
    WaveformPassageLayer* layer = canvas.passageLayer();
    auto* content = new QWidget;
    canvas.setPassageLayerContent(content);
    ASSERT_TRUE(layer->isVisible());
    struct Case { bool passagesShown; QVariant nothing; bool visible; };
    const Case cases[] = {
        {true, true, false},   {true, false, true},   {true, QVariant(), true},
        {false, true, false},  {false, false, false}, {false, QVariant(), false},
    };
    for (const Case& c : cases) {
        in.playbackSource = c.passagesShown ? PlaybackSource::mastered : PlaybackSource::reference;
        canvas.setInputs(in);
        content->setProperty(WaveformPassageLayer::SHOWS_NOTHING, c.nothing);
        EXPECT_EQ(layer->isVisible(), c.visible) << c.passagesShown << " " << c.nothing.toString().toStdString();
        EXPECT_EQ(content->isVisible(), c.visible);
    }
    // A view that shows nothing from the start keeps the layer hidden as it comes in.
    in.playbackSource = PlaybackSource::mastered;
    canvas.setInputs(in);
    auto* quiet = new QWidget;
    quiet->setProperty(WaveformPassageLayer::SHOWS_NOTHING, true);
    canvas.setPassageLayerContent(quiet);
    EXPECT_FALSE(layer->isVisible());
    quiet->setProperty(WaveformPassageLayer::SHOWS_NOTHING, false);
    EXPECT_TRUE(quiet->isVisible());
}

// The repair toolbar lies over the top of the canvas (9 points down, 28 high): in the full layout
// the spectrogram card starts below it, so no frequency label hides under the toolbar; the
// 48-point compact lane keeps its whole height.
TEST_F(WaveformCanvasTest, TheSpectrogramCardStartsBelowTheRepairToolbarOnlyInTheFullLayout) {
    for (const bool compact : {false, true}) {
        WaveformCanvas canvas(&readings, actions());
        WaveformCanvasInputs in = loaded(compact);
        in.repairMode = true;
        in.repairShowSpectrogram = true;
        canvas.setInputs(in);
        show(canvas, QSize(600, compact ? 48 : 200));
        ASSERT_TRUE(canvas.spectrogram()->isVisible()) << compact;
        const QRect card = canvas.spectrogram()->geometry();
        const QRect toolbar = canvas.repairToolbar()->geometry();
        EXPECT_EQ(toolbar.top(), 9) << compact;
        EXPECT_EQ(toolbar.height(), 28) << compact;
        EXPECT_EQ(card.bottom(), canvas.height() - 1) << compact;
        if (compact) {
            EXPECT_EQ(card.top(), 0);
        } else {
            EXPECT_GT(card.top(), toolbar.bottom());
            EXPECT_EQ(card.top(), 41);  // 9 + 28 and a 4-point gap
        }
    }
}

// The repair tool shown inline: the stored choice is compact while the waveform is drawn in its two
// lanes beside the badge column. A click and a drag on the region overlay land on the audio drawn
// under the pointer.
TEST_F(WaveformCanvasTest, InlineRepairClicksAndDragsLandOnTheAudioUnderThePointer) {
    WaveformCanvas canvas(&readings, actions());
    WaveformCanvasInputs in = loaded(false);
    in.storedCompact = true;
    in.repairMode = true;
    in.displayWave = peaks(std::vector<float>(400, 0.5f), std::vector<float>(400, 0.4f));
    canvas.setInputs(in);
    show(canvas, QSize(600, 200));
    ASSERT_TRUE(canvas.waveformView()->showsStereoLanes());
    ASSERT_TRUE(canvas.waveformView()->badgeColumn()->isVisible());
    // The bars are drawn over 600 - 34 - 6 = 560 points: the whole song of 100 s.
    const QWidget* field = canvas.waveformView()->barField();
    const QRect drawn(field->mapTo(&canvas, QPoint(0, 0)), field->size());
    ASSERT_EQ(drawn.width(), 560);
    const QRect overlay(canvas.repairRegionLayer()->mapTo(&canvas, QPoint(0, 0)), canvas.repairRegionLayer()->size());
    EXPECT_EQ(overlay.left(), drawn.left());
    EXPECT_EQ(overlay.width(), drawn.width());

    // Where the bars show 75 s (420 of 560 points), a click seeks there, within one point's time.
    const double pointSeconds = 100.0 / 560.0;
    QTest::mouseClick(canvas.repairRegionLayer(), Qt::LeftButton, {}, QPoint(420, 100));
    ASSERT_EQ(repairSeeks.size(), 1u);
    EXPECT_NEAR(repairSeeks[0], 75.0, pointSeconds);
    // A drag from 140 to 280 points selects 25 s ... 50 s.
    QWidget* layer = canvas.repairRegionLayer();
    QTest::mousePress(layer, Qt::LeftButton, {}, QPoint(140, 100));
    QTest::mouseMove(layer, QPoint(210, 100));
    QTest::mouseMove(layer, QPoint(280, 100));
    QTest::mouseRelease(layer, Qt::LeftButton, {}, QPoint(280, 100));
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_NEAR(selections[0].first, 25.0, pointSeconds);
    EXPECT_NEAR(selections[0].second, 50.0, pointSeconds);
    // Ctrl+wheel zooms around the audio under the pointer: 280 points is half of the drawn song.
    QWheelEvent wheel(QPointF(280, 100), canvas.mapToGlobal(QPointF(280, 100)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&canvas, &wheel);
    ASSERT_EQ(zooms.size(), 1u);
    EXPECT_DOUBLE_EQ(zooms[0].second, 0.5);
}

// The preview's playhead is drawn by the region overlay at the x where the waveform shows its time.
TEST_F(WaveformCanvasTest, InlineRepairDrawsThePreviewPlayheadOverItsTime) {
    WaveformCanvas canvas(&readings, actions());
    WaveformCanvasInputs in = loaded(false);
    in.storedCompact = true;
    in.repairMode = true;
    in.displayWave = peaks(std::vector<float>(400, 0.0f), std::vector<float>(400, 0.0f));
    in.displayWave.left[0] = 0.001f;  // peaks, but no bars to speak of
    in.repairPreviewActive = true;
    in.repairPreviewProgress = 75.0;
    in.repairSelectionStart = 10.0;  // a region, so no hint is drawn across the middle
    in.repairSelectionEnd = 20.0;
    canvas.setInputs(in);
    show(canvas, QSize(600, 200));
    const QImage overlay = grab(*canvas.repairRegionLayer());
    // The brightest column of the overlay's own picture is its playhead.
    const int row = overlay.height() / 4;  // above the handles' grips
    int brightest = -1;
    int best = -1;
    for (int x = 0; x < overlay.width(); ++x) {
        const QColor c = overlay.pixelColor(x, row);
        const int value = c.alpha() * (c.red() + c.green() + c.blue());
        if (value > best) {
            best = value;
            brightest = x;
        }
    }
    ASSERT_GT(best, 0);
    const int canvasX = canvas.repairRegionLayer()->mapTo(&canvas, QPoint(brightest, 0)).x();
    EXPECT_NEAR(canvasX, 420, 2);  // 75 s of 100 s across the 560 drawn points
}

TEST_F(WaveformCanvasTest, CtrlWheelZoomsAroundThePointerOnlyWhileRepairIsLive) {
    WaveformCanvas canvas(&readings, actions());
    WaveformCanvasInputs in = loaded(false);
    in.repairMode = true;
    canvas.setInputs(in);
    show(canvas, QSize(600, 200));
    const auto wheel = [&](QPoint angle, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(QPointF(300, 100), canvas.mapToGlobal(QPointF(300, 100)), QPoint(), angle, Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&canvas, &event);
        return event.isAccepted();
    };
    EXPECT_TRUE(wheel(QPoint(0, 120), Qt::ControlModifier));
    ASSERT_EQ(zooms.size(), 1u);
    EXPECT_NEAR(zooms[0].first, 1.1274968515793757, 1e-12);
    EXPECT_DOUBLE_EQ(zooms[0].second, 300.0 / 560.0);  // of the 560 points the waveform is drawn on
    EXPECT_TRUE(wheel(QPoint(-120, 0), {}));
    ASSERT_EQ(pans.size(), 1u);
    EXPECT_NEAR(pans[0], 0.06, 1e-12);
    // A plain vertical wheel scrolls the page.
    EXPECT_FALSE(wheel(QPoint(0, 120), {}));
    // The test is read again at the event: nothing once repair is no longer live.
    zoomActive = false;
    EXPECT_FALSE(wheel(QPoint(0, 120), Qt::ControlModifier));
    EXPECT_EQ(zooms.size(), 1u);
    // Outside repair the wheel is never taken.
    zoomActive = true;
    in.repairMode = false;
    canvas.setInputs(in);
    EXPECT_FALSE(wheel(QPoint(0, 120), Qt::ControlModifier));
    EXPECT_EQ(zooms.size(), 1u);
}

// ---- The card and the consoles ----------------------------------------------------------------

class FakeCardModel final : public WaveformCardModel {
public:
    WaveformCardInputs inputs() const override { return in; }
    void openAudio() override { calls.push_back("openAudio"); }
    void seek(double) override { calls.push_back("seek"); }
    void toggleChannelMute(model::OutputChannelMute) override { calls.push_back("mute"); }
    void checkpoint() override { calls.push_back("checkpoint"); }
    void editFade(kit::FadeEnvelopeOverlay::Handle, double) override { calls.push_back("editFade"); }
    void zoomRepair(double, double) override { calls.push_back("zoom"); }
    void panRepair(double) override { calls.push_back("pan"); }
    void setRepairMode(bool on) override { calls.push_back(on ? "repair on" : "repair off"); }
    void setCompactWaveformWorkspace(bool compact) override { calls.push_back(compact ? "compact" : "expanded"); }
    void setStudioListeningDetails(bool shown) override { calls.push_back(shown ? "details on" : "details off"); }
    void refreshRepairZoomWave() override { calls.push_back("refreshZoom"); }
    void stopRepairPreviewKeepingFile() override { calls.push_back("stopPreview"); }
    void showRepairWindow() override { calls.push_back("showRepair"); }
    void returnRepairHere() override { calls.push_back("returnRepair"); }
    void change() { Q_EMIT stateChanged(); }
    WaveformCardInputs in;
    std::vector<std::string> calls;
};

class FakeControls final : public settings::ControlModel {
public:
    const settings::SettingsStore& settings() const override { return store; }
    void checkpoint() override {}
    void setCompressionAmount(int, double) override {}
    void setCompressionMode(int, const std::string&) override {}
    void setFadeLength(settings::FadeEnd, double) override {}
    void setFadeShape(settings::FadeEnd, double) override {}
    settings::SettingsStore store;
};

class FakeTransport final : public TransportModel {
public:
    bool hasInput() const override { return true; }
    bool isSummingStems() const override { return false; }
    bool isAnalyzing() const override { return false; }
    bool isInitialProcessing() const override { return false; }
    bool repairPreviewActive() const override { return false; }
    double transportDuration() const override { return 187.0; }
    void play() override {}
    void pause() override {}
    void stop() override {}
    void seek(double) override {}
};

class FakeComparison final : public SourceComparisonModel {
public:
    bool playingReference() const override { return false; }
    bool playingMastered() const override { return true; }
    bool masteredReady() const override { return true; }
    bool hasRenderedMaster() const override { return false; }
    bool hasReference() const override { return true; }
    bool gainMatchEnabled() const override { return false; }
    bool monoCheckEnabled() const override { return false; }
    bool isPreparingExportMaster() const override { return false; }
    std::vector<SavedVersionPill> versions() const override { return {}; }
    void switchTo(bool) override {}
    void switchToReference() override {}
    void setGainMatchEnabled(bool) override {}
    void setMonoCheck(bool) override {}
    void loadVersion(const QString&) override {}
};

class FakeLoudness final : public viz::LoudnessReadings {
public:
    float shortTermLUFS() const override { return shortTerm; }
    float integratedLUFS() const override { return integrated; }
    float truePeakDB() const override { return truePeak; }
    bool playbackLoudnessAvailable() const override { return true; }
    bool playingReference() const override { return false; }
    bool playingMastered() const override { return true; }
    void resetPlaybackLoudness() override {}
    void read(float st, float in, float peak) {
        shortTerm = st;
        integrated = in;
        truePeak = peak;
        Q_EMIT shortTermLUFSChanged();
        Q_EMIT integratedLUFSChanged();
        Q_EMIT truePeakDBChanged();
    }
    float shortTerm = -20, integrated = -20, truePeak = -6;
};

// The pinned section's band: the window background, opaque.
class BandHost final : public QWidget {
public:
    BandHost() { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kit::Theme::bg.resolve()); }
};

class WaveformCardTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        model.in.canvas = loaded(false);
        model.in.fileName = QStringLiteral("Song.wav");
        model.in.inputSignal = inputSignalState(std::nullopt, 0.0);
    }
    ListeningParts parts() {
        ListeningParts p;
        p.readings = &readings;
        p.transport = &transport;
        p.comparison = &comparison;
        p.makeFadeControls = [this](QWidget* parent) { return new FadeControls(controls, parent); };
        return p;
    }
    FakeCardModel model;
    FakeReadings readings;
    FakeControls controls;
    FakeTransport transport;
    FakeComparison comparison;
};

TEST_F(WaveformCardTest, TheStripAndTheFadeBlockFollowTheLayoutAndTheSource) {
    WaveformCard card(model, parts());
    show(card, QSize(900, 520));
    EXPECT_FALSE(card.listeningLabel()->isVisible());
    ASSERT_TRUE(card.fileBadge()->isVisible());
    EXPECT_EQ(card.fileBadge()->text(), QStringLiteral("Song.wav"));
    ASSERT_NE(card.fadeControls(), nullptr);
    EXPECT_TRUE(card.fadeControls()->isVisible());
    EXPECT_EQ(card.fadeControls()->unavailableReason(), std::nullopt);
    EXPECT_EQ(card.canvas()->height(), 200);

    struct Case {
        const char* name;
        bool mastered, repair;
        bool available;
    };
    for (const Case& c : {Case{"Original heard", false, false, false}, Case{"repair on Mastered", true, true, false},
                          Case{"Mastered outside repair", true, false, true}}) {
        model.in.canvas.auditioningMastered = c.mastered;
        model.in.canvas.repairMode = c.repair;
        model.change();
        card.flush();
        EXPECT_EQ(card.fadeControls()->unavailableReason(),
                  c.available ? std::nullopt
                              : std::optional<QString>(QStringLiteral(
                                    "Fade and trim are available on the Mastered source outside Repair.")))
            << c.name;
    }

    model.in.canvas.compact = true;
    model.change();
    card.flush();
    ASSERT_TRUE(card.listeningLabel()->isVisible());
    EXPECT_EQ(card.listeningLabel()->text(), QStringLiteral("LISTENING"));
    EXPECT_FALSE(card.fileBadge()->isVisible());
    EXPECT_FALSE(card.fadeControls()->isVisible());
    EXPECT_EQ(card.canvas()->height(), 48);
    EXPECT_EQ(card.listeningConsole(), nullptr);  // only in the detached repair workspace
}

TEST_F(WaveformCardTest, ADetachedRepairToolLeavesANoticeAndTheDetachedCardCarriesTheConsole) {
    model.in.canvas.repairMode = true;
    model.in.hasToolStore = true;
    model.in.repairToolDetached = true;
    WaveformCard card(model, parts());
    show(card, QSize(900, 600));
    ASSERT_TRUE(card.detachedNotice()->isVisible());
    EXPECT_EQ(card.detachedNotice()->text(), QStringLiteral("Repair Workbench is open in a separate window"));
    EXPECT_FALSE(card.inlineRepairArea()->isVisible());
    card.detachedNotice()->showChip()->click();
    card.detachedNotice()->returnChip()->click();
    EXPECT_EQ(model.calls, (std::vector<std::string>{"showRepair", "returnRepair"}));

    // Inline on another source: the area tells why it is empty.
    model.in.repairToolDetached = false;
    model.in.canvas.auditioningMastered = false;
    model.change();
    card.flush();
    EXPECT_FALSE(card.detachedNotice()->isVisible());
    EXPECT_TRUE(card.inlineRepairArea()->isVisible());
    EXPECT_TRUE(card.repairUnavailableText()->isVisible());

    // The detached workspace's own card: the console, never the notice.
    model.in.canvas.detachedRepair = true;
    model.in.canvas.auditioningMastered = true;
    model.in.repairToolDetached = true;
    WaveformCard detached(model, parts());
    show(detached, QSize(900, 800));
    ASSERT_NE(detached.listeningConsole(), nullptr);
    EXPECT_TRUE(detached.listeningConsole()->isVisible());
    EXPECT_FALSE(detached.detachedNotice()->isVisible());
}

TEST_F(WaveformCardTest, ASourceChangeRebuildsTheZoomOrStopsThePreviewOncePerSwitch) {
    model.in.canvas.repairMode = true;
    model.in.canvas.playbackSource = PlaybackSource::mastered;
    model.in.canvas.repairPreviewActive = true;
    WaveformCard card(model, parts());
    card.flush();
    EXPECT_TRUE(model.calls.empty());  // not on the first look
    const auto switchTo = [&](PlaybackSource source) {
        model.in.canvas.playbackSource = source;
        model.change();
        card.flush();
    };
    switchTo(PlaybackSource::original);
    switchTo(PlaybackSource::original);
    switchTo(PlaybackSource::mastered);
    model.in.canvas.repairPreviewActive = false;
    model.in.repairPreviewRendering = true;
    switchTo(PlaybackSource::reference);
    model.in.repairPreviewRendering = false;
    model.in.canvas.repairMode = false;
    switchTo(PlaybackSource::mastered);
    switchTo(PlaybackSource::original);
    EXPECT_EQ(model.calls, (std::vector<std::string>{"stopPreview", "refreshZoom", "stopPreview"}));
}

TEST_F(WaveformCardTest, TheTwoSwitches) {
    WaveformWorkspaceToggle toggle;
    struct Case {
        bool compact, stored;
        QString text, value, tip;
    };
    const QString expand = QStringLiteral(
        "Expand the waveform workspace to restore the full waveform, fades, and trim controls.");
    const QString compactTip = QStringLiteral(
        "Compact the waveform workspace to bring the mastering controls closer without changing playback or edits.");
    for (const Case& c : {Case{true, true, QStringLiteral("Edit waveform"), QStringLiteral("Compact"), expand},
                          Case{false, false, QStringLiteral("Close editor"), QStringLiteral("Expanded"), compactTip},
                          // Repairing inline: not compact although the stored choice is.
                          Case{false, true, QStringLiteral("Close editor"), QStringLiteral("Expanded"), expand}}) {
        toggle.setState(c.compact, c.stored, false);
        EXPECT_EQ(toggle.text(), c.text);
        EXPECT_EQ(toggle.accessibleValue(), c.value);
        EXPECT_EQ(toggle.tipText(), c.tip);
        EXPECT_EQ(kit::TipModifier::of(&toggle)->text(), c.tip);
        EXPECT_TRUE(toggle.isEnabled());
    }
    toggle.setState(true, true, true);
    EXPECT_FALSE(toggle.isEnabled());

    RepairModeToggle repair;
    repair.setState(false, false);
    EXPECT_FALSE(repair.isEnabled());
    ASSERT_NE(kit::TipModifier::of(&repair), nullptr);
    EXPECT_EQ(kit::TipModifier::of(&repair)->text(), RepairModeToggle::TIP);
    repair.setState(true, true);
    EXPECT_TRUE(repair.isEnabled());
    EXPECT_EQ(repair.accessibleValue(), QStringLiteral("on"));

    // In the card the switches write the model's inverse.
    model.in.canvas.storedCompact = false;
    WaveformCard card(model, parts());
    card.workspaceToggle()->click();
    card.repairToggle()->click();
    EXPECT_EQ(model.calls, (std::vector<std::string>{"compact", "repair on"}));
}

TEST_F(WaveformCardTest, TheStudioConsolesDetailsAndInputWarning) {
    model::Analysis hot;
    hot.samplePeakDB = -2.2;
    hot.lufs = -11.0;
    model.in.inputSignal = inputSignalState(hot, 0.0);
    ASSERT_EQ(model.in.inputSignal.label, QStringLiteral("HOT"));
    StudioListeningConsole console(model, parts());
    show(console, QSize(900, 400));
    ASSERT_TRUE(console.inputWarningButton()->isVisible());
    EXPECT_EQ(console.inputWarningButton()->text(), QStringLiteral("Input hot"));
    EXPECT_EQ(console.detailsButton()->accessibleName(), QStringLiteral("Listening details"));
    EXPECT_EQ(console.detailsButton()->accessibleValue(), QStringLiteral("Collapsed"));
    EXPECT_EQ(console.detailsButton()->symbol(), QStringLiteral("chevron.down"));
    EXPECT_FALSE(console.detailsRow()->isVisible());
    console.inputWarningButton()->click();
    EXPECT_EQ(model.calls, std::vector<std::string>{"details on"});

    model.in.studioListeningDetails = true;
    model.change();
    console.flush();
    EXPECT_FALSE(console.inputWarningButton()->isVisible());
    EXPECT_TRUE(console.detailsRow()->isVisible());
    EXPECT_EQ(console.playbackNote()->text(), QStringLiteral("Playback \u00b7 Before monitor correction"));
    EXPECT_EQ(console.detailsButton()->accessibleValue(), QStringLiteral("Expanded"));

    // Only "HOT" and "TOO HOT" warn.
    model.in.studioListeningDetails = false;
    model::Analysis healthy;
    healthy.samplePeakDB = -6.0;
    healthy.lufs = -14.0;
    model.in.inputSignal = inputSignalState(healthy, 0.0);
    model.change();
    console.flush();
    EXPECT_FALSE(console.inputWarningButton()->isVisible());
    model.in.inputSignal = inputSignalState(hot, 2.0);  // -0.2 dB peak after the input gain
    model.change();
    console.flush();
    ASSERT_EQ(model.in.inputSignal.label, QStringLiteral("TOO HOT"));
    EXPECT_EQ(console.inputWarningButton()->text(), QStringLiteral("Input too hot"));

    // The compact waveform moves into the console with its switches; focus takes it out.
    model.in.canvas.compact = true;
    model.change();
    console.flush();
    EXPECT_TRUE(console.consoleWaveform());
    EXPECT_TRUE(console.canvas()->isVisible());
    EXPECT_TRUE(console.workspaceToggle()->isVisible());
    ASSERT_NE(console.transportRow(), nullptr);
    EXPECT_TRUE(console.transportRow()->integratedTimeline());
    EXPECT_EQ(console.accessibleName(), QStringLiteral("Studio listening console"));
    model.in.processorFocused = true;
    model.in.canvas.studioWorkspaceVisible = true;
    model.change();
    console.flush();
    EXPECT_FALSE(console.consoleWaveform());
    EXPECT_FALSE(console.canvas()->isVisible());
    EXPECT_FALSE(console.transportRow()->integratedTimeline());
    EXPECT_EQ(console.accessibleName(), QStringLiteral("Focus listening console"));
}

// A setting edited in a section reaches the console as a change of the card's state that leaves
// everything the console shows as it was: nothing of it is painted again and its meter keeps its
// readouts. A change of the focus repaints the surface; opening the details lays the meter out again.
TEST_F(WaveformCardTest, AnEditElsewhereRepaintsNothingOfTheStudioConsole) {
    model.in.canvas.compact = true;
    StudioListeningConsole console(model, parts());
    show(console, QSize(900, 400));
    console.flush();
    QCoreApplication::processEvents();
    const viz::LoudnessMeterTrack* track = console.meter()->truePeakTrack();
    ASSERT_NE(track, nullptr);
    {
        PaintedPixels painted(console);
        for (int edit = 0; edit < 3; ++edit) {
            model.change();
            console.flush();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(painted.pixels, 0);
    }
    EXPECT_EQ(console.meter()->truePeakTrack(), track);

    PaintedPixels painted(console);
    model.in.processorFocused = true;
    model.in.canvas.studioWorkspaceVisible = true;
    model.change();
    console.flush();
    QCoreApplication::processEvents();
    EXPECT_GE(painted.pixels, qint64(console.width()) * console.height());

    model.in.studioListeningDetails = true;
    model.change();
    console.flush();
    EXPECT_NE(console.meter()->truePeakTrack(), track);
    EXPECT_NE(console.meter()->integratedReadout(), nullptr);
}

TEST_F(WaveformCardTest, TheRepairConsolesRenderStatusFollowsTheSettings) {
    RepairListeningConsole console(model, parts());
    EXPECT_EQ(console.renderStatus()->text(), QStringLiteral("Final render not measured for these settings"));
    model.in.exportCurrent = true;
    model.in.hasReport = true;
    model.change();
    console.flush();
    EXPECT_EQ(console.renderStatus()->text(), QStringLiteral("Final render measured"));
    model.in.exportCurrent = false;  // a setting changed after the render
    model.change();
    console.flush();
    EXPECT_EQ(console.renderStatus()->text(), QStringLiteral("Final render not measured for these settings"));
    EXPECT_EQ(console.accessibleName(), QStringLiteral("Listening console"));
}

// A block of one ideal size.
class FixedBlock final : public QWidget {
public:
    explicit FixedBlock(QSize size) : size_(size) { setFixedSize(size); }
    QSize sizeHint() const override { return size_; }
    QSize minimumSizeHint() const override { return size_; }

private:
    QSize size_;
};

// Two fixed blocks, 300 × 40 and 250 × 30, with 20 between them in a row and 10 in a stack.
TEST_F(WaveformCardTest, TheTransportLineStacksWhenTooNarrow) {
    AdaptiveRow row(20, 10, false);
    auto* first = new FixedBlock(QSize(300, 40));
    auto* second = new FixedBlock(QSize(250, 30));
    row.setFirst(first);
    row.setSecond(second);
    show(row, QSize(570, 40));
    EXPECT_FALSE(row.stacked());
    EXPECT_EQ(first->geometry(), QRect(0, 0, 300, 40));
    EXPECT_EQ(second->geometry(), QRect(320, 5, 250, 30));
    EXPECT_EQ(row.heightForWidth(570), 40);
    row.resize(569, 80);
    EXPECT_TRUE(row.stacked());
    EXPECT_EQ(row.heightForWidth(569), 80);
    EXPECT_EQ(first->geometry(), QRect(0, 0, 300, 40));
    EXPECT_EQ(second->geometry(), QRect(0, 50, 250, 30));

    // In a narrow Studio console the transport and the comparison row stack, with no overlap.
    StudioListeningConsole console(model, parts());
    show(console, QSize(360, 600));
    console.flush();
    ASSERT_NE(console.transportRow(), nullptr);
    EXPECT_TRUE(console.transportLine()->stacked());
    EXPECT_FALSE(console.transportRow()->geometry().intersects(console.transportLine()->second()->geometry()));
}

// A playhead tick and a new loudness reading repaint the playhead's strip and the meter's bars and
// numbers alone, opaquely over a kept picture of the console's surface: never the console or the
// band under it, nor the note layer over it while it has no marker. What they leave on screen is what a whole repaint draws, also after the scheme
// changes every colour under them and the details row moves the waveform down and lays the meter
// out anew (the kept pictures are drawn again then).
TEST_F(WaveformCardTest, OverTheStudioConsolesSurfaceTicksRepaintTheirStripsAloneWithTheConsolesPixels) {
    // The meter's bars glide on the display clock's frames. On its own timers a frame could come in
    // the last turn of a tick, its repaint still pending when the screen is grabbed, and the fresh
    // picture held against the screen would show the later bar: here each tick delivers one frame.
    playback::DisplayClock& clock = playback::DisplayClock::shared();
    struct ManualTicks {
        playback::DisplayClock& clock;
        ~ManualTicks() { clock.setManualTicks(false); }
    } manualTicks{clock};
    clock.setManualTicks(true);
    model.in.canvas = loaded(true);
    FakeLoudness loudness;
    ListeningParts p = parts();
    p.loudness = &loudness;
    BandHost band;
    auto* console = new StudioListeningConsole(model, std::move(p), &band);
    console->setGeometry(0, 8, 760, 250);
    readings.play(0.2);
    show(band, QSize(760, 266));
    console->flush();
    QCoreApplication::processEvents();
    ASSERT_TRUE(console->canvas()->isVisible());
    viz::WaveformView* view = console->canvas()->waveformView();
    ASSERT_TRUE(view->playheadLayer()->paintsOpaquely());

    double progress = 0.2;
    const auto ticksLeaveAFullRepaintsPixels = [&](const char* when) {
        PaintProbe bandPaints(&band);
        PaintProbe consolePaints(console);
        PaintProbe fieldPaints(view->barField());
        PaintProbe notesPaints(console->canvas()->notesLayer());
        PaintProbe layerPaints(view->playheadLayer());
        PaintProbe trackPaints(console->meter()->shortTermTrack());
        PaintProbe readoutPaints(console->meter()->truePeakReadout());
        for (int tick = 1; tick <= 4; ++tick) {
            progress += 0.03;
            readings.play(progress);
            loudness.read(float(-20 + tick), float(-21 + tick * 0.5), float(-6 + tick * 0.7));
            clock.tickNow();
            QCoreApplication::processEvents();
        }
        EXPECT_FALSE(layerPaints.rects.empty()) << when;
        EXPECT_FALSE(trackPaints.rects.empty()) << when;
        EXPECT_FALSE(readoutPaints.rects.empty()) << when;
        EXPECT_TRUE(fieldPaints.rects.empty()) << when;
        EXPECT_TRUE(notesPaints.rects.empty()) << when << ": the note layer has no marker to draw";
        // The transport's time is the one thing under the console that changes: nothing else of
        // the console and the band is painted.
        const auto inBand = [&band](const QWidget* w) {
            return w ? QRect(w->mapTo(&band, QPoint(0, 0)), w->size()) : QRect();
        };
        const viz::WaveformLoudnessMeter* meter = console->meter();
        QRegion strips = inBand(view->playheadLayer());
        const std::vector<const QWidget*> parts{meter->shortTermTrack(), meter->truePeakTrack(), meter->shortTermReadout(),
                                                meter->truePeakReadout(), meter->integratedReadout()};
        for (const QWidget* part : parts) strips += inBand(part);
        const QRect time(console->transportRow()->mapTo(&band, QPoint(0, 0)), console->transportRow()->size());
        for (const QRect& r : bandPaints.rects) EXPECT_TRUE(time.contains(r)) << when << " band at " << r.x() << "," << r.y();
        for (const QRect& r : consolePaints.rects)
            EXPECT_TRUE(time.contains(r.translated(console->pos()))) << when << " console at " << r.x() << "," << r.y();
        // The strips themselves exactly; elsewhere (the time, and a new layout of the meter,
        // repaint over the surface in plain rectangles) within a gradient's step.
        const QImage onScreen =
            QGuiApplication::primaryScreen()->grabWindow(band.winId(), 0, 0, band.width(), band.height()).toImage();
        const QImage whole = band.grab().toImage();
        EXPECT_EQ(testing::pixelsApart(onScreen, whole, strips, 1), 0) << when;
        // Where nothing is drawn over it (no bar, away from the playhead; the readout's room for
        // its warning sign), the ground is the surface as the console paints itself now, over the
        // band: drawn here afresh, apart from every kept picture.
        QImage surface(console->size(), QImage::Format_RGB32);
        {
            QPainter painter(&surface);
            painter.fillRect(surface.rect(), kit::Theme::bg.resolve());
            paintStudioConsoleSurface(painter, QRectF(surface.rect()), false, QRegion(surface.rect()));
        }
        const QImage base = view->basePicture().toImage(), played = view->playedPicture().toImage();
        const QRect field = inBand(view->barField());
        const double playheadX = field.width() * progress;
        std::vector<QPoint> bare;
        for (int y = 0; y < field.height(); y += 3)
            for (int x = 0; x < field.width(); x += 3)
                if (qAlpha(base.pixel(x, y)) == 0 && qAlpha(played.pixel(x, y)) == 0 && std::abs(x - playheadX) > 12)
                    bare.push_back(field.topLeft() + QPoint(x, y));
        const QRect readout = inBand(meter->truePeakReadout());
        for (int y = readout.top(); y <= readout.bottom(); y += 3) bare.push_back(QPoint(readout.right() - 2, y));
        ASSERT_GT(bare.size(), 40u) << when;
        int off = 0;
        for (const QPoint& at : bare) {
            const QPoint inSurface = at - console->pos();
            off += !testing::near(QColor(onScreen.pixel(at)), QColor(surface.pixel(inSurface)), 1);
        }
        EXPECT_EQ(off, 0) << when << " of " << bare.size();
    };
    ticksLeaveAFullRepaintsPixels("dark");
    forceScheme(kit::ColorScheme::light);
    QCoreApplication::processEvents();
    ticksLeaveAFullRepaintsPixels("light");
    model.in.studioListeningDetails = true;
    model.change();
    console->flush();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_NE(console->meter()->integratedReadout(), nullptr);
    ticksLeaveAFullRepaintsPixels("details");
}

}  // namespace waveform_card_test
}  // namespace velmar::ui::main

namespace velmar::ui::main {
namespace repair_scroll_catcher_test {

// The minimap's wheel: the canvas's rule, laid over another view as an event filter.
TEST(RepairScrollCatcher, ZoomsAndPansButLetsEverythingElseThrough) {
    std::vector<std::pair<double, double>> zooms;
    std::vector<double> pans;
    bool active = true;
    QWidget target;
    target.resize(400, 34);
    RepairScrollCatcher catcher([&] { return active; },
                                [&](double factor, double pivot) { zooms.emplace_back(factor, pivot); },
                                [&](double fraction) { pans.push_back(fraction); });
    const auto wheel = [&](QPoint pixel, QPoint angle, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(QPointF(100, 17), QPointF(100, 17), pixel, angle, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                          false);
        return catcher.eventFilter(&target, &event);
    };
    EXPECT_TRUE(wheel(QPoint(), QPoint(0, 120), Qt::ControlModifier));  // one notch
    ASSERT_EQ(zooms.size(), 1u);
    EXPECT_NEAR(zooms[0].first, std::exp(0.12), 1e-12);  // ≈ 1.1275
    EXPECT_DOUBLE_EQ(zooms[0].second, 0.25);
    EXPECT_TRUE(wheel(QPoint(0, 1), QPoint(0, 1), Qt::ControlModifier));  // a touchpad point
    EXPECT_NEAR(zooms[1].first, std::exp(0.004), 1e-12);
    // A diagonal turn whose sideways part is at most 1.4 × the vertical one passes.
    EXPECT_FALSE(wheel(QPoint(14, 10), QPoint(14, 10), {}));
    EXPECT_TRUE(wheel(QPoint(15, 10), QPoint(15, 10), {}));
    EXPECT_EQ(pans.size(), 1u);
    EXPECT_FALSE(wheel(QPoint(), QPoint(0, 120), {}));  // plain vertical: the page scrolls
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton, {});
    EXPECT_FALSE(catcher.eventFilter(&target, &press));
    active = false;
    EXPECT_FALSE(wheel(QPoint(), QPoint(0, 120), Qt::ControlModifier));
    EXPECT_EQ(zooms.size(), 2u);
}

}  // namespace repair_scroll_catcher_test
}  // namespace velmar::ui::main
