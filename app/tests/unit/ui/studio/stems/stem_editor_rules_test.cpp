// The stem editor's rules over plain values: each tab's activity dot and Reset offer on both sides
// of their thresholds, what a confirmed reset writes and keeps, the confirmation texts, and the
// Saturation and Compression readouts with the gain-reduction reading's steps.
#include <gtest/gtest.h>

#include <functional>

#include "ui/studio/stems/stem_editor_rules.h"

namespace velmar::ui::studio::stems {
namespace stem_editor_rules_test {

using main::StemEditorTab;

model::Stem vox() {
    model::Stem stem;
    stem.id = model::Uuid::random();
    stem.name = "Vox";
    stem.gainDB = -2.5;
    stem.eq = model::Stem::defaultEQ(stem.id);
    return stem;
}

TEST(StemEditorRulesTest, ActivityDotsFollowEachTabsThreshold) {
    struct Case {
        const char* what;
        StemEditorTab tab;
        std::function<void(model::Stem&)> edit;
        bool engaged;
    };
    const std::vector<Case> cases{
        {"default EQ", StemEditorTab::eq, [](model::Stem&) {}, false},
        {"a bell raised 6 dB", StemEditorTab::eq, [](model::Stem& s) { s.eq[3].gain = 6.0; }, true},
        {"compression 0.008", StemEditorTab::compression, [](model::Stem& s) { s.compression = 0.008; }, false},
        {"compression 0.01", StemEditorTab::compression, [](model::Stem& s) { s.compression = 0.01; }, false},
        {"compression 0.011", StemEditorTab::compression, [](model::Stem& s) { s.compression = 0.011; }, true},
        {"resonance 0.005", StemEditorTab::resonance, [](model::Stem& s) { s.resonance = 0.005; }, false},
        {"resonance 0.006", StemEditorTab::resonance, [](model::Stem& s) { s.resonance = 0.006; }, true},
        {"saturation 0.004", StemEditorTab::saturation, [](model::Stem& s) { s.saturation = 0.004; }, false},
        {"saturation 0.006", StemEditorTab::saturation, [](model::Stem& s) { s.saturation = 0.006; }, true},
        {"no applied repair", StemEditorTab::repair, [](model::Stem&) {}, false},
        {"an applied repair", StemEditorTab::repair, [](model::Stem& s) { s.bakedRepair = model::StemRepair{}; }, true},
    };
    for (const Case& c : cases) {
        model::Stem stem = vox();
        c.edit(stem);
        EXPECT_EQ(stemTabEngaged(stem, c.tab), c.engaged) << c.what;
    }
}

TEST(StemEditorRulesTest, ResetIsOfferedOnlyOnceAVisibleControlLeavesItsDefault) {
    for (const StemEditorTab tab : {StemEditorTab::eq, StemEditorTab::compression, StemEditorTab::resonance,
                                    StemEditorTab::saturation, StemEditorTab::repair})
        EXPECT_FALSE(stemSectionCanReset(vox(), tab, false, false)) << int(tab);
    struct Case {
        const char* what;
        StemEditorTab tab;
        std::function<void(model::Stem&)> edit;
        bool offered;
    };
    const std::vector<Case> cases{
        {"a band's gain", StemEditorTab::eq, [](model::Stem& s) { s.eq[2].gain = 0.5; }, true},
        {"the high-pass switched on", StemEditorTab::eq, [](model::Stem& s) { s.eq[0].enabled = true; }, true},
        {"compression 0.005", StemEditorTab::compression, [](model::Stem& s) { s.compression = 0.005; }, false},
        {"compression 0.008", StemEditorTab::compression, [](model::Stem& s) { s.compression = 0.008; }, true},
        {"glue", StemEditorTab::compression, [](model::Stem& s) { s.compressionMode = "glue"; }, true},
        {"mix 0.995", StemEditorTab::compression, [](model::Stem& s) { s.compressionMix = 0.995; }, false},
        {"mix 0.98", StemEditorTab::compression, [](model::Stem& s) { s.compressionMix = 0.98; }, true},
        {"resonance 0.006", StemEditorTab::resonance, [](model::Stem& s) { s.resonance = 0.006; }, true},
        {"deep", StemEditorTab::resonance, [](model::Stem& s) { s.resonanceMode = "deep"; }, true},
        {"max cut 3.005", StemEditorTab::resonance, [](model::Stem& s) { s.resonanceMaxReductionDB = 3.005; }, false},
        {"max cut 3.02", StemEditorTab::resonance, [](model::Stem& s) { s.resonanceMaxReductionDB = 3.02; }, true},
        {"focus 0.22", StemEditorTab::resonance, [](model::Stem& s) { s.resonanceFocus = 0.22; }, true},
        {"low edge 200.5 Hz", StemEditorTab::resonance, [](model::Stem& s) { s.resonanceLowHz = 200.5; }, true},
        {"high edge 7999 Hz", StemEditorTab::resonance, [](model::Stem& s) { s.resonanceHighHz = 7999; }, true},
        {"fast response", StemEditorTab::resonance, [](model::Stem& s) { s.resonanceResponse = "fast"; }, true},
        {"saturation 0.005", StemEditorTab::saturation, [](model::Stem& s) { s.saturation = 0.005; }, false},
        {"hot", StemEditorTab::saturation, [](model::Stem& s) { s.saturationCharacter = "hot"; }, true},
        {"trim 0.01 dB", StemEditorTab::saturation, [](model::Stem& s) { s.saturationTrimDB = 0.01; }, false},
        {"trim -0.02 dB", StemEditorTab::saturation, [](model::Stem& s) { s.saturationTrimDB = -0.02; }, true},
        {"auto gain off", StemEditorTab::saturation, [](model::Stem& s) { s.saturationAutoGain = false; }, true},
        {"2x drive", StemEditorTab::saturation, [](model::Stem& s) { s.saturationDrive2x = true; }, true},
        {"saturation mix 0.9", StemEditorTab::saturation, [](model::Stem& s) { s.saturationMix = 0.9; }, true},
    };
    for (const Case& c : cases) {
        model::Stem stem = vox();
        c.edit(stem);
        EXPECT_EQ(stemSectionCanReset(stem, c.tab, false, false), c.offered) << c.what;
    }
    // Listening counts on the Resonance tab alone; a draft being edited on the Repair tab alone.
    EXPECT_TRUE(stemSectionCanReset(vox(), StemEditorTab::resonance, true, false));
    EXPECT_FALSE(stemSectionCanReset(vox(), StemEditorTab::compression, true, false));
    EXPECT_TRUE(stemSectionCanReset(vox(), StemEditorTab::repair, false, true));
    EXPECT_FALSE(stemSectionCanReset(vox(), StemEditorTab::saturation, false, true));
}

TEST(StemEditorRulesTest, AResetWritesTheVisibleTabsDefaultsAndKeepsEverythingElse) {
    model::Stem stem = vox();
    stem.eq[3].gain = 4.0;
    stem.compression = 0.6;
    stem.compressionMode = "glue";
    stem.compressionMix = 0.4;
    stem.resonance = 0.5;
    stem.resonanceMode = "deep";
    stem.resonanceMaxReductionDB = 6.5;
    stem.resonanceFocus = 0.7;
    stem.resonanceResponse = "fast";
    stem.resonanceLowHz = 1000;
    stem.resonanceHighHz = 4000;
    stem.saturation = 0.3;
    stem.saturationCharacter = "hot";
    stem.saturationMix = 0.5;
    stem.saturationTrimDB = -3;
    stem.saturationAutoGain = false;
    stem.saturationDrive2x = true;
    stem.bakedRepair = model::StemRepair{};

    model::Stem saturation = stem;
    resetStemSection(saturation, StemEditorTab::saturation);
    EXPECT_EQ(saturation.saturation, 0.0);
    EXPECT_EQ(saturation.saturationCharacter, "tape");
    EXPECT_EQ(saturation.saturationMix, 1.0);
    EXPECT_EQ(saturation.saturationTrimDB, 0.0);
    EXPECT_TRUE(saturation.saturationAutoGain) << "Auto Gain comes back on";
    EXPECT_FALSE(saturation.saturationDrive2x) << "2x drive comes back off";
    EXPECT_EQ(saturation.compression, 0.6);
    EXPECT_EQ(saturation.resonance, 0.5);
    EXPECT_EQ(saturation.eq, stem.eq);
    EXPECT_EQ(saturation.gainDB, -2.5);

    model::Stem compression = stem;
    resetStemSection(compression, StemEditorTab::compression);
    EXPECT_EQ(compression.compression, 0.0);
    EXPECT_EQ(compression.compressionMode, "punchy");
    EXPECT_EQ(compression.compressionMix, 1.0);
    EXPECT_EQ(compression.saturation, 0.3);

    model::Stem resonance = stem;
    resetStemSection(resonance, StemEditorTab::resonance);
    EXPECT_FALSE(stemSectionCanReset(resonance, StemEditorTab::resonance, false, false));
    EXPECT_EQ(resonance.resonanceLowHz, 200.0);
    EXPECT_EQ(resonance.resonanceHighHz, 8000.0);
    EXPECT_EQ(resonance.compressionMode, "glue");

    // The EQ glides back and the repair draft resets through the model: nothing is written here.
    for (const StemEditorTab tab : {StemEditorTab::eq, StemEditorTab::repair}) {
        model::Stem kept = stem;
        resetStemSection(kept, tab);
        EXPECT_EQ(kept.eq, stem.eq);
        EXPECT_TRUE(kept.bakedRepair.has_value());
    }
}

TEST(StemEditorRulesTest, ConfirmationTexts) {
    EXPECT_EQ(stemResetTitle(StemEditorTab::compression), "Reset Compression?");
    EXPECT_EQ(stemResetButton(StemEditorTab::eq), "Reset EQ");
    EXPECT_EQ(stemResetWarning("Vox", StemEditorTab::saturation),
              "This returns every visible Saturation control for Vox to its default. Settings in the other tabs are "
              "not changed.");
    EXPECT_EQ(stemResetWarning("Vox", StemEditorTab::repair),
              "This clears the visible Repair controls for Vox. Applied repair history and the repaired audio are "
              "preserved. Other tabs are not changed.");
    EXPECT_EQ(stemResetChipTooltip(StemEditorTab::resonance),
              "Reset only the controls visible in the Resonance section. Velmar will ask before changing them.");
    EXPECT_EQ(stemRevertMessage("Vox"),
              "This removes every applied repair pass from Vox and restores the file you originally added. EQ, "
              "Compression, and Resonance settings are not changed.");
    EXPECT_EQ(stemEditorHelpLines("Vox").size(), 7);
    EXPECT_TRUE(stemEditorHelpLines("Vox").front().startsWith("Everything here acts on Vox alone"));
    EXPECT_EQ(stemAnalyzerTooltip(true),
              "Hide this stem's captured spectrum and stop its analysis. Its EQ curve and audio processing stay "
              "active.");
    EXPECT_EQ(stemNoSignalExplanation("Vox"),
              "Vox is silenced in the monitor, so there is nothing for the analyzer to read.");
}

TEST(StemEditorRulesTest, SaturationReadouts) {
    EXPECT_EQ(saturationDriveText(0.004), "OFF");
    EXPECT_EQ(saturationBadgeText(0.004), "OFF");
    EXPECT_EQ(saturationDriveText(0.006), "1%");
    EXPECT_EQ(saturationBadgeText(0.006), "ACTIVE");
    EXPECT_EQ(saturationDriveText(0.26), "26%");
    // Halves go away from zero.
    EXPECT_EQ(stemWholePercent(0.125), "13%");
    EXPECT_EQ(stemWholePercent(1.0), "100%");
    EXPECT_EQ(saturationTrimFromPosition(0.0), -12.0);
    EXPECT_EQ(saturationTrimFromPosition(1.0), 12.0);
    EXPECT_EQ(saturationTrimFromPosition(0.5), 0.0);
    EXPECT_EQ(saturationTrimFromPosition(0.5625), 1.5);
    EXPECT_EQ(saturationTrimPosition(-12.0), 0.0);
    EXPECT_EQ(saturationTrimPosition(6.0), 0.75);
    EXPECT_EQ(saturationTrimText(-12.0), "-12.0 dB");
    EXPECT_EQ(saturationTrimText(12.0), "+12.0 dB");
    EXPECT_EQ(saturationTrimText(0.0), "+0.0 dB");
    EXPECT_EQ(saturationTrimText(1.5), "+1.5 dB");
    EXPECT_EQ(saturationCharacterSummary("hot"), "Aggressive · obvious grit");
    EXPECT_EQ(saturationCharacterSummary("transformer"), "Iron warmth · bass and drums");
    // A hand-edited character reads as Tape.
    EXPECT_EQ(saturationCharacterSummary("fuzz"), "Broad and warm · safe on any source");
    EXPECT_EQ(saturationCharacterTooltip("fuzz"), "Broad and warm, the safe default for any source.");
    ASSERT_EQ(saturationCharacters().size(), 5u);
    EXPECT_EQ(saturationCharacters()[2].first, "transformer");
}

TEST(StemEditorRulesTest, CompressionReadoutsAndTheGainReductionSteps) {
    EXPECT_EQ(compressionAmountText(0.01), "OFF");
    EXPECT_EQ(compressionAmountText(0.02), "2%");
    EXPECT_EQ(compressionAmountText(0.35), "35%");
    EXPECT_EQ(compressionModeCaption("punchy"), "Fast peak detection, 3 dB knee. Keeps hits in front.");
    EXPECT_EQ(compressionModeCaption("glue"), "RMS detection, 9 dB knee. Levels without drawing attention.");
    EXPECT_EQ(compressionModeTooltip("glue"), "RMS detector and a wide knee. Even, unobtrusive levelling.");

    model::Stem stem = vox();
    stem.compression = 0.02;
    EXPECT_TRUE(stemCompressionActive(stem));
    EXPECT_EQ(compressionGRCaption(stem), "Live reduction on Vox only. Play to see it move.");
    stem.compressionMix = 0.001;
    EXPECT_FALSE(stemCompressionActive(stem));
    stem.compression = 0.5;
    stem.compressionMix = 0.0;
    EXPECT_EQ(compressionGRCaption(stem), "Raise Mix above zero to blend in the compressed signal.");
    stem.compression = 0.01;
    stem.compressionMix = 1.0;
    EXPECT_FALSE(stemCompressionActive(stem));
    EXPECT_EQ(compressionGRCaption(stem), "Raise Amount above zero to compress this stem.");

    using Kind = kit::MeterState::Kind;
    EXPECT_EQ(compressionGRReading(false, true, 5.0).kind(), Kind::off);
    EXPECT_EQ(compressionGRReading(true, false, 5.0).kind(), Kind::none);
    EXPECT_EQ(compressionGRReading(true, true, 0.049).kind(), Kind::zero);
    EXPECT_EQ(compressionGRReading(true, true, 0.05), kit::MeterState::value(QStringLiteral("\u22120.1")));
    EXPECT_EQ(compressionGRReading(true, true, 4.2), kit::MeterState::value(QStringLiteral("\u22124.2")));
    EXPECT_EQ(compressionGRReading(true, true, 7.0), kit::MeterState::value(QStringLiteral("\u22127.0")));
    EXPECT_EQ(compressionGRTone(false, 7.0), GRTone::dim);
    EXPECT_EQ(compressionGRTone(true, 3.0), GRTone::accent);
    EXPECT_EQ(compressionGRTone(true, 4.2), GRTone::warn);
    EXPECT_EQ(compressionGRTone(true, 6.0), GRTone::warn);
    EXPECT_EQ(compressionGRTone(true, 7.0), GRTone::danger);
    EXPECT_EQ(compressionGRFraction(true, 3.0), 0.25);
    EXPECT_EQ(compressionGRFraction(true, 14.0), 1.0);
    EXPECT_EQ(compressionGRFraction(false, 6.0), 0.0);
    // The list holds one entry per stem of the live mix; a stem beyond it reads no reduction.
    EXPECT_EQ(stemGainReduction({1.5f, 2.5f}, 1), 2.5);
    EXPECT_EQ(stemGainReduction({1.5f}, 1), 0.0);
    EXPECT_EQ(stemGainReduction({1.5f}, -1), 0.0);
}

TEST(StemEditorRulesTest, FilterRowsFindTheFirstBandOfTheirType) {
    std::vector<model::EQBandParam> bands = vox().eq;
    EXPECT_EQ(firstStemBand(bands, model::EQBandType::highpass), 0);
    EXPECT_EQ(firstStemBand(bands, model::EQBandType::lowpass), 6);
    bands.erase(bands.begin());
    EXPECT_EQ(firstStemBand(bands, model::EQBandType::highpass), -1);
}

}  // namespace stem_editor_rules_test
}  // namespace velmar::ui::studio::stems
