// The Stems card's rules over plain values: the trim threshold, the header's chip states and the
// monitor pill's words, the footer's readouts and the owner of each band at the 55 % boundary,
// the row's trim readout, processing count and level meter mapping, the panels' messages and the
// editor's tab set.
#include <gtest/gtest.h>

#include "ui/studio/stems/stems_rules.h"

namespace velmar::ui::studio::stems {
namespace {

using main::StemEditorTab;

model::Stem stemWithGain(double gain) {
    model::Stem stem;
    stem.name = "Drums";
    stem.gainDB = gain;
    return stem;
}

TEST(StemsRulesTest, ResetTrimsShowsOnlyBeyondAThousandthOfADecibel) {
    struct Case {
        std::vector<double> gains;
        bool adjusted;
    };
    for (const Case& c : std::vector<Case>{{{}, false},
                                           {{0.0, 0.0}, false},
                                           {{0.001, -0.001}, false},
                                           {{0.0, 0.002}, true},
                                           {{-0.002}, true}}) {
        std::vector<model::Stem> stems;
        for (double g : c.gains) stems.push_back(stemWithGain(g));
        EXPECT_EQ(hasAdjustedStemTrims(stems), c.adjusted) << c.gains.size();
    }
}

TEST(StemsRulesTest, AddStemChipAndTooltipFollowTheTwelveStemLimit) {
    EXPECT_TRUE(addStemEnabled(11));
    EXPECT_FALSE(addStemEnabled(12));
    EXPECT_FALSE(addStemEnabled(0));
    EXPECT_EQ(addStemTooltip(std::nullopt), "Add more stems to this session, up to 12.");
    EXPECT_EQ(addStemTooltip(std::string("A session holds up to 12 stems.")), "A session holds up to 12 stems.");
    EXPECT_EQ(stemsTitle(3), QString::fromUtf8("3 stems  \u00b7  summed, then mastered as one"));
    EXPECT_TRUE(stemsHelpLines()[6].endsWith("All of it undoes with Ctrl+Z."));
    EXPECT_TRUE(stemsHelpLines()[0].startsWith("2 to 12 stems"));
}

TEST(StemsRulesTest, MonitorPillNamesSoloingBeforeMuting) {
    const auto solo = monitorPillLook(true, 1, 5);
    EXPECT_EQ(solo.text, "Soloing 1/5");
    EXPECT_EQ(solo.symbol, "headphones");
    EXPECT_EQ(solo.accessibleValue, "soloing");
    const auto mute = monitorPillLook(false, 3, 5);
    EXPECT_EQ(mute.text, "Monitoring 3/5");
    EXPECT_EQ(mute.symbol, "speaker.slash.fill");
    EXPECT_EQ(mute.accessibleValue, "muting");
}

TEST(StemsRulesTest, FooterReadouts) {
    EXPECT_EQ(sampleRateText(44100), "44 kHz");
    EXPECT_EQ(sampleRateText(48000), "48 kHz");
    EXPECT_EQ(sampleRateText(88200), "88 kHz");
    EXPECT_EQ(sampleRateText(96000), "96 kHz");
    struct Case {
        double seconds;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{{0, "0:00"}, {59.4, "0:59"}, {59.5, "1:00"}, {60, "1:00"}, {3725, "62:05"}})
        EXPECT_EQ(timecode(c.seconds), c.text) << c.seconds;
    EXPECT_EQ(summedPeakText(-0.04), "-0.0 dBFS");
    EXPECT_EQ(summedPeakText(0.3), "0.3 dBFS");
    EXPECT_EQ(summedPeakText(-4.25), "-4.2 dBFS");  // "%.1f": an exact tie to the even digit
    EXPECT_EQ(summedPeakText(-4.75), "-4.8 dBFS");
    EXPECT_EQ(bandShareText(61.5), "62% of band");
    EXPECT_EQ(bandShareText(61.4), "61% of band");
    EXPECT_EQ(warningsHeader(2), "2 things to check");
}

TEST(StemsRulesTest, ABandHasAnOwnerFromFiftyFivePercent) {
    model::StemReport report;
    EXPECT_TRUE(dominantBands(report).empty());
    using Band = model::StemReport::BandContribution;
    using Share = model::StemReport::BandShare;
    report.bandContributions = std::vector<Band>{
        Band{"sub", {Share{"Bass", 54.9}, Share{"Kick", 45.1}}},
        Band{"low", {Share{"Kick", 55.0}, Share{"Bass", 45.0}}},
        Band{"low_mid", {}},
        Band{"high_mid", {Share{"Vox", 70.0}}},
        Band{"air", {Share{"Hats", 90.0}}},
    };
    const std::vector<DominantBand> expected{{"low end", "Kick", 55.0}, {"upper mids", "Vox", 70.0}, {"air", "Hats", 90.0}};
    EXPECT_EQ(dominantBands(report), expected);
    const std::vector<std::pair<std::string, QString>> labels{{"sub", "sub"},           {"low", "low end"},
                                                              {"low_mid", "low mids"}, {"mid", "mids"},
                                                              {"high_mid", "upper mids"}, {"presence", "presence"},
                                                              {"air", "air"},          {"other", "air"}};
    for (const auto& [band, label] : labels) EXPECT_EQ(bandLabel(band), label) << band;
    EXPECT_EQ(bandTileTooltip({"low end", "Kick", 55.0}),
              "Kick is the loudest stem in the low end of the sum. Useful when that band is fighting the master.");
}

TEST(StemsRulesTest, TrimReadoutAndStoredStep) {
    EXPECT_EQ(trimReadout(2.5), "+2.5 dB");
    EXPECT_EQ(trimReadout(0.0), "+0.0 dB");
    EXPECT_EQ(trimReadout(-3.0), "-3.0 dB");
    EXPECT_EQ(trimReadout(0.25), "+0.2 dB");
    EXPECT_DOUBLE_EQ(quantisedTrim(2.46), 2.5);
    EXPECT_DOUBLE_EQ(quantisedTrim(2.44), 2.4);
    EXPECT_DOUBLE_EQ(quantisedTrim(-0.25), -0.3);
}

TEST(StemsRulesTest, ProcessingCountsEqBandsCompressionAndABakedRepair) {
    model::Stem stem = stemWithGain(0);
    stem.eq = model::Stem::defaultEQ(stem.id);
    EXPECT_EQ(processingCount(stem), 0);
    // Two bells with gain, compression 0.3: three.
    stem.eq[2].gain = 3.0;
    stem.eq[3].gain = -2.0;
    stem.compression = 0.3;
    EXPECT_EQ(processingCount(stem), 3);
    // Compression at the threshold does not count; saturation never does.
    stem.compression = 0.01;
    stem.saturation = 0.8;
    EXPECT_EQ(processingCount(stem), 2);
    model::Stem onlySaturation = stemWithGain(0);
    onlySaturation.eq = model::Stem::defaultEQ(onlySaturation.id);
    onlySaturation.saturation = 0.5;
    EXPECT_EQ(processingCount(onlySaturation), 0);
    EXPECT_EQ(processingTooltip(onlySaturation, false), "Show Drums's EQ, compression and repair.");
    EXPECT_EQ(processingTooltip(onlySaturation, true), "Hide Drums's processing controls.");
}

TEST(StemsRulesTest, RemoveNeedsMoreThanTwoStems) {
    EXPECT_FALSE(removeEnabled(2));
    EXPECT_TRUE(removeEnabled(3));
    EXPECT_EQ(menuTooltip("Bass", 2),
              "Rename or replace Bass. A session needs at least 2 stems, so this one cannot be removed.");
    EXPECT_EQ(menuTooltip("Bass", 3), "Rename, replace or remove Bass.");
}

TEST(StemsRulesTest, LevelMeterMapsSixtyDecibelsLinearly) {
    struct Case {
        double level;
        double fill;  // of a 46-point meter
        MeterTone tone;
    };
    for (const Case& c : std::vector<Case>{{-96, 0, MeterTone::safe},
                                           {-60, 0, MeterTone::safe},
                                           {-59.9, 2, MeterTone::safe},
                                           {-30, 23, MeterTone::safe},
                                           {-3.0, 46 * 57.0 / 60.0, MeterTone::safe},
                                           {-2.9, 46 * 57.1 / 60.0, MeterTone::warn},
                                           {-0.5, 46 * 59.5 / 60.0, MeterTone::warn},
                                           {-0.4, 46 * 59.6 / 60.0, MeterTone::danger},
                                           {0, 46, MeterTone::danger},
                                           {3, 46, MeterTone::danger}}) {
        EXPECT_NEAR(meterFillWidth(c.level, 46), c.fill, 1e-9) << c.level;
        EXPECT_EQ(meterTone(c.level), c.tone) << c.level;
    }
    EXPECT_DOUBLE_EQ(meterFraction(-30), 0.5);
}

TEST(StemsRulesTest, PanelMessages) {
    EXPECT_EQ(addPanelMessage(11), "Add up to 1 more stem to this session");
    EXPECT_EQ(addPanelMessage(9), "Add up to 3 more stems to this session");
    EXPECT_EQ(replacePanelMessage(QStringLiteral("Bass")), "Choose the audio to use for Bass");
    EXPECT_EQ(replacePanelMessage(std::nullopt), "Choose the audio to use for this stem");
}

TEST(StemsRulesTest, EditorTabsInOrderAndByExactLabel) {
    const std::vector<StemEditorTab> order{StemEditorTab::eq, StemEditorTab::compression, StemEditorTab::resonance,
                                           StemEditorTab::saturation, StemEditorTab::repair};
    EXPECT_EQ(stemEditorTabs(), order);
    EXPECT_EQ(stemEditorTabFromLabel("Compression"), StemEditorTab::compression);
    EXPECT_EQ(stemEditorTabFromLabel("compression"), std::nullopt);
    EXPECT_EQ(stemEditorTabFromLabel("EQ "), std::nullopt);
    EXPECT_EQ(stemEditorTabTooltip(StemEditorTab::saturation, "Vox"), "Harmonic colour for Vox alone, after its compressor.");
    EXPECT_EQ(stemEditorTabSymbol(StemEditorTab::repair), "bandage.fill");
}

}  // namespace
}  // namespace velmar::ui::studio::stems
