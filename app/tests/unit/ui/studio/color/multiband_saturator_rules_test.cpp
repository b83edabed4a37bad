// The three-band saturator's panel and the Color module on numbers: the band map's log axis on a
// 600 pt map (200 Hz lies a third of the way: ln 10 / ln 1000; 3 kHz at 600 · ln 150 / ln 1000),
// its height rule, each region's look, label card texts and glow, the drive drag's intent test
// on each side of its thresholds, the handles' readouts and snap anchors with their ties, the band
// controls' readouts, hints and mini meters on a 78 pt track, the Color module's readouts and
// Smart markers, and the section header's one-row fit; then the header widget at two widths.
#include <gtest/gtest.h>

#include <QLabel>

#include <cmath>
#include <limits>

#include "ui/kit/section_mode_header.h"
#include "ui/studio/color/multiband_saturator_rules.h"
#include "view_test.h"

namespace velmar::ui::studio::color {
namespace multiband_saturator_rules_test {

using model::SaturatorBandSettings;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

SaturatorBandSettings band(double drive, double mix = 1.0, bool bypass = false, const char* character = "tape") {
    SaturatorBandSettings b;
    b.drive = drive;
    b.mix = mix;
    b.bypass = bypass;
    b.character = character;
    return b;
}

TEST(BandMapAxis, DividersGridAndScaleOnA600PointMap) {
    const BandMapRegions r = bandMapRegions(200.0, 3000.0, 600.0);
    EXPECT_NEAR(r.x1, 200.0, 1e-9);
    EXPECT_NEAR(r.x2, 435.22, 0.01);
    EXPECT_NEAR(r.width[0], 200.0, 1e-9);
    EXPECT_NEAR(r.width[1], 235.22, 0.01);
    EXPECT_NEAR(r.width[2], 164.78, 0.01);
    EXPECT_NEAR(r.left[2], 435.22, 0.01);
    EXPECT_NEAR(bandMapX(100.0, 600.0), 139.79, 0.01);
    EXPECT_NEAR(bandMapX(1000.0, 600.0), 339.79, 0.01);
    EXPECT_EQ(bandMapX(20.0, 600.0), 0.0);
    EXPECT_EQ(bandMapX(5.0, 600.0), 0.0);
    EXPECT_NEAR(bandMapX(40000.0, 600.0), 600.0, 1e-9);  // above 20 kHz: the right edge
    EXPECT_EQ(bandMapScaleLabel(1000.0), QStringLiteral("1k"));
    EXPECT_EQ(bandMapScaleLabel(10000.0), QStringLiteral("10k"));
    EXPECT_EQ(bandMapScaleLabel(500.0), QStringLiteral("500"));
    EXPECT_EQ(BAND_MAP_SCALE_ABOVE_BOTTOM, 9.0);
}

TEST(BandMapAxis, FrequencyAtAPosition) {
    EXPECT_NEAR(bandMapFrequency(0.0, 600.0), 20.0, 1e-9);
    EXPECT_NEAR(bandMapFrequency(600.0, 600.0), 20000.0, 1e-6);
    EXPECT_NEAR(bandMapFrequency(300.0, 600.0), 632.456, 0.001);  // 20 · √1000
    EXPECT_NEAR(bandMapFrequency(900.0, 600.0), 20000.0, 1e-6);   // clamped to the map
    EXPECT_NEAR(bandMapFrequency(-5.0, 600.0), 20.0, 1e-9);
    EXPECT_EQ(bandMapFrequency(100.0, 0.0), 20.0);
}

TEST(BandMapAxis, CoincidingOrOutsideCrossoversKeepEveryRegionOnePointWide) {
    const BandMapRegions same = bandMapRegions(1000.0, 1000.0, 600.0);
    EXPECT_EQ(same.width[1], 1.0);
    const BandMapRegions edge = bandMapRegions(10.0, 30000.0, 600.0);
    EXPECT_EQ(edge.width[0], 1.0);
    EXPECT_EQ(edge.width[2], 1.0);
}

TEST(BandMapHeight, AnalyzerSizes) {
    EXPECT_NEAR(bandMapHeight(model::AnalyzerSpace::expanded, 1000.0), 272.6, 1e-9);
    EXPECT_NEAR(bandMapHeight(model::AnalyzerSpace::expanded, 400.0), 220.0, 1e-9);
    EXPECT_NEAR(bandMapHeight(model::AnalyzerSpace::compact, 900.0), 140.0, 1e-9);
    EXPECT_NEAR(bandMapHeight(model::AnalyzerSpace::standard, 900.0), 188.0, 1e-9);
    EXPECT_NEAR(bandMapHeight(model::AnalyzerSpace::expanded, 0.0), 272.6, 1e-9);  // unknown viewport: at most 460
}

TEST(BandRegion, LookFlags) {
    // Drive 0: an 8 % column; bypassed: 4 %, dimmed and veiled unless selected.
    EXPECT_EQ(bandRegionLook(band(0.0), BandSlot::low, std::nullopt, BandSlot::mid, std::nullopt).fill, 0.08);
    EXPECT_EQ(bandRegionLook(band(0.5), BandSlot::low, std::nullopt, BandSlot::mid, std::nullopt).fill, 0.5);
    const BandRegionLook bypassed = bandRegionLook(band(0.5, 1, true), BandSlot::low, std::nullopt, BandSlot::mid, std::nullopt);
    EXPECT_EQ(bypassed.fill, 0.04);
    EXPECT_TRUE(bypassed.dimmed);
    EXPECT_TRUE(bypassed.veiled);
    EXPECT_FALSE(bypassed.active);
    // Mid soloed: low dimmed and veiled; a selected dimmed band is active without the veil.
    const BandRegionLook other = bandRegionLook(band(0.3), BandSlot::low, 1, BandSlot::mid, std::nullopt);
    EXPECT_TRUE(other.dimmed);
    EXPECT_TRUE(other.veiled);
    const BandRegionLook soloed = bandRegionLook(band(0.3), BandSlot::mid, 1, BandSlot::mid, std::nullopt);
    EXPECT_TRUE(soloed.soloed);
    EXPECT_FALSE(soloed.dimmed);
    const BandRegionLook selectedDimmed = bandRegionLook(band(0.3), BandSlot::high, 1, BandSlot::high, std::nullopt);
    EXPECT_TRUE(selectedDimmed.dimmed);
    EXPECT_TRUE(selectedDimmed.active);
    EXPECT_FALSE(selectedDimmed.veiled);
    // Dragging makes a region active without selecting it.
    const BandRegionLook dragging = bandRegionLook(band(0.3), BandSlot::low, std::nullopt, BandSlot::mid, BandSlot::low);
    EXPECT_TRUE(dragging.dragging);
    EXPECT_TRUE(dragging.active);
}

TEST(BandRegion, LabelCardTexts) {
    struct Case {
        SaturatorBandSettings b;
        QString character;
        std::optional<QString> amount;
    };
    const Case cases[] = {
        {band(0.0), "Tape", QStringLiteral("clean")},
        {band(0.004), "Tape", QStringLiteral("clean")},
        {band(0.5, 0.995), "Tape", QStringLiteral("50%")},
        {band(0.5, 0.99), "Tape", QStringLiteral("50% · 99% wet")},
        {band(0.45, 0.8, false, "tube"), "Tube", QStringLiteral("45% · 80% wet")},
        {band(0.45, 1.0, false, "hot"), "Hot", QStringLiteral("45%")},
        {band(0.2, 1.0, false, "TUBE"), "Tape", QStringLiteral("20%")},  // exact words only
        {band(0.5, 1.0, true, "warm"), "bypassed", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bandCardCharacter(c.b), c.character);
        EXPECT_EQ(bandCardAmount(c.b), c.amount);
    }
    EXPECT_EQ(characterLabel("transformer"), QStringLiteral("Transformer"));
    EXPECT_EQ(characterLabel("warm"), QStringLiteral("Warm"));
    EXPECT_FALSE(bandCardVisible(52.0));
    EXPECT_TRUE(bandCardVisible(53.0));
}

TEST(BandRegion, GlowLevel) {
    const std::vector<float> density = {0.2f, 0.5f, 0.004f};
    EXPECT_NEAR(bandGlowLevel(false, true, density, 0), 0.5, 1e-6);
    EXPECT_EQ(bandGlowLevel(false, true, density, 1), 1.0);  // clamped
    EXPECT_NEAR(bandGlowLevel(false, true, density, 2), 0.01, 1e-6);
    EXPECT_LE(bandGlowLevel(false, true, density, 2), BAND_GLOW_MIN);  // drawn as nothing
    EXPECT_EQ(bandGlowLevel(false, false, density, 0), 0.0);  // stopped
    EXPECT_EQ(bandGlowLevel(true, true, density, 0), 0.0);    // dimmed
    EXPECT_EQ(bandGlowLevel(false, true, {0.2f}, 1), 0.0);    // no value for the band
}

TEST(BandDriveDrag, IntentThresholds) {
    // 30 right and 10 down: nothing.
    const BandDragStep sideways = bandDragStep(false, false, 30, 10, 60, 188);
    EXPECT_FALSE(sideways.select || sideways.checkpoint || sideways.startDrag || sideways.drive);
    // 5 right and 20 down: selects, one undo step, drive from the height.
    const BandDragStep down = bandDragStep(false, false, 5, 20, 47, 188);
    EXPECT_TRUE(down.select);
    EXPECT_TRUE(down.checkpoint);
    EXPECT_TRUE(down.startDrag);
    ASSERT_TRUE(down.drive);
    EXPECT_NEAR(*down.drive, 0.75, 1e-12);  // 1 − 47 / 188
    // Each side of the two thresholds: 12 pt of vertical travel, 1.25 × the horizontal.
    EXPECT_FALSE(bandDragStep(false, false, 0, 11.9, 0, 188).startDrag);
    EXPECT_TRUE(bandDragStep(false, false, 0, 12, 0, 188).startDrag);
    EXPECT_FALSE(bandDragStep(false, false, 10, -12.4, 0, 188).startDrag);
    EXPECT_TRUE(bandDragStep(false, false, 10, -12.5, 0, 188).startDrag);
    // Once dragging, every change sets the drive, whatever the direction.
    const BandDragStep later = bandDragStep(true, false, 40, 1, 200, 188);
    EXPECT_FALSE(later.checkpoint);
    EXPECT_EQ(later.drive, 0.0);
    // A bypassed band is only selected.
    const BandDragStep bypassed = bandDragStep(false, true, 0, 30, 10, 188);
    EXPECT_TRUE(bypassed.select);
    EXPECT_TRUE(bypassed.startDrag);
    EXPECT_FALSE(bypassed.checkpoint);
    EXPECT_FALSE(bypassed.drive);
    EXPECT_FALSE(bandDragStep(true, true, 0, 40, 10, 188).drive);
}

TEST(BandDriveDrag, DriveFromHeight) {
    EXPECT_EQ(bandDriveAt(0, 188), 1.0);
    EXPECT_EQ(bandDriveAt(188, 188), 0.0);
    EXPECT_EQ(bandDriveAt(-20, 188), 1.0);
    EXPECT_EQ(bandDriveAt(300, 188), 0.0);
    EXPECT_EQ(bandDriveAt(0.5, 0), 1.0);  // a map without height divides by 1
}

TEST(CrossoverHandles, Readouts) {
    EXPECT_EQ(crossoverReadout(200.0), QStringLiteral("200 Hz"));
    EXPECT_EQ(crossoverReadout(3000.0), QStringLiteral("3.00 kHz"));
    EXPECT_EQ(crossoverReadout(999.6), QStringLiteral("1000 Hz"));
    EXPECT_EQ(crossoverReadout(1000.0), QStringLiteral("1.00 kHz"));
    EXPECT_EQ(crossoverReadout(1500.0), QStringLiteral("1.50 kHz"));
}

TEST(CrossoverHandles, SnapAnchorsTakeTheLowerOnATie) {
    const std::pair<double, double> cases[] = {
        {140, 100}, {150, 100}, {151, 200}, {800, 1000}, {3500, 2000}, {3501, 5000}, {40, 100}, {9000, 5000},
        {350, 200}, {750, 500},
    };
    for (const auto& [hz, anchor] : cases) EXPECT_EQ(crossoverSnapAnchor(hz), anchor) << hz;
}

TEST(BandControls, RangeHintsAndReadouts) {
    EXPECT_EQ(bandRangeHint(BandSlot::low, 200, 3000), QStringLiteral("below 200 Hz"));
    EXPECT_EQ(bandRangeHint(BandSlot::mid, 200, 3000), QStringLiteral("200 Hz to 3.00 kHz"));
    EXPECT_EQ(bandRangeHint(BandSlot::high, 200, 3000), QStringLiteral("above 3.00 kHz"));
    EXPECT_EQ(bandDriveReadout(0.004), QStringLiteral("OFF"));
    EXPECT_EQ(bandDriveReadout(0.45), QStringLiteral("45%"));
    EXPECT_EQ(bandDriveReadout(0.125), QStringLiteral("13%"));  // halves away from zero
    EXPECT_EQ(wholePercent(1.0), QStringLiteral("100%"));
    EXPECT_EQ(bandTrimReadout(0.0), QStringLiteral("+0.0 dB"));
    EXPECT_EQ(bandTrimReadout(-6.0), QStringLiteral("-6.0 dB"));
    EXPECT_EQ(bandTrimPosition(0.0), 0.5);
    EXPECT_EQ(bandTrimPosition(-6.0), 0.25);
    EXPECT_EQ(bandTrimFromPosition(0.0), -12.0);
    EXPECT_EQ(bandTrimFromPosition(0.75), 6.0);
    EXPECT_EQ(bandTrimFromPosition(1.2), 12.0);
}

TEST(BandControls, LiveBorderAndTexts) {
    EXPECT_FALSE(bandLive(band(0.0005)));
    EXPECT_TRUE(bandLive(band(0.01, 0.01)));
    EXPECT_FALSE(bandLive(band(0.5, 0.001)));
    EXPECT_FALSE(bandLive(band(0.5, 1, true)));
    EXPECT_EQ(bandBypassTip(BandSlot::mid, false),
              QStringLiteral("Bypass MID. The band still reaches the output, it just skips the shaper, so the crossover "
                             "stays flat."));
    EXPECT_EQ(band2xTip(BandSlot::low).left(17), QStringLiteral("Doubles low's non"));
    EXPECT_EQ(bandCopyCharacterTip("hot"),
              QStringLiteral("Apply Hot to Low, Mid and High without changing their drive, mix or trim."));
    EXPECT_EQ(multibandOptionsSummary(false, 2), QStringLiteral("Minimum · 2×"));
    EXPECT_EQ(multibandOptionsSummary(true, 1), QStringLiteral("Linear · Off"));
    EXPECT_EQ(multibandOptionsSummary(false, 3), QStringLiteral("Minimum · 3×"));
    EXPECT_FALSE(multibandOversampleTip(3));
}

TEST(BandControls, MiniMeterOnA78PointTrack) {
    struct Case {
        double amount;
        bool bipolar;
        double center;
        double x, width;
    };
    const Case cases[] = {
        {0.5, false, 0, 0, 39},      // drive 0.5
        {0.0, false, 0, 0, 2},       // the stub
        {NaN, false, 0, 0, 2},
        {1.4, false, 0, 0, 78},
        {0, true, 0.5, 39, 19.5},    // trim +6 dB: from the middle rightwards
        {0, true, -1.0, 0, 39},      // trim −12 dB: ending at the middle
        {0, true, 0.0, 39, 2},
        {0, true, NaN, 39, 2},
    };
    for (const Case& c : cases) {
        const MiniMeterBar bar = miniMeterBar(c.amount, c.bipolar, c.center, 78);
        EXPECT_NEAR(bar.x, c.x, 1e-9) << c.amount << " " << c.center;
        EXPECT_NEAR(bar.width, c.width, 1e-9) << c.amount << " " << c.center;
    }
}

TEST(ColorModuleRules, ReadoutsAndThresholds) {
    EXPECT_EQ(colorDriveReadout(0.0), QStringLiteral("OFF"));
    EXPECT_EQ(colorDriveReadout(0.008), QStringLiteral("OFF"));
    EXPECT_EQ(colorDriveReadout(0.01), QStringLiteral("1%"));
    EXPECT_EQ(colorDriveReadout(0.25), QStringLiteral("25%"));
    EXPECT_FALSE(colorProducing(true, 0.004));
    EXPECT_TRUE(colorProducing(true, 0.005));
    EXPECT_FALSE(colorProducing(false, 1.0));
    EXPECT_EQ(colorOversampleShown(1), 2);
    EXPECT_EQ(colorOversampleShown(2), 2);
    EXPECT_EQ(colorOversampleShown(3), 3);
    EXPECT_EQ(colorOversampleSummary(4), QStringLiteral("4×"));
    EXPECT_EQ(colorOversampleSummary(1), QStringLiteral("2×"));
    EXPECT_EQ(colorCharacterTip("nonsense"), QStringLiteral("Tape: the original broad-band warm saturation."));
}

TEST(ColorModuleRules, DensityReadout) {
    struct Case {
        bool enabled, playing;
        double ratio;
        QString text;
        bool accent;
        double level;
    };
    const Case cases[] = {
        {true, true, 0.005, "0.0", false, 0.0125},
        {true, true, 0.008, "0.8%", false, 0.02},
        {true, true, 0.034, "3.4%", true, 0.085},
        {true, true, 0.4, "40.0%", true, 1.0},
        {true, true, 0.6, "60.0%", true, 1.0},
        {true, false, 0.2, "—", false, 0.0},
        {false, true, 0.2, "Off", false, 0.0},
    };
    for (const Case& c : cases) {
        const ColorDensityReadout r = colorDensityReadout(c.enabled, c.playing, c.ratio);
        EXPECT_EQ(r.text, c.text) << c.ratio;
        EXPECT_EQ(r.accent, c.accent) << c.ratio;
        EXPECT_NEAR(r.level, c.level, 1e-12) << c.ratio;
    }
    EXPECT_EQ(colorDensityReadout(true, false, 0.2).accessibleValue, QStringLiteral("idle"));
    EXPECT_EQ(colorDensityReadout(true, true, 0.034).accessibleValue, QStringLiteral("3.4%"));
}

TEST(ColorModuleRules, SmartMarkers) {
    EXPECT_EQ(colorDriveSmartMarker(0.25), 0.5);
    EXPECT_EQ(colorDriveSmartMarker(1.3), 1.0);
    EXPECT_FALSE(colorDriveSmartMarker(std::nullopt));
    model::SmartRecommendationState rec;
    rec.colorMix = 0.7;
    EXPECT_EQ(colorMixSmartMarker(rec, {}), 0.7);
    EXPECT_FALSE(colorMixSmartMarker(rec, {model::SmartSection::color}));
    rec.colorMix = 1.2;
    EXPECT_FALSE(colorMixSmartMarker(rec, {}));
    EXPECT_FALSE(colorMixSmartMarker(std::nullopt, {}));
}

TEST(ColorCardRules, ArrangementAndHeaderFit) {
    using Tier = kit::Theme::Layout::WidthTier;
    EXPECT_TRUE(colorModulesSideBySide(Tier::standard, false));
    EXPECT_TRUE(colorModulesSideBySide(Tier::wide, false));
    EXPECT_FALSE(colorModulesSideBySide(Tier::compact, false));
    EXPECT_FALSE(colorModulesSideBySide(Tier::wide, true));
    // 200 + 200 + two spacers of 8 + three gaps of 14 = 458.
    EXPECT_TRUE(kit::sectionHeaderFitsOneRow(200, 200, std::nullopt, 458));
    EXPECT_FALSE(kit::sectionHeaderFitsOneRow(200, 200, std::nullopt, 457));
    // A trailing part of 50 adds itself and one more gap: 522.
    EXPECT_TRUE(kit::sectionHeaderFitsOneRow(200, 200, 50.0, 522));
    EXPECT_FALSE(kit::sectionHeaderFitsOneRow(200, 200, 50.0, 521));
}

class SectionModeHeaderTest : public testing::ViewTest {};

TEST_F(SectionModeHeaderTest, OneRowWhenItFitsElseTheWellCentredAtMostItsMaximum) {
    auto* leading = new QWidget;
    leading->setFixedSize(200, 20);
    auto* modes = new QWidget;
    modes->setMinimumSize(194, 24);
    modes->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    kit::SectionModeHeader header(320, leading, modes);
    // The well is the modes inset 3 pt: 200 wide; one row needs 458.
    show(header, QSize(800, header.heightForWidth(800)));
    EXPECT_FALSE(header.twoRows());
    EXPECT_EQ(header.well().width(), 200);
    EXPECT_EQ(header.height(), 30);
    EXPECT_GE(header.well().x(), 200 + 14 + 8);
    header.resize(457, header.heightForWidth(457));
    EXPECT_TRUE(header.twoRows());
    EXPECT_EQ(header.well().width(), 320);
    EXPECT_EQ(header.well().x(), (457 - 320) / 2);
    EXPECT_EQ(header.well().y(), 20 + 12);
    EXPECT_EQ(header.modes().width(), 314);
    header.resize(300, header.heightForWidth(300));
    EXPECT_EQ(header.well().width(), 300);
    EXPECT_EQ(header.height(), 20 + 12 + 30);
}

}  // namespace multiband_saturator_rules_test
}  // namespace velmar::ui::studio::color
