// The Studio tabs' module summaries over plain settings: a fresh document, the bypassed and
// neutral forms, the item lists and their order, and the thresholds on each side.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "settings/settings_store.h"
#include "ui/studio/studio_module_summary.h"

namespace velmar::ui::studio {
namespace {

using main::ProcessingTab;

const QString NEUTRAL_DETAIL =
    QStringLiteral("Enabled with no nonzero processing moves. This describes settings, not a live audio measurement.");
const QString BYPASSED_DETAIL = QStringLiteral("Processing is bypassed. Settings are preserved.");

// What a new document starts with.
StudioSummaryInputs freshDocument() {
    settings::SettingsStore store;
    StudioSummaryInputs inputs;
    inputs.settings = store.liveSettings();
    return inputs;
}

model::EQBandParam bell(double gain, bool enabled = true) {
    model::EQBandParam band;
    band.type = model::EQBandType::bell;
    band.gain = gain;
    band.enabled = enabled;
    return band;
}

model::StereoStemEQState stemEQ(bool enabled, double gain) {
    model::StereoStemEQState state;
    state.enabled = enabled;
    model::Stem vocals;
    vocals.eq = {bell(0.0), bell(gain)};
    state.sources = {vocals};
    return state;
}

TEST(StudioModuleSummaryTest, AFreshDocumentReadsNeutralToneCleanupAndCompression) {
    const StudioSummaryInputs fresh = freshDocument();
    EXPECT_EQ(StudioModuleSummary::make(ProcessingTab::tone, fresh),
              (StudioModuleSummary{QStringLiteral("On \u00B7 Neutral"), NEUTRAL_DETAIL}));
    EXPECT_EQ(StudioModuleSummary::make(ProcessingTab::character, fresh),
              (StudioModuleSummary{QStringLiteral("Cleanup"),
                                   QStringLiteral("Configured: Cleanup. Activity depends on the audio.")}));
    EXPECT_EQ(StudioModuleSummary::make(ProcessingTab::dynamics, fresh).value, QStringLiteral("Compression"));
    EXPECT_EQ(StudioModuleSummary::make(ProcessingTab::stereo, fresh).value, QStringLiteral("On \u00B7 Neutral"));
    EXPECT_EQ(StudioModuleSummary::make(ProcessingTab::direction, fresh),
              (StudioModuleSummary{QStringLiteral("Balanced"), QString()}));
    const StudioModuleSummary loudness = StudioModuleSummary::make(ProcessingTab::loudness, fresh);
    EXPECT_EQ(loudness.value, QStringLiteral("Streaming"));
    EXPECT_TRUE(loudness.detail.isEmpty());
}

TEST(StudioModuleSummaryTest, ToneOffReadsStemEQOnlyWhileAnEnabledStemEQMoves) {
    StudioSummaryInputs in = freshDocument();
    in.settings.toneEnabled = false;
    EXPECT_EQ(StudioModuleSummary::make(ProcessingTab::tone, in),
              (StudioModuleSummary{QStringLiteral("Bypassed"), BYPASSED_DETAIL}));
    in.stereoStemEQ = stemEQ(true, 2.0);
    EXPECT_EQ(StudioModuleSummary::make(ProcessingTab::tone, in),
              (StudioModuleSummary{QStringLiteral("Stem EQ"),
                                   QStringLiteral("Configured: Stem EQ. Activity depends on the audio.")}));
    // Switched off, the stem EQ carries no bands: bypassed again.
    in.stereoStemEQ = stemEQ(false, 2.0);
    EXPECT_EQ(StudioModuleSummary::make(ProcessingTab::tone, in).value, QStringLiteral("Bypassed"));
    // Its part bypassed: on, but nothing moves.
    in.stereoStemEQ = stemEQ(true, 2.0);
    in.stereoStemEQ->bypassedTargets = {model::StereoStemTarget::vocals};
    EXPECT_EQ(StudioModuleSummary::make(ProcessingTab::tone, in).value, QStringLiteral("On \u00B7 Neutral"));
}

TEST(StudioModuleSummaryTest, EQMovesAreCountedAndNamedInTheSingularForOne) {
    struct Case {
        std::vector<model::EQBandParam> bands;
        QString value;
    };
    model::EQBandParam highpass;
    highpass.type = model::EQBandType::highpass;
    highpass.gain = 0.0;
    model::EQBandParam offHighpass = highpass;
    offHighpass.enabled = false;
    const Case cases[] = {
        {{bell(0.0), bell(0.001), bell(-0.001)}, QStringLiteral("On \u00B7 Neutral")},  // at the threshold: nothing
        {{bell(0.0011)}, QStringLiteral("1 EQ move")},
        {{bell(3.0), bell(-2.0), bell(1.0)}, QStringLiteral("3 EQ moves")},
        {{highpass}, QStringLiteral("1 EQ move")},          // a pass filter moves at any gain
        {{offHighpass, bell(5.0, false)}, QStringLiteral("On \u00B7 Neutral")},  // switched off: no move
    };
    for (const Case& c : cases) {
        StudioSummaryInputs in = freshDocument();
        in.settings.eqBands = c.bands;
        EXPECT_EQ(StudioModuleSummary::make(ProcessingTab::tone, in).value, c.value) << c.value.toStdString();
    }
}

TEST(StudioModuleSummaryTest, DynamicEQCountsOnlyBandsWithARange) {
    StudioSummaryInputs in = freshDocument();
    in.settings.dynEqMidAmt = 0.5;
    in.settings.dynEqRangeDB = {4, 4, 0, 4, 4, 4};
    EXPECT_EQ(StudioModuleSummary::make(ProcessingTab::tone, in).value, QStringLiteral("On \u00B7 Neutral"));
    in.settings.dynEqRangeDB = {4, 4, 4, 4, 4, 4};
    EXPECT_EQ(StudioModuleSummary::make(ProcessingTab::tone, in).value, QStringLiteral("Dynamic EQ"));
    in.adaptiveBalanceActive = true;
    EXPECT_EQ(StudioModuleSummary::make(ProcessingTab::tone, in).value, QStringLiteral("Adaptive Balance"));
    // A list shorter than six: the mid band has no range and is not examined.
    in.settings.dynEqRangeDB = {4, 4};
    EXPECT_EQ(StudioModuleSummary::make(ProcessingTab::tone, in).value, QStringLiteral("On \u00B7 Neutral"));
    // Tone moves and the stem EQ together, in order.
    in.settings.dynEqRangeDB = {4, 4, 4, 4, 4, 4};
    in.adaptiveBalanceActive = false;
    in.settings.eqBands = {bell(2.0)};
    in.stereoStemEQ = stemEQ(true, -3.0);
    const StudioModuleSummary all = StudioModuleSummary::make(ProcessingTab::tone, in);
    EXPECT_EQ(all.value, QStringLiteral("1 EQ move + 2"));
    EXPECT_EQ(all.detail, QStringLiteral("Configured: 1 EQ move, Dynamic EQ, Stem EQ. Activity depends on the audio."));
}

TEST(StudioModuleSummaryTest, StereoListsWidthMonoBassRecoveryAndStereoize) {
    struct Case {
        std::function<void(model::LiveSettings&)> edit;
        QString value;
    };
    const Case cases[] = {
        {[](model::LiveSettings& s) { s.bassMono = 19.0; }, QStringLiteral("On \u00B7 Neutral")},
        {[](model::LiveSettings& s) { s.bassMono = 20.0; }, QStringLiteral("Mono Bass")},
        {[](model::LiveSettings& s) { s.bassMono = std::numeric_limits<double>::infinity(); },
         QStringLiteral("On \u00B7 Neutral")},
        {[](model::LiveSettings& s) { s.widthHighPct = 100.0009; }, QStringLiteral("On \u00B7 Neutral")},
        {[](model::LiveSettings& s) { s.widthHighPct = 99.9989; }, QStringLiteral("Band width")},
        // Recovery counts only while something is narrowed.
        {[](model::LiveSettings& s) {
             s.precision.stereo.recoverEnabled = true;
             s.precision.stereo.recover = 0.2;
             s.widthPct = 120.0;
         },
         QStringLiteral("Band width")},
        {[](model::LiveSettings& s) {
             s.precision.stereo.recoverEnabled = true;
             s.precision.stereo.recover = 0.2;
             s.widthLowPct = 99.0;
         },
         QStringLiteral("Band width + 1")},
        {[](model::LiveSettings& s) {
             s.precision.stereo.stereoizeEnabled = true;
             s.precision.stereo.stereoize = 0.2;
         },
         QStringLiteral("Stereoize")},
        {[](model::LiveSettings& s) {
             s.stereoEnabled = false;
             s.bassMono = 120.0;
         },
         QStringLiteral("Bypassed")},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        StudioSummaryInputs in = freshDocument();
        cases[i].edit(in.settings);
        EXPECT_EQ(StudioModuleSummary::make(ProcessingTab::stereo, in).value, cases[i].value) << "case " << i;
    }
}

TEST(StudioModuleSummaryTest, FiveCharacterItemsReadAsTheFirstPlusFour) {
    StudioSummaryInputs in = freshDocument();
    model::LiveSettings& s = in.settings;
    s.soothe = 0.5;
    s.sootheMaxReductionDB = 9.0;
    model::ResonanceNotch notch;
    notch.enabled = true;
    notch.depthDB = 3.0;
    s.resonanceNotches = {notch};
    s.air = 0.3;
    s.airMaxReductionDB = 6.0;
    s.clarity.enabled = true;
    s.clarity.amount = 0.3;
    const StudioModuleSummary summary = StudioModuleSummary::make(ProcessingTab::character, in);
    EXPECT_EQ(summary.value, QStringLiteral("Cleanup + 4"));
    EXPECT_EQ(summary.detail, QStringLiteral("Configured: Cleanup, Smoothness, Resonance cuts, Air, Clarity. Activity "
                                             "depends on the audio."));
    // Every processor switched off: the module is off although its section switch is on.
    s.cleanupEnabled = s.smoothnessEnabled = s.staticCutsEnabled = s.airEnabled = s.clarity.enabled = false;
    EXPECT_EQ(StudioModuleSummary::make(ProcessingTab::character, in).value, QStringLiteral("Bypassed"));
}

TEST(StudioModuleSummaryTest, ColorReadsItsCharacterOrMultibandAndAnalogDepth) {
    StudioSummaryInputs in = freshDocument();
    model::LiveSettings& s = in.settings;
    s.colorEnabled = false;
    s.analogDepthEnabled = false;
    EXPECT_EQ(StudioModuleSummary::make(ProcessingTab::color, in).value, QStringLiteral("Bypassed"));
    s.analogDepthEnabled = true;
    s.analogDepth = 0.0;
    EXPECT_EQ(StudioModuleSummary::make(ProcessingTab::color, in).value, QStringLiteral("On \u00B7 Neutral"));
    s.colorEnabled = true;
    s.drive = 0.4;
    s.colorMix = 1.0;
    s.driveCharacter = "warm tube";
    s.analogDepth = 0.2;
    EXPECT_EQ(StudioModuleSummary::make(ProcessingTab::color, in).detail,
              QStringLiteral("Configured: Warm Tube color, Analog Depth. Activity depends on the audio."));
    s.saturatorMultiband = true;
    s.analogDepth = 0.0;
    s.saturatorBands.assign(3, model::SaturatorBandSettings{});
    for (auto& band : s.saturatorBands) {
        band.drive = 0.5;
        band.bypass = true;
    }
    EXPECT_EQ(StudioModuleSummary::make(ProcessingTab::color, in).value, QStringLiteral("On \u00B7 Neutral"));
    s.saturatorBands[1].bypass = false;
    EXPECT_EQ(StudioModuleSummary::make(ProcessingTab::color, in).value, QStringLiteral("Multiband color"));
}

TEST(StudioModuleSummaryTest, TransientSustainIsComparedExactlyAndIgnoresSensitivity) {
    StudioSummaryInputs in = freshDocument();
    model::LiveSettings& s = in.settings;
    s.compression = 0.0;
    s.compression2 = 0.0;
    s.precision.temporal.enabled = true;
    s.precision.temporal.sensitivity = 0.9;
    EXPECT_EQ(StudioModuleSummary::make(ProcessingTab::dynamics, in).value, QStringLiteral("On \u00B7 Neutral"));
    s.precision.temporal.sustain.width = 1.0000001;
    EXPECT_EQ(StudioModuleSummary::make(ProcessingTab::dynamics, in).value, QStringLiteral("Transient / Sustain"));
    s.impactMidAttack = -0.5;
    EXPECT_EQ(StudioModuleSummary::make(ProcessingTab::dynamics, in).value, QStringLiteral("Impact + 1"));
}

TEST(StudioModuleSummaryTest, StemsCountDirectionWordsAndLoudnessOff) {
    StudioSummaryInputs in = freshDocument();
    in.stemCount = 4;
    EXPECT_EQ(StudioModuleSummary::make(ProcessingTab::stems, in), (StudioModuleSummary{QStringLiteral("4 stems"), {}}));
    in.smartIntent = model::SmartIntent::transparent;
    EXPECT_EQ(StudioModuleSummary::make(ProcessingTab::direction, in).value, QStringLiteral("Gentle"));
    in.smartIntent = model::SmartIntent::competitive;
    EXPECT_EQ(StudioModuleSummary::make(ProcessingTab::direction, in).value, QStringLiteral("Bold"));
    in.settings.loudnessEnabled = false;
    EXPECT_EQ(StudioModuleSummary::make(ProcessingTab::loudness, in),
              (StudioModuleSummary{QStringLiteral("Bypassed"), BYPASSED_DETAIL}));
}

}  // namespace
}  // namespace velmar::ui::studio
